// Panel windows from a panel configuration, pasted or uploaded with the windows' background
// bitmaps: the server reads the configuration, and each window shows its gauges at their places
// and sizes over its bitmap, under the title [Window Titles] gives it. The gauges a window needs
// are opened in the host first; they have no card of their own unless one is asked for, and a
// gauge closed meanwhile (its card closed) is shown gone until it is open again.

import { post } from './server.js';
import { PanelWindow } from './panel-window.js';

export class PanelWindows {
  // fields: {text, files, read, close, problems, section, windows} of the page; viewContext: for
  // the windows' GaugeViews; layoutOf(id): an open gauge's layout; state(): the newest snapshot.
  // report(err), notice(text): where refusals and the configuration's problems go; onChange():
  // the gauges the windows show changed.
  constructor({ fields, viewContext, layoutOf, state, report, notice, onChange }) {
    this.fields = fields;
    this.viewContext = viewContext;
    this.layoutOf = layoutOf;
    this.state = state;
    this.notice = notice;
    this.onChange = onChange;
    this.windows = [];
    this.opening = new Set(); // gauges being opened for windows not yet shown
    this.bitmaps = new Map(); // lower-case file name -> object URL of an uploaded bitmap
    fields.files.onchange = () => this.takeFiles().catch(report);
    fields.read.onclick = () => this.open(fields.text.value).catch(report);
    fields.close.onclick = () => this.closeAll();
  }

  // Bitmaps are kept for the windows' backgrounds; any other file is the configuration.
  async takeFiles() {
    for (const file of this.fields.files.files) {
      if (/\.bmp$/i.test(file.name)) this.bitmaps.set(file.name.toLowerCase(), URL.createObjectURL(file));
      else this.fields.text.value = await file.text();
    }
  }

  async open(text) {
    let windows;
    try {
      ({ windows } = await post('/api/panel', text, 'text/plain'));
    } catch (err) {
      // Every line refused, beside the configuration as well as in the console.
      this.fields.problems.textContent = err.message;
      throw err;
    }
    const problems = [];
    const placed = windows.flatMap((w) => w.gauges.filter((g) => !g.problem).map((g) => g.id));
    // Counted as shown in a window from now on, so that no card comes and goes for them.
    this.opening = new Set(placed);
    try {
      for (const w of windows) {
        // The server names the bitmap; only the page holds what was uploaded with the configuration.
        if (w.background && !this.bitmapOf(w.background)) {
          problems.push(`${w.title || w.name} line ${w.background_line}: no bitmap ${w.background} was uploaded with the configuration`);
        }
        for (const g of w.gauges) {
          if (g.problem) problems.push(`${w.title || w.name} line ${g.line}: ${g.problem}`);
          else if (!this.state().open.includes(g.id)) await post('/api/gauges/open', { gauge: g.id });
        }
      }
    } finally {
      this.opening.clear();
    }
    this.fields.problems.textContent = problems.join('\n');
    for (const p of problems) this.notice(`panel configuration: ${p}`);
    this.removeWindows();
    this.windows = windows.map((w) => new PanelWindow(w, {
      viewContext: this.viewContext,
      layoutOf: this.layoutOf,
      background: w.background ? this.bitmapOf(w.background) : null,
      unreadable: () => this.notice(`panel configuration: ${w.title || w.name}: its file=${w.background} is not a bitmap the browser can show; the window is drawn without it`),
    }));
    this.fields.windows.append(...this.windows.map((w) => w.root));
    this.fields.section.hidden = this.windows.length === 0;
    this.refresh();
    this.onChange();
  }

  // The uploaded bitmap a file= row names, by its file name whatever the case; undefined if none.
  bitmapOf(name) {
    return this.bitmaps.get(name.toLowerCase().split(/[\\/]/).pop());
  }

  // The windows go; the gauges they showed stay open, as cards.
  closeAll() {
    this.removeWindows();
    this.onChange();
  }

  removeWindows() {
    for (const w of this.windows) w.close();
    this.windows = [];
    this.fields.section.hidden = true;
  }

  views() {
    return this.windows.flatMap((w) => w.views);
  }

  // Whether a window shows gauge id (or is being opened with it).
  shows(id) {
    return this.opening.has(id) || this.views().some((v) => v.id === id);
  }

  refresh() {
    for (const w of this.windows) w.refresh();
  }

  sync(state) {
    for (const w of this.windows) w.showOpen(state.open);
    for (const v of this.views()) v.onState(state);
  }
}
