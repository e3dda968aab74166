// Values over time: plots of any host variable, word 175, any readout's text (as a number where
// it is one) and the tick, over the last N seconds of updates, stacked against one time axis as
// the log chart stacks its columns, with the flight model's value drawn wide and pale under a
// series while a recorded flight is replayed. No recording is needed: the host thread keeps a
// point per update of every series watched (a page that is slow is sent only the newest state,
// and a scrub runs many updates between two), and the page asks for those after the last it has.

import { get, post } from './server.js';
import { element } from './dom.js';
import { axisOf, pathOf } from './log-chart.js';

const SVG = 'http://www.w3.org/2000/svg';
const UPDATES_PER_SECOND = 18;
const PLOT_HEIGHT = 78;
const HEADER = 20;
const GAP = 10;
const LEFT = 62;
const RIGHT = 14;
const BOTTOM = 34;
const WINDOWS = [10, 30, 60, 120, 300, 600];
const COLOURS = ['#1f4e9c', '#d62728', '#2ca02c', '#ff7f0e', '#9467bd', '#8c564b', '#e377c2', '#17becf'];

function svg(tag, attributes = {}, text) {
  const el = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attributes)) el.setAttribute(k, String(v));
  if (text !== undefined) el.textContent = text;
  return el;
}

export class ValuePlot {
  // panel: where the plots live; info: /api/info (the variables); labelOf(key): a series' name
  // in words; report(err).
  constructor({ panel, info, labelOf, report }) {
    Object.assign(this, { info, labelOf, report });
    this.series = new Map(); // id -> {key, points: [[update, tick, value, model]]}
    this.after = 0; // the newest update held
    this.generation = 0; // grows when what is held is asked for anew: an answer before is left out
    this.latest = 0;
    this.busy = false;
    this.seconds = 60;
    const add = element('div', 'row plot-add');
    this.chooser = element('select');
    this.chooser.setAttribute('aria-label', 'a value to plot');
    this.chooser.add(new Option('the tick counter (TICK18)', 'tick'));
    for (const v of info.variables) this.chooser.add(new Option(`${v.name} (${v.unit})`, `var:${v.name}`));
    this.chooser.add(new Option(`word ${info.word175.index}: ${info.word175.meaning} (${info.word175.unit})`, `word:${info.word175.index}`));
    const plot = element('button', '', 'Plot');
    plot.type = 'button';
    plot.onclick = () => this.watch(this.chooser.value).catch(report);
    this.window = element('select');
    this.window.setAttribute('aria-label', 'seconds of updates shown');
    for (const s of WINDOWS) this.window.add(new Option(`last ${s} s`, String(s), false, s === this.seconds));
    this.window.onchange = () => {
      this.seconds = Number(this.window.value);
      this.draw();
    };
    add.append(this.chooser, plot, this.window, element('span', 'aside', 'or ▲ in the host variables and the element tree'));
    this.list = element('div', 'plot-series');
    this.chart = element('div', 'value-chart');
    panel.append(add, this.list, this.chart);
    new ResizeObserver(() => this.draw()).observe(this.chart);
  }

  // The series the host watches already (another tab's, or before a reload).
  async load() {
    const { series } = await get('/api/watch');
    this.series = new Map(series.map((s) => [s.id, { key: s.key, points: [] }]));
    this.after = 0;
    ++this.generation;
    this.showList();
  }

  async watch(key) {
    for (const s of this.series.values()) if (s.key === key) return;
    const { id } = await post('/api/watch', { key });
    this.series.set(id, { key, points: [] });
    // Every series is asked for from its first point again, the new one with them.
    for (const held of this.series.values()) held.points = [];
    this.after = 0;
    ++this.generation;
    this.showList();
    this.fetch();
  }

  async unwatch(id) {
    await post('/api/watch/remove', { id });
    this.series.delete(id);
    this.showList();
    this.draw();
  }

  showList() {
    this.list.replaceChildren(...[...this.series].map(([id, s], k) => {
      const item = element('span', 'plot-item');
      item.dataset.key = s.key;
      item.style.borderColor = COLOURS[k % COLOURS.length];
      const remove = element('button', '', '×');
      remove.type = 'button';
      remove.title = 'stop plotting it';
      remove.onclick = () => this.unwatch(id).catch(this.report);
      item.append(this.labelOf(s.key), remove);
      return item;
    }));
  }

  // After a state: the points since the last ones held, one request at a time.
  sync() {
    if (this.series.size) this.fetch();
  }

  fetch() {
    if (this.busy) {
      this.again = true;
      return;
    }
    this.busy = true;
    const generation = this.generation;
    get('/api/watch', { after: this.after })
      .then(({ series, update }) => {
        if (generation !== this.generation) {
          this.again = true;
          return;
        }
        this.latest = update;
        for (const s of series) {
          const held = this.series.get(s.id);
          if (!held) continue;
          held.points.push(...s.points);
          const oldest = update - WINDOWS.at(-1) * UPDATES_PER_SECOND;
          const keep = held.points.findIndex((p) => p[0] > oldest);
          if (keep > 0) held.points.splice(0, keep);
        }
        this.after = update;
        this.draw();
      })
      .catch(this.report)
      .finally(() => {
        this.busy = false;
        if (this.again) {
          this.again = false;
          this.fetch();
        }
      });
  }

  draw() {
    const el = this.chart;
    const shown = [...this.series.values()];
    if (!shown.length) {
      el.replaceChildren();
      return;
    }
    const width = Math.max(300, el.clientWidth || 800);
    const plotWidth = width - LEFT - RIGHT;
    const span = this.seconds;
    const time = axisOf(-span, 0, Math.max(2, Math.floor(plotWidth / 90)));
    const x = (t) => LEFT + (plotWidth * (t - time.min)) / (time.max - time.min);
    const height = shown.length * (HEADER + PLOT_HEIGHT + GAP) + BOTTOM;
    const chart = svg('svg', { class: 'log-chart value-plot', width, height, viewBox: `0 0 ${width} ${height}`, role: 'img', 'aria-label': 'values over time' });
    shown.forEach((s, k) => {
      const top = k * (HEADER + PLOT_HEIGHT + GAP) + HEADER;
      chart.append(this.panel(s, { colour: COLOURS[k % COLOURS.length], top, time, x, plotWidth, span }));
    });
    const axis = svg('g', { class: 'time-axis' });
    const bottom = height - BOTTOM;
    for (const t of time.ticks) {
      const px = Math.round(x(t)) + 0.5;
      axis.append(svg('line', { x1: px, x2: px, y1: bottom - GAP, y2: bottom - GAP + 4 }));
      axis.append(svg('text', { x: px, y: bottom - GAP + 16, 'text-anchor': t === 0 ? 'end' : 'middle' }, t.toFixed(time.decimals)));
    }
    axis.append(svg('text', { class: 'axis-name', x: LEFT, y: bottom + 20 }, 'seconds of updates before the newest (18 updates a second)'));
    chart.append(axis);
    el.replaceChildren(chart);
    el.dataset.points = String(shown.reduce((n, s) => n + s.points.length, 0));
  }

  panel(s, { colour, top, time, x, plotWidth, span }) {
    const g = svg('g', { class: 'panel', 'data-key': s.key });
    const t = (p) => (p[0] - this.latest) / UPDATES_PER_SECOND;
    const inWindow = s.points.filter((p) => t(p) >= -span);
    const points = inWindow.map((p) => [t(p), typeof p[2] === 'number' ? p[2] : null]);
    const model = inWindow.some((p) => typeof p[3] === 'number') ? inWindow.map((p) => [t(p), typeof p[3] === 'number' ? p[3] : null]) : null;
    let lo = Infinity;
    let hi = -Infinity;
    for (const [, v] of model ? points.concat(model) : points) {
      if (v === null || !Number.isFinite(v)) continue;
      lo = Math.min(lo, v);
      hi = Math.max(hi, v);
    }
    const axis = axisOf(lo, hi, 3);
    const y = (v) => top + (PLOT_HEIGHT * (axis.max - v)) / (axis.max - axis.min);
    g.append(svg('rect', { class: 'plot', x: LEFT, y: top, width: plotWidth, height: PLOT_HEIGHT }));
    for (const v of axis.ticks) {
      const py = Math.round(y(v)) + 0.5;
      g.append(svg('line', { class: 'grid', x1: LEFT, x2: LEFT + plotWidth, y1: py, y2: py }));
      g.append(svg('text', { x: LEFT - 6, y: py + 4, 'text-anchor': 'end' }, v.toFixed(axis.decimals)));
    }
    for (const tt of time.ticks) {
      const px = Math.round(x(tt)) + 0.5;
      g.append(svg('line', { class: 'grid', x1: px, x2: px, y1: top, y2: top + PLOT_HEIGHT }));
    }
    const last = points.at(-1)?.[1];
    const name = `${this.labelOf(s.key)}${last === null || last === undefined ? '' : ` = ${+last.toPrecision(8)}`}${model ? ' · flight model pale under it' : ''}`;
    g.append(svg('text', { class: 'panel-name', x: LEFT, y: top - 6, fill: colour }, name));
    if (model) g.append(svg('path', { class: 'truth', d: pathOf(model, x, y), stroke: colour }));
    g.append(svg('path', { class: 'series', 'data-key': s.key, d: pathOf(points, x, y), stroke: colour }));
    return g;
  }
}
