// The workbench's figures, each beside its aim, for the build under test (the environment of
// support.mjs; scripts/bench-workbench.sh runs it for both builds): how fast the page follows a
// change of a control, as fast as possible and in real time; how fast a page loads to its first
// picture; what the host and the page cost in processor time with one panel open, running and
// paused; how fast a live sample reaches the picture; and the host's memory over a replay.
// Prints one line a figure; fails only when something does not work, never for a missed aim.
//
//   WORKBENCH_REPLAY_SECONDS  how long the replay runs while its memory is sampled (300)
//   WORKBENCH_BIG_LOG_MB      the data log recorded as fast as possible before a page is opened
//                             on it (290; 0 leaves the figure out)

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';

import {
  arrivalToPicture, bankReadout, changesToPicture, chromiumOrSkip, env, getJson, launchBrowser, openGauge, openPage, pageState,
  percentile, postJson, sleep, startServer, startWorkbench, until, workFolder,
} from './support.mjs';

const chromiumPath = chromiumOrSkip();
const replaySeconds = Number(process.env.WORKBENCH_REPLAY_SECONDS || 300);
const bigLogMB = Number(process.env.WORKBENCH_BIG_LOG_MB ?? 290);
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());

function say(line) {
  console.log(`${env.build}: ${line}`);
}

// "FIGURE (aim: AIM, met)", met when `met` holds.
function beside(figure, aim, met) {
  return `${figure} (aim ${aim}: ${met ? 'met' : 'missed'})`;
}

// ---- Processes, as /proc tells them -------------------------------------------------------------

function readProc(pid, name) {
  try {
    return fs.readFileSync(`/proc/${pid}/${name}`, 'utf8');
  } catch {
    return null; // ended
  }
}

// Seconds of processor time (user and system) a process has used.
function cpuSeconds(pid) {
  const stat = readProc(pid, 'stat');
  if (!stat) return 0;
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' '); // from field 3, the state
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
}

function rssMiB(pid) {
  const m = /^VmRSS:\s+(\d+) kB$/m.exec(readProc(pid, 'status') || '');
  return m ? Number(m[1]) / 1024 : 0;
}

function processes() {
  return fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n)).map(Number).flatMap((pid) => {
    const stat = readProc(pid, 'stat');
    if (!stat) return [];
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    return [{ pid, ppid, cmdline: (readProc(pid, 'cmdline') || '').replace(/\0/g, ' ') }];
  });
}

function descendants(root, all = processes()) {
  const found = [];
  let parents = new Set([root]);
  while (parents.size) {
    const children = all.filter((p) => parents.has(p.ppid));
    found.push(...children);
    parents = new Set(children.map((p) => p.pid));
  }
  return found;
}

// The gaugehost process: the one started, or under Wine the process of gaugehost.exe below it.
function hostPid(server) {
  const own = { pid: server.pid, cmdline: (readProc(server.pid, 'cmdline') || '').replace(/\0/g, ' ') };
  return [own, ...descendants(server.pid)].find((p) => /gaugehost/.test(p.cmdline))?.pid ?? server.pid;
}

// The Wine server of WINEPREFIX: it works in a folder named after the prefix's device and inode.
function wineserverPid() {
  if (!process.env.WINEPREFIX) return null;
  const { dev, ino } = fs.statSync(process.env.WINEPREFIX);
  const folder = `server-${dev.toString(16)}-${ino.toString(16)}`;
  const found = processes().find((p) => {
    if (!/wineserver/.test(p.cmdline)) return false;
    try {
      return fs.readlinkSync(`/proc/${p.pid}/cwd`).endsWith(folder);
    } catch {
      return false;
    }
  });
  return found?.pid ?? null;
}

// This browser's renderers (the pages).
const rendererPids = () => descendants(process.pid).filter((p) => /--type=renderer/.test(p.cmdline)).map((p) => p.pid);

// Per cent of one core each group of processes used over `seconds`.
async function cpuShares(groups, seconds) {
  const used = () => Object.fromEntries(Object.entries(groups).map(([k, pids]) => [k, pids.reduce((s, p) => s + cpuSeconds(p), 0)]));
  const a = used();
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const b = used();
  const wall = (performance.now() - t0) / 1000;
  return Object.fromEntries(Object.keys(groups).map((k) => [k, (100 * (b[k] - a[k])) / wall]));
}

// ---- The figures ---------------------------------------------------------------------------------

const ms = (v) => `${v.toFixed(1)} ms`;

async function changeFigures(page, server) {
  const bank = await bankReadout(page);
  for (const [speed, name, aim, jitter] of [['fast', 'as fast as possible', 30, 0], ['realtime', 'real time, each change at a random moment', 60, 1000 / 18]]) {
    await postJson(server.url, '/api/run', { running: true, speed });
    const r = await changesToPicture(page, { count: 300, bankIndex: bank.index, jitter });
    if (r.drawn.length !== 300) throw new Error(`${name}: change ${r.drawn.length + 1} was not drawn`);
    const median = percentile(r.drawn, 50);
    say(`${name}, control to picture drawn: ${beside(`median ${ms(median)}`, `under ${aim} ms`, median < aim)}, ` +
      `99th percentile ${ms(percentile(r.drawn, 99))} over ${r.drawn.length} changes`);
  }
}

async function loadFigure(context, url) {
  const times = [];
  for (let i = 0; i < 10; ++i) {
    const p = await context.newPage();
    await p.goto(new URL('/?test', url).href, { waitUntil: 'commit' });
    // Milliseconds from the navigation's start to the first frame painted with the panel's picture.
    times.push(await p.evaluate(() => new Promise((resolve) => {
      const check = () => (window.__workbenchTest?.cardPicture('corvane!us') > 0 ? resolve(performance.now()) : requestAnimationFrame(check));
      check();
    })));
    await p.close();
  }
  const median = percentile(times, 50);
  say(`page load to the us panel's first picture: ${beside(`median ${ms(median)}`, 'under 500 ms', median < 500)}, slowest ${ms(Math.max(...times))} over ${times.length} loads`);
}

// Aims: the page under 5 % of a core running and under 1 % paused (it shows only what changed,
// four times a second); the host under 10 % running, and paused under 0.3 % together with the
// Wine server that its waits go through.
async function cpuFigures(server) {
  const host = hostPid(server);
  const wineserver = wineserverPid();
  for (const [running, hostAim, pageAim] of [[true, 10, 5], [false, 0.3, 1]]) {
    await postJson(server.url, '/api/run', { running, speed: 'realtime' });
    await sleep(1000);
    const groups = { host: [host], page: rendererPids() };
    if (wineserver) groups.wineserver = [wineserver];
    const share = await cpuShares(groups, 10);
    const what = running ? 'running in real time' : 'paused';
    const pct = (v) => `${v.toFixed(running ? 1 : 2)} %`;
    const hostShare = share.host + (wineserver && !running ? share.wineserver : 0);
    const hostFigure = wineserver && !running
      ? `host ${pct(share.host)} and the Wine server ${pct(share.wineserver)}: ${beside(pct(hostShare), `under ${hostAim} %`, hostShare < hostAim)}`
      : `host ${beside(pct(share.host), `under ${hostAim} %`, share.host < hostAim)}${wineserver ? `, the Wine server ${pct(share.wineserver)}` : ''}`;
    say(`one panel open, ${what}, per cent of a core over 10 s: ${hostFigure}; page (chromium's renderer) ${beside(pct(share.page), `under ${pageAim} %`, share.page < pageAim)}`);
  }
}

async function liveFigure(page, server) {
  await postJson(server.url, '/api/live', { listen: '127.0.0.1:0' });
  const port = await until('the live link listening', async () => (await pageState(page)).live?.port);
  const delays = await arrivalToPicture(page, port, (await pageState(page)).live.shown, 100);
  await postJson(server.url, '/api/live/stop', {});
  say(`live link, datagram sent to the picture showing it: median ${ms(percentile(delays, 50))}, 99th percentile ${ms(percentile(delays, 99))} over ${delays.length} samples`);
}

// The shipped six-minute flight replayed in real time, the page watching the us panel; the
// host's memory sampled every 10 s. Flat: after the first minute it grows by less than 1 MiB a
// minute (the slope of a least-squares line through the samples); less is no fault.
async function memoryFigure(page, server) {
  const host = hostPid(server);
  const { body: tracks } = await getJson(server.url, '/api/tracks');
  const track = (tracks.tracks || tracks).find((t) => t.name === 'c172p-maneuvers.csv');
  if (!track) throw new Error(`no c172p-maneuvers.csv among the tracks: ${JSON.stringify(tracks)}`);
  await postJson(server.url, '/api/run', { running: true, speed: 'realtime' });
  const replay = await postJson(server.url, '/api/replay', { track: track.id, row: 0, playing: true });
  if (replay.status !== 200) throw new Error(`the replay did not start: ${JSON.stringify(replay)}`);
  const samples = [];
  const t0 = performance.now();
  for (let t = 0; t <= replaySeconds; t += 10) {
    await sleep(Math.max(0, t0 + t * 1000 - performance.now()));
    samples.push([t, rssMiB(host)]);
  }
  const later = samples.filter(([t]) => t >= Math.min(60, replaySeconds / 5));
  const mean = (xs) => xs.reduce((s, x) => s + x, 0) / xs.length;
  const mt = mean(later.map(([t]) => t));
  const mr = mean(later.map(([, r]) => r));
  const slope = (60 * later.reduce((s, [t, r]) => s + (t - mt) * (r - mr), 0)) / later.reduce((s, [t]) => s + (t - mt) ** 2, 0);
  const along = samples.filter(([t]) => t % 60 === 0 || t === replaySeconds).map(([t, r]) => `${t} s ${r.toFixed(1)}`).join(', ');
  const row = (await pageState(page)).replay?.row;
  say(`host memory (RSS, MiB) over ${replaySeconds} s of replay (row ${row} reached): ${along}; ` +
    beside(`${slope >= 0 ? '+' : ''}${slope.toFixed(2)} MiB a minute after the first minute`, 'flat, growing under 1 MiB a minute', slope < 1));
}

// A page opened on a big data log, the recorder left on as fast as possible: what the page
// pulls of the log and its heap in its first 30 s, the host's processor time paused, and a change
// of the bank slider to the picture with the recorder still writing. The chart asks only for its
// newest rows and the server's overview, which the server keeps in one pass off the host thread.
async function bigLogFigures() {
  const folder = workFolder('workbench-bench-big-log');
  const server = await startServer(['--modules', env.modules, '--paused'], { cwd: folder });
  const log = `${folder}/data_log.txt`;
  const size = () => (fs.existsSync(log) ? fs.statSync(log).size : 0);
  const mb = (bytes) => `${(bytes / 1e6).toFixed(0)} MB`;
  const context = await launchBrowser(chromiumPath);
  try {
    const host = hostPid(server);
    const wineserver = wineserverPid();
    await postJson(server.url, '/api/gauges/open', { gauge: 'corvane!us' });
    await postJson(server.url, '/api/gauges/click', { gauge: 'corvane!us', x: 55, y: 9 }); // record
    const t0 = performance.now();
    await postJson(server.url, '/api/run', { running: true, speed: 'fast' });
    await until('the log written', async () => size() > bigLogMB * 1e6, 900000, 500);
    const rate = size() / 1e6 / ((performance.now() - t0) / 1000);
    let pulled = 0;
    context.on('response', async (r) => {
      if (r.url().includes('/api/log/')) pulled += (await r.body().catch(() => Buffer.alloc(0))).length;
    });
    const opened = size();
    const page = await openPage(context, server.url);
    await sleep(30000);
    const heap = await page.evaluate(() => performance.memory.usedJSHeapSize);
    say(`a page opened on a ${mb(opened)} data log, recording as fast as possible (${rate.toFixed(1)} MB/s): ${mb(pulled)} of it pulled ` +
      `in 30 s, JavaScript heap ${mb(heap)}`);
    await postJson(server.url, '/api/run', { running: false });
    await sleep(1000);
    const groups = { host: [host] };
    if (wineserver) groups.wineserver = [wineserver];
    const share = await cpuShares(groups, 10);
    say(`the same, paused, per cent of a core over 10 s: host ${beside(`${share.host.toFixed(1)} %`, 'under 1 %', share.host < 1)}` +
      `${wineserver ? `, the Wine server ${share.wineserver.toFixed(1)} %` : ''}`);
    await openGauge(page, 'corvane!us');
    await postJson(server.url, '/api/run', { running: true, speed: 'fast' });
    const r = await changesToPicture(page, { count: 300, bankIndex: (await bankReadout(page)).index });
    say(`the same, recording as fast as possible, control to picture drawn: median ${ms(percentile(r.drawn, 50))}, ` +
      `99th percentile ${ms(percentile(r.drawn, 99))}, slowest ${ms(Math.max(...r.drawn))} over ${r.drawn.length} changes (log ${mb(size())})`);
    await postJson(server.url, '/api/gauges/click', { gauge: 'corvane!us', x: 55, y: 9 });
  } finally {
    await context.close();
    await server.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

const workbench = await startWorkbench('workbench-bench', chromiumPath);
const { server, context, page } = workbench;
try {
  await openGauge(page, 'corvane!us');
  await changeFigures(page, server);
  await loadFigure(context, server.url);
  await cpuFigures(server);
  await liveFigure(page, server);
  await memoryFigure(page, server);
  if (page.problems.length) throw new Error(`the page failed: ${page.problems.join('; ')}`);
} finally {
  await workbench.stop();
}
if (bigLogMB > 0) await bigLogFigures();
