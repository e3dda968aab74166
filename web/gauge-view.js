// One gauge drawn in the page, live: a card of the open gauges or a gauge in a panel window.
//
// Two ways of drawing, by build:
//  - "gdi" (Windows build): the server draws the gauge with GDI exactly as snapshot does, and
//    the view shows those PNG frames, fetching the newest picture whenever the state says there
//    is one (one request in flight; pictures in between are skipped, never queued);
//  - "canvas" (native build, which has no GDI): the view composes the gauge itself from the
//    module's bitmaps and the element list: images and icons as they are, readout texts with
//    canvas text in a monospace face, in each readout's box, colours and text flags.

const DT_CENTER = 0x01;
const DT_RIGHT = 0x02;
const DT_VCENTER = 0x04;
const DT_BOTTOM = 0x08;

// A Windows colour value 0x00BBGGRR as CSS.
export function cssColour(c) {
  return `rgb(${c & 255}, ${(c >> 8) & 255}, ${(c >> 16) & 255})`;
}
export function hexColour(c) {
  const h = (v) => v.toString(16).padStart(2, '0').toUpperCase();
  return `#${h(c & 255)}${h((c >> 8) & 255)}${h((c >> 16) & 255)}`;
}

// Frames are fetched two at a time for the whole page, each view asking for its newest picture
// only: the browser keeps six connections to a server, and the event stream and the commands
// need theirs.
const frames = { busy: 0, limit: 2, waiting: new Set() };

function wantFrame(view) {
  frames.waiting.add(view);
  pumpFrames();
}

function pumpFrames() {
  while (frames.busy < frames.limit && frames.waiting.size) {
    const view = frames.waiting.values().next().value;
    frames.waiting.delete(view);
    ++frames.busy;
    view.fetchFrame().finally(() => {
      --frames.busy;
      pumpFrames();
    });
  }
}

const bitmapCache = new Map(); // "module/id" -> Promise<ImageBitmap|null>

function bitmap(module, id) {
  const key = `${module}/${id}`;
  if (!bitmapCache.has(key)) {
    bitmapCache.set(key, fetch(`/api/bitmaps/${encodeURIComponent(module)}/${id}.png`)
      .then((r) => (r.ok ? r.blob().then((b) => createImageBitmap(b)) : null))
      .catch(() => null));
  }
  return bitmapCache.get(key);
}

export class GaugeView {
  // size: {scale} for a card (the gauge at an integer scale), or {width, height} for a gauge
  // in a panel window (either may be null: the gauge's own size, keeping its proportions).
  constructor(app, id, size) {
    this.app = app;
    this.id = id;
    this.size = size;
    this.layout = null;
    this.picture = 0; // of what is drawn
    this.inflight = false;
    this.bitmaps = new Map(); // resource id -> ImageBitmap, canvas mode
    this.canvas = document.createElement('canvas');
    this.canvas.className = 'gauge-canvas';
    this.canvas.dataset.gauge = id;
    this.ctx = this.canvas.getContext('2d', { alpha: false });
    this.hover = null; // the last point asked about, in gauge pixels
    this.hitInflight = false;
    this.canvas.addEventListener('mousemove', (e) => this.onMove(e));
    this.canvas.addEventListener('mouseleave', () => { this.hover = null; this.app.hideHit(this); });
    this.canvas.addEventListener('click', (e) => this.onClick(e));
  }

  // Gauge pixel under a mouse event.
  point(e) {
    const r = this.canvas.getBoundingClientRect();
    const x = Math.floor(((e.clientX - r.left) * this.layout.w) / r.width);
    const y = Math.floor(((e.clientY - r.top) * this.layout.h) / r.height);
    return { x, y };
  }

  async setLayout(layout) {
    this.layout = layout;
    const { w, h } = this.displaySize();
    this.canvas.width = w;
    this.canvas.height = h;
    this.canvas.style.width = `${w}px`;
    this.canvas.style.height = `${h}px`;
    this.picture = 0;
    if (this.app.render === 'canvas') {
      const ids = new Set();
      for (const e of layout.elements) {
        if (e.kind === 'image') ids.add(e.resource);
        if (e.kind === 'icon') for (let i = 0; i < e.count; ++i) ids.add(e.resource + i);
      }
      await Promise.all([...ids].map(async (id) => {
        const b = await bitmap(layout.module, id);
        if (b) this.bitmaps.set(id, b);
      }));
    }
    if (this.app.state) this.onState(this.app.state);
  }

  // Backing size and displayed size are the same: one canvas pixel per screen pixel.
  displaySize() {
    const L = this.layout;
    if (this.size.scale) return { w: L.w * this.size.scale, h: L.h * this.size.scale };
    let { width, height } = this.size;
    if (!width && !height) return { w: L.w, h: L.h };
    if (!height) height = Math.round((width * L.h) / L.w);
    if (!width) width = Math.round((height * L.w) / L.h);
    return { w: width, h: height };
  }

  // The scale the server draws at for this view: the display size or the next integer above.
  frameScale() {
    if (this.size.scale) return this.size.scale;
    const { w } = this.displaySize();
    return Math.max(1, Math.min(this.app.maxScale, Math.ceil(w / this.layout.w)));
  }

  onState(state) {
    if (!this.layout || this.closed) return;
    if (this.app.render === 'canvas') {
      const elements = state.gauges[this.id];
      if (!elements || state.picture <= this.picture) return;
      this.compose(elements);
      this.picture = state.picture;
      this.app.drawn(this, state.picture);
    } else if (state.picture > this.picture && !this.inflight) {
      wantFrame(this);
    }
  }

  async fetchFrame() {
    this.inflight = true;
    try {
      const want = this.app.state.picture;
      const url = `/api/gauges/frame.png?gauge=${encodeURIComponent(this.id)}&scale=${this.frameScale()}&picture=${want}`;
      const r = await fetch(url, { cache: 'no-store' });
      if (r.ok) {
        const at = Number(r.headers.get('X-Picture'));
        const image = await createImageBitmap(await r.blob());
        if (at > this.picture && this.layout) {
          this.ctx.imageSmoothingEnabled = false;
          this.ctx.drawImage(image, 0, 0, this.canvas.width, this.canvas.height);
          this.picture = at;
          this.app.drawn(this, at);
        }
        image.close();
      }
    } catch (err) {
      // The server went away or the gauge was closed: the next state says which.
    } finally {
      this.inflight = false;
    }
    if (!this.closed && this.app.state && this.app.state.picture > this.picture && this.app.state.open.includes(this.id)) {
      wantFrame(this);
    }
  }

  // The gauge as the elements' records and their present state describe it.
  compose(states) {
    const L = this.layout;
    const ctx = this.ctx;
    const sx = this.canvas.width / L.w;
    const sy = this.canvas.height / L.h;
    ctx.imageSmoothingEnabled = false;
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, this.canvas.width, this.canvas.height);
    L.elements.forEach((e, i) => {
      const s = states[i];
      if (e.kind === 'image' || e.kind === 'icon') {
        const id = e.kind === 'icon' ? (s && s.s >= 0 ? e.resource + s.s : null) : e.resource;
        const b = id === null ? null : this.bitmaps.get(id);
        if (b) ctx.drawImage(b, e.x * sx, e.y * sy, b.width * sx, b.height * sy);
      } else if (e.kind === 'string' && s) {
        const x = e.x * sx;
        const y = e.y * sy;
        const w = e.w * sx;
        const h = e.h * sy;
        ctx.fillStyle = cssColour(s.b);
        ctx.fillRect(x, y, w, h);
        if (!s.t) return;
        const bold = e.weight >= 600 || / Bold$/.test(e.font);
        // A GDI font asked for as tall as the box has that cell height; Liberation Mono's cell
        // is 1.1328 of its em.
        const px = h / 1.1328;
        ctx.save();
        ctx.beginPath();
        ctx.rect(x, y, w, h);
        ctx.clip();
        ctx.font = `${bold ? 'bold ' : ''}${px}px "Liberation Mono", "Courier New", monospace`;
        ctx.fillStyle = cssColour(s.f);
        const f = e.flags;
        ctx.textAlign = f & DT_CENTER ? 'center' : f & DT_RIGHT ? 'right' : 'left';
        ctx.textBaseline = f & DT_VCENTER ? 'middle' : f & DT_BOTTOM ? 'bottom' : 'top';
        const tx = f & DT_CENTER ? x + w / 2 : f & DT_RIGHT ? x + w : x;
        const ty = f & DT_VCENTER ? y + h / 2 : f & DT_BOTTOM ? y + h : y;
        ctx.fillText(s.t, tx, ty);
        ctx.restore();
      }
    });
  }

  // No longer shown: it asks for nothing more.
  close() {
    this.closed = true;
    frames.waiting.delete(this);
    this.canvas.remove();
  }

  onMove(e) {
    if (!this.layout) return;
    const p = this.point(e);
    this.hover = { ...p, clientX: e.clientX, clientY: e.clientY };
    this.askHit();
  }

  // What lies under the pointer, asked of the host; one question in flight, the newest point next.
  async askHit() {
    if (this.hitInflight || !this.hover) return;
    this.hitInflight = true;
    const p = this.hover;
    try {
      const r = await fetch(`/api/gauges/hit?gauge=${encodeURIComponent(this.id)}&x=${p.x}&y=${p.y}`);
      if (r.ok) {
        const hit = await r.json();
        this.canvas.style.cursor = hit.cursor === 'hand' ? 'pointer' : 'default';
        if (this.hover) this.app.showHit(this, p, hit);
      }
    } catch (err) {
      // Answered by the next move.
    } finally {
      this.hitInflight = false;
    }
    if (this.hover && (this.hover.x !== p.x || this.hover.y !== p.y)) this.askHit();
  }

  onClick(e) {
    if (!this.layout) return;
    const p = this.point(e);
    this.app.post('/api/gauges/click', { gauge: this.id, x: p.x, y: p.y });
  }
}
