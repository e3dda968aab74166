// The host variables as controls: a slider and a number box for every variable the open gauges
// read (or every host variable), and one for word 175 of the data block. Names, meanings, units
// and slider ranges come from /api/info; the number box takes any value, nan, inf and -inf.

import { post } from './server.js';
import { element, setText } from './dom.js';

// Slider ranges in the host's own units, by variable name, for a server whose /api/info gives
// no range of its own.
const RANGES_WITHOUT_INFO = {
  TICK18: [0, 100000, 1], GROUND_ALTITUDE: [0, 768000, 256], CLOCK_HOUR: [0, 23, 1],
  CLOCK_MINUTE: [0, 59, 1], CLOCK_SECOND: [0, 59, 1], TRUE_AIRSPEED: [0, 700, 1],
  MACH: [0, 40960, 10], VERTICAL_SPEED: [-25600, 25600, 16], STALL_WARNING: [0, 1, 1],
  ALTITUDE: [0, 15000, 1], PITCH: [-90, 90, 0.5], BANK: [-180, 180, 0.5], HEADING: [0, 360, 1],
  ENGINE1_N2: [0, 18022, 16], ENGINE1_N1: [0, 18022, 16], ENGINE2_N2: [0, 18022, 16],
  ENGINE2_N1: [0, 18022, 16], OUTSIDE_AIR_TEMPERATURE: [-60, 50, 1],
  ALTIMETER_SETTING: [14400, 17600, 1], LOAD_FACTOR: [-3000, 6000, 1], GUN_ROUNDS: [0, 2000, 1],
  CANNON_ROUNDS: [0, 500, 1], FUEL_AUXILIARY: [0, 200, 1], FUEL_MAIN: [0, 300, 1],
  ENGINE_RPM: [0, 4000, 10], MANIFOLD_PRESSURE: [0, 5000, 1], ENGINE_POWER: [0, 1650000, 1000],
  ENGINE_TORQUE: [0, 10000, 10], EMERGENCY_POWER_TIME: [0, 600, 1],
  CYLINDER_HEAD_TEMPERATURE: [400, 1200, 1], OIL_TEMPERATURE: [400, 900, 1],
  RADIATOR_TEMPERATURE: [400, 1500, 1], OIL_PRESSURE: [0, 20000, 10], FUEL_FLOW: [0, 6000, 1],
  EXHAUST_GAS_TEMPERATURE: [400, 2500, 1], FAN_SPEED_1: [0, 120, 1], FAN_SPEED_2: [0, 120, 1],
  EXHAUST_GAS_SHOWN: [0, 1500, 1], JET_THRUST: [0, 20000, 10], ENGINE1_FUEL_FLOW: [0, 10000, 10],
  ENGINE2_FUEL_FLOW: [0, 10000, 10], TAG_VALUE: [0, 10, 1], THRUST: [0, 10000, 10],
  PROPELLER_ANGLE: [0, 1.2, 0.01], HYDRAULIC_PRESSURE: [0, 600000, 100],
  BATTERY_VOLTAGE: [0, 30, 0.1], ELEVATOR: [-0.5, 0.5, 0.005], ELEVATOR_TRIM: [-0.3, 0.3, 0.005],
  AILERONS: [-0.5, 0.5, 0.005], ANGLE_OF_ATTACK: [-0.5, 0.5, 0.002], SIDESLIP: [-0.5, 0.5, 0.002],
  FUEL_QUANTITY: [0, 10000, 10], CENTRE_OF_GRAVITY: [0, 1, 0.005],
};
const DEFAULT_RANGE = [-1000, 1000, 1];
const DEFAULT_WORD_RANGE = [0, 80000, 1];
const UNKNOWN_VARIABLE = { meaning: 'not in the list of host variables', unit: 'host units' };
const HINT = '<p class="hint">The variables the open gauges read appear here.</p>';

export function parseValue(text) {
  const t = text.trim().toLowerCase();
  if (t === 'nan' || t === 'inf' || t === '-inf') return t;
  if (t === '' || Number.isNaN(Number(t))) return null;
  return Number(t);
}

// A unit that is a multiple of another ("0.009 mph"): the factor and the unit, or null.
export function scaledUnit(unit) {
  const m = /^([0-9]*\.?[0-9]+)\s+(\S.*)$/.exec(unit);
  return m ? { factor: Number(m[1]), unit: m[2] } : null;
}

// Sends the newest value of a control; while one is on its way, the next waits and only the
// newest is sent. onSend(request) sees every request sent.
function sender(body, { report, onSend }) {
  let inflight = false;
  let next = null;
  const send = () => {
    if (inflight || next === null) return;
    const value = next;
    next = null;
    inflight = true;
    const request = body(value);
    onSend(request);
    request.catch(report).finally(() => {
      inflight = false;
      send();
    });
  };
  return (value) => {
    next = value;
    send();
  };
}

// One control: {key, name, label, meaning, unit, range, note(value)}; send(value) sends it.
function makeControl(d, send) {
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
  const control = { row, slider, box, note, editing: false, shown: undefined, describe: d };
  slider.addEventListener('input', () => { box.value = slider.value; send(Number(slider.value)); });
  slider.addEventListener('pointerdown', () => { control.editing = true; });
  slider.addEventListener('pointerup', () => { control.editing = false; });
  box.addEventListener('focus', () => { control.editing = true; });
  box.addEventListener('blur', () => { control.editing = false; });
  box.addEventListener('change', () => {
    const v = parseValue(box.value);
    box.classList.toggle('bad', v === null);
    if (v !== null) send(v);
  });
  return control;
}

export class Variables {
  // info: /api/info; fields: {list, all} of the page (the list, the "every variable" box);
  // report(err): where refusals go; onSend(request): each change sent (for measurements).
  constructor({ info, fields, report, onSend = () => {} }) {
    this.info = info;
    this.fields = fields;
    this.sending = { report, onSend };
    this.controls = new Map(); // key -> control, in the order shown
    this.shownKeys = '';
    this.latest = null;
    fields.all.onchange = () => {
      this.shownKeys = '';
      if (this.latest) this.sync(this.latest);
    };
  }

  describeVariable(token) {
    const v = this.info.variables.find((x) => x.token === token) || { name: `token ${token}`, ...UNKNOWN_VARIABLE };
    return {
      key: String(token), name: v.name, label: `token ${token}`, meaning: v.meaning, unit: v.unit,
      range: v.range || RANGES_WITHOUT_INFO[v.name] || DEFAULT_RANGE,
      value: (s) => s.vars[String(token)],
      note: () => v.unit,
      body: (value) => post('/api/vars', { token, value }),
    };
  }

  describeWord(w) {
    const scaled = scaledUnit(w.unit);
    return {
      key: `w${w.index}`, name: w.name || 'IAS word', label: `data-block word ${w.index}`, meaning: w.meaning, unit: w.unit,
      range: w.range || DEFAULT_WORD_RANGE,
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

  sync(state) {
    this.latest = state;
    const wanted = this.wanted(state);
    const keys = wanted.map((d) => d.key).join(',');
    if (keys !== this.shownKeys) {
      this.shownKeys = keys;
      const kept = new Map();
      for (const d of wanted) kept.set(d.key, this.controls.get(d.key) || makeControl(d, sender(d.body, this.sending)));
      this.controls = kept;
      const list = this.fields.list;
      list.replaceChildren(...[...kept.values()].map((c) => c.row));
      if (!kept.size) list.innerHTML = HINT;
    }
    for (const c of this.controls.values()) showValue(c, c.describe.value(state));
  }
}

// Only what changed is touched: snapshots come up to sixty times a second.
function showValue(c, value) {
  if (c.editing || value === undefined || value === c.shown) return;
  c.shown = value;
  c.box.value = typeof value === 'number' ? String(+value.toPrecision(10)) : value;
  if (typeof value === 'number') {
    if (value < Number(c.slider.min)) c.slider.min = String(value);
    if (value > Number(c.slider.max)) c.slider.max = String(value);
    c.slider.value = String(value);
    setText(c.note, c.describe.note(value));
  }
}
