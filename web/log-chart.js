// The data log and its chart: the newest rows of data_log.txt read page by page from where the last
// read ended (anew when a new log is begun), the server's overview of the rows before them, the
// columns to show, and a stack of small plots, one per column on an axis of its own, against time
// in seconds, as gaugehost chart draws a log. When the flight replayed is a recording, the flight
// model's values are drawn wide and pale under each series, laid against the log by the host itself
// (/api/log/truth), as chart --truth lays them.

import { get } from './server.js';

const SVG = 'http://www.w3.org/2000/svg';
const MIN_CHART_WIDTH = 280;
const PLOT_HEIGHT = 84;
const HEADER = 22; // the panel's name, above its plot
const GAP = 10;
const LEFT = 62;
const RIGHT = 14;
const BOTTOM = 36; // the time axis
// A row every 9 updates, 18 updates a second.
const UPDATES_PER_ROW = 9;
const UPDATES_PER_SECOND = 18;
const SECONDS_PER_ROW = UPDATES_PER_ROW / UPDATES_PER_SECOND;
// The host lays the model against the whole log: asked again at most this often while it grows.
const TRUTH_EVERY_MS = 2000;
const COLOURS = ['#1f4e9c', '#d62728', '#2ca02c', '#ff7f0e', '#9467bd', '#8c564b', '#e377c2', '#17becf', '#bcbd22', '#7f7f7f'];

// An axis from a tick at or below lo to one at or above hi, ticked at 1, 2 or 5 times a power
// of ten, with the decimals its step needs.
export function axisOf(lo, hi, most = 4) {
  if (!(hi >= lo)) [lo, hi] = [0, 1];
  if (hi === lo) [lo, hi] = [lo - 1, hi + 1];
  const raw = (hi - lo) / most;
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
  const min = Math.floor(lo / step) * step;
  const max = Math.ceil(hi / step) * step;
  const ticks = [];
  for (let i = 0; min + i * step <= max + step / 2; ++i) ticks.push(min + i * step);
  return { min, max, ticks, decimals: Math.max(0, -Math.floor(Math.log10(step) + 1e-9)) };
}

// An SVG path of points [t, v] (v null or not finite: a gap), keeping of every pixel column the
// first, lowest, highest and last point, so that a long log keeps its peaks.
export function pathOf(points, x, y) {
  let d = '';
  let bucket = [];
  let column = null;
  let pen = false;
  const flush = () => {
    if (!bucket.length) return;
    const lowest = bucket.reduce((a, b) => (b[1] < a[1] ? b : a));
    const highest = bucket.reduce((a, b) => (b[1] > a[1] ? b : a));
    const kept = [...new Set([bucket[0], lowest, highest, bucket[bucket.length - 1]])].sort((a, b) => a[2] - b[2]);
    for (const [px, py] of kept) {
      d += `${pen ? 'L' : 'M'}${px.toFixed(1)},${py.toFixed(1)}`;
      pen = true;
    }
    bucket = [];
  };
  points.forEach(([t, v], i) => {
    if (v === null || !Number.isFinite(v)) {
      flush();
      pen = false;
      return;
    }
    const px = x(t);
    if (Math.floor(px) !== column) flush();
    column = Math.floor(px);
    bucket.push([px, y(v), i]);
  });
  flush();
  return d;
}

function svg(tag, attributes = {}, text) {
  const el = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attributes)) el.setAttribute(k, String(v));
  if (text !== undefined) el.textContent = text;
  return el;
}

// The newest rows drawn row by row: twenty minutes of the log. What came before is drawn from
// the server's overview of the whole log (the first, lowest, highest and last value of each
// column over buckets of rows, about a pixel column each), so that the page holds and asks for
// a bounded part of the log however long it grows.
const WINDOW_ROWS = 2400;
// While the log grows, the chart is read and drawn again at most this often; out of view, where
// drawing it would only take the page's time from the gauges, at most every OUT_OF_VIEW_MS.
const REFRESH_EVERY_MS = 500;
const OUT_OF_VIEW_MS = 5000;

export class LogChart {
  // fields: {rows, columns, chart, note} of the page; report(err): where failures go;
  // drawn(rows): the chart was drawn with the rows counted so far.
  constructor({ fields, report, drawn = () => {} }) {
    this.fields = fields;
    this.report = report;
    this.drawn = drawn;
    this.generation = 0;
    this.size = -1;
    this.columns = [];
    this.units = [];
    this.forgetLog();
    this.shown = new Set(['alt', 'TAS', 'IAS']);
    this.truth = null; // the newest answer of /api/log/truth
    this.source = ''; // the replayed track and the live link, as the newest snapshot has them
    this.truthAsked = { at: -Infinity }; // what was asked of /api/log/truth last, and when
    this.busy = false;
    this.again = false;
    this.refreshedAt = -Infinity;
    this.latest = null; // the log's part of the newest snapshot
    this.width = 0;
    new ResizeObserver(() => {
      if (this.fields.chart.clientWidth !== this.width) this.draw();
    }).observe(fields.chart);
    this.inView = true;
    new IntersectionObserver(([entry]) => {
      this.inView = entry.isIntersecting;
      if (this.inView && this.latest) this.refresh();
    }).observe(fields.chart.parentElement);
  }

  // What is held of a log: the newest rows [windowFrom, windowFrom + rows.length), where the
  // next page of them starts, the rows counted in all, and the overview of the chosen columns.
  forgetLog() {
    this.rows = [];
    this.windowFrom = 0;
    this.next = null;
    this.total = null; // not known yet
    this.ended = false;
    this.exists = false;
    this.reading = null; // {counted, bytes} while the server's pass over the log is under way
    this.overview = { names: '', bucketRows: 0, buckets: [], values: {} };
  }

  sync(state) {
    this.latest = state.log;
    // The flight feeding the host decides whether there is a model to draw.
    const source = `${state.replay?.track ?? 0}/${state.live ? 'live' : ''}`;
    const changed = source !== this.source || state.log.generation !== this.generation;
    this.source = source;
    if (changed) this.refresh();
    else if (state.log.size !== this.size) this.refreshSoon();
  }

  // A log that grows is read again at most every REFRESH_EVERY_MS.
  refreshSoon() {
    if (this.timer) return;
    const wait = this.refreshedAt + (this.inView ? REFRESH_EVERY_MS : OUT_OF_VIEW_MS) - performance.now();
    if (wait <= 0) {
      this.refresh();
      return;
    }
    this.timer = setTimeout(() => {
      this.timer = null;
      this.refresh();
    }, wait);
  }

  // One read at a time; a change that comes meanwhile is read when it ends.
  async refresh() {
    if (this.busy) {
      this.again = true;
      return;
    }
    this.busy = true;
    this.refreshedAt = performance.now();
    try {
      await this.readLog();
      await this.readTruth();
      this.draw();
    } catch (err) {
      this.report(err);
    } finally {
      this.busy = false;
      if (this.again) {
        this.again = false;
        this.refresh();
      }
    }
  }

  // A new log (another generation) is read from nothing.
  takeGeneration(generation) {
    if (generation === this.generation) return;
    this.generation = generation;
    this.forgetLog();
  }

  async readLog() {
    const log = this.latest;
    this.takeGeneration(log.generation);
    this.size = log.size;
    // The overview is needed once the log is longer than the window, and until then to learn
    // how long it is; while the server's pass has not reached the log's end, only it is read.
    if (this.total === null || this.total > WINDOW_ROWS || this.reading) await this.readOverview();
    if (!this.reading && this.windowShows()) await this.readWindow();
    else if (!this.reading) this.forgetWindow();
    this.showCount();
  }

  // Whether the window's rows would take a few pixels of the chart: on a log thousands of times
  // longer they would take less than one of the overview's buckets, which shows them as well.
  windowShows() {
    const rows = this.overview.bucketRows;
    return this.total <= WINDOW_ROWS || !rows || WINDOW_ROWS / rows >= 4;
  }

  forgetWindow() {
    this.rows = [];
    this.windowFrom = this.total ?? 0;
    this.next = null;
  }

  async readOverview() {
    const names = this.chosen().map(([c]) => c).join(',');
    const held = this.overview;
    const same = held.names === names && held.bucketRows > 0;
    const a = await get('/api/log/overview', same
      ? { columns: names, bucket_rows: held.bucketRows, from: Math.max(0, held.buckets.length - 1) }
      : { columns: names });
    this.takeGeneration(a.generation);
    this.takeColumns(a);
    this.exists = a.exists;
    this.total = a.rows;
    this.ended = a.ended;
    this.reading = a.reading ? { counted: a.counted, bytes: a.bytes } : null;
    // While the pass reads on, it is asked again at once.
    if (a.reading) this.again = true;
    const ov = this.overview.names === names && a.from > 0 ? this.overview : { names, buckets: [], values: {} };
    ov.bucketRows = a.bucket_rows;
    ov.buckets.splice(a.from, Infinity, ...a.buckets);
    for (const [c, v] of Object.entries(a.values)) {
      ov.values[c] = (ov.values[c] || []).slice(0, a.from).concat(v);
    }
    this.overview = ov;
  }

  // The newest WINDOW_ROWS rows, page by page from where the rows held end; from a row number
  // (which the server finds without reading the log from its start) when they are too old.
  async readWindow() {
    for (;;) {
      const end = this.windowFrom + this.rows.length;
      const newest = Math.max(0, (this.total ?? 0) - WINDOW_ROWS);
      const afresh = this.next === null || end < newest;
      let a;
      try {
        a = await get('/api/log/rows', afresh ? { from: newest } : { from: end, at: this.next });
      } catch (err) {
        // Where the rows held end is no longer where a row begins: a log begun anew.
        if (afresh || err.status !== 400) throw err;
        this.next = null;
        continue;
      }
      if (a.generation !== this.generation) {
        this.takeGeneration(a.generation);
        continue;
      }
      this.exists = a.exists;
      if (!a.exists) return;
      this.takeColumns(a);
      if (afresh) {
        this.windowFrom = a.from;
        this.rows = [];
      }
      this.rows.push(...a.rows);
      this.next = a.next;
      this.total = Math.max(this.total ?? 0, a.total);
      this.ended = a.ended;
      // Rows older than the window are drawn from the overview.
      if (this.rows.length > 2 * WINDOW_ROWS) {
        const old = this.rows.length - WINDOW_ROWS;
        this.rows.splice(0, old);
        this.windowFrom += old;
      }
      if (!a.rows.length || this.windowFrom + this.rows.length >= a.total) return;
    }
  }

  takeColumns(a) {
    if (!a.columns || this.columns.length) return;
    this.columns = a.columns;
    this.units = a.units;
    this.buildColumnChoices();
  }

  showCount() {
    const f = this.fields.rows;
    const mb = (b) => (b / 1e6).toFixed(0);
    let text = 'no log written';
    if (this.exists) text = `${this.total ?? 0} rows${this.ended ? ', ended' : ''}`;
    if (this.exists && this.reading) text = `${this.total} rows so far (read ${mb(this.reading.counted)} of ${mb(this.reading.bytes)} MB)`;
    if (f.textContent !== text) f.textContent = text;
  }

  chosen() {
    return this.columns.map((c, i) => [c, i]).filter(([c, i]) => i > 0 && this.shown.has(c));
  }

  // The model's values for the rows read, asked anew when the rows or the columns changed, and
  // then at most every TRUTH_EVERY_MS while the log grows; once more after that, so that the
  // last rows of a log are laid too.
  async readTruth() {
    const ask = { source: this.source, generation: this.generation, rows: this.total, names: this.chosen().map(([c]) => c).join(',') };
    const last = this.truthAsked;
    const sameLog = last.source === ask.source && last.generation === ask.generation && last.names === ask.names;
    if (sameLog && last.rows === ask.rows) return;
    // Only a log that grew waits; a new flight, log or choice of columns is asked at once.
    const wait = last.at + TRUTH_EVERY_MS - performance.now();
    if (sameLog && wait > 0) {
      clearTimeout(this.truthTimer);
      this.truthTimer = setTimeout(() => this.refresh(), wait);
      return;
    }
    this.truthAsked = { ...ask, at: performance.now() };
    this.truth = ask.names ? await get('/api/log/truth', { columns: ask.names }) : null;
  }

  buildColumnChoices() {
    const box = this.fields.columns;
    box.replaceChildren();
    this.columns.forEach((c, i) => {
      if (i === 0) return; // the row index gives the time axis
      const label = document.createElement('label');
      const check = document.createElement('input');
      check.type = 'checkbox';
      check.value = c;
      check.checked = this.shown.has(c);
      check.onchange = () => {
        if (check.checked) this.shown.add(c);
        else this.shown.delete(c);
        this.draw();
        this.refresh();
      };
      label.append(check, ` ${c}`);
      box.append(label);
    });
  }

  // What the model's lines are, or why there are none.
  noteText() {
    const t = this.truth;
    if (!t || t.source === 'none') return '';
    if (t.source === 'live') return 'Source: the live link (no flight model to draw under the log).';
    if (t.source === 'track') return `Source: the track ${t.name}, host values only (no flight model to draw under the log).`;
    if (!t.truth) return `Source: the recording ${t.name}; its flight model is not drawn: ${t.reason}`;
    return `Wide pale lines: the flight model of ${t.name}, its update ${t.truth.first_update} at the first row, in ${t.truth.metric ? 'metric' : 'US'} units.`;
  }

  // The model's points of a column as [seconds since the log's first row, value].
  truthPoints(column, firstIndex) {
    const t = this.truth?.truth;
    const values = t?.columns[column];
    if (!values) return null;
    const start = (t.first_index - firstIndex) * SECONDS_PER_ROW;
    return values.map((v, k) => [start + k / UPDATES_PER_SECOND, v]);
  }

  // The log's first row's index, from which its time is counted.
  firstIndex() {
    const first = this.overview.buckets[0];
    if (first && (this.windowFrom > 0 || !this.rows.length)) return first[2];
    return this.rows.length ? this.rows[0][0] : null;
  }

  // A column's points as [seconds since the log's first row, value]: the overview's buckets
  // before the window (each bucket's four values spread over its time), then the window's rows.
  pointsOf(column, i, seconds) {
    const points = [];
    // Before the window is read (the server still reading the log), the overview is all there is.
    const before = this.rows.length ? this.windowFrom : Infinity;
    const values = before > 0 ? this.overview.values[column] : null;
    if (values) {
      this.overview.buckets.forEach(([row, , first, last], k) => {
        if (row >= before) return;
        const t0 = seconds(first);
        const t1 = seconds(last);
        const v = values[k];
        if (!v) {
          points.push([t0, null]);
          return;
        }
        v.forEach((value, j) => points.push([t0 + ((t1 - t0) * j) / 3, value]));
      });
    }
    for (const r of this.rows) points.push([seconds(r[0]), r[i]]);
    return points;
  }

  // The time of the log's last row held.
  lastIndex() {
    if (this.rows.length) return this.rows[this.rows.length - 1][0];
    return this.overview.buckets.at(-1)?.[3] ?? null;
  }

  draw() {
    const el = this.fields.chart;
    this.width = el.clientWidth;
    this.drawn(this.total ?? 0);
    const note = this.noteText();
    if (this.fields.note.textContent !== note) this.fields.note.textContent = note;
    const chosen = this.chosen();
    const firstIndex = this.firstIndex();
    if (!this.columns.length || !chosen.length || firstIndex === null) {
      el.replaceChildren();
      return;
    }
    const width = Math.max(MIN_CHART_WIDTH, el.clientWidth || 800);
    const seconds = (index) => (index - firstIndex) * SECONDS_PER_ROW;
    const time = timeScale(Math.max(seconds(this.lastIndex()), SECONDS_PER_ROW), Math.max(2, Math.floor((width - LEFT - RIGHT) / 90)));
    const plotWidth = width - LEFT - RIGHT;
    const x = (t) => LEFT + (plotWidth * (t / time.unit - time.min)) / (time.max - time.min);
    const height = chosen.length * (HEADER + PLOT_HEIGHT + GAP) + BOTTOM;
    const chart = svg('svg', { class: 'log-chart', width, height, viewBox: `0 0 ${width} ${height}`, role: 'img', 'aria-label': 'data log chart' });
    chosen.forEach(([c, i], k) => {
      const top = k * (HEADER + PLOT_HEIGHT + GAP) + HEADER;
      chart.append(this.panel({ column: c, unit: this.units[i], colour: COLOURS[k % COLOURS.length], top, time, x, plotWidth, points: this.pointsOf(c, i, seconds), truth: this.truthPoints(c, firstIndex) }));
    });
    chart.append(timeAxis(time, x, height - BOTTOM));
    el.replaceChildren(chart);
  }

  // One column's plot: its name and unit, its own value axis, the model under it, its series.
  panel({ column, unit, colour, top, time, x, plotWidth, points, truth }) {
    const g = svg('g', { class: 'panel', 'data-column': column });
    let lo = Infinity;
    let hi = -Infinity;
    for (const [, v] of truth ? points.concat(truth) : points) {
      if (v === null || !Number.isFinite(v)) continue;
      lo = Math.min(lo, v);
      hi = Math.max(hi, v);
    }
    const axis = axisOf(lo, hi, 3);
    const y = (v) => top + (PLOT_HEIGHT * (axis.max - v)) / (axis.max - axis.min);
    g.append(svg('rect', { class: 'plot', x: LEFT, y: top, width: plotWidth, height: PLOT_HEIGHT }));
    const ticks = svg('g', { class: 'axis', 'data-column': column });
    for (const v of axis.ticks) {
      const py = Math.round(y(v)) + 0.5;
      ticks.append(svg('line', { class: 'grid', x1: LEFT, x2: LEFT + plotWidth, y1: py, y2: py }));
      ticks.append(svg('text', { x: LEFT - 6, y: py + 4, 'text-anchor': 'end' }, v.toFixed(axis.decimals)));
    }
    for (const t of time.ticks) {
      const px = Math.round(x(t * time.unit)) + 0.5;
      ticks.append(svg('line', { class: 'grid', x1: px, x2: px, y1: top, y2: top + PLOT_HEIGHT }));
    }
    g.append(ticks);
    g.append(svg('text', { class: 'panel-name', x: LEFT, y: top - 7, fill: colour }, unit ? `${column} (${unit})` : column));
    if (truth) g.append(svg('path', { class: 'truth', 'data-column': column, d: pathOf(truth, x, y), stroke: colour }));
    g.append(svg('path', { class: 'series', 'data-column': column, d: pathOf(points, x, y), stroke: colour }));
    return g;
  }
}

// The time axis of a log `span` seconds long: in seconds, or in hours for a log of more than two
// (a recording left on for a day would have labels of six digits).
function timeScale(span, most) {
  const unit = span > 7200 ? 3600 : 1;
  return { ...axisOf(0, span / unit, most), unit, name: unit === 1 ? 'seconds' : 'hours' };
}

// The time axis under the last plot, since the log's first row; the last label kept inside.
function timeAxis(time, x, top) {
  const g = svg('g', { class: 'time-axis' });
  const right = x(time.max * time.unit);
  for (const t of time.ticks) {
    const px = Math.round(x(t * time.unit)) + 0.5;
    const label = t.toFixed(time.decimals);
    const anchor = px + label.length * 3.5 > right + RIGHT ? 'end' : 'middle';
    g.append(svg('line', { x1: px, x2: px, y1: top - GAP, y2: top - GAP + 4 }));
    g.append(svg('text', { x: px, y: top - GAP + 16, 'text-anchor': anchor }, label));
  }
  g.append(svg('text', { class: 'axis-name', x: LEFT, y: top + 20 }, `${time.name} since the log\u2019s first row (a row every 0.5 s)`));
  return g;
}
