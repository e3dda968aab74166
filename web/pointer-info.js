// What lies under the pointer on a gauge: the element (its record, index in the tree, place,
// text and colour, the variables it reads), the tooltip area with its help identifier, and a
// hand over a click area. Found in the page from the layout it holds: no request per move.

import { describeHit } from './hit-test.js';
import { hexColour } from './colours.js';

const hex = (n) => n.toString(16).toUpperCase();

// e: an element of the layout; s: its state in the newest snapshot, if any.
export function describeElement(e, s, variableName) {
  let text = `#${e.index} ${e.kind} (${e.record}) at ${e.x},${e.y}`;
  if (e.kind === 'string') {
    text += `, box ${e.w}×${e.h}`;
    if (s) text += `, text "${s.t ?? ''}", colour ${hexColour(s.f)} (0x${s.f.toString(16).padStart(6, '0').toUpperCase()}) on ${hexColour(s.b)}`;
    text += `, font ${e.font} ${e.weight}`;
  } else if (e.kind === 'icon') {
    text += `, bitmap 0x${hex(e.resource)}, shows ${s && s.s >= 0 ? `0x${hex(e.resource + s.s)}` : 'none'}`;
  } else {
    text += `, bitmap 0x${hex(e.resource)} ${e.w}×${e.h}`;
  }
  if (e.tokens.length) text += `, reads ${e.tokens.map(variableName).join(', ')}`;
  return text;
}

export class PointerInfo {
  // fields: {element, tooltip, tip} of the page; hitAt(layout, x, y): the page's hit test;
  // state(): the newest snapshot; info: /api/info; shown({gauge, element, cursor}): what the
  // panel now describes (the element's index, null for none, and the cursor the hit gives).
  constructor({ fields, hitAt, state, info, shown = () => {} }) {
    this.fields = fields;
    this.shown = shown;
    this.hitAt = hitAt;
    this.state = state;
    this.info = info;
    this.over = null; // the view under the pointer
  }

  variableName = (token) => {
    const v = this.info.variables.find((x) => x.token === token);
    return v ? v.name : `token ${token}`;
  };

  // The pointer is over gauge pixel p of view; event gives its place on the screen.
  show(view, p, event) {
    this.over = view;
    const layout = view.layout;
    const hit = describeHit(this.hitAt(layout, p.x, p.y), this.info.help_texts);
    view.canvas.style.cursor = hit.cursor === 'hand' ? 'pointer' : 'default';
    const e = hit.element >= 0 ? layout.elements[hit.element] : null;
    const s = e ? this.state()?.gauges[view.id]?.[hit.element] : null;
    const { element, tooltip, tip } = this.fields;
    element.textContent = `${view.id} at ${p.x},${p.y}: ${e ? describeElement(e, s, this.variableName) : 'no element'}`;
    this.shown({ gauge: view.id, element: e ? e.index : null, cursor: hit.cursor });
    if (hit.tooltip) {
      const t = `${hit.tooltip.text} [${hit.tooltip.id}]`;
      tooltip.textContent = `${t} (stand-in text; the simulator shows its own for this identifier)`;
      tip.textContent = t;
      tip.hidden = false;
      tip.style.left = `${event.clientX + 14}px`;
      tip.style.top = `${event.clientY + 18}px`;
    } else {
      tooltip.textContent = '—';
      tip.hidden = true;
    }
  }

  // The pointer left view (or view closed): its tooltip goes; the panel keeps the last words.
  hide(view) {
    if (this.over !== view) return;
    this.over = null;
    this.fields.tip.hidden = true;
  }
}
