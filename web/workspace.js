// The workspace: how the page was laid out, kept in the browser (localStorage) so that a reload,
// or a restart of the server, brings it back the same on every load: the cards in their order,
// each at its scale; the panel configuration and whether its windows were open (with the
// bitmaps uploaded with it, while they fit); the pinned readout; the console's history; the
// developer's tools' tab. "Reset the workspace" forgets it all.
//
// Only plain data is kept, under one key, read once at start and written whenever a part says
// it changed.

const KEY = 'gaugehost-workbench-workspace';
const VERSION = 1;
// Bitmaps of a panel configuration are kept only while they fit: localStorage holds a few MiB.
const MOST_BITMAP_CHARACTERS = 2 << 20;
export const MOST_HISTORY = 200;

function empty() {
  return { version: VERSION, cards: [], panel: null, pin: null, history: [], tab: 'console', sidebarHidden: false };
}

export class Workspace {
  // storage: localStorage, or a stand-in.
  constructor(storage = window.localStorage) {
    this.storage = storage;
    this.data = this.read();
  }

  read() {
    try {
      const kept = JSON.parse(this.storage.getItem(KEY));
      if (kept && kept.version === VERSION) return { ...empty(), ...kept };
    } catch {
      // unreadable: a fresh workspace
    }
    return empty();
  }

  write() {
    try {
      this.storage.setItem(KEY, JSON.stringify(this.data));
    } catch {
      // Full: the bitmaps go first, then the rest is kept as it is.
      if (this.data.panel?.bitmaps && Object.keys(this.data.panel.bitmaps).length) {
        this.data.panel.bitmaps = {};
        this.write();
      }
    }
  }

  // Forgets everything; the page is as a first visit finds it after the next load.
  reset() {
    this.data = empty();
    this.storage.removeItem(KEY);
  }

  // ---- The cards: [{id, scale}] in the order they are shown ----
  cards() {
    return this.data.cards;
  }
  setCards(cards) {
    this.data.cards = cards.map(({ id, scale }) => ({ id, scale }));
    this.write();
  }
  scaleOf(id) {
    return this.data.cards.find((c) => c.id === id)?.scale;
  }
  // Ids in the kept order, those not kept after them in the order given.
  ordered(ids) {
    const place = new Map(this.data.cards.map((c, i) => [c.id, i]));
    return [...ids].sort((a, b) => (place.get(a) ?? Infinity) - (place.get(b) ?? Infinity));
  }

  // ---- The panel configuration ----
  panel() {
    return this.data.panel;
  }
  setPanel({ text, open }) {
    this.data.panel = { bitmaps: {}, ...this.data.panel, text, open };
    this.write();
  }
  keepBitmap(name, dataUrl) {
    const panel = this.data.panel || { text: '', open: false, bitmaps: {} };
    const size = Object.values(panel.bitmaps || {}).reduce((n, b) => n + b.length, 0);
    if (size + dataUrl.length > MOST_BITMAP_CHARACTERS) return;
    panel.bitmaps = { ...panel.bitmaps, [name]: dataUrl };
    this.data.panel = panel;
    this.write();
  }

  // ---- The pin: {gauge, element} or null ----
  pin() {
    return this.data.pin;
  }
  setPin(pin) {
    this.data.pin = pin;
    this.write();
  }

  // ---- The console's history, oldest first ----
  history() {
    return this.data.history;
  }
  addHistory(line) {
    const h = this.data.history.filter((l) => l !== line);
    h.push(line);
    this.data.history = h.slice(-MOST_HISTORY);
    this.write();
  }

  // ---- The tab of the developer's tools, the sidebar ----
  tab() {
    return this.data.tab;
  }
  setTab(tab) {
    this.data.tab = tab;
    this.write();
  }
  sidebarHidden() {
    return this.data.sidebarHidden;
  }
  setSidebarHidden(hidden) {
    this.data.sidebarHidden = hidden;
    this.write();
  }
}

// A file read as a data: URL, for a bitmap kept with the panel configuration.
export function dataUrlOf(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}
