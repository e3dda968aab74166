// The host variables as a property browser: a slider and a number box for every variable the
// open gauges read (or every host variable), and one for word 175 of the data block, grouped by
// the gauge that reads them and filtered by a search box. Names, meanings, units, slider ranges
// and the decimals a value is shown with come from /api/info; the number box takes any value,
// nan, inf and -inf. A pinned element's variables are highlighted and scrolled to.

import { post } from './server.js';
import { element, paced, setText } from './dom.js';

// For a token the server does not describe.
const DEFAULT_RANGE = [-1000, 1000, 1];
const DEFAULT_WORD_RANGE = [0, 80000, 1];
const UNKNOWN_VARIABLE = { meaning: 'not in the list of host variables', unit: 'host units' };
const HINT = 'The variables the open gauges read appear here.';
const NO_MATCH = 'No variable matches the search.';

// A number box's text as the value to send: {value}, or {why} it is none.
export function parseValue(text) {
  const t = text.trim().toLowerCase();
  if (t === 'nan' || t === 'inf' || t === '-inf') return { value: t };
  const n = Number(t);
  if (t === '' || Number.isNaN(n)) return { why: 'expected a number, or nan, inf, -inf' };
  if (!Number.isFinite(n)) return { why: `${text.trim()} is beyond the largest number a value can hold (about 1.8e308): inf is infinity` };
  return { value: n };
}

// A unit that is a multiple of another ("0.009 mph"): the factor and the unit, or null.
export function scaledUnit(unit) {
  const m = /^([0-9]*\.?[0-9]+)\s+(\S.*)$/.exec(unit);
  return m ? { factor: Number(m[1]), unit: m[2] } : null;
}

// A value with the decimals that matter; nan and the infinities as the host gives them, and
// magnitudes too large for fixed decimals in their shortest form.
export function shownValue(value, decimals) {
  if (typeof value !== 'number') return String(value);
  if (decimals === undefined || Math.abs(value) >= 1e15) return String(+value.toPrecision(10));
  const text = value.toFixed(decimals);
  return /^-0(\.0*)?$/.test(text) ? text.slice(1) : text;
}

// Whether a control's description matches the search words: each word begins a word of its
// name, token, meaning or unit, in any order ("fuel" finds ENGINE1_FUEL_FLOW, "84" token 84 and
// not token 784).
export function matches(d, words) {
  const parts = `${d.name} ${d.label} ${d.meaning} ${d.unit}`.toLowerCase().split(/[\s_,;:()]+/);
  return words.every((w) => parts.some((p) => p.startsWith(w)));
}

// Sends the newest value of a control; while one is on its way, the next waits and only the
// newest is sent. onSend(request) sees every request sent; answered(err) is told how each ends
// (err null when the host took the value).
function sender(body, { report, onSend }, answered) {
  let inflight = false;
  let next = null;
  const send = () => {
    if (inflight || next === null) return;
    const value = next;
    next = null;
    inflight = true;
    const request = body(value);
    onSend(request);
    request.then(() => answered(null), (err) => {
      answered(err);
      report(err);
    }).finally(() => {
      inflight = false;
      send();
    });
  };
  return (value) => {
    next = value;
    send();
  };
}

// A number box whose value was not taken is marked, with why, until it is changed or the host's
// value changes; what was typed stays, to be mended.
function markRefused(control, why) {
  control.box.classList.toggle('bad', why !== null);
  control.box.title = why ?? (typeof control.shown === 'number' ? String(control.shown) : '');
  if (why !== null) control.box.setAttribute('aria-invalid', 'true');
  else control.box.removeAttribute('aria-invalid');
  control.refused = why !== null;
}

// One control: {key, name, label, meaning, unit, range, decimals, note(value), body(value)};
// sending: what sender() needs.
function makeControl(d, sending) {
  const row = element('div', 'variable');
  row.dataset.key = d.key;
  row.dataset.name = d.name;
  const label = element('div', 'var-name');
  label.append(element('b', '', d.name), ' ', element('span', 'token', d.label), element('div', 'meaning', `${d.meaning} (${d.unit})`));
  const slider = element('input');
  slider.type = 'range';
  [slider.min, slider.max, slider.step] = d.range.map(String);
  slider.setAttribute('aria-label', d.name);
  const box = element('input', 'number');
  box.type = 'text';
  box.setAttribute('aria-label', `${d.name} value`);
  const note = element('span', 'unit', d.unit);
  row.append(label, slider, box, note);
  const control = { row, slider, box, note, editing: false, shown: undefined, refused: false, describe: d };
  // Only a refusal of the box's own value marks it.
  let fromBox = false;
  const send = sender(d.body, sending, (err) => {
    if (fromBox) markRefused(control, err ? err.message : null);
  });
  slider.addEventListener('input', () => {
    fromBox = false;
    markRefused(control, null);
    box.value = slider.value;
    send(Number(slider.value));
  });
  slider.addEventListener('pointerdown', () => { control.editing = true; });
  slider.addEventListener('pointerup', () => { control.editing = false; });
  box.addEventListener('focus', () => { control.editing = true; });
  box.addEventListener('blur', () => { control.editing = false; });
  box.addEventListener('change', () => {
    const v = parseValue(box.value);
    fromBox = true;
    markRefused(control, v.why ?? null);
    if (v.why === undefined) send(v.value);
  });
  return control;
}

// The groups of the wanted controls: each variable under the one open gauge that reads it, or
// under the gauges that share it; then those no open gauge reads, then the data block.
function groupsOf(wanted, readersOf) {
  const groups = new Map(); // title -> descriptions
  const add = (title, d) => {
    if (!groups.has(title)) groups.set(title, []);
    groups.get(title).push(d);
  };
  const shared = [];
  for (const d of wanted) {
    const readers = d.word ? null : readersOf(d.token);
    if (d.word) shared.push(['data block', d]);
    else if (!readers.length) shared.push(['not read by an open gauge', d]);
    else if (readers.length > 1) shared.push([`read by ${readers.join(', ')}`, d]);
    else add(readers[0], d);
  }
  const order = ['read by', 'not read by an open gauge', 'data block'];
  shared.sort(([a], [b]) => order.findIndex((o) => a.startsWith(o)) - order.findIndex((o) => b.startsWith(o)));
  for (const [title, d] of shared) add(title, d);
  return groups;
}

export class Variables {
  // info: /api/info; fields: {list, all, search} of the page (the list, the "every variable"
  // box, the search box); layouts(): the open gauges' layouts by id; report(err): where refusals
  // go; onSend(request): each change sent (for measurements).
  constructor({ info, fields, layouts, report, onSend = () => {} }) {
    this.info = info;
    this.fields = fields;
    this.layouts = layouts;
    this.sending = { report, onSend };
    this.controls = new Map(); // key -> control
    this.shownGroups = '';
    this.latest = null;
    this.pinnedKeys = [];
    // Values are read, not watched: a control follows its variable four times a second.
    this.showValuesPaced = paced((state) => this.showValues(state));
    fields.all.onchange = () => this.resync();
    fields.search.addEventListener('input', () => this.filter());
  }

  resync() {
    this.shownGroups = '';
    if (this.latest) this.sync(this.latest);
  }

  describeVariable(token) {
    const v = this.info.variables.find((x) => x.token === token) || { name: `token ${token}`, ...UNKNOWN_VARIABLE };
    return {
      key: String(token), token, name: v.name, label: `token ${token}`, meaning: v.meaning, unit: v.unit,
      range: v.range || DEFAULT_RANGE, decimals: v.decimals,
      value: (s) => s.vars[String(token)],
      note: () => v.unit,
      body: (value) => post('/api/vars', { token, value }),
    };
  }

  describeWord(w) {
    const scaled = scaledUnit(w.unit);
    return {
      key: `w${w.index}`, word: true, name: w.name || 'IAS word', label: `data-block word ${w.index}`, meaning: w.meaning, unit: w.unit,
      range: w.range || DEFAULT_WORD_RANGE, decimals: w.decimals ?? 0,
      value: (s) => s.words[String(w.index)],
      note: (value) => (scaled ? `${w.unit}: ${(value * scaled.factor).toFixed(1)} ${scaled.unit}` : w.unit),
      body: (value) => post('/api/words', { index: w.index, value: Math.round(Number(value)) }),
    };
  }

  // The controls wanted now: the variables the open gauges read (or all), then the word.
  wanted(state) {
    const tokens = new Set(state.read);
    const all = this.fields.all.checked;
    if (all) for (const v of this.info.variables) tokens.add(v.token);
    const wanted = [...tokens].sort((a, b) => a - b).map((t) => this.describeVariable(t));
    if (state.open.length > 0 || all) wanted.push(this.describeWord(this.info.word175));
    return wanted;
  }

  // The open gauges that read a token, in the order they were opened.
  readers(state) {
    const layouts = this.layouts();
    return (token) => state.open.filter((id) => layouts.get(id)?.elements.some((e) => e.tokens.includes(token)));
  }

  sync(state) {
    this.latest = state;
    const groups = groupsOf(this.wanted(state), this.readers(state));
    const signature = [...groups].map(([title, ds]) => `${title}:${ds.map((d) => d.key)}`).join(';');
    if (signature !== this.shownGroups) {
      this.shownGroups = signature;
      this.build(groups);
    }
    this.showValuesPaced(state);
  }

  // The values of the controls in view; those the search hides are shown once it shows them.
  showValues(state) {
    for (const c of this.controls.values()) if (!c.row.hidden) showValue(c, c.describe.value(state));
  }

  build(groups) {
    const kept = new Map();
    const sections = [];
    for (const [title, ds] of groups) {
      const section = element('div', 'var-group');
      section.dataset.group = title;
      section.append(element('h3', '', title));
      for (const d of ds) {
        const c = this.controls.get(d.key) || makeControl(d, this.sending);
        kept.set(d.key, c);
        section.append(c.row);
      }
      sections.push(section);
    }
    this.controls = kept;
    this.fields.list.replaceChildren(...sections, element('p', 'hint', kept.size ? NO_MATCH : HINT));
    this.filter();
    this.mark();
  }

  // Shows only the controls that match the search, and the groups that keep one.
  filter() {
    const words = this.fields.search.value.trim().toLowerCase().split(/\s+/).filter(Boolean);
    let shown = 0;
    for (const section of this.fields.list.querySelectorAll('.var-group')) {
      let inGroup = 0;
      for (const row of section.querySelectorAll('.variable')) {
        const c = this.controls.get(row.dataset.key);
        row.hidden = !matches(c.describe, words);
        if (!row.hidden) ++inGroup;
      }
      section.hidden = inGroup === 0;
      shown += inGroup;
    }
    const hint = this.fields.list.querySelector(':scope > .hint');
    if (hint) hint.hidden = shown > 0;
    if (this.latest) this.showValues(this.latest);
  }

  // The variables of a pinned element (keys as in data-key), highlighted and brought towards the
  // view, but never so far that `keep` (the pinned readout) leaves it; a search that hides them is
  // cleared. [] unpins.
  pin(keys, keep) {
    this.pinnedKeys = keys;
    const hidden = keys.some((k) => this.controls.get(k)?.row.hidden);
    if (hidden) {
      this.fields.search.value = '';
      this.filter();
    }
    this.mark();
    const first = keys.map((k) => this.controls.get(k)).find(Boolean);
    if (first && keep) window.scrollBy(0, scrollKeeping(first.row, keep));
  }

  // A variable's control, scrolled to, as a person asks.
  reveal(key) {
    const c = this.controls.get(key);
    if (!c) return;
    if (c.row.hidden) {
      this.fields.search.value = '';
      this.filter();
    }
    c.row.scrollIntoView({ block: 'center' });
  }

  mark() {
    for (const [key, c] of this.controls) c.row.classList.toggle('pinned', this.pinnedKeys.includes(key));
  }
}

// How far to scroll the page to bring `target` into view while `keep` stays in it: as far as
// that allows, towards the target (0 if it is in view already).
function scrollKeeping(target, keep) {
  const margin = 8;
  const t = target.getBoundingClientRect();
  const k = keep.getBoundingClientRect();
  const height = window.innerHeight;
  if (t.bottom > height) return Math.max(0, Math.min(t.bottom - height + margin, k.top - margin));
  if (t.top < 0) return Math.min(0, Math.max(t.top - margin, k.bottom - height + margin));
  return 0;
}

// Only what changed is touched. The slider keeps the range the variable's meaning gives; a value
// beyond it leaves the slider at its end.
function showValue(c, value) {
  if (c.editing || value === undefined || value === c.shown) return;
  const before = c.shown;
  c.shown = value;
  // A refused value stays in its box, marked, until the host's value changes.
  if (c.refused && before !== undefined) markRefused(c, null);
  if (!c.refused) {
    c.box.value = shownValue(value, c.describe.decimals);
    c.box.title = typeof value === 'number' ? String(value) : '';
  }
  if (typeof value === 'number') {
    c.slider.value = String(value);
    c.row.classList.toggle('beyond', value < Number(c.slider.min) || value > Number(c.slider.max));
    setText(c.note, c.describe.note(value));
  }
}
