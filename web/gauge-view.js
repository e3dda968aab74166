// One gauge drawn in the page, live: a card of the open gauges or a gauge in a panel window.
//
// The canvas holds one pixel per screen pixel (its size on the page times devicePixelRatio), so
// the browser never resamples a picture. Two ways of drawing, by build:
//  - "gdi" (Windows build): the server draws the gauge with GDI exactly as snapshot does, at the
//    canvas's size, and the view shows those PNG frames, fetching the newest picture only when
//    the state says the gauge's own picture changed, at most once a display frame (one request
//    in flight; pictures in between are skipped, never queued);
//  - "canvas" (native build, which has no GDI): the view composes the gauge itself from the
//    module's bitmaps and the element list: images and icons as they are, readout texts with
//    canvas text in a monospace face, in each readout's box, colours and text flags.

import { cssColour } from './colours.js';

const DT_CENTER = 0x01;
const DT_RIGHT = 0x02;
const DT_VCENTER = 0x04;
const DT_BOTTOM = 0x08;

// The bitmaps a view needs before it draws: all it shows when it composes the gauge itself, and
// otherwise the further bitmaps of its icons, whose sizes the hit test needs.
function bitmapsNeeded(layout, composed) {
  const ids = new Set();
  for (const e of layout.elements) {
    if (e.kind === 'image' && composed) ids.add(e.resource);
    if (e.kind === 'icon') for (let i = composed ? 0 : 1; i < e.count; ++i) ids.add(e.resource + i);
  }
  return [...ids];
}

// A view is given a narrow context, shared by every view of the page:
//   render      'gdi' or 'canvas', as /api/info says; maxScale, the largest card scale;
//               maxSide, the largest side of a frame in pixels
//   frames      the FrameQueue; bitmaps, the BitmapStore
//   state()     the newest snapshot of the host
//   drawn(view, picture)       it drew that picture
//   shows(view, picture)       what it drew shows that newer picture too (the gauge unchanged)
//   pointer(view, point, event) the pointer is over gauge pixel point; leave(view): it left
//   click(view, point)         a left click at gauge pixel point
export class GaugeView {
  // size: {scale} for a card (the gauge at an integer scale), {width, height} for a gauge in a
  // panel window (either may be null: the gauge's own size, keeping its proportions), or
  // {fit: true, width} for a card as wide as there is room for, up to the largest scale.
  constructor(context, id, size) {
    this.context = context;
    this.id = id;
    this.size = size;
    this.layout = null;
    this.picture = 0; // the newest picture count that what is drawn shows
    this.inflight = false;
    this.frameGate = false; // a frame was asked for in this display frame
    this.deferred = false; // and another is wanted once it is over
    this.closed = false;
    this.canvas = document.createElement('canvas');
    this.canvas.className = 'gauge-canvas';
    this.canvas.dataset.gauge = id;
    this.ctx = this.canvas.getContext('2d', { alpha: false });
    this.canvas.addEventListener('mousemove', (e) => {
      if (this.layout) this.context.pointer(this, this.point(e), e);
    });
    this.canvas.addEventListener('mouseleave', () => this.context.leave(this));
    this.canvas.addEventListener('click', (e) => {
      if (this.layout) this.context.click(this, this.point(e));
    });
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
    const device = this.deviceSize();
    this.canvas.width = device.w;
    this.canvas.height = device.h;
    this.canvas.style.width = `${w}px`;
    this.canvas.style.height = `${h}px`;
    this.picture = 0;
    this.watchResolution();
    const { bitmaps, render } = this.context;
    await Promise.all(bitmapsNeeded(layout, render === 'canvas').map((id) => bitmaps.load(layout.module, id)));
    const state = this.context.state();
    if (state) this.onState(state);
  }

  // The size the gauge takes on the page, in CSS pixels.
  displaySize() {
    const L = this.layout;
    if (this.size.scale) return { w: L.w * this.size.scale, h: L.h * this.size.scale };
    let { width, height } = this.size;
    if (this.size.fit) width = Math.min(width, L.w * this.context.maxScale);
    if (!width && !height) return { w: L.w, h: L.h };
    if (!height) height = Math.round((width * L.h) / L.w);
    if (!width) width = Math.round((height * L.w) / L.h);
    return { w: width, h: height };
  }

  // The size the gauge takes on the screen, in device pixels: what the canvas holds and what
  // the server draws.
  deviceSize() {
    const { w, h } = this.displaySize();
    const ratio = window.devicePixelRatio || 1;
    const side = (v) => Math.max(1, Math.min(this.context.maxSide, Math.round(v * ratio)));
    return { w: side(w), h: side(h) };
  }

  // Whether the gauge's own picture changed since what is drawn (the state gives, per open gauge,
  // the picture count at which what it shows last changed; one it does not list counts as new).
  stale(state) {
    const changed = state.pictures?.[this.id] ?? state.picture;
    return changed > this.picture;
  }

  onState(state) {
    if (!this.layout || this.closed) return;
    if (!this.stale(state)) {
      // What is drawn is still the gauge's picture: it shows this state too.
      if (this.picture > 0 && state.picture > this.picture) {
        this.picture = state.picture;
        this.context.shows(this, state.picture);
      }
      return;
    }
    if (this.context.render === 'canvas') {
      const elements = state.gauges[this.id];
      if (!elements) return;
      this.compose(elements);
      this.picture = state.picture;
      this.context.drawn(this, state.picture);
    } else {
      this.wantFrame();
    }
  }

  // Asks the queue for a frame, at most one a display frame: a picture newer than the display
  // can show would only be skipped.
  wantFrame() {
    if (this.inflight || this.closed) return;
    if (this.frameGate) {
      this.deferred = true;
      return;
    }
    this.context.frames.want(this);
  }

  async fetchFrame() {
    this.inflight = true;
    this.frameGate = true;
    requestAnimationFrame(() => {
      this.frameGate = false;
      if (!this.deferred) return;
      this.deferred = false;
      const state = this.context.state();
      if (state) this.onState(state);
    });
    try {
      const want = this.context.state().picture;
      const { w, h } = this.deviceSize();
      const url = `/api/gauges/frame.png?gauge=${encodeURIComponent(this.id)}&w=${w}&h=${h}&picture=${want}`;
      const r = await fetch(url, { cache: 'no-store' });
      if (r.ok) {
        const at = Number(r.headers.get('X-Picture'));
        const image = await createImageBitmap(await r.blob());
        // Drawn only at the canvas's own size: a frame asked for before a resize is left out.
        const fits = image.width === this.canvas.width && image.height === this.canvas.height;
        if (at > this.picture && fits && this.layout && !this.closed) {
          this.ctx.drawImage(image, 0, 0);
          this.picture = at;
          this.context.drawn(this, at);
        }
        image.close();
      }
    } catch (err) {
      // The server went away or the gauge was closed: the next state says which.
    } finally {
      this.inflight = false;
    }
    // The newest state, seen again: a state that came while the frame was on its way may be
    // one this frame already shows, and no other state may follow it (a paused host).
    const state = this.context.state();
    if (state) this.onState(state);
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
        const b = id === null ? null : this.context.bitmaps.image(L.module, id);
        if (b) ctx.drawImage(b, e.x * sx, e.y * sy, b.width * sx, b.height * sy);
      } else if (e.kind === 'string' && s) {
        drawReadout(ctx, e, s, { x: e.x * sx, y: e.y * sy, w: e.w * sx, h: e.h * sy });
      }
    });
  }

  // A change of the screen's pixels per CSS pixel (a zoom, another screen) sizes the canvas anew.
  watchResolution() {
    this.resolution?.removeEventListener('change', this.onResolution);
    this.resolution = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    this.onResolution = () => {
      if (this.layout && !this.closed) this.setLayout(this.layout);
    };
    this.resolution.addEventListener('change', this.onResolution, { once: true });
  }

  // No longer shown: it asks for nothing more.
  close() {
    this.closed = true;
    this.resolution?.removeEventListener('change', this.onResolution);
    this.context.frames.forget(this);
    this.context.leave(this);
    this.canvas.remove();
  }
}

// A readout in its box: the box colour, then the text in a monospace face, placed by the
// element's text flags.
function drawReadout(ctx, e, s, box) {
  const { x, y, w, h } = box;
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
