// The workbench page: one host behind the server, seen live by every tab.
//
// The state comes as a stream of snapshots (state.js); everything the page changes goes to the
// host as a POST (server.js), which the host thread runs between two updates. This file makes
// the parts of the page and wires them: each part is handed what it needs and nothing more.
//   gauges.js         the modules' gauges, the cards of the open gauges and their layouts
//   gauge-view.js     one gauge drawn live, in a card or a panel window
//   frame-queue.js    the frames the server draws, fetched for every view of the page
//   bitmap-store.js   the modules' bitmaps, fetched once for the page
//   pointer-info.js   what lies under the pointer (hit-test.js finds it)
//   pinned-element.js a readout pinned by a click: outlined, and its variables highlighted
//   running.js        the transport: play, pause, steps either way, the pace
//   variables.js      the host variables and word 175 as a property browser
//   tracks.js         flight tracks, and the timeline of the one loaded, with its phases
//   live.js           the live link: start, stop and what it has seen
//   log-chart.js      the data log and its chart
//   panel-windows.js  panel windows from a panel configuration (panel-window.js: one of them)
//   notices.js        the connection badge, and the console of errors and notices
//   devtools.js       the developer's tools under the gauges (console.js, element-tree.js,
//                     value-plot.js, breakpoints.js, session-script.js, side-by-side.js), and
//                     the workspace kept in the browser (workspace.js)

import { dropKeyFromAddress, get, post } from './server.js';
import { $ } from './dom.js';
import { Notices } from './notices.js';
import { StateStream } from './state.js';
import { BitmapStore } from './bitmap-store.js';
import { FrameQueue } from './frame-queue.js';
import { describeHit, hitTest } from './hit-test.js';
import { PointerInfo } from './pointer-info.js';
import { PinnedElement } from './pinned-element.js';
import { GaugeCards } from './gauges.js';
import { Running } from './running.js';
import { Variables } from './variables.js';
import { Tracks } from './tracks.js';
import { Live } from './live.js';
import { LogChart } from './log-chart.js';
import { PanelWindows } from './panel-windows.js';
import { TestHooks, testHooksWanted } from './test-hooks.js';
import { Workspace, dataUrlOf } from './workspace.js';
import { keepPanel, makeDevTools, pinLater, restoreWorkspace } from './devtools.js';

function showBuild(info) {
  const mode = $('mode');
  mode.textContent = info.render === 'gdi'
    ? 'Windows build: GDI frames from the server, as snapshot draws them'
    : 'native build (no GDI): composed in the page from the module bitmaps and element list, text in a monospace face';
}

// What every gauge view is given: how this build draws, the shared frame queue and bitmaps,
// the newest state, and where its pointer, clicks and pictures go.
function viewContext({ info, stream, bitmaps, pointerInfo, pinned, notices, hooks, dev }) {
  return {
    render: info.render,
    maxScale: info.max_scale,
    maxSide: info.max_side,
    frames: new FrameQueue(() => stream.latest),
    bitmaps,
    state: () => stream.latest,
    drawn: (view, picture) => hooks?.drawn(view.id, picture),
    shows: (view, picture) => hooks?.shows(view.id, picture),
    pointer: (view, point, event) => {
      pointerInfo.show(view, point, event);
      dev()?.pointed(view, point);
    },
    leave: (view) => pointerInfo.hide(view),
    click: (view, p) => {
      pinned.clicked(view, p);
      post('/api/gauges/click', { gauge: view.id, x: p.x, y: p.y }).catch(notices.report);
    },
  };
}

function makeParts(info, notices, hooks, workspace) {
  const parts = {};
  const dev = () => parts.dev;
  const state = () => parts.stream.latest;
  const report = notices.report;
  const bitmaps = new BitmapStore();
  parts.stream = new StateStream({
    onState: (s, previous) => {
      syncParts(parts, s, previous);
      notices.hostNotices(s.notices);
      notices.host(s.host);
      $('restart').hidden = s.host?.state !== 'stopped';
    },
    onConnection: (c) => notices.connection(c),
  });
  const hitAt = (layout, x, y) => hitTest(layout, state()?.gauges[layout.id], (id) => bitmaps.size(layout.module, id), x, y);
  parts.hitAt = hitAt;
  const pointerInfo = new PointerInfo({
    fields: { element: $('pointer-element'), tooltip: $('pointer-tooltip'), tip: $('tooltip') }, hitAt, state, info, shown: (p) => hooks?.pointed(p),
  });
  parts.variables = new Variables({
    info, fields: { list: $('variables'), all: $('all-vars'), search: $('var-search') }, layouts: () => parts.gauges.layouts, report, onSend: (r) => hooks?.sent(r),
  });
  parts.pinned = new PinnedElement({
    fields: { text: $('pointer-pinned'), vars: $('pointer-pinned-vars') }, hitAt, sizeOf: (module, id) => bitmaps.size(module, id), state, variables: parts.variables, variableName: pointerInfo.variableName,
    onChange: (pin) => {
      workspace.setPin(pin);
      dev()?.pinChanged(pin);
    },
  });
  const views = viewContext({ info, stream: parts.stream, bitmaps, pointerInfo, pinned: parts.pinned, notices, hooks, dev });
  parts.running = new Running({
    fields: { run: $('run'), step: $('step'), back: $('step-back'), start: $('to-start'), speed: $('speed'), tick: $('tick'), ups: $('ups'), source: $('source') },
    speeds: info.speeds, state, report,
  });
  parts.gauges = new GaugeCards({
    fields: { modules: $('modules'), cards: $('gauges'), scale: $('new-scale'), autoReload: $('auto-reload'), reset: $('reset') },
    viewContext: views, report, notice: (t) => notices.notice(t),
    onLayouts: () => {
      parts.windows.refresh();
      parts.variables.resync();
      if (state()) parts.pinned.sync(state());
      parts.pinKept?.();
    },
    inWindow: (id) => parts.windows.shows(id),
    workspace, cardTools: (id, card) => dev()?.cardTools(id, card) ?? [],
  });
  parts.windows = new PanelWindows({
    fields: { text: $('panel-text'), files: $('panel-files'), read: $('panel-read'), close: $('panel-close'), problems: $('panel-problems'), section: $('windows-section'), windows: $('windows') },
    viewContext: views, layoutOf: (id) => parts.gauges.layouts.get(id), state, report, notice: (t) => notices.notice(t),
    onChange: () => parts.gauges.placeCards(),
  });
  parts.tracks = new Tracks({
    fields: {
      list: $('tracks'), load: $('track-load'), eject: $('track-eject'), file: $('track-file'), row: $('track-row'),
      box: $('timeline-box'), timeline: $('timeline'), axis: $('timeline-axis'), bands: $('phase-bands'), phases: $('phases'), phaseRow: $('phase-row'),
    },
    updatesPerSecond: info.updates_per_second, state, report,
  });
  parts.live = new Live({
    fields: {
      endpoint: $('live-endpoint'), toggle: $('live-toggle'), state: $('live-state'), where: $('live-where'), rate: $('live-rate'),
      shown: $('live-shown'), replaced: $('live-replaced'), refused: $('live-refused'), age: $('live-age'),
    },
    report,
  });
  parts.log = new LogChart({
    fields: { rows: $('log-rows'), columns: $('log-columns'), chart: $('chart'), note: $('chart-note') }, report, drawn: (rows) => hooks?.chartDrawn(rows),
  });
  parts.bitmaps = bitmaps;
  return parts;
}

// The developer's tools over the page's parts, and the workspace kept of the page.
function setUpDevTools(parts, info, notices, workspace, routes) {
  parts.dev = makeDevTools({
    root: $('devtools-section'), info, parts, bitmaps: parts.bitmaps, report: notices.report, workspace, routes,
    state: () => parts.stream.latest, variableName: (token) => info.variables.find((v) => v.token === token)?.name ?? `token ${token}`,
    resetWorkspace: () => {
      workspace.reset();
      notices.notice('the workspace was forgotten: the next load of the page starts as a first visit does');
    },
  });
  keepPanel({ workspace, fields: parts.windows.fields, dataUrlOf });
}

// A host thread that a fault stopped is started again on demand, as a reset would leave it.
function setUpRestart(parts, notices) {
  $('restart').onclick = async () => {
    try {
      const { problems } = await post('/api/host/restart', {});
      for (const p of problems) notices.notice(`after the restart: ${p}`);
      notices.notice('a new host thread runs');
      await Promise.all([parts.gauges.loadModules(), parts.tracks.load()]);
    } catch (err) {
      notices.report(err);
    }
  };
}

function syncParts(parts, state, previous) {
  parts.running.sync(state, previous);
  parts.gauges.sync(state);
  parts.windows.sync(state);
  parts.variables.sync(state);
  parts.pinned.sync(state);
  parts.tracks.sync(state);
  parts.live.sync(state);
  parts.log.sync(state);
  parts.dev?.sync(state);
}

function setUpSidebar(workspace) {
  const toggle = $('sidebar-toggle');
  const show = (hidden) => {
    document.body.classList.toggle('sidebar-hidden', hidden);
    toggle.setAttribute('aria-expanded', String(!hidden));
  };
  show(workspace.sidebarHidden());
  toggle.onclick = () => {
    const hidden = !document.body.classList.contains('sidebar-hidden');
    show(hidden);
    workspace.setSidebarHidden(hidden);
  };
}

async function start(notices) {
  dropKeyFromAddress();
  const workspace = new Workspace();
  setUpSidebar(workspace);
  const [info, { routes }] = await Promise.all([get('/api/info'), get('/api/routes')]);
  showBuild(info);
  const hooks = testHooksWanted() ? new TestHooks() : null;
  const parts = makeParts(info, notices, hooks, workspace);
  setUpDevTools(parts, info, notices, workspace, new Set(routes.map((r) => r.path)));
  setUpRestart(parts, notices);
  let ready = false;
  hooks?.install({
    ready: () => ready,
    render: info.render,
    stream: parts.stream,
    gauges: parts.gauges,
    windows: parts.windows,
    log: parts.log,
    pinned: parts.pinned,
    hitAt: (id, x, y) => {
      const layout = parts.gauges.layouts.get(id);
      return layout ? describeHit(parts.hitAt(layout, x, y), info.help_texts) : null;
    },
  });
  await Promise.all([parts.gauges.loadModules(), parts.tracks.load()]);
  parts.stream.connect();
  // The workspace kept, once the host's state is here: the cards, the windows, then the pin.
  await parts.stream.first();
  parts.pinKept = pinLater({ workspace, parts });
  await restoreWorkspace({ workspace, parts, state: () => parts.stream.latest, notice: (t) => notices.notice(t) }).catch(notices.report);
  parts.pinKept();
  ready = true;
}

const notices = new Notices($('connection'), $('console'));
start(notices).catch(notices.report);
