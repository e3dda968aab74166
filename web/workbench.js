// The workbench page: one host behind the server, seen live by every tab.
//
// The state comes as server-sent events (one snapshot after another, newest first: a slow tab
// skips snapshots rather than falling behind); everything the page changes goes to the host as a
// POST, which the host thread runs between two updates.
//
// Sections: talking to the server; the state; open gauges and what lies under the pointer;
// host variables; running; flight tracks; the data log and its chart; panel windows; start.

import { GaugeView, hexColour } from './gauge-view.js';

const $ = (id) => document.getElementById(id);

// ---- Talking to the server -------------------------------------------------------------------

async function post(path, body, type = 'application/json') {
  const r = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': type, 'X-Workbench': '1' },
    body: type === 'application/json' ? JSON.stringify(body) : body,
  });
  const answer = await r.json().catch(() => ({ error: `HTTP ${r.status}` }));
  if (!r.ok) throw new Error(answer.error || `HTTP ${r.status}`);
  return answer;
}

async function get(path) {
  const r = await fetch(path, { cache: 'no-store' });
  const answer = await r.json();
  if (!r.ok) throw new Error(answer.error || `HTTP ${r.status}`);
  return answer;
}

function report(err) {
  const p = $('connection');
  p.textContent = String(err.message || err);
  p.className = 'badge warn';
  setTimeout(() => { if (app.connected) { p.textContent = 'live'; p.className = 'badge on'; } }, 4000);
}

// ---- The application ---------------------------------------------------------------------------

const app = {
  info: null,
  render: 'gdi',
  maxScale: 8,
  state: null,
  connected: false,
  layoutVersion: 0,
  layouts: new Map(), // id -> layout of an open gauge
  cards: new Map(), // id -> { root, view }
  windows: [], // { root, views: [GaugeView] }
  drawnWaiters: [],
  drawnCount: 0,
  stats: { states: 0, stateMs: 0 }, // snapshots taken in, and the time spent on them
  post,

  // A view drew picture `picture`: for those waiting for it (the browser tests among them).
  drawn(view, picture) {
    ++this.drawnCount;
    this.drawnWaiters = this.drawnWaiters.filter((w) => {
      if (w.id !== view.id || picture < w.picture) return true;
      w.resolve({ picture, at: performance.now() });
      return false;
    });
  },
  // Resolves when a view of gauge id has drawn a picture at least as new as `picture`.
  pictureDrawn(id, picture) {
    return new Promise((resolve) => this.drawnWaiters.push({ id, picture, resolve }));
  },

  showHit(view, p, hit) {
    const layout = view.layout;
    const e = hit.element >= 0 ? layout.elements[hit.element] : null;
    const s = e && this.state && this.state.gauges[view.id] ? this.state.gauges[view.id][hit.element] : null;
    let text = `${view.id} at ${p.x},${p.y}: `;
    if (!e) {
      text += 'no element';
    } else {
      text += `#${e.index} ${e.kind} (${e.record}) at ${e.x},${e.y}`;
      if (e.kind === 'string') {
        text += `, box ${e.w}×${e.h}`;
        if (s) text += `, text "${s.t ?? ''}", colour ${hexColour(s.f)} (0x${s.f.toString(16).padStart(6, '0').toUpperCase()}) on ${hexColour(s.b)}`;
        text += `, font ${e.font} ${e.weight}`;
      } else if (e.kind === 'icon') {
        text += `, bitmap 0x${e.resource.toString(16).toUpperCase()}, shows ${s && s.s >= 0 ? `0x${(e.resource + s.s).toString(16).toUpperCase()}` : 'none'}`;
      } else {
        text += `, bitmap 0x${e.resource.toString(16).toUpperCase()} ${e.w}×${e.h}`;
      }
      if (e.tokens.length) text += `, reads ${e.tokens.map(variableName).join(', ')}`;
    }
    $('inspect-element').textContent = text;
    const tip = $('tooltip');
    if (hit.tooltip) {
      const t = `${hit.tooltip.text} [${hit.tooltip.id}]`;
      $('inspect-tooltip').textContent = `${t} (stand-in text; the simulator shows its own for this identifier)`;
      tip.textContent = t;
      tip.hidden = false;
      tip.style.left = `${p.clientX + 14}px`;
      tip.style.top = `${p.clientY + 18}px`;
    } else {
      $('inspect-tooltip').textContent = '—';
      tip.hidden = true;
    }
    $('inspect-element').dataset.element = e ? String(e.index) : '';
    $('inspect-element').dataset.cursor = hit.cursor;
  },
  hideHit() {
    $('tooltip').hidden = true;
  },
};
window.workbench = app;

function variableName(token) {
  const v = app.info.variables.find((x) => x.token === token);
  return v ? v.name : `token ${token}`;
}

// ---- The state -------------------------------------------------------------------------------

function connect() {
  const events = new EventSource('/api/events');
  events.addEventListener('state', (e) => {
    const t0 = performance.now();
    onState(JSON.parse(e.data));
    app.stats.states += 1;
    app.stats.stateMs += performance.now() - t0;
  });
  events.onopen = () => {
    app.connected = true;
    $('connection').textContent = 'live';
    $('connection').className = 'badge on';
  };
  events.onerror = () => {
    app.connected = false;
    $('connection').textContent = 'reconnecting';
    $('connection').className = 'badge off';
  };
}

// Sets an element's text only when it differs, sparing the page a layout per snapshot.
function setText(el, text) {
  if (el.textContent !== text) el.textContent = text;
}

function onState(s) {
  const previous = app.state;
  app.state = s;
  setText($('tick'), typeof s.tick === 'number' ? s.tick.toFixed(0) : String(s.tick));
  setText($('ups'), s.updates_per_second.toFixed(1));
  if (!previous || previous.running !== s.running || previous.speed !== s.speed) {
    $('run').textContent = s.running ? 'Pause' : 'Run';
    $('run').dataset.running = String(s.running);
    if (document.activeElement !== $('speed')) $('speed').value = s.speed;
  }
  if (s.layout !== app.layoutVersion) {
    app.layoutVersion = s.layout;
    syncGauges(s);
  }
  for (const { view } of app.cards.values()) view.onState(s);
  for (const w of app.windows) for (const v of w.views) v.onState(s);
  syncVariables(s);
  syncReplay(s);
  syncLog(s);
}

// ---- Open gauges -------------------------------------------------------------------------------

async function syncGauges(s) {
  const version = s.layout;
  const layouts = new Map();
  await Promise.all(s.open.map(async (id) => {
    try {
      layouts.set(id, await get(`/api/gauges/layout?gauge=${encodeURIComponent(id)}`));
    } catch (err) {
      // Closed in the meantime.
    }
  }));
  if (version !== app.layoutVersion) return; // a newer change is being synced
  app.layouts = layouts;
  for (const [id, card] of app.cards) {
    if (!layouts.has(id)) {
      card.view.close();
      card.root.remove();
      app.cards.delete(id);
    }
  }
  for (const [id, layout] of layouts) {
    let card = app.cards.get(id);
    if (!card) card = addCard(id, Number($('new-scale').value));
    card.view.setLayout(layout);
  }
  $('gauges').querySelector('.hint')?.toggleAttribute('hidden', app.cards.size > 0);
  for (const w of app.windows) w.refresh();
}

function addCard(id, scale) {
  const root = document.createElement('div');
  root.className = 'card';
  root.dataset.gauge = id;
  const head = document.createElement('div');
  head.className = 'card-head';
  const title = document.createElement('span');
  title.textContent = id;
  const select = document.createElement('select');
  select.title = 'scale';
  for (let i = 1; i <= app.maxScale; ++i) select.add(new Option(`×${i}`, String(i), false, i === scale));
  const close = document.createElement('button');
  close.type = 'button';
  close.textContent = 'Close';
  close.onclick = () => post('/api/gauges/close', { gauge: id }).catch(report);
  head.append(title, select, close);
  const view = new GaugeView(app, id, { scale });
  select.onchange = () => {
    view.size = { scale: Number(select.value) };
    if (view.layout) view.setLayout(view.layout);
  };
  root.append(head, view.canvas);
  $('gauges').append(root);
  const card = { root, view };
  app.cards.set(id, card);
  return card;
}

async function loadModules() {
  const { modules } = await get('/api/modules');
  const list = $('modules');
  list.replaceChildren();
  for (const m of modules) {
    const box = document.createElement('div');
    box.className = 'module';
    const name = document.createElement('div');
    name.className = 'module-name';
    name.textContent = `${m.name}.gau`;
    box.append(name);
    if (!m.loaded) {
      const p = document.createElement('div');
      p.className = 'problems';
      p.textContent = m.error;
      box.append(p);
    }
    const gauges = document.createElement('div');
    gauges.className = 'gauge-buttons';
    for (const g of m.gauges) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = g;
      b.dataset.gauge = `${m.name}!${g}`;
      b.onclick = () => post('/api/gauges/open', { gauge: `${m.name}!${g}` }).catch(report);
      gauges.append(b);
    }
    box.append(gauges);
    list.append(box);
  }
}

// ---- Host variables ----------------------------------------------------------------------------

// Slider ranges in the host's own units, by variable name; the number box takes any value.
const RANGES = {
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
const WORD175 = 'w175';

const controls = new Map(); // key (token, or 'w175') -> control
let controlKeys = '';

function parseValue(text) {
  const t = text.trim().toLowerCase();
  if (t === 'nan' || t === 'inf' || t === '-inf') return t;
  if (t === '' || Number.isNaN(Number(t))) return null;
  return Number(t);
}

// Sends the newest value of a control; while one is on its way, the next waits and only the
// newest is sent.
function sender(path, field, key) {
  let inflight = false;
  let next = null;
  const send = () => {
    if (inflight || next === null) return;
    const value = next;
    next = null;
    inflight = true;
    const body = path === '/api/words' ? { index: 175, value: Math.round(Number(value)) } : { [field]: key, value };
    const request = post(path, body);
    app.lastChange = request;
    request.catch(report).finally(() => { inflight = false; send(); });
  };
  return (value) => { next = value; send(); };
}

function makeControl(key, name, meaning, unit, range) {
  const row = document.createElement('div');
  row.className = 'variable';
  row.dataset.key = String(key);
  row.dataset.name = name;
  const label = document.createElement('div');
  label.className = 'var-name';
  label.innerHTML = `<b></b> <span class="token"></span><div class="meaning"></div>`;
  label.querySelector('b').textContent = name;
  label.querySelector('.token').textContent = key === WORD175 ? 'data-block word 175' : `token ${key}`;
  label.querySelector('.meaning').textContent = `${meaning} (${unit})`;
  const slider = document.createElement('input');
  slider.type = 'range';
  [slider.min, slider.max, slider.step] = range.map(String);
  slider.setAttribute('aria-label', name);
  const box = document.createElement('input');
  box.type = 'text';
  box.className = 'number';
  box.setAttribute('aria-label', `${name} value`);
  const note = document.createElement('span');
  note.className = 'unit';
  note.textContent = unit;
  row.append(label, slider, box, note);
  const send = key === WORD175 ? sender('/api/words', 'index', 175) : sender('/api/vars', 'token', key);
  const control = { row, slider, box, note, editing: false, key };
  slider.addEventListener('input', () => { box.value = slider.value; send(Number(slider.value)); });
  slider.addEventListener('pointerdown', () => { control.editing = true; });
  slider.addEventListener('pointerup', () => { control.editing = false; });
  box.addEventListener('focus', () => { control.editing = true; });
  box.addEventListener('blur', () => { control.editing = false; });
  box.addEventListener('change', () => {
    const v = parseValue(box.value);
    if (v === null) { box.classList.add('bad'); return; }
    box.classList.remove('bad');
    send(v);
  });
  return control;
}

function syncVariables(s) {
  if (!app.info) return;
  const tokens = new Set(s.read);
  if ($('all-vars').checked) for (const v of app.info.variables) tokens.add(v.token);
  const wanted = [...tokens].sort((a, b) => a - b);
  const key = `${wanted.join(',')}|${s.open.length > 0}`;
  if (key !== controlKeys) {
    controlKeys = key;
    const list = $('variables');
    list.replaceChildren();
    const keep = new Map();
    for (const token of wanted) {
      const v = app.info.variables.find((x) => x.token === token) || { name: `token ${token}`, meaning: 'not in the list of host variables', unit: 'host units' };
      const c = controls.get(token) || makeControl(token, v.name, v.meaning, v.unit, RANGES[v.name] || [-1000, 1000, 1]);
      keep.set(token, c);
      list.append(c.row);
    }
    if (s.open.length > 0 || $('all-vars').checked) {
      const w = app.info.word175;
      const c = controls.get(WORD175) || makeControl(WORD175, 'IAS word', w.meaning, w.unit, [0, 80000, 1]);
      keep.set(WORD175, c);
      list.append(c.row);
    }
    controls.clear();
    for (const [k, c] of keep) controls.set(k, c);
    if (!list.children.length) list.innerHTML = '<p class="hint">The variables the open gauges read appear here.</p>';
  }
  for (const [k, c] of controls) {
    if (c.editing) continue;
    const value = k === WORD175 ? s.words['175'] : s.vars[String(k)];
    // Only what changed is touched: snapshots come up to sixty times a second.
    if (value === undefined || value === c.shown) continue;
    c.shown = value;
    const text = typeof value === 'number' ? String(+value.toPrecision(10)) : value;
    c.box.value = text;
    if (typeof value === 'number') {
      if (value < Number(c.slider.min)) c.slider.min = String(value);
      if (value > Number(c.slider.max)) c.slider.max = String(value);
      c.slider.value = String(value);
    }
    if (k === WORD175) c.note.textContent = `0.009 mph: ${(value * 0.009).toFixed(1)} mph`;
  }
}

// ---- Running -----------------------------------------------------------------------------------

function setUpRunning() {
  $('run').onclick = () => post('/api/run', { running: $('run').dataset.running !== 'true' }).catch(report);
  $('step').onclick = () => post('/api/step', { count: 1 }).catch(report);
  $('speed').onchange = () => post('/api/run', { speed: $('speed').value }).catch(report);
}

// ---- Flight tracks ------------------------------------------------------------------------------

let tracks = [];
let scrubbing = false;

async function loadTracks(select) {
  ({ tracks } = await get('/api/tracks'));
  const list = $('tracks');
  const chosen = select ?? list.value;
  list.replaceChildren(new Option('(no track)', ''));
  for (const t of tracks) list.add(new Option(`${t.name} (${t.rows} rows)`, String(t.id)));
  list.value = chosen ? String(chosen) : '';
}

function setUpTracks() {
  $('track-load').onclick = () => {
    const id = Number($('tracks').value);
    if (id) post('/api/replay', { track: id }).catch(report);
  };
  $('track-file').onchange = async () => {
    const file = $('track-file').files[0];
    if (!file) return;
    try {
      const t = await post(`/api/tracks?name=${encodeURIComponent(file.name)}`, await file.text(), 'text/csv');
      await loadTracks(t.id);
      await post('/api/replay', { track: t.id });
    } catch (err) {
      report(err);
    }
    $('track-file').value = '';
  };
  $('track-play').onclick = async () => {
    const s = app.state;
    try {
      if (!s.replay.playing && !s.running) await post('/api/run', { running: true });
      if (!s.replay.playing && s.replay.row >= s.replay.rows) await post('/api/replay', { row: 0 });
      await post('/api/replay', { playing: !s.replay.playing });
    } catch (err) {
      report(err);
    }
  };
  const timeline = $('timeline');
  timeline.addEventListener('pointerdown', () => { scrubbing = true; });
  timeline.addEventListener('pointerup', () => { scrubbing = false; });
  timeline.addEventListener('input', () => post('/api/replay', { row: Number(timeline.value) }).catch(report));
}

function syncReplay(s) {
  const r = s.replay;
  const loaded = r.track !== 0;
  if ($('track-play').disabled === loaded) $('track-play').disabled = !loaded;
  setText($('track-play'), r.playing ? 'Stop' : 'Play');
  const t = tracks.find((x) => x.id === r.track);
  setText($('track-row'), loaded ? `${t ? t.name : 'track'}: row ${r.row} of ${r.rows}${r.playing ? ', playing' : ''}` : 'no track loaded');
  const timeline = $('timeline');
  if (timeline.disabled === loaded) timeline.disabled = !loaded;
  if (timeline.max !== String(r.rows)) timeline.max = String(r.rows);
  if (!scrubbing && timeline.value !== String(r.row)) timeline.value = String(r.row);
}

// ---- The data log and its chart -------------------------------------------------------------------

const log = { generation: 0, size: -1, columns: [], units: [], rows: [], busy: false, again: false, chart: null, shown: new Set(['alt', 'TAS', 'IAS']) };

function syncLog(s) {
  if (s.log.generation !== log.generation || s.log.size !== log.size) refreshLog();
}

async function refreshLog() {
  if (log.busy) { log.again = true; return; }
  log.busy = true;
  try {
    const s = app.state;
    if (s.log.generation !== log.generation) { log.rows = []; log.generation = s.log.generation; }
    log.size = s.log.size;
    for (;;) {
      const a = await get(`/api/log/rows?from=${log.rows.length}`);
      if (a.generation !== log.generation) { log.rows = []; log.generation = a.generation; continue; }
      if (a.total < log.rows.length) { log.rows = []; continue; }
      if (a.columns && !log.columns.length) { log.columns = a.columns; log.units = a.units; buildColumnChoices(); }
      log.rows.push(...a.rows);
      $('log-rows').textContent = a.exists ? `${a.total} rows${a.ended ? ', ended' : ''}` : 'no log written';
      $('log-rows').dataset.rows = String(a.total);
      if (log.rows.length >= a.total || !a.rows.length) break;
    }
    drawChart();
  } catch (err) {
    report(err);
  } finally {
    log.busy = false;
    if (log.again) { log.again = false; refreshLog(); }
  }
}

function buildColumnChoices() {
  const box = $('log-columns');
  box.replaceChildren();
  log.columns.forEach((c, i) => {
    if (i === 0) return; // the row index is the x axis
    const label = document.createElement('label');
    const check = document.createElement('input');
    check.type = 'checkbox';
    check.value = c;
    check.checked = log.shown.has(c);
    check.onchange = () => {
      if (check.checked) log.shown.add(c); else log.shown.delete(c);
      if (log.chart) { log.chart.destroy(); log.chart = null; }
      drawChart();
    };
    label.append(check, ` ${c}`);
    box.append(label);
  });
}

const COLOURS = ['#1f77b4', '#d62728', '#2ca02c', '#ff7f0e', '#9467bd', '#8c564b', '#e377c2', '#17becf', '#bcbd22', '#7f7f7f'];

function drawChart() {
  if (!log.columns.length) return;
  const chosen = log.columns.map((c, i) => [c, i]).filter(([c, i]) => i > 0 && log.shown.has(c));
  const data = [log.rows.map((r) => r[0]), ...chosen.map(([, i]) => log.rows.map((r) => r[i]))];
  const el = $('chart');
  if (!log.chart) {
    el.replaceChildren();
    const series = [{ label: 'row' }];
    const scales = { x: { time: false } };
    chosen.forEach(([c, i], k) => {
      scales[c] = { auto: true };
      series.push({ label: log.units[i] ? `${c} (${log.units[i]})` : c, scale: c, stroke: COLOURS[k % COLOURS.length], width: 1.5, spanGaps: false });
    });
    const axes = [{ label: 'row' }];
    if (chosen[0]) axes.push({ scale: chosen[0][0], stroke: COLOURS[0], label: chosen[0][0] });
    if (chosen[1]) axes.push({ scale: chosen[1][0], side: 1, stroke: COLOURS[1], label: chosen[1][0], grid: { show: false } });
    log.chart = new uPlot({ width: Math.max(400, el.clientWidth || 800), height: 280, scales, series, axes }, data, el);
  } else {
    log.chart.setData(data);
  }
  el.dataset.points = String(data[0].length);
}

// ---- Panel windows ----------------------------------------------------------------------------------

const panelBitmaps = new Map(); // lower-case file name -> object URL of an uploaded bitmap

function setUpPanels() {
  $('panel-files').onchange = async () => {
    for (const file of $('panel-files').files) {
      if (/\.bmp$/i.test(file.name)) {
        panelBitmaps.set(file.name.toLowerCase(), URL.createObjectURL(file));
      } else {
        $('panel-text').value = await file.text();
      }
    }
  };
  $('panel-read').onclick = () => openWindows($('panel-text').value).catch(report);
  $('panel-close').onclick = closeWindows;
}

async function openWindows(text) {
  const { windows } = await post('/api/panel', text, 'text/plain');
  const problems = [];
  for (const w of windows) {
    for (const g of w.gauges) {
      if (g.problem) { problems.push(`${w.name} line ${g.line}: ${g.problem}`); continue; }
      if (!app.state.open.includes(g.id)) await post('/api/gauges/open', { gauge: g.id });
    }
  }
  $('panel-problems').textContent = problems.join('\n');
  closeWindows();
  app.windows = windows.map(buildWindow);
  $('windows-section').hidden = app.windows.length === 0;
  for (const w of app.windows) w.refresh();
}

function closeWindows() {
  for (const w of app.windows) {
    for (const v of w.views) v.close();
    w.root.remove();
  }
  app.windows = [];
  $('windows-section').hidden = true;
}

function buildWindow(w) {
  const root = document.createElement('div');
  root.className = 'panel-window';
  root.dataset.window = w.name;
  const title = document.createElement('div');
  title.className = 'window-title';
  title.textContent = w.background ? `${w.name} (${w.background})` : w.name;
  const area = document.createElement('div');
  area.className = 'window-area';
  root.append(title, area);
  $('windows').append(root);
  const views = [];
  const placed = [];
  for (const g of w.gauges) {
    if (g.problem) continue;
    const view = new GaugeView(app, g.id, { width: g.w, height: g.h });
    view.canvas.style.position = 'absolute';
    view.canvas.style.left = `${g.x}px`;
    view.canvas.style.top = `${g.y}px`;
    area.append(view.canvas);
    views.push(view);
    placed.push(g);
  }
  const bg = w.background ? panelBitmaps.get(w.background.toLowerCase().split(/[\\/]/).pop()) : null;
  const win = {
    root, views, bgSize: null,
    refresh() {
      let width = 0;
      let height = 0;
      views.forEach((v, i) => {
        const layout = app.layouts.get(v.id);
        if (layout && v.layout !== layout) v.setLayout(layout);
        if (v.layout) {
          const d = v.displaySize();
          width = Math.max(width, placed[i].x + d.w);
          height = Math.max(height, placed[i].y + d.h);
        }
      });
      if (this.bgSize) [width, height] = [Math.max(width, this.bgSize[0]), Math.max(height, this.bgSize[1])];
      area.style.width = `${width}px`;
      area.style.height = `${height}px`;
    },
  };
  if (bg) {
    area.style.backgroundImage = `url(${bg})`;
    const img = new Image();
    img.onload = () => { win.bgSize = [img.naturalWidth, img.naturalHeight]; win.refresh(); };
    img.src = bg;
  }
  return win;
}

// ---- Start ------------------------------------------------------------------------------------------

async function start() {
  app.info = await get('/api/info');
  app.render = app.info.render;
  app.maxScale = app.info.max_scale;
  $('mode').textContent = app.render === 'gdi'
    ? 'Windows build: GDI frames from the server, as snapshot draws them'
    : 'native build (no GDI): composed in the page from the module bitmaps and element list, text in a monospace face';
  $('mode').dataset.render = app.render;
  for (let i = 1; i <= app.maxScale; ++i) $('new-scale').add(new Option(`×${i}`, String(i), false, i === 2));
  setUpRunning();
  setUpTracks();
  setUpPanels();
  $('all-vars').onchange = () => { controlKeys = ''; if (app.state) syncVariables(app.state); };
  await Promise.all([loadModules(), loadTracks()]);
  connect();
  app.ready = true;
}

start().catch(report);
