// The element tree of the developer's tools: for an open gauge, its elements as the host holds
// them (in tree order, nested by depth: the record, its index, place, size, text, colour, the
// variables it reads and what its callback returned at the last update), and its mouse areas as a
// second tree (nested by parent, each with its cursor, help identifier and whether a callback
// takes clicks). As in a browser's element inspector, the element under the pointer on the gauge
// is marked in the tree and the row under the pointer in the tree is outlined on the gauge; the
// pinned readout is the selected row, and a click on a row pins it.

import { get } from './server.js';
import { element, setText } from './dom.js';
import { hexColour } from './colours.js';
import { coveredSize, helpIdText } from './hit-test.js';

const OUTLINE = 2;

function cursorName(cursor) {
  return cursor === 5 ? 'hand' : cursor < 0 ? 'none' : `cursor ${cursor}`;
}

function resultText(r) {
  if (r === null || r === undefined) return '—';
  if (typeof r === 'string') return r; // nan, inf, -inf as the server gives them
  return String(+r.toPrecision(8));
}

export class ElementTree {
  // panel: where the tree lives; viewOf(id): the card's view of an open gauge; layoutOf(id);
  // state(): the newest snapshot; sizeOf(module, id): a bitmap's size; variableName(token);
  // helpTexts: /api/info's; pin(view, index) and unpin(): the page's pin; tools(gauge, e): the
  // buttons a row offers (breakpoints, a plot); report(err).
  constructor({ panel, viewOf, layoutOf, state, sizeOf, variableName, helpTexts, pin, unpin, tools, report }) {
    Object.assign(this, { viewOf, layoutOf, state, sizeOf, variableName, helpTexts, pin, unpin, tools, report });
    this.gauge = null; // the gauge shown
    this.pinned = null; // {gauge, index}
    this.pointed = null; // index under the pointer on the gauge
    this.results = { gauge: null, values: [], at: -1 };
    this.asking = false;
    this.chooser = element('select', 'tree-gauge');
    this.chooser.setAttribute('aria-label', 'the gauge whose tree is shown');
    this.chooser.onchange = () => this.show(this.chooser.value);
    this.elements = element('table', 'tree elements');
    this.areas = element('table', 'tree areas');
    this.outline = element('div', 'tree-outline');
    const head = element('div', 'row');
    head.append(element('span', '', 'gauge '), this.chooser);
    panel.append(head, element('h3', '', 'Elements'), this.elements, element('h3', '', 'Mouse areas'), this.areas);
  }

  // The gauges open now; the one shown stays while it is open.
  syncGauges(open) {
    const ids = open.filter((id) => this.layoutOf(id));
    const options = [...this.chooser.options].map((o) => o.value).join(',');
    if (options !== ids.join(',')) this.chooser.replaceChildren(...ids.map((id) => new Option(id, id)));
    if (!ids.includes(this.gauge)) this.show(ids[0] ?? null);
    else if (this.chooser.value !== this.gauge) this.chooser.value = this.gauge;
  }

  show(id) {
    this.gauge = id;
    if (id) this.chooser.value = id;
    this.results = { gauge: id, values: [], at: -1 };
    this.build();
    this.syncValues();
  }

  build() {
    const layout = this.gauge && this.layoutOf(this.gauge);
    this.rows = [];
    if (!layout) {
      this.elements.replaceChildren();
      this.areas.replaceChildren();
      return;
    }
    const head = (...names) => {
      const tr = element('tr');
      for (const n of names) tr.append(element('th', '', n));
      return tr;
    };
    this.elements.replaceChildren(head('#', 'record', 'at', 'size', 'text', 'colour', 'reads', 'callback returned', ''),
      ...layout.elements.map((e) => this.elementRow(layout, e)));
    this.areas.replaceChildren(head('area', 'box', 'cursor', 'help', 'callback'), ...this.areaRows(layout));
    this.markRows();
  }

  elementRow(layout, e) {
    const tr = element('tr', `tree-row ${e.kind}`);
    tr.dataset.index = String(e.index);
    const name = element('td', 'tree-record');
    name.style.paddingLeft = `${4 + 14 * e.depth}px`;
    name.append(element('b', '', e.kind), ` ${e.record}`);
    const cells = {
      text: element('td', 'tree-text'),
      colour: element('td', 'tree-colour'),
      result: element('td', 'tree-result'),
    };
    const size = e.kind === 'string' ? `${e.w}×${e.h}` : `${e.w}×${e.h} (0x${e.resource.toString(16).toUpperCase()})`;
    const tools = element('td', 'tree-tools');
    tools.append(...this.tools(layout.id, e));
    tr.append(element('td', '', String(e.index)), name, element('td', '', `${e.x},${e.y}`), element('td', '', size),
      cells.text, cells.colour, element('td', '', e.tokens.map(this.variableName).join(', ')), cells.result, tools);
    tr.addEventListener('mouseenter', () => this.outlineOn(e.index));
    tr.addEventListener('mouseleave', () => this.outline.remove());
    tr.addEventListener('click', (event) => {
      if (event.target.closest('button')) return;
      this.select(e.index);
    });
    this.rows[e.index] = { tr, e, cells };
    return tr;
  }

  // The mouse areas nested as the list nests them: a parent holds the areas up to its end.
  areaRows(layout) {
    let depth = 0;
    return layout.mouse_areas.map((a, i) => {
      if (a.kind === 'end of parent') depth = Math.max(0, depth - 1);
      const tr = element('tr', `tree-row area ${a.kind.replace(/ /g, '-')}`);
      tr.dataset.area = String(i);
      const name = element('td', 'tree-record');
      name.style.paddingLeft = `${4 + 14 * depth}px`;
      name.append(element('b', '', a.kind));
      const whole = a.x === 0 && a.y === 0 && a.w === 0 && a.h === 0;
      const help = a.help ? `${helpIdText(a.help)} ${this.helpTexts[helpIdText(a.help)] ?? ''}` : '—';
      tr.append(name, element('td', '', a.kind === 'end of parent' ? '' : whole ? 'the whole gauge' : `${a.x},${a.y} ${a.w}×${a.h}`),
        element('td', '', a.kind === 'child' ? cursorName(a.cursor) : ''), element('td', '', help),
        element('td', '', a.clickable ? 'takes left clicks' : a.kind === 'child' ? 'none for left clicks' : ''));
      if (a.kind === 'parent') ++depth;
      return tr;
    });
  }

  // The element under the pointer on a gauge (-1 for none), marked in the tree.
  pointedAt(gauge, index) {
    if (gauge !== this.gauge) return;
    if (this.pointed === index) return;
    this.pointed = index;
    this.markRows();
  }

  // The pin of the page changed: its row is the selected one.
  pinChanged(pinned) {
    this.pinned = pinned;
    if (pinned && pinned.gauge !== this.gauge && this.layoutOf(pinned.gauge)) this.show(pinned.gauge);
    this.markRows();
  }

  select(index) {
    const view = this.viewOf(this.gauge);
    if (!view) return;
    if (this.pinned?.gauge === this.gauge && this.pinned.index === index) this.unpin();
    else this.pin(view, index);
  }

  markRows() {
    for (const row of this.rows || []) {
      if (!row) continue;
      const i = row.e.index;
      row.tr.classList.toggle('pointed', i === this.pointed);
      const selected = this.pinned?.gauge === this.gauge && this.pinned.index === i;
      row.tr.classList.toggle('selected', selected);
      row.tr.setAttribute('aria-selected', String(selected));
    }
  }

  // The row's element outlined on its gauge's card.
  outlineOn(index) {
    const view = this.viewOf(this.gauge);
    const layout = view?.layout;
    const host = view?.canvas.offsetParent;
    if (!layout || !host) return;
    const e = layout.elements[index];
    const s = this.state()?.gauges[this.gauge]?.[index];
    const { w, h } = coveredSize(e, s, (id) => this.sizeOf(layout.module, id));
    const sx = view.canvas.clientWidth / layout.w;
    const sy = view.canvas.clientHeight / layout.h;
    Object.assign(this.outline.style, {
      left: `${Math.round(view.canvas.offsetLeft + view.canvas.clientLeft + e.x * sx - OUTLINE)}px`,
      top: `${Math.round(view.canvas.offsetTop + view.canvas.clientTop + e.y * sy - OUTLINE)}px`,
      width: `${Math.round(w * sx + 2 * OUTLINE)}px`,
      height: `${Math.round(h * sy + 2 * OUTLINE)}px`,
    });
    this.outline.dataset.gauge = this.gauge;
    this.outline.dataset.element = String(index);
    host.append(this.outline);
  }

  // After every snapshot: the texts, colours and images shown, and the callbacks' results once
  // the gauge drew a new picture.
  sync(state) {
    this.syncGauges(state.open);
    this.syncValues();
    const changed = state.pictures?.[this.gauge] ?? state.picture;
    if (this.gauge && changed > this.results.at) this.askResults(changed);
  }

  syncValues() {
    const states = this.gauge && this.state()?.gauges[this.gauge];
    if (!states || !this.rows) return;
    for (const row of this.rows) {
      if (!row) continue;
      const s = states[row.e.index];
      if (row.e.kind === 'string' && s) {
        setText(row.cells.text, s.t === null ? '(no buffer)' : `"${s.t}"`);
        const colour = `${hexColour(s.f)} on ${hexColour(s.b)}`;
        if (row.cells.colour.dataset.colour !== colour) {
          row.cells.colour.dataset.colour = colour;
          const swatch = element('span', 'swatch');
          swatch.style.background = hexColour(s.f);
          row.cells.colour.replaceChildren(swatch, ` ${colour}`);
        }
      } else if (row.e.kind === 'icon' && s) {
        setText(row.cells.text, s.s >= 0 ? `shows image ${s.s} (0x${(row.e.resource + s.s).toString(16).toUpperCase()})` : 'shows none');
      }
      setText(row.cells.result, resultText(this.results.values[row.e.index]));
    }
  }

  // What each callback returned, asked of the host once per new picture, one request at a time.
  askResults(picture) {
    if (this.asking) return;
    this.asking = true;
    const gauge = this.gauge;
    get('/api/gauges/results', { gauge })
      .then(({ results }) => {
        if (gauge === this.gauge) this.results = { gauge, values: results, at: picture };
        this.syncValues();
      })
      .catch(() => {}) // closed meanwhile: the next state says so
      .finally(() => {
        this.asking = false;
      });
  }
}
