// The cockpit's windows: those of the panel configuration the server holds, each with its gauges
// at their places and sizes over its bitmap, scaled to fit the screen: one window filling it, or
// all of them at once in a grid of one scale. Every gauge lands on whole screen pixels and is
// drawn at its size in screen pixels, as the workbench draws it.

import { element } from './dom.js';
import { GaugeView } from './gauge-view.js';

// A gauge's size in its window before scaling, as the configuration gives it (w, h; either
// absent keeps the gauge's proportions; both absent, its own size).
export function gaugeSize(g, layout) {
  let { w, h } = g;
  if (!w && !h) return { w: layout.w, h: layout.h };
  if (!h) h = Math.round((w * layout.h) / layout.w);
  if (!w) w = Math.round((h * layout.w) / layout.h);
  return { w, h };
}

// What a window covers before scaling: its bitmap and every gauge it places.
export function windowExtent(w, layoutOf, backgroundSize) {
  let [width, height] = backgroundSize || [0, 0];
  for (const g of w.gauges) {
    const layout = !g.problem && layoutOf(g.id);
    if (!layout) continue;
    const s = gaugeSize(g, layout);
    width = Math.max(width, g.x + s.w);
    height = Math.max(height, g.y + s.h);
  }
  return { w: Math.max(1, width), h: Math.max(1, height) };
}

// The grid that shows n windows of at most `cell` each in `room` at the largest scale: its columns,
// rows and that scale.
export function bestGrid(n, cell, room) {
  let best = { columns: 1, rows: Math.max(1, n), scale: 0 };
  for (let columns = 1; columns <= Math.max(1, n); ++columns) {
    const rows = Math.ceil(n / columns);
    const scale = Math.min(room.w / (columns * cell.w), room.h / (rows * cell.h));
    if (scale > best.scale) best = { columns, rows, scale };
  }
  return best;
}

// A length in CSS pixels that is a whole number of screen pixels.
const whole = (v, ratio) => Math.round(v * ratio) / ratio;

// One window on the screen at a scale, at a place (CSS pixels).
class CockpitWindow {
  constructor(w, { viewContext, layoutOf, extent, background, scale, left, top }) {
    const ratio = window.devicePixelRatio || 1;
    this.name = w.name;
    this.title = w.title || w.name;
    this.root = element('div', 'cockpit-window');
    this.root.dataset.window = w.name;
    Object.assign(this.root.style, {
      left: `${whole(left, ratio)}px`,
      top: `${whole(top, ratio)}px`,
      width: `${whole(extent.w * scale, ratio)}px`,
      height: `${whole(extent.h * scale, ratio)}px`,
    });
    if (background) {
      this.root.style.backgroundImage = `url(${background.url})`;
      this.root.style.backgroundSize = `${whole(background.size[0] * scale, ratio)}px ${whole(background.size[1] * scale, ratio)}px`;
    }
    this.views = [];
    for (const g of w.gauges) {
      const layout = !g.problem && layoutOf(g.id);
      if (!layout) continue;
      const size = gaugeSize(g, layout);
      const view = new GaugeView(viewContext, g.id, { width: whole(size.w * scale, ratio), height: whole(size.h * scale, ratio) });
      Object.assign(view.canvas.style, { left: `${whole(g.x * scale, ratio)}px`, top: `${whole(g.y * scale, ratio)}px` });
      this.root.append(view.canvas);
      view.setLayout(layout);
      this.views.push(view);
    }
  }

  showOpen(open) {
    for (const v of this.views) v.canvas.classList.toggle('gone', !open.includes(v.id));
  }

  close() {
    for (const v of this.views) v.close();
    this.root.remove();
  }
}

export class CockpitWindows {
  // screen: the element the windows fill; viewContext: for their GaugeViews; layoutOf(id): an
  // open gauge's layout.
  constructor({ screen, viewContext, layoutOf }) {
    this.screen = screen;
    this.viewContext = viewContext;
    this.layoutOf = layoutOf;
    this.config = [];
    this.backgrounds = new Map(); // window name -> {url, size} of its bitmap, once loaded
    this.shown = [];
    this.index = 0; // the window shown alone
    this.all = false;
  }

  // The windows of a configuration, with the bitmaps loaded before they are laid out.
  async take(windows) {
    this.config = windows;
    this.backgrounds.clear();
    await Promise.all(windows.filter((w) => w.background_url).map((w) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => {
        this.backgrounds.set(w.name, { url: w.background_url, size: [img.naturalWidth, img.naturalHeight] });
        resolve();
      };
      img.onerror = resolve; // drawn without it
      img.src = w.background_url;
    })));
    this.index = Math.min(this.index, Math.max(0, windows.length - 1));
    this.layOut();
  }

  // The windows drawn anew for the screen's size now.
  layOut() {
    for (const w of this.shown) w.close();
    this.shown = [];
    const room = { w: this.screen.clientWidth, h: this.screen.clientHeight };
    const list = this.all ? this.config : this.config.slice(this.index, this.index + 1);
    if (!list.length || room.w <= 0 || room.h <= 0) return;
    const extents = list.map((w) => windowExtent(w, this.layoutOf, this.backgrounds.get(w.name)?.size));
    const cell = { w: Math.max(...extents.map((e) => e.w)), h: Math.max(...extents.map((e) => e.h)) };
    const grid = bestGrid(list.length, cell, room);
    const s = grid.scale;
    // The grid centred; each window centred in its cell.
    const x0 = (room.w - grid.columns * cell.w * s) / 2;
    const y0 = (room.h - grid.rows * cell.h * s) / 2;
    this.shown = list.map((w, i) => {
      const e = extents[i];
      const left = x0 + (i % grid.columns) * cell.w * s + ((cell.w - e.w) * s) / 2;
      const top = y0 + Math.floor(i / grid.columns) * cell.h * s + ((cell.h - e.h) * s) / 2;
      return new CockpitWindow(w, {
        viewContext: this.viewContext, layoutOf: this.layoutOf, extent: e, background: this.backgrounds.get(w.name), scale: s, left, top,
      });
    });
    this.screen.append(...this.shown.map((w) => w.root));
  }

  // To the next window (or the one before, for -1), round the list.
  step(by) {
    if (this.all || this.config.length < 2) return;
    this.index = (this.index + by + this.config.length) % this.config.length;
    this.layOut();
  }

  showAll(all) {
    if (this.all === all) return;
    this.all = all;
    this.layOut();
  }

  views() {
    return this.shown.flatMap((w) => w.views);
  }

  title() {
    if (!this.config.length) return 'no panel configuration is open on the server';
    return this.all ? `${this.config.length} windows` : this.config[this.index].title || this.config[this.index].name;
  }

  sync(state) {
    for (const w of this.shown) w.showOpen(state.open);
    for (const v of this.views()) v.onState(state);
  }
}
