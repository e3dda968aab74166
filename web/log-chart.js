// The data log and its chart: the rows of data_log.txt read page by page from where the last
// read ended (from the start again when a new log is begun), the columns to show, and a uPlot
// chart of them against the row. uPlot is the page's one library, loaded as a global.

import { get } from './server.js';

const MIN_CHART_WIDTH = 280;
const CHART_HEIGHT = 280;
const COLOURS = ['#1f77b4', '#d62728', '#2ca02c', '#ff7f0e', '#9467bd', '#8c564b', '#e377c2', '#17becf', '#bcbd22', '#7f7f7f'];

export class LogChart {
  // fields: {rows, columns, chart} of the page; report(err): where failures go.
  constructor({ fields, report }) {
    this.fields = fields;
    this.report = report;
    this.generation = 0;
    this.size = -1;
    this.columns = [];
    this.units = [];
    this.rows = [];
    this.shown = new Set(['alt', 'TAS', 'IAS']);
    this.chart = null;
    this.busy = false;
    this.again = false;
    this.latest = null; // the log's part of the newest snapshot
    new ResizeObserver(() => this.chart?.setSize(this.chartSize())).observe(fields.chart);
  }

  chartSize() {
    return { width: Math.max(MIN_CHART_WIDTH, this.fields.chart.clientWidth || 800), height: CHART_HEIGHT };
  }

  sync(state) {
    this.latest = state.log;
    if (state.log.generation !== this.generation || state.log.size !== this.size) this.refresh();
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

  buildColumnChoices() {
    const box = this.fields.columns;
    box.replaceChildren();
    this.columns.forEach((c, i) => {
      if (i === 0) return; // the row index is the x axis
      const label = document.createElement('label');
      const check = document.createElement('input');
      check.type = 'checkbox';
      check.value = c;
      check.checked = this.shown.has(c);
      check.onchange = () => {
        if (check.checked) this.shown.add(c);
        else this.shown.delete(c);
        this.chart?.destroy();
        this.chart = null;
        this.draw();
      };
      label.append(check, ` ${c}`);
      box.append(label);
    });
  }

  draw() {
    if (!this.columns.length) return;
    const chosen = this.columns.map((c, i) => [c, i]).filter(([c, i]) => i > 0 && this.shown.has(c));
    const data = [this.rows.map((r) => r[0]), ...chosen.map(([, i]) => this.rows.map((r) => r[i]))];
    const el = this.fields.chart;
    if (this.chart) {
      this.chart.setData(data);
    } else {
      el.replaceChildren();
      this.chart = new uPlot(this.options(chosen), data, el);
    }
    el.dataset.points = String(data[0].length);
  }

  // The chosen columns as series, each on a scale of its own; the first two have an axis.
  options(chosen) {
    const series = [{ label: 'row' }];
    const scales = { x: { time: false } };
    chosen.forEach(([c, i], k) => {
      scales[c] = { auto: true };
      series.push({ label: this.units[i] ? `${c} (${this.units[i]})` : c, scale: c, stroke: COLOURS[k % COLOURS.length], width: 1.5, spanGaps: false });
    });
    const axes = [{ label: 'row' }];
    if (chosen[0]) axes.push({ scale: chosen[0][0], stroke: COLOURS[0], label: chosen[0][0] });
    if (chosen[1]) axes.push({ scale: chosen[1][0], side: 1, stroke: COLOURS[1], label: chosen[1][0], grid: { show: false } });
    return { ...this.chartSize(), scales, series, axes };
  }
}
