// The cockpit: the panel windows of the configuration the server holds, and nothing else, for a
// screen elsewhere in the house. A tap is a click at that point of the gauge (the recorder's play
// icon starts and stops a recording); a swipe or an arrow key goes to the next window, the space
// bar or the corner button shows every window at once. Beyond loopback the page is opened with
// its key in the address (?key=), which the server traded for a cookie: the key leaves the
// address bar at once.
//   cockpit-link.js     the newest state, through drops of the network and restarts of the server
//   cockpit-windows.js  the windows scaled to the screen, their gauges as gauge-view.js draws them
//   cockpit-screen.js   the screen kept awake, full screen, swipes and keys

import { $ } from './dom.js';
import { dropKeyFromAddress, get, post } from './server.js';
import { BitmapStore } from './bitmap-store.js';
import { FrameQueue } from './frame-queue.js';
import { describeLink } from './live.js';
import { CockpitLink } from './cockpit-link.js';
import { CockpitWindows } from './cockpit-windows.js';
import { ScreenKeeper, listenForSteps } from './cockpit-screen.js';

// The readouts are drawn in the face served with the page, never in a monospace face the device
// happens to have, so that a cockpit looks the same on every screen.
async function loadFaces() {
  await Promise.all(['16px "Liberation Mono"', 'bold 16px "Liberation Mono"'].map((f) => document.fonts.load(f)));
}

function ageText(ms) {
  const s = Math.max(0, Math.floor(ms / 1000));
  return s < 60 ? `${s} s` : `${Math.floor(s / 60)} min ${s % 60} s`;
}

// The banner over a screen that lost its server: what happened, and how old its newest picture is.
function statusText(status, link) {
  const age = link.latestAt ? `; the newest picture is ${ageText(Date.now() - link.latestAt)} old` : '';
  if (status.state === 'key') {
    return status.key === 'missing'
      ? 'this cockpit needs its key: open the address gaugehost serve printed (scan its code)'
      : 'the key is no longer valid (a server started again draws new keys): scan the code gaugehost serve printed';
  }
  if (status.state === 'wait') return `a wrong key came from this device: trying again shortly${age}`;
  return `${status.state === 'connecting' ? 'connecting' : 'reconnecting'}${age}`;
}

class Cockpit {
  constructor(info) {
    this.info = info;
    this.layouts = new Map();
    this.bitmaps = new BitmapStore();
    this.link = new CockpitLink({
      onState: (s) => this.sync(s),
      onStatus: () => this.showStatus(),
      onReconnected: () => this.rebuild(),
    });
    this.windows = new CockpitWindows({ screen: $('screen'), viewContext: this.viewContext(), layoutOf: (id) => this.layouts.get(id) });
    this.screen = new ScreenKeeper();
    this.ready = false;
    this.hooks = null;
    listenForSteps($('screen'), { step: (by) => this.step(by), toggle: () => this.toggleAll() });
    $('all').onclick = () => this.toggleAll();
    window.addEventListener('resize', () => this.windows.layOut());
    setInterval(() => this.showStatus(), 1000);
  }

  viewContext() {
    return {
      render: this.info.render,
      maxScale: this.info.max_scale,
      maxSide: this.info.max_side,
      frames: new FrameQueue(() => this.link.latest),
      bitmaps: this.bitmaps,
      state: () => this.link.latest,
      drawn: (view, picture) => this.hooks?.drawn(view, picture),
      shows: (view, picture) => this.hooks?.drawn(view, picture),
      pointer: () => {},
      leave: () => {},
      click: (view, p) => post('/api/gauges/click', { gauge: view.id, x: p.x, y: p.y }).catch((err) => this.showProblem(err)),
    };
  }

  // The configuration and the layouts of its gauges, as the server holds them now.
  async load() {
    const { windows } = await get('/api/panel');
    const ids = [...new Set(windows.flatMap((w) => w.gauges.filter((g) => !g.problem).map((g) => g.id)))];
    this.layouts.clear();
    await Promise.all(ids.map((id) => get('/api/gauges/layout', { gauge: id })
      .then((layout) => this.layouts.set(id, layout))
      .catch(() => {}))); // not open in the host: not shown
    await this.windows.take(windows);
    this.showTitle();
  }

  // After a drop the server may be another (started again): its pictures count anew, so every
  // view starts afresh from the newest state.
  async rebuild() {
    this.bitmaps = new BitmapStore();
    this.windows.viewContext = this.viewContext();
    try {
      await this.load();
    } catch (err) {
      this.showProblem(err);
    }
    if (this.link.latest) this.sync(this.link.latest);
  }

  sync(state) {
    this.windows.sync(state);
    const live = state.live;
    const badge = $('live');
    const quiet = live && live.state !== 'live';
    badge.hidden = !quiet;
    if (quiet) badge.textContent = `live source ${describeLink(live)}`;
    badge.dataset.state = live ? live.state : 'off';
    $('host').hidden = state.host?.state !== 'stopped';
  }

  showStatus() {
    const status = this.link.status;
    const lost = status.state !== 'live';
    document.body.classList.toggle('lost', lost && this.link.everLive);
    const banner = $('status');
    banner.hidden = !lost;
    banner.dataset.state = status.state;
    if (lost) banner.textContent = statusText(status, this.link);
  }

  showProblem(err) {
    const note = $('problem');
    note.textContent = String(err?.message || err);
    note.hidden = false;
    clearTimeout(this.problemTimer);
    this.problemTimer = setTimeout(() => { note.hidden = true; }, 4000);
  }

  showTitle() {
    $('title').textContent = this.windows.title();
    $('all').textContent = this.windows.all ? 'one window' : 'all windows';
    $('all').hidden = this.windows.config.length < 2;
  }

  step(by) {
    this.windows.step(by);
    this.showTitle();
    if (this.link.latest) this.sync(this.link.latest);
  }

  toggleAll() {
    this.windows.showAll(!this.windows.all);
    this.showTitle();
    if (this.link.latest) this.sync(this.link.latest);
  }
}

// What the browser tests read, installed as window.__cockpitTest only with ?test.
class CockpitHooks {
  constructor(cockpit) {
    this.waiters = [];
    const views = () => cockpit.windows.views();
    window.__cockpitTest = Object.freeze({
      ready: () => cockpit.ready,
      state: () => cockpit.link.latest,
      status: () => cockpit.link.status,
      title: () => cockpit.windows.title(),
      wake: () => cockpit.screen.wake,
      views: () => views().map((v) => ({ id: v.id, picture: v.picture, rect: v.canvas.getBoundingClientRect().toJSON(), width: v.canvas.width, height: v.canvas.height })),
      // Resolves once a view of gauge id shows a picture at least as new as `picture`.
      pictureDrawn: (id, picture) => new Promise((resolve) => {
        if (views().some((v) => v.id === id && v.picture >= picture)) resolve(picture);
        else this.waiters.push({ id, picture, resolve });
      }),
    });
  }

  drawn(view, picture) {
    this.waiters = this.waiters.filter((w) => {
      if (w.id !== view.id || picture < w.picture) return true;
      w.resolve(picture);
      return false;
    });
  }
}

async function start() {
  dropKeyFromAddress();
  const info = await get('/api/info');
  await loadFaces();
  const cockpit = new Cockpit(info);
  if (new URLSearchParams(window.location.search).has('test')) cockpit.hooks = new CockpitHooks(cockpit);
  cockpit.screen.keepAwake();
  await cockpit.load();
  cockpit.link.start();
  cockpit.ready = true;
}

start().catch((err) => {
  const banner = $('status');
  banner.hidden = false;
  banner.dataset.state = 'failed';
  banner.textContent = `the cockpit could not start: ${err.message}`;
});
