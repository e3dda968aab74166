// The open gauges: the modules' gauges to open, one card per open gauge with its scale, and the
// layout of every open gauge, fetched anew whenever the host says the set of gauges changed.
// A gauge a panel window shows has no card of its own unless one was asked for here. A module
// whose file was rebuilt is offered for reloading (or reloaded, if so chosen); after a reload or
// a reset of the host its gauges keep their cards, with the layouts of the module loaded anew.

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
  // fields: {modules, cards, scale, autoReload, reset} of the page; viewContext: for the cards'
  // GaugeViews; report(err), notice(text): where failures and modules that did not load go;
  // onLayouts(): the layouts were fetched anew; inWindow(id): a panel window shows the gauge;
  // workspace: keeps the cards' order and scales; cardTools(id, card): buttons for a card's head.
  constructor({ fields, viewContext, report, notice, onLayouts, inWindow, workspace, cardTools = () => [] }) {
    this.fields = fields;
    this.workspace = workspace;
    this.cardTools = cardTools;
    this.viewContext = viewContext;
    this.report = report;
    this.notice = notice;
    this.onLayouts = onLayouts;
    this.inWindow = inWindow;
    this.layoutVersion = 0;
    this.layouts = new Map(); // id -> layout of an open gauge
    this.cards = new Map(); // id -> { root, view }
    this.asked = new Set(); // gauges opened from the list of modules: they have a card
    this.loads = new Map(); // module -> how often it has been loaded again, as last seen
    this.reloading = new Set(); // modules being reloaded now
    this.moduleFiles = {};
    addScales(fields.scale, viewContext.maxScale, window.innerWidth < NARROW_WINDOW ? 'fit' : '2');
    new ResizeObserver(() => this.refit()).observe(fields.cards);
    fields.reset.onclick = () => this.reset().catch(this.report);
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

  // A gauge opened from the list has a card, even where a panel window shows it too.
  async open(id) {
    this.asked.add(id);
    if (!this.workspace.scaleOf(id)) this.workspace.setCards([...this.workspace.cards(), { id, scale: this.fields.scale.value }]);
    const state = this.viewContext.state();
    if (state?.open.includes(id)) this.placeCards();
    else await post('/api/gauges/open', { gauge: id });
  }

  async loadModules() {
    const { modules } = await get('/api/modules');
    this.fields.modules.replaceChildren(...modules.map((m) => this.moduleEntry(m)));
    for (const m of modules) if (!m.loaded) this.notice(`${m.name}.gau did not load: ${m.error}`);
    this.showModuleFiles();
  }

  moduleEntry(m) {
    const box = element('div', 'module');
    box.dataset.module = m.name;
    box.append(element('div', 'module-name', `${m.name}.gau`));
    if (!m.loaded) box.append(element('div', 'problems', m.error));
    const rebuilt = element('div', 'rebuilt');
    rebuilt.hidden = true;
    const reload = element('button', '', 'Reload');
    reload.type = 'button';
    reload.onclick = () => this.reload(m.name);
    rebuilt.append(element('span', '', 'rebuilt: the file differs from the module loaded'), reload);
    const refused = element('div', 'problems refused');
    refused.hidden = true;
    box.append(rebuilt, refused);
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
    this.syncModuleFiles(state.module_files || {});
    if (state.layout !== this.layoutVersion) {
      this.layoutVersion = state.layout;
      this.syncLayouts(state).catch(this.report);
    }
    this.showWaiting(state);
    for (const { view } of this.cards.values()) view.onState(state);
  }

  // A gauge opened while the host is paused shows nothing of its own until an update runs.
  showWaiting(state) {
    const waiting = state?.running === false ? state.awaiting_update || [] : [];
    for (const [id, { note }] of this.cards) {
      const wait = waiting.includes(id);
      if (note.hidden === wait) note.hidden = !wait;
    }
  }

  // What the host says of each module file: a module loaded again has new layouts and bitmaps,
  // a rebuilt one is offered (or reloaded at once when the page is set to).
  syncModuleFiles(files) {
    this.moduleFiles = files;
    for (const [name, f] of Object.entries(files)) {
      const seen = this.loads.get(name);
      this.loads.set(name, f.reloads);
      if (seen !== undefined && seen !== f.reloads) {
        for (const id of this.layouts.keys()) if (id.startsWith(`${name}!`)) this.layouts.delete(id);
        this.viewContext.bitmaps.forget(name);
      }
      if (f.rebuilt && this.fields.autoReload.checked) this.reload(name);
    }
    this.showModuleFiles();
  }

  showModuleFiles() {
    for (const box of this.fields.modules.querySelectorAll('.module')) {
      const f = this.moduleFiles[box.dataset.module];
      box.querySelector('.rebuilt').hidden = !f?.rebuilt || this.reloading.has(box.dataset.module);
      const refused = box.querySelector('.refused');
      refused.textContent = f?.refused ? `the rebuilt file was refused: ${f.refused}` : '';
      refused.hidden = !f?.refused;
    }
  }

  // The module's file loaded anew; a file the host refuses leaves the module as it was, and the
  // console says why.
  async reload(name) {
    if (this.reloading.has(name)) return;
    this.reloading.add(name);
    this.showModuleFiles();
    try {
      const { reloaded } = await post('/api/modules/reload', { module: name });
      if (reloaded) this.notice(`${name}.gau reloaded; its gauges reopened`);
      await this.loadModules();
    } catch (err) {
      this.report(err);
    } finally {
      this.reloading.delete(name);
      this.showModuleFiles();
    }
  }

  // Every module loaded again and every value back to 0; the open gauges reopen where they were.
  async reset() {
    const { problems } = await post('/api/reset', {});
    for (const p of problems) this.notice(`after the reset: ${p}`);
    this.notice('the host was reset');
    await this.loadModules();
  }

  // A gauge keeps its layout while it is open: only the gauges opened since are asked for, so a
  // gauge closed meanwhile is not asked about.
  async syncLayouts(state) {
    const version = state.layout;
    const fetched = await Promise.all(state.open.map(async (id) => {
      try {
        return [id, this.layouts.get(id) || await get('/api/gauges/layout', { gauge: id })];
      } catch (err) {
        return null; // closed in the meantime
      }
    }));
    // In the order the gauges were opened, whichever layout came first.
    const layouts = new Map(fetched.filter(Boolean));
    if (version !== this.layoutVersion) return; // a newer change is being synced
    // A gauge closed since (from another tab, or a reset that could not load its module again)
    // is asked for anew if it is to have a card again; one still being opened keeps its ask.
    for (const id of this.asked) if (this.layouts.has(id) && !layouts.has(id)) this.asked.delete(id);
    this.layouts = layouts;
    this.placeCards();
    this.onLayouts();
  }

  // A card for every open gauge but those only a panel window shows, each with its newest layout.
  placeCards() {
    const wanted = new Map([...this.layouts].filter(([id]) => this.asked.has(id) || !this.inWindow(id)));
    for (const [id, card] of this.cards) {
      if (wanted.has(id)) continue;
      card.view.close();
      card.root.remove();
      this.cards.delete(id);
    }
    for (const [id, layout] of wanted) {
      const card = this.cards.get(id) || this.addCard(id, this.workspace.scaleOf(id) || this.fields.scale.value);
      if (card.view.layout !== layout) card.view.setLayout(layout);
    }
    // The cards in the workspace's order, the same on every load.
    for (const id of this.workspace.ordered([...this.cards.keys()])) this.fields.cards.append(this.cards.get(id).root);
    this.fields.cards.querySelector('.hint')?.toggleAttribute('hidden', this.cards.size > 0);
    this.showWaiting(this.viewContext.state());
  }

  // The gauge's frames are held back before the host closes it, so that none is refused.
  async close(id) {
    this.asked.delete(id);
    this.workspace.setCards(this.workspace.cards().filter((c) => c.id !== id));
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
    const name = element('span', 'card-name', id);
    name.title = 'drag to move the card';
    head.append(name, select, close);
    const view = new GaugeView(this.viewContext, id, this.sizeFor(choice));
    select.onchange = () => {
      view.size = this.sizeFor(select.value);
      if (view.layout) view.setLayout(view.layout);
      this.keepCards();
    };
    this.draggable(root, head, id);
    const note = element('div', 'card-note', 'Paused: this gauge is drawn at the next update (▶ Play, or ❙▶ for one).');
    note.hidden = true;
    root.append(head, view.canvas, note);
    this.fields.cards.append(root);
    const card = { root, view, select, note };
    this.cards.set(id, card);
    // After Close, which stays the head's first button.
    head.appendChild(element('span', 'card-tools')).append(...this.cardTools(id, card));
    return card;
  }

  // The cards as they are shown now, in order, with their scales; cards kept but not shown now
  // (a server that restarted, a gauge closed elsewhere) stay kept after them.
  keepCards() {
    const shown = [...this.fields.cards.querySelectorAll(':scope > .card')].map((root) => {
      const id = root.dataset.gauge;
      return { id, scale: this.cards.get(id).select.value };
    });
    const rest = this.workspace.cards().filter((c) => !this.cards.has(c.id));
    this.workspace.setCards([...shown, ...rest]);
  }

  // A card is moved by dragging its head onto another card: it goes before that one.
  draggable(root, head, id) {
    head.draggable = true;
    head.addEventListener('dragstart', (e) => {
      e.dataTransfer.setData('text/x-gauge', id);
      e.dataTransfer.effectAllowed = 'move';
    });
    root.addEventListener('dragover', (e) => {
      if (e.dataTransfer.types.includes('text/x-gauge')) e.preventDefault();
    });
    root.addEventListener('drop', (e) => {
      const moved = this.cards.get(e.dataTransfer.getData('text/x-gauge'));
      if (!moved || moved.root === root) return;
      e.preventDefault();
      this.fields.cards.insertBefore(moved.root, root);
      this.keepCards();
    });
  }
}
