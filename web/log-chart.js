// The data log and its chart: the rows of data_log.txt read page by page from where the last
// read ended (from the start again when a new log is begun), the columns to show, and a stack of
// small plots, one per column on an axis of its own, against time in seconds, as gaugehost chart
// draws a log. When the flight replayed is a recording, the flight model's values are drawn wide
// and pale under each series, laid against the log by the host itself (/api/log/truth), as
// chart --truth lays them.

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

export class LogChart {
  // fields: {rows, columns, chart, note} of the page; report(err): where failures go.
  constructor({ fields, report }) {
    this.fields = fields;
    this.report = report;
    this.generation = 0;
    this.size = -1;
    this.columns = [];
    this.units = [];
    this.rows = [];
    this.shown = new Set(['alt', 'TAS', 'IAS']);
    this.truth = null; // the newest answer of /api/log/truth
    this.source = ''; // the replayed track and the live link, as the newest snapshot has them
    this.truthAsked = { at: -Infinity }; // what was asked of /api/log/truth last, and when
    this.busy = false;
    this.again = false;
    this.latest = null; // the log's part of the newest snapshot
    this.width = 0;
    new ResizeObserver(() => {
      if (this.fields.chart.clientWidth !== this.width) this.draw();
    }).observe(fields.chart);
  }

  sync(state) {
    this.latest = state.log;
    // The flight feeding the host decides whether there is a model to draw.
    const source = `${state.replay?.track ?? 0}/${state.live ? 'live' : ''}`;
    const changed = source !== this.source;
    this.source = source;
    if (changed || state.log.generation !== this.generation || state.log.size !== this.size) this.refresh();
  }

  // One read at a time; a change that comes meanwhile is read when it ends.
  async refresh() {
    if (this.busy) {
      this.again = true;
      return;
    }
    this.busy = true;
    try {
      await this.readNewRows();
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

  async readNewRows() {
    const log = this.latest;
    if (log.generation !== this.generation) {
      this.rows = [];
      this.generation = log.generation;
    }
    this.size = log.size;
    for (;;) {
      const a = await get('/api/log/rows', { from: this.rows.length });
      if (a.generation !== this.generation) {
        this.rows = [];
        this.generation = a.generation;
        continue;
      }
      if (a.total < this.rows.length) {
        this.rows = [];
        continue;
      }
      if (a.columns && !this.columns.length) {
        this.columns = a.columns;
        this.units = a.units;
        this.buildColumnChoices();
      }
      this.rows.push(...a.rows);
      this.fields.rows.textContent = a.exists ? `${a.total} rows${a.ended ? ', ended' : ''}` : 'no log written';
      this.fields.rows.dataset.rows = String(a.total);
      if (this.rows.length >= a.total || !a.rows.length) break;
    }
  }

  chosen() {
    return this.columns.map((c, i) => [c, i]).filter(([c, i]) => i > 0 && this.shown.has(c));
  }

  // The model's values for the rows read, asked anew when the rows or the columns changed, and
  // then at most every TRUTH_EVERY_MS while the log grows; once more after that, so that the
  // last rows of a log are laid too.
  async readTruth() {
    const ask = { source: this.source, generation: this.generation, rows: this.rows.length, names: this.chosen().map(([c]) => c).join(',') };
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

  draw() {
    const el = this.fields.chart;
    this.width = el.clientWidth;
    el.dataset.points = String(this.rows.length);
    const note = this.noteText();
    if (this.fields.note.textContent !== note) this.fields.note.textContent = note;
    const chosen = this.chosen();
    if (!this.columns.length || !chosen.length || !this.rows.length) {
      el.replaceChildren();
      return;
    }
    const width = Math.max(MIN_CHART_WIDTH, el.clientWidth || 800);
    const firstIndex = this.rows[0][0];
    const seconds = (r) => (r[0] - firstIndex) * SECONDS_PER_ROW;
    const time = axisOf(0, Math.max(seconds(this.rows[this.rows.length - 1]), SECONDS_PER_ROW), Math.max(2, Math.floor((width - LEFT - RIGHT) / 90)));
    const plotWidth = width - LEFT - RIGHT;
    const x = (t) => LEFT + (plotWidth * (t - time.min)) / (time.max - time.min);
    const height = chosen.length * (HEADER + PLOT_HEIGHT + GAP) + BOTTOM;
    const chart = svg('svg', { class: 'log-chart', width, height, viewBox: `0 0 ${width} ${height}`, role: 'img', 'aria-label': 'data log chart' });
    chosen.forEach(([c, i], k) => {
      const top = k * (HEADER + PLOT_HEIGHT + GAP) + HEADER;
      chart.append(this.panel({ column: c, unit: this.units[i], colour: COLOURS[k % COLOURS.length], top, time, x, plotWidth, points: this.rows.map((r) => [seconds(r), r[i]]), truth: this.truthPoints(c, firstIndex) }));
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
      const px = Math.round(x(t)) + 0.5;
      ticks.append(svg('line', { class: 'grid', x1: px, x2: px, y1: top, y2: top + PLOT_HEIGHT }));
    }
    g.append(ticks);
    g.append(svg('text', { class: 'panel-name', x: LEFT, y: top - 7, fill: colour }, unit ? `${column} (${unit})` : column));
    if (truth) g.append(svg('path', { class: 'truth', 'data-column': column, d: pathOf(truth, x, y), stroke: colour }));
    g.append(svg('path', { class: 'series', 'data-column': column, d: pathOf(points, x, y), stroke: colour }));
    return g;
  }
}

// The time axis under the last plot, in seconds since the log's first row.
function timeAxis(time, x, top) {
  const g = svg('g', { class: 'time-axis' });
  for (const t of time.ticks) {
    const px = Math.round(x(t)) + 0.5;
    g.append(svg('line', { x1: px, x2: px, y1: top - GAP, y2: top - GAP + 4 }));
    g.append(svg('text', { x: px, y: top - GAP + 16, 'text-anchor': 'middle' }, t.toFixed(time.decimals)));
  }
  g.append(svg('text', { class: 'axis-name', x: LEFT, y: top + 20 }, 'seconds since the log\u2019s first row (a row every 0.5 s)'));
  return g;
}
