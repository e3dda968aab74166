// Pictures side by side, for an open gauge: the Windows build's frame (drawn through GDI on the
// server, exactly as snapshot draws it; in the native build, which has none, a reference PNG
// given instead, such as a snapshot the Windows build made), the picture the native build
// composes in the page from the module's bitmaps and the element list, and their difference as
// an overlay with a count of the pixels that differ. Each card also downloads its gauge as PNG.

import { element } from './dom.js';
import { GaugeView } from './gauge-view.js';

// What a view composing a picture off the page needs of a view's context: nothing of the page.
const OFF_PAGE = {
  render: 'canvas', maxScale: 8, maxSide: 4096, frames: { want() {}, forget() {} },
  state: () => null, drawn() {}, shows() {}, pointer() {}, leave() {}, click() {},
};

function bitmapsOf(layout) {
  const ids = new Set();
  for (const e of layout.elements) {
    if (e.kind === 'image') ids.add(e.resource);
    if (e.kind === 'icon') for (let i = 0; i < e.count; ++i) ids.add(e.resource + i);
  }
  return [...ids];
}

// The gauge as the native build composes it, width x height pixels, from its layout and the
// element states of a snapshot: the very drawing of a card in that build.
export async function composeGauge(bitmaps, layout, states, width, height) {
  const view = new GaugeView({ ...OFF_PAGE, bitmaps }, layout.id, { width, height });
  view.layout = layout;
  await Promise.all(bitmapsOf(layout).map((id) => bitmaps.load(layout.module, id)));
  view.canvas.width = width;
  view.canvas.height = height;
  view.compose(states);
  return view.canvas;
}

// The pixel size a snapshot's words ask for ({scale} or {width, height}, one alone keeping the
// gauge's proportions), as snapshot draws it.
export function snapshotSize(layout, { scale, width, height }) {
  if (width || height) {
    const w = width || Math.round((height * layout.w) / layout.h);
    const h = height || Math.round((width * layout.h) / layout.w);
    return { w, h };
  }
  const s = scale || 1;
  return { w: layout.w * s, h: layout.h * s };
}

// The difference of two pictures of the same size: a count of the pixels that differ, and an
// overlay of b dimmed with those pixels in magenta.
export function difference(a, b) {
  const { width, height } = a;
  const pa = a.getContext('2d').getImageData(0, 0, width, height).data;
  const pb = b.getContext('2d').getImageData(0, 0, width, height).data;
  const overlay = document.createElement('canvas');
  overlay.width = width;
  overlay.height = height;
  const ctx = overlay.getContext('2d');
  const out = ctx.createImageData(width, height);
  let differing = 0;
  for (let i = 0; i < pa.length; i += 4) {
    const same = pa[i] === pb[i] && pa[i + 1] === pb[i + 1] && pa[i + 2] === pb[i + 2];
    if (!same) ++differing;
    out.data[i] = same ? pb[i] * 0.35 : 255;
    out.data[i + 1] = same ? pb[i + 1] * 0.35 : 0;
    out.data[i + 2] = same ? pb[i + 2] * 0.35 : 255;
    out.data[i + 3] = 255;
  }
  ctx.putImageData(out, 0, 0);
  return { differing, total: width * height, overlay };
}

async function canvasOfImage(blob) {
  const image = await createImageBitmap(blob);
  const c = document.createElement('canvas');
  c.width = image.width;
  c.height = image.height;
  c.getContext('2d').drawImage(image, 0, 0);
  image.close();
  return c;
}

function download(url, name) {
  const a = element('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
}

// The comparison of one card, under its gauge.
class Comparison {
  constructor(id, { bitmaps, layoutOf, state, render, report }) {
    Object.assign(this, { id, bitmaps, layoutOf, state, render, report });
    this.root = element('div', 'compare');
    this.root.dataset.gauge = id;
    this.reference = null; // a reference PNG given, as a canvas
    this.busy = false;
    this.again = false;
    this.drawnAt = -1;
    const head = element('div', 'compare-head');
    this.note = element('span', 'compare-note');
    this.count = element('b', 'compare-count');
    head.append(this.count, this.note);
    if (render !== 'gdi') {
      const file = element('input');
      Object.assign(file, { type: 'file', accept: 'image/png' });
      file.setAttribute('aria-label', 'reference PNG');
      file.onchange = async () => {
        if (!file.files[0]) return;
        this.reference = await canvasOfImage(file.files[0]);
        this.refresh();
      };
      const label = element('label', 'file', 'reference PNG ');
      label.append(file);
      head.append(label);
    }
    this.pictures = element('div', 'compare-pictures');
    this.root.append(head, this.pictures);
  }

  // The scale the comparison is drawn at: the card's, or 2 for a card that fits its width.
  scale(view) {
    return view.size.scale || 2;
  }

  async frame(view) {
    if (this.render !== 'gdi') return this.reference;
    const r = await fetch(`/api/gauges/frame.png?gauge=${encodeURIComponent(this.id)}&scale=${this.scale(view)}`, { cache: 'no-store' });
    if (!r.ok) throw new Error(`the frame of ${this.id}: HTTP ${r.status}`);
    return canvasOfImage(await r.blob());
  }

  // Draws the three pictures anew from the newest state; one at a time, the newest wanted last.
  async refresh(view = this.view) {
    this.view = view;
    if (this.busy) {
      this.again = true;
      return;
    }
    this.busy = true;
    try {
      await this.draw(view);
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

  async draw(view) {
    const layout = this.layoutOf(this.id);
    const state = this.state();
    if (!layout || !state?.gauges[this.id]) return;
    const picture = state.picture;
    const frame = await this.frame(view);
    const size = frame ? { w: frame.width, h: frame.height } : { w: layout.w * this.scale(view), h: layout.h * this.scale(view) };
    const composed = await composeGauge(this.bitmaps, layout, this.state().gauges[this.id], size.w, size.h);
    const shown = [];
    const windows = this.render === 'gdi' ? 'Windows build: GDI frame' : 'reference PNG';
    if (frame) {
      const d = difference(frame, composed);
      shown.push([windows, frame], ['native build: composed in the page', composed], ['difference (magenta)', d.overlay]);
      this.count.textContent = `${d.differing} of ${d.total} pixels differ`;
      this.root.dataset.differing = String(d.differing);
      this.note.textContent = ` (${((100 * d.differing) / d.total).toFixed(1)} %), at ${size.w} × ${size.h}`;
    } else {
      shown.push(['native build: composed in the page', composed]);
      this.count.textContent = 'no Windows frame in this build';
      this.note.textContent = ': give a reference PNG (a snapshot of the Windows build, at a whole scale) to compare';
      delete this.root.dataset.differing;
    }
    this.pictures.replaceChildren(...shown.map(([title, canvas]) => {
      const box = element('figure', 'compare-picture');
      canvas.className = 'compare-canvas';
      canvas.style.width = `${canvas.width}px`;
      box.append(canvas, element('figcaption', '', title));
      return box;
    }));
    this.drawnAt = picture;
    this.root.dataset.picture = String(picture);
  }
}

export class SideBySide {
  // bitmaps: the page's BitmapStore; layoutOf(id); state(): the newest snapshot; render: 'gdi'
  // or 'canvas'; report(err).
  constructor({ bitmaps, layoutOf, state, render, report }) {
    this.context = { bitmaps, layoutOf, state, render, report };
    this.open = new Map(); // id -> Comparison
  }

  // The buttons a card shows in its head: compare, and a PNG of the gauge.
  tools(id, card) {
    const compare = element('button', 'compare-toggle', 'Compare');
    compare.type = 'button';
    compare.title = 'the Windows build\u2019s frame, the native build\u2019s composed picture and their difference';
    compare.onclick = () => this.toggle(id, card);
    const png = element('button', 'png-download', '⤓ PNG');
    png.type = 'button';
    png.title = 'the gauge as a PNG, at the card\u2019s scale';
    png.onclick = () => this.downloadPng(id, card.view).catch(this.context.report);
    return [compare, png];
  }

  toggle(id, card) {
    const c = this.open.get(id);
    if (c) {
      c.root.remove();
      this.open.delete(id);
      return;
    }
    const comparison = new Comparison(id, this.context);
    this.open.set(id, comparison);
    card.root.append(comparison.root);
    comparison.refresh(card.view);
  }

  async downloadPng(id, view) {
    const layout = this.context.layoutOf(id);
    const scale = view.size.scale || 1;
    const name = `${id.replace('!', '-')}.png`;
    if (this.context.render === 'gdi') {
      const r = await fetch(`/api/gauges/frame.png?gauge=${encodeURIComponent(id)}&scale=${scale}`, { cache: 'no-store' });
      if (!r.ok) throw new Error(`the frame of ${id}: HTTP ${r.status}`);
      download(URL.createObjectURL(await r.blob()), name);
      return;
    }
    const canvas = await composeGauge(this.context.bitmaps, layout, this.context.state().gauges[id], layout.w * scale, layout.h * scale);
    download(canvas.toDataURL('image/png'), name);
  }

  // A card's comparison follows the gauge's picture; a closed gauge's goes.
  sync(state, cards) {
    for (const [id, c] of this.open) {
      const card = cards.get(id);
      if (!card || !state.open.includes(id)) {
        c.root.remove();
        this.open.delete(id);
      } else if ((state.pictures?.[id] ?? state.picture) > c.drawnAt) {
        c.refresh(card.view);
      }
    }
  }
}
