// The developer's tools under the gauges, as a browser's are under its page: a tab each for the
// console, the element tree, values over time, breakpoints and the session kept as a script; and
// the workspace the page keeps in the browser. This file makes the tabs and wires the parts to
// the page's own (each part fills its own panel), and brings the workspace back at a load.

import { post } from './server.js';
import { element } from './dom.js';
import { DevConsole } from './console.js';
import { ElementTree } from './element-tree.js';
import { ValuePlot } from './value-plot.js';
import { BreakpointList } from './breakpoints.js';
import { SessionScriptPanel } from './session-script.js';
import { SideBySide, composeGauge, snapshotSize } from './side-by-side.js';

// Each tab with the route of the server that it needs: a server without it offers no such tab.
export const TABS = [
  ['console', 'Console', '/api/console'],
  ['elements', 'Elements', '/api/gauges/results'],
  ['plot', 'Values over time', '/api/watch'],
  ['breakpoints', 'Breakpoints', '/api/breakpoints'],
  ['session', 'Session script', '/api/session/script'],
];

export class DevTools {
  // root: the section the tools live in; tabs: those of TABS the server backs; chosen: the tab
  // shown first; onTab(name): another tab was chosen; extra: elements at the end of the tab bar.
  constructor({ root, tabs, chosen, onTab, extra = [] }) {
    this.buttons = new Map();
    this.panels = new Map();
    const bar = element('div', 'dev-tabs');
    bar.setAttribute('role', 'tablist');
    for (const [name, title] of tabs) {
      const b = element('button', 'dev-tab', title);
      b.type = 'button';
      b.setAttribute('role', 'tab');
      b.dataset.tab = name;
      b.onclick = () => {
        this.choose(name);
        onTab(name);
      };
      this.buttons.set(name, b);
      bar.append(b);
      const panel = element('div', 'dev-panel');
      panel.dataset.panel = name;
      panel.setAttribute('role', 'tabpanel');
      this.panels.set(name, panel);
    }
    bar.append(element('span', 'dev-spacer'), ...extra);
    root.append(bar, ...this.panels.values());
    this.choose(this.panels.has(chosen) ? chosen : 'console');
  }

  panel(name) {
    return this.panels.get(name);
  }

  choose(name) {
    this.chosen = name;
    for (const [n, b] of this.buttons) b.setAttribute('aria-selected', String(n === name));
    for (const [n, p] of this.panels) p.hidden = n !== name;
  }
}

// ---- The parts, made and wired ----

// The name of a watched series in words: "BANK", "corvane!us #12 (text)", "the tick counter".
function seriesLabel(info, variableName) {
  return (key) => {
    if (key === 'tick') return 'TICK18, the tick counter';
    const [kind, rest] = [key.slice(0, key.indexOf(':')), key.slice(key.indexOf(':') + 1)];
    if (kind === 'var') return /^\d+$/.test(rest) ? variableName(Number(rest)) : rest;
    if (kind === 'word') return `word ${rest} (${info.word175.meaning})`;
    const at = rest.lastIndexOf(':');
    return `${rest.slice(0, at)} #${rest.slice(at + 1)}, its text as a number`;
  };
}

// Every part of the developer's tools, over the page's own: info (/api/info), the page's parts
// (gauges, windows, pinned, variables, pointer info), its bitmaps, where notices go, the
// workspace, the newest state and the paths of the server's routes. Returns what the page calls:
// sync(state) after every snapshot, pointed(view, point) as the pointer moves over a gauge, and
// the side by side's card tools.
export function makeDevTools({ root, info, parts, bitmaps, report, workspace, state, variableName, resetWorkspace, routes }) {
  const reset = document.createElement('button');
  reset.type = 'button';
  reset.id = 'workspace-reset';
  reset.textContent = 'Reset the workspace';
  reset.title = 'forget the cards\u2019 order and scales, the panel configuration, the pin and the console\u2019s history kept in this browser';
  reset.onclick = resetWorkspace;
  const offered = TABS.filter(([, , route]) => routes.has(route));
  const tabs = new DevTools({ root, tabs: offered, chosen: workspace.tab(), onTab: (t) => workspace.setTab(t), extra: [reset] });
  const has = (name) => Boolean(tabs.panel(name));
  const layoutOf = (id) => parts.gauges.layouts.get(id);
  const sizeOf = (module, id) => bitmaps.size(module, id);
  const compose = async (gauge, words) => {
    const layout = layoutOf(gauge);
    const states = state()?.gauges[gauge];
    if (!layout || !states) return null;
    const { w, h } = snapshotSize(layout, words);
    return composeGauge(bitmaps, layout, states, w, h);
  };
  const devConsole = has('console') ? new DevConsole({ panel: tabs.panel('console'), info, workspace, compose, report }) : null;
  const breaks = has('breakpoints') ? new BreakpointList({ panel: tabs.panel('breakpoints'), info, say: (t, k) => devConsole?.say(t, k), report }) : null;
  const plot = has('plot') ? new ValuePlot({ panel: tabs.panel('plot'), info, labelOf: seriesLabel(info, variableName), report }) : null;
  const tree = has('elements') ? new ElementTree({
    panel: tabs.panel('elements'),
    viewOf: (id) => parts.gauges.cards.get(id)?.view ?? parts.windows.views().find((v) => v.id === id),
    layoutOf, state, sizeOf, variableName, helpTexts: info.help_texts,
    pin: (view, index) => parts.pinned.pin(view, index),
    unpin: () => parts.pinned.unpin(),
    tools: (gauge, e) => {
      const tools = breaks?.toolsFor(gauge, e) ?? [];
      if (plot && e.kind === 'string') {
        const b = document.createElement('button');
        b.type = 'button';
        b.className = 'plot-it';
        b.textContent = '▲ plot';
        b.title = 'plot its text, as a number, over time';
        b.onclick = () => plot.watch(`text:${gauge}:${e.index}`).catch(report);
        tools.push(b);
      }
      return tools;
    },
    report,
  }) : null;
  const session = has('session') ? new SessionScriptPanel({ panel: tabs.panel('session'), report }) : null;
  const compare = new SideBySide({ bitmaps, layoutOf, state, render: info.render, report });
  Promise.all([plot?.load(), breaks?.load()]).catch(report);
  return {
    tabs, devConsole, tree, plot, breaks, session, compare,
    cardTools: (id, card) => compare.tools(id, card),
    plotKey: plot ? (key) => plot.watch(key).catch(report) : null,
    pinChanged: (pin) => tree?.pinChanged(pin),
    pointed: (view, point) => tree?.pointedAt(view.id, parts.hitAt(view.layout, point.x, point.y).element),
    sync(s) {
      tree?.sync(s);
      plot?.sync(s);
      breaks?.sync(s);
      session?.sync(s);
      compare.sync(s, parts.gauges.cards);
    },
  };
}

// The workspace brought back once the page has the host's state: the cards of the gauges the host
// has open in their kept order and scales (a gauge it has closed, after a restart of the server,
// takes its place again once it is opened: the page opens nothing by itself); the panel
// configuration, with its windows if their gauges are all open. The pin comes back once its
// gauge's card has its layout (pinLater).
export async function restoreWorkspace({ workspace, parts, state, notice }) {
  for (const { id } of workspace.cards()) if (state().open.includes(id)) parts.gauges.asked.add(id);
  parts.gauges.placeCards();
  const panel = workspace.panel();
  if (!panel?.text) return;
  parts.windows.fields.text.value = panel.text;
  for (const [name, url] of Object.entries(panel.bitmaps || {})) parts.windows.bitmaps.set(name, url);
  if (!panel.open) return;
  const { windows } = await post('/api/panel', panel.text, 'text/plain');
  const gauges = windows.flatMap((w) => w.gauges.filter((g) => !g.problem).map((g) => g.id));
  if (gauges.every((id) => state().open.includes(id))) await parts.windows.open(panel.text);
  else notice('the panel configuration kept is back in its box; Open windows opens its gauges again');
}

// The pin kept, pinned once the card of its gauge has a layout: tried after each new set of
// layouts; true once it took, or once its gauge is not open (nothing is pinned then).
export function pinLater({ workspace, parts }) {
  let wanted = workspace.pin();
  return () => {
    if (!wanted) return true;
    const view = parts.gauges.cards.get(wanted.gauge)?.view;
    if (!view?.layout) {
      if (parts.stream.latest && !parts.stream.latest.open.includes(wanted.gauge)) wanted = null;
      return !wanted;
    }
    if (view.layout.elements[wanted.index]) parts.pinned.pin(view, wanted.index);
    wanted = null;
    return true;
  };
}

// The panel configuration kept as it is used: its text and bitmaps as they are chosen, and
// whether its windows are open.
export function keepPanel({ workspace, fields, dataUrlOf }) {
  fields.files.addEventListener('change', async () => {
    for (const file of fields.files.files) {
      if (/\.bmp$/i.test(file.name)) workspace.keepBitmap(file.name.toLowerCase(), await dataUrlOf(file));
    }
  });
  fields.read.addEventListener('click', () => workspace.setPanel({ text: fields.text.value, open: true }));
  fields.close.addEventListener('click', () => workspace.setPanel({ text: fields.text.value, open: false }));
  fields.text.addEventListener('change', () => workspace.setPanel({ text: fields.text.value, open: workspace.panel()?.open ?? false }));
}
