// The open gauges: the modules' gauges to open, one card per open gauge with its scale, and the
// layout of every open gauge, fetched anew whenever the host says the set of gauges changed.

import { get, post } from './server.js';
import { GaugeView } from './gauge-view.js';
import { element } from './dom.js';

// The sizes a gauge is shown at, as the choices of select: as wide as its card may be, or an
// integer scale (one picture pixel per gauge pixel and scale).
function addScales(select, maxScale, chosen) {
  select.add(new Option('fit', 'fit', false, chosen === 'fit'));
  for (let i = 1; i <= maxScale; ++i) select.add(new Option(`×${i}`, String(i), false, String(i) === chosen));
  return select;
}

// Narrow windows start with gauges that fit; wide ones at twice their size.
const NARROW_WINDOW = 900;
// A card's padding and border, beside its gauge.
const CARD_FRAME = 14;

export class GaugeCards {
  // fields: {modules, cards, scale} of the page; viewContext: for the cards' GaugeViews;
  // report(err), notice(text): where failures and modules that did not load go; onLayouts():
  // the layouts were fetched anew.
  constructor({ fields, viewContext, report, notice, onLayouts }) {
    this.fields = fields;
    this.viewContext = viewContext;
    this.report = report;
    this.notice = notice;
    this.onLayouts = onLayouts;
    this.layoutVersion = 0;
    this.layouts = new Map(); // id -> layout of an open gauge
    this.cards = new Map(); // id -> { root, view }
    addScales(fields.scale, viewContext.maxScale, window.innerWidth < NARROW_WINDOW ? 'fit' : '2');
    new ResizeObserver(() => this.refit()).observe(fields.cards);
  }

  // A view's size for a choice of the scale menu.
  sizeFor(choice) {
    if (choice !== 'fit') return { scale: Number(choice) };
    return { fit: true, width: Math.max(50, this.fields.cards.clientWidth - CARD_FRAME) };
  }

  // The cards that fit take the width there is now.
  refit() {
    for (const { view, select } of this.cards.values()) {
      if (select.value !== 'fit' || !view.layout) continue;
      const size = this.sizeFor('fit');
      if (size.width === view.size.width) continue;
      view.size = size;
      view.setLayout(view.layout);
    }
  }

  open(id) {
    return post('/api/gauges/open', { gauge: id });
  }

  async loadModules() {
    const { modules } = await get('/api/modules');
    this.fields.modules.replaceChildren(...modules.map((m) => this.moduleEntry(m)));
    for (const m of modules) if (!m.loaded) this.notice(`${m.name}.gau did not load: ${m.error}`);
  }

  moduleEntry(m) {
    const box = element('div', 'module');
    box.append(element('div', 'module-name', `${m.name}.gau`));
    if (!m.loaded) box.append(element('div', 'problems', m.error));
    const buttons = element('div', 'gauge-buttons');
    for (const g of m.gauges) {
      const b = element('button', '', g);
      b.type = 'button';
      b.dataset.gauge = `${m.name}!${g}`;
      b.onclick = () => this.open(`${m.name}!${g}`).catch(this.report);
      buttons.append(b);
    }
    box.append(buttons);
    return box;
  }

  sync(state) {
    if (state.layout !== this.layoutVersion) {
      this.layoutVersion = state.layout;
      this.syncLayouts(state).catch(this.report);
    }
    for (const { view } of this.cards.values()) view.onState(state);
  }

  // A gauge keeps its layout while it is open: only the gauges opened since are asked for, so a
  // gauge closed meanwhile is not asked about.
  async syncLayouts(state) {
    const version = state.layout;
    const layouts = new Map();
    await Promise.all(state.open.map(async (id) => {
      try {
        layouts.set(id, this.layouts.get(id) || await get('/api/gauges/layout', { gauge: id }));
      } catch (err) {
        // Closed in the meantime.
      }
    }));
    if (version !== this.layoutVersion) return; // a newer change is being synced
    this.layouts = layouts;
    for (const [id, card] of this.cards) {
      if (layouts.has(id)) continue;
      card.view.close();
      card.root.remove();
      this.cards.delete(id);
    }
    for (const [id, layout] of layouts) {
      const card = this.cards.get(id) || this.addCard(id, this.fields.scale.value);
      card.view.setLayout(layout);
    }
    this.fields.cards.querySelector('.hint')?.toggleAttribute('hidden', this.cards.size > 0);
    this.onLayouts();
  }

  // The gauge's frames are held back before the host closes it, so that none is refused.
  async close(id) {
    const { frames } = this.viewContext;
    await frames.hold(id);
    try {
      await post('/api/gauges/close', { gauge: id });
    } catch (err) {
      frames.release(id);
      this.report(err);
    }
  }

  addCard(id, choice) {
    const root = element('div', 'card');
    root.dataset.gauge = id;
    const head = element('div', 'card-head');
    const select = addScales(element('select'), this.viewContext.maxScale, choice);
    select.title = 'scale';
    const close = element('button', '', 'Close');
    close.type = 'button';
    close.onclick = () => this.close(id);
    head.append(element('span', '', id), select, close);
    const view = new GaugeView(this.viewContext, id, this.sizeFor(choice));
    select.onchange = () => {
      view.size = this.sizeFor(select.value);
      if (view.layout) view.setLayout(view.layout);
    };
    root.append(head, view.canvas);
    this.fields.cards.append(root);
    const card = { root, view, select };
    this.cards.set(id, card);
    return card;
  }
}
