// A pinned element: a click on a readout of a gauge (where a click does nothing else) pins it. It
// stays outlined on the gauge, the pointer panel describes it as it changes, and the variables it
// reads are highlighted in the property browser, brought into view as far as the readout stays in
// view, and named in the pointer panel, where a click on one goes to it. A click on the readout
// again, or Escape, unpins it, as does closing its gauge.

import { coveredSize } from './hit-test.js';
import { describeElement } from './pointer-info.js';

const OUTLINE = 2; // px, drawn just outside the element's box

export class PinnedElement {
  // fields: {text, vars} of the pointer panel; hitAt(layout, x, y): the page's hit test; sizeOf(module,
  // id): a bitmap's size; state(): the newest snapshot; variables: the property browser;
  // variableName(token): a token's name.
  constructor({ fields, hitAt, sizeOf, state, variables, variableName }) {
    Object.assign(this, { fields, hitAt, sizeOf, state, variables, variableName });
    this.pinned = null; // {view, index}
    this.outline = document.createElement('div');
    this.outline.className = 'pin-outline';
    this.shownText = '';
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && this.pinned) this.unpin();
    });
    // A card rescaled or the window resized moves the element, also while the host is paused.
    new ResizeObserver(() => {
      if (this.pinned) this.place();
    }).observe(document.body);
  }

  // A click at gauge pixel p of view: pins the readout there, or unpins it if it is pinned.
  clicked(view, p) {
    const hit = this.hitAt(view.layout, p.x, p.y);
    const e = hit.element >= 0 ? view.layout.elements[hit.element] : null;
    if (!e || e.kind !== 'string' || hit.clickable) return;
    if (this.pinned?.view === view && this.pinned.index === hit.element) this.unpin();
    else this.pin(view, hit.element);
  }

  pin(view, index) {
    this.pinned = { view, index };
    const e = view.layout.elements[index];
    this.place();
    this.variables.pin(e.tokens.map(String), this.outline);
    this.fields.vars.replaceChildren(...e.tokens.map((token) => {
      const go = document.createElement('button');
      go.type = 'button';
      go.className = 'go-to-variable';
      go.textContent = `${this.variableName(token)} ↓`;
      go.title = 'to its control in the host variables';
      go.onclick = () => this.variables.reveal(String(token));
      return go;
    }));
  }

  unpin() {
    this.pinned = null;
    this.outline.remove();
    this.variables.pin([]);
    this.fields.vars.replaceChildren();
    this.fields.text.textContent = '— click a readout to pin it';
    this.shownText = '';
  }

  // After every snapshot and layout: the outline follows its element, the text its state.
  sync(state) {
    if (!this.pinned) return;
    const { view } = this.pinned;
    if (view.closed || !state.open.includes(view.id) || !view.canvas.isConnected) {
      this.unpin();
      return;
    }
    this.place();
  }

  place() {
    const { view, index } = this.pinned;
    const layout = view.layout;
    const e = layout.elements[index];
    const s = this.state()?.gauges[view.id]?.[index];
    const { w, h } = coveredSize(e, s, (id) => this.sizeOf(layout.module, id));
    const canvas = view.canvas;
    const host = canvas.offsetParent;
    if (!host) return;
    if (this.outline.parentElement !== host) host.append(this.outline);
    const sx = canvas.clientWidth / layout.w;
    const sy = canvas.clientHeight / layout.h;
    const box = {
      left: canvas.offsetLeft + canvas.clientLeft + e.x * sx - OUTLINE,
      top: canvas.offsetTop + canvas.clientTop + e.y * sy - OUTLINE,
      width: w * sx + 2 * OUTLINE,
      height: h * sy + 2 * OUTLINE,
    };
    for (const [k, v] of Object.entries(box)) {
      const px = `${Math.round(v)}px`;
      if (this.outline.style[k] !== px) this.outline.style[k] = px;
    }
    this.outline.dataset.gauge = view.id;
    this.outline.dataset.element = String(index);
    const text = `${view.id}: ${describeElement(e, s, this.variableName)}`;
    if (text !== this.shownText) {
      this.shownText = text;
      this.fields.text.textContent = text;
    }
  }
}
