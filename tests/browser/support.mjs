// What the workbench tests and the workbench benchmark share: starting gaugehost serve of the
// build under test (natively, or under Wine in the build's own prefix), raw HTTP, pictures,
// figures, and the page in Debian's chromium driven by playwright-core.
//
// The build under test is named by the environment ctest sets (see CMakeLists.txt here):
//   GAUGEHOST_EXE      the gaugehost program
//   GAUGEHOST_RUNNER   what runs it ("" natively, the build's wine-run script for win32)
//   GAUGEHOST_MODULES  the folder of the modules
//   GAUGEHOST_BUILD    "native" or "win32"
//   GAUGEHOST_WORK     a folder for the runs' files
//   GAUGEHOST_NODE_MODULES  the npm packages of tests/browser, installed in the build folder

import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const env = {
  exe: process.env.GAUGEHOST_EXE,
  runner: process.env.GAUGEHOST_RUNNER || '',
  modules: process.env.GAUGEHOST_MODULES,
  build: process.env.GAUGEHOST_BUILD,
  work: process.env.GAUGEHOST_WORK,
  nodeModules: process.env.GAUGEHOST_NODE_MODULES,
  source: process.env.GAUGEHOST_SOURCE,
};

export function requirePackage(name) {
  return createRequire(path.join(env.nodeModules, 'node_modules', 'index.js'))(name);
}

// Where a screenshot goes: beside WORKBENCH_SCREENSHOT (the build folder's workbench.png), with
// suffix before the extension. make docs-images takes the documentation's pictures from there.
export function screenshotFile(suffix) {
  const file = process.env.WORKBENCH_SCREENSHOT || path.join(env.work, 'workbench.png');
  return file.replace(/\.png$/, `${suffix}.png`);
}

export function workFolder(name) {
  const folder = path.join(env.work, name);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  return folder;
}

function command(args) {
  return env.runner ? [env.runner, [env.exe, ...args]] : [env.exe, args];
}

// Starts gaugehost serve with args; resolves once it has printed its address.
export function startServer(args, { cwd } = {}) {
  const [program, argv] = command(['serve', '--port', '0', ...args]);
  const child = spawn(program, argv, { cwd: cwd || env.work, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  let errors = '';
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`gaugehost serve printed no address:\n${output}\n${errors}`)), 90000);
    child.stderr.on('data', (d) => { errors += d; });
    child.stdout.on('data', (d) => {
      output += d;
      const m = /serving (http:\/\/\S+)/.exec(output);
      if (m && !child.url) {
        child.url = m[1].replace(/\r$/, '');
        clearTimeout(timer);
        resolve({
          url: child.url,
          pid: child.pid,
          output: () => output,
          errors: () => errors,
          exited,
          alive: () => child.exitCode === null && child.signalCode === null,
          async stop() {
            if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
            const result = await Promise.race([exited, new Promise((r) => setTimeout(() => r(null), 15000))]);
            if (result === null) { child.kill('SIGKILL'); return exited; }
            return result;
          },
        });
      }
    });
    child.on('exit', (code) => { clearTimeout(timer); if (!child.url) reject(new Error(`gaugehost serve ended (${code}):\n${output}\n${errors}`)); });
  });
}

// Runs gaugehost on a scenario script in folder; resolves with its standard output.
export function runScenario(folder, name, text) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, text);
  const [program, argv] = command(['--modules', env.modules, file]);
  return new Promise((resolve, reject) => {
    const child = spawn(program, argv, { cwd: folder, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    child.on('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(`gaugehost ${name} failed (${code}): ${err}`))));
  });
}

// One HTTP exchange on a raw socket: the bytes sent as they are, the answer read until its body
// is complete or the server closes. Resolves {status, headers, body} or {status: 0} if nothing came.
export function raw(url, bytes, { timeout = 8000, endAfterSend = false } = {}) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve) => {
    const socket = net.connect(Number(port), hostname);
    let data = Buffer.alloc(0);
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      socket.destroy();
      clearTimeout(timer);
      resolve(parseAnswer(data));
    };
    const timer = setTimeout(finish, timeout);
    socket.on('connect', () => {
      socket.write(bytes);
      if (endAfterSend) socket.end();
    });
    socket.on('data', (d) => {
      data = Buffer.concat([data, d]);
      const a = parseAnswer(data);
      if (a.complete) finish();
    });
    socket.on('error', finish);
    socket.on('close', finish);
  });
}

function parseAnswer(data) {
  const end = data.indexOf('\r\n\r\n');
  if (end < 0) return { status: 0, headers: {}, body: '', complete: false };
  const head = data.subarray(0, end).toString('latin1').split('\r\n');
  const status = Number((/^HTTP\/1\.[01] (\d{3})/.exec(head[0]) || [])[1] || 0);
  const headers = {};
  for (const line of head.slice(1)) {
    const colon = line.indexOf(':');
    if (colon > 0) headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
  }
  const body = data.subarray(end + 4);
  const length = Number(headers['content-length'] ?? -1);
  return { status, headers, body: body.toString('utf8'), complete: length >= 0 && body.length >= length };
}

export async function getJson(url, path_) {
  const r = await fetch(new URL(path_, url));
  return { status: r.status, body: await r.json() };
}

export async function postJson(url, path_, body) {
  const r = await fetch(new URL(path_, url), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Workbench': '1' },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
  return { status: r.status, body: await r.json() };
}

// Pictures as {width, height, at(x, y) -> 0xRRGGBB}.
export function decodePng(buffer) {
  const { PNG } = requirePackage('pngjs');
  const png = PNG.sync.read(buffer);
  return {
    width: png.width,
    height: png.height,
    at: (x, y) => {
      const i = (y * png.width + x) * 4;
      return (png.data[i] << 16) | (png.data[i + 1] << 8) | png.data[i + 2];
    },
  };
}

// An 8-bit palette .bmp as the native build writes a module's bitmaps.
export function decodeBmp(buffer) {
  const offset = buffer.readUInt32LE(10);
  const header = buffer.readUInt32LE(14);
  const width = buffer.readInt32LE(18);
  const rawHeight = buffer.readInt32LE(22);
  const bits = buffer.readUInt16LE(28);
  if (bits !== 8) throw new Error(`expected an 8-bit bitmap, not ${bits}-bit`);
  const colours = buffer.readUInt32LE(46) || 256;
  const palette = [];
  for (let i = 0; i < colours; ++i) {
    const p = 14 + header + 4 * i;
    palette.push((buffer[p + 2] << 16) | (buffer[p + 1] << 8) | buffer[p]);
  }
  const height = Math.abs(rawHeight);
  const stride = (width + 3) & ~3;
  return {
    width,
    height,
    at: (x, y) => {
      const row = rawHeight > 0 ? height - 1 - y : y;
      return palette[buffer[offset + row * stride + x]];
    },
  };
}

export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until check() gives a true value; that value, or a failure naming what was awaited.
export async function until(what, check, timeout = 20000, every = 50) {
  const start = Date.now();
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() - start > timeout) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

// Runs gaugehost with args to its end; resolves {code, stdout, stderr}. stdout: 'pipe', or a
// file descriptor to write standard output to instead (such as /dev/full's).
export function runGaugehost(args, { cwd, stdout = 'pipe', timeout = 90000 } = {}) {
  const [program, argv] = command(args);
  const child = spawn(program, argv, { cwd: cwd || env.work, stdio: ['ignore', stdout, 'pipe'] });
  let out = '';
  let errors = '';
  child.stdout?.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { errors += d; });
  const timer = setTimeout(() => child.kill('SIGKILL'), timeout);
  return new Promise((resolve) => child.on('close', (code, signal) => {
    clearTimeout(timer);
    resolve({ code, signal, stdout: out, stderr: errors });
  }));
}

// ---- The page in a browser ---------------------------------------------------------------------

// Debian's chromium: CHROMIUM if set, else the first on PATH; without one the run ends with
// ctest's SKIP_RETURN_CODE for the browser tests (77).
export function chromiumOrSkip() {
  const found = findChromium();
  if (found) return found;
  console.log('# SKIPPED: no chromium on PATH and no CHROMIUM setting (make setup installs it)');
  process.exit(77);
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // next
    }
  }
  return null;
}

// A headless chromium with a profile of its own, one page to a context; a window of 1480 x 1100
// CSS pixels at one screen pixel each unless told otherwise; a touch screen with hasTouch.
export async function launchBrowser(chromiumPath, { viewport = { width: 1480, height: 1100 }, deviceScaleFactor = 1, hasTouch = false } = {}) {
  const { chromium } = requirePackage('playwright-core');
  const isRoot = process.getuid?.() === 0;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'workbench-profile-'));
  return chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: !isRoot, // --no-sandbox only as root, where the sandbox cannot run
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--force-color-profile=srgb'],
    viewport,
    deviceScaleFactor,
    hasTouch,
  });
}

// gaugehost serve of the modules in a fresh work folder, a browser, and the workbench page open
// in it; stop() ends them.
export async function startWorkbench(folderName, chromiumPath) {
  const server = await startServer(['--modules', env.modules], { cwd: workFolder(folderName) });
  const context = await launchBrowser(chromiumPath);
  const page = await openPage(context, server.url);
  return {
    server, context, page,
    async stop() {
      await context.close();
      await server.stop();
    },
  };
}

// The workbench page opened with ?test (the page installs window.__workbenchTest), once it is
// ready and has its first state. The page keeps its errors, console errors and refused requests.
export async function openPage(context, url) {
  const p = await context.newPage();
  const problems = [];
  p.on('pageerror', (e) => problems.push(e.message));
  p.problems = problems;
  p.consoleErrors = [];
  p.on('console', (m) => { if (m.type() === 'error') p.consoleErrors.push(m.text()); });
  p.refused = []; // "STATUS PATH" of every request the server refused
  p.on('response', (r) => { if (r.status() >= 400) p.refused.push(`${r.status()} ${new URL(r.url()).pathname}`); });
  await p.goto(new URL('/?test', url).href);
  await p.waitForFunction(() => window.__workbenchTest?.ready() && window.__workbenchTest.state());
  return p;
}

// The state the page holds now, and the layout it holds of gauge id.
export const pageState = (p) => p.evaluate(() => window.__workbenchTest.state());
export const layoutOf = (p, id) => p.evaluate((g) => window.__workbenchTest.layout(g), id);

// Sets the page's window to width x height CSS pixels and waits until it is laid out so and has
// drawn a frame since: what is drawn to fit the width (the chart, the timeline, a card that
// fits) is redrawn by the page's resize observers within that frame, after its layout.
export async function resizePage(p, width, height) {
  await p.setViewportSize({ width, height });
  await until(`the page laid out at ${width} px`, async () => (await p.evaluate(() => document.documentElement.clientWidth)) === width);
  await p.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// Opens gauge id with its button, as a person does, and waits for its card's first picture.
export async function openGauge(p, id) {
  await p.click(`button[data-gauge="${id}"]`);
  await p.waitForFunction((g) => window.__workbenchTest.cardPicture(g) > 0, id, { timeout: 60000 });
}

export function canvasOf(p, id) {
  return p.locator(`.card[data-gauge="${id}"] canvas`);
}

// The text element at a mouse-area's box: the readout a tooltip area lies over.
export function readoutUnder(layout, help) {
  const area = layout.mouse_areas.find((a) => a.help === help);
  return layout.elements.find((e) => e.kind === 'string' && e.x === area.x && e.y === area.y);
}

// The us panel's Bank readout (the attitude tooltip lies over it first).
export async function bankReadout(p) {
  return readoutUnder(await layoutOf(p, 'corvane!us'), 0xAB0D);
}

// Moves the BANK slider `count` times, each to a new value, as a person drags it, and gives for
// each change the milliseconds from the change to the server's answer (`answered`), to the
// picture of gauge `id` drawn from the first snapshot that holds it (`drawn`), and to the next
// frame the browser painted after that (`painted`); with `shown`, the text readout `bankIndex`
// showed with that picture. Before each change it waits a random time of up to `jitter` ms, so
// that the changes come at any moment of the host's updates, as a person's do (0: each change
// as soon as the one before is drawn). The changes stop at one whose picture takes longer than
// `limit` ms: `drawn` is then shorter than `values`.
export function changesToPicture(p, { count, id = 'corvane!us', bankIndex, jitter = 0, limit = 10000 }) {
  return p.evaluate(async ({ n, gauge, index, wait, most }) => {
    const hooks = window.__workbenchTest;
    const slider = document.querySelector('.variable[data-name="BANK"] input[type=range]');
    const out = { values: [], answered: [], drawn: [], painted: [], shown: [] };
    for (let i = 0; i < n; ++i) {
      if (wait > 0) await new Promise((r) => setTimeout(r, Math.random() * wait));
      const t0 = performance.now();
      slider.value = String(((i * 7) % 180) - 90 + (i % 2) * 0.5); // each fits Bank with its decimal
      slider.dispatchEvent(new Event('input'));
      const value = Number(slider.value); // as the slider's step left it
      const { shown_from: shownFrom } = await hooks.lastChange();
      out.answered.push(performance.now() - t0);
      const timeout = new Promise((r) => setTimeout(() => r(null), most));
      const drawn = await Promise.race([hooks.pictureDrawn(gauge, shownFrom), timeout]);
      out.values.push(value);
      if (!drawn) break;
      out.drawn.push(drawn.at - t0);
      if (index !== undefined) {
        // The text the picture shows, from a state as new as it: a frame may come back before
        // the event stream brings the state of its update.
        const until_ = performance.now() + most;
        while (hooks.state().picture < shownFrom && performance.now() < until_) await new Promise((r) => setTimeout(r, 5));
        out.shown.push(hooks.state().gauges[gauge][index].t.trim());
      }
      await new Promise((r) => requestAnimationFrame(() => r()));
      out.painted.push(performance.now() - t0);
    }
    return out;
  }, { n: count, gauge: id, index: bankIndex, wait: jitter, most: limit });
}

// A shipped recording played into the live link as the simulator sends it.
export const maneuvers = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'scenarios', 'flights', 'c172p-maneuvers.csv');

// Sends `count` samples of the recording one at a time to the live link on `port`, each once the
// one before is drawn and after a pause of up to an update, so that they come at every phase of
// the host's updates and none can replace another on the way; gives for each the milliseconds
// from its sending to the picture of the us panel drawn from the snapshot that first shows it
// (both read Date.now() on this machine's clock). Fails unless every sample sent was shown.
export async function arrivalToPicture(p, port, shownBefore, count) {
  const dgram = await import('node:dgram');
  const lines = fs.readFileSync(maneuvers, 'utf8').split('\n').slice(1000, 1000 + count).filter((l) => l.trim());
  // An event stream of its own, open and past its first state before the first sample goes.
  await p.evaluate((from) => new Promise((opened) => {
    const hooks = window.__workbenchTest;
    window.liveDrawn = [];
    let shown = from;
    window.liveSource = new EventSource('/api/events');
    window.liveSource.addEventListener('state', async (e) => {
      opened();
      const s = JSON.parse(e.data);
      if (!s.live || s.live.shown <= shown) return;
      shown = s.live.shown;
      await hooks.pictureDrawn('corvane!us', s.picture);
      window.liveDrawn.push({ shown: s.live.shown, at: Date.now() });
    });
  }), shownBefore);
  const drawnCount = () => p.evaluate(() => window.liveDrawn.length);
  const socket = dgram.createSocket('udp4');
  const sent = [];
  try {
    for (const line of lines) {
      sent.push(Date.now());
      await new Promise((resolve, reject) => socket.send(`${line}\n`, port, '127.0.0.1', (e) => (e ? reject(e) : resolve())));
      await until(`sample ${sent.length} of ${lines.length} drawn`, async () => (await drawnCount()) >= sent.length, 30000, 5);
      await sleep(Math.random() * 56);
    }
  } finally {
    socket.close();
  }
  const drawn = await p.evaluate(() => { window.liveSource.close(); return window.liveDrawn; });
  // The i-th sample sent is the (shownBefore + i + 1)-th shown.
  const numbers = drawn.map((d) => d.shown);
  if (numbers.some((n, i) => n !== shownBefore + i + 1)) throw new Error(`not every sample sent was shown: ${JSON.stringify(numbers)}`);
  return drawn.map((d) => d.at - sent[d.shown - shownBefore - 1]);
}

// ---- A server beyond loopback ------------------------------------------------------------------

// This machine's first IPv4 address that is not a loopback one, or null: where another machine
// would reach a server started with --listen.
export function ownAddress() {
  for (const list of Object.values(os.networkInterfaces())) {
    for (const a of list || []) if (a.family === 'IPv4' && !a.internal) return a.address;
  }
  return null;
}

// gaugehost serve on this machine's own non-loopback address, once it has printed the cockpit's
// and the workbench's addresses with their keys: {..., cockpit, workbench, viewKey, controlKey}.
export async function startKeyedServer(args, { cwd, address = ownAddress() } = {}) {
  const s = await startServer(['--listen', address, ...args], { cwd });
  const printed = await until('the keyed addresses', () => /control key\): (http:\/\/\S+)/.test(s.output()) && s.output(), 60000);
  const cockpit = /the cockpit \(view key\): (http:\/\/\S+)/.exec(printed)[1];
  const workbench = /the workbench \(control key\): (http:\/\/\S+)/.exec(printed)[1];
  return {
    ...s,
    cockpit,
    workbench,
    viewKey: new URL(cockpit).searchParams.get('key'),
    controlKey: new URL(workbench).searchParams.get('key'),
  };
}

// One request to a server with a key of ours (none for null), from `from`, the address the
// request leaves this machine by (a client of its own to the server's waits after wrong keys):
// {status, headers, body}.
export function keyedRequest(url, method, target, { key = null, body = '', from, cookie } = {}) {
  const u = new URL(target, url);
  if (key !== null) u.searchParams.set('key', key);
  const headers = { 'X-Workbench': '1', 'Content-Length': Buffer.byteLength(body), Connection: 'close' };
  if (body) headers['Content-Type'] = body.startsWith('{') ? 'application/json' : 'text/plain';
  if (cookie) headers.Cookie = cookie;
  return new Promise((resolve, reject) => {
    const req = http.request(u, { method, headers, localAddress: from }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}
