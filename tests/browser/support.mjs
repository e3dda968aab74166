// What the workbench tests share: starting gaugehost serve of the build under test (natively,
// or under Wine in the build's own prefix), raw HTTP, pictures, and figures.
//
// The build under test is named by the environment ctest sets (see CMakeLists.txt here):
//   GAUGEHOST_EXE      the gaugehost program
//   GAUGEHOST_RUNNER   what runs it ("" natively, the build's wine-run script for win32)
//   GAUGEHOST_MODULES  the folder of the modules
//   GAUGEHOST_BUILD    "native" or "win32"
//   GAUGEHOST_WORK     a folder for the runs' files
//   GAUGEHOST_NODE_MODULES  the npm packages of tests/browser, installed in the build folder

import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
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
