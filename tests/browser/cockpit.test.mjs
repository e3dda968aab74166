// The cockpit in chromium with a tablet's touch screen, reached through this machine's own
// non-loopback address as another device reaches it: opened with the view key of the address
// serve printed, its windows scaled to the screen in both orientations, swipes and arrow keys, a
// tap that starts the recorder, what the view key may not do, a network that drops and a server
// started again, and two cockpits and a workbench following one live flight.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {
  env, chromiumOrSkip, launchBrowser, keyedRequest, maneuvers, ownAddress, runGaugehost, screenshotFile,
  startKeyedServer, until, workFolder,
} from './support.mjs';

if (!ownAddress()) {
  console.log('# SKIPPED: this machine has no address but loopback');
  process.exit(77);
}
const chromiumPath = chromiumOrSkip();

const LANDSCAPE = { width: 1024, height: 768 };
const PORTRAIT = { width: 768, height: 1024 };

// Two windows: the main panel over a bitmap of one colour, and the engines alone.
function writePanel(folder) {
  const w = 800;
  const h = 300;
  const bmp = Buffer.alloc(54 + w * 3 * h);
  bmp.write('BM', 0, 'latin1');
  bmp.writeUInt32LE(bmp.length, 2);
  bmp.writeUInt32LE(54, 10);
  bmp.writeUInt32LE(40, 14);
  bmp.writeInt32LE(w, 18);
  bmp.writeInt32LE(h, 22);
  bmp.writeUInt16LE(1, 26);
  bmp.writeUInt16LE(24, 28);
  for (let i = 54; i < bmp.length; i += 3) { bmp[i] = 0x40; bmp[i + 1] = 0x60; bmp[i + 2] = 0x80; }
  // Written as a configuration made on Windows names it.
  fs.writeFileSync(path.join(folder, 'panel_background.bmp'), bmp);
  const cfg = path.join(folder, 'panel.cfg');
  fs.writeFileSync(cfg, ['[Window Titles]', 'Window00=Main panel', 'Window01=Engines', '', '[Window00]', 'file=Panel_Background.BMP',
    'gauge00=corvane!us, 10, 160', 'gauge01=tessory!tessory, 20, 10, 120', '', '[Window01]', 'gauge00=brindel!brindel, 0, 0', ''].join('\r\n'));
  return cfg;
}

let folder;
let server;
let browser;

before(async () => {
  folder = workFolder('cockpit');
  const cfg = writePanel(folder);
  server = await startKeyedServer(['--modules', env.modules, '--out', folder, '--panel', cfg, '--live', '127.0.0.1:0',
    '--key-file', path.join(folder, 'keys')], { cwd: folder });
  browser = await launchBrowser(chromiumPath, { viewport: LANDSCAPE, hasTouch: true });
});

after(async () => {
  await browser?.close();
  const result = await server?.stop();
  if (env.build === 'native') assert.deepEqual(result, { code: 0, signal: null }, server.errors());
});

const hooks = (p, name, ...args) => p.evaluate(([n, a]) => window.__cockpitTest[n](...a), [name, args]);

// The cockpit opened as a tablet opens the address serve printed, once it shows every gauge of
// its window.
async function openCockpit(context, address = server.cockpit) {
  const p = await context.newPage();
  p.problems = [];
  p.on('pageerror', (e) => p.problems.push(e.message));
  await p.goto(`${address}&test`);
  await p.waitForFunction(() => window.__cockpitTest?.ready() && window.__cockpitTest.state());
  await waitForPictures(p);
  return p;
}

async function waitForPictures(p) {
  await p.waitForFunction(() => {
    const views = window.__cockpitTest.views();
    return views.length > 0 && views.every((v) => v.picture > 0);
  }, null, { timeout: 60000 });
}

const windowRect = (p) => p.locator('.cockpit-window').first().evaluate((el) => el.getBoundingClientRect().toJSON());

// The window shown fills the screen in one direction and fits it in the other, and every gauge
// is drawn at its size in screen pixels.
async function assertFits(p, screen, what) {
  const r = await windowRect(p);
  const fillsWidth = Math.abs(r.width - screen.width) <= 1 && r.height <= screen.height + 1;
  const fillsHeight = Math.abs(r.height - screen.height) <= 1 && r.width <= screen.width + 1;
  assert.ok(fillsWidth || fillsHeight, `${what}: the window ${r.width} x ${r.height} on a screen of ${screen.width} x ${screen.height}`);
  assert.ok(r.left >= -0.5 && r.top >= -0.5 && r.right <= screen.width + 0.5 && r.bottom <= screen.height + 0.5, `${what}: on the screen`);
  for (const v of await hooks(p, 'views')) {
    assert.equal(v.width, Math.round(v.rect.width), `${what}: ${v.id} drawn at its width on the screen`);
    assert.equal(v.height, Math.round(v.rect.height), `${what}: ${v.id} drawn at its height on the screen`);
  }
  return r;
}

// A swipe of a finger across the screen, from right to left.
async function swipeLeft(p) {
  const cdp = await p.context().newCDPSession(p);
  const y = 300;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 800, y }] });
  for (const x of [700, 550, 400, 250]) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

test('opened with the view key: the key traded for a cookie and gone from the address; a window fills the screen either way round; a swipe and an arrow key go to the next', async () => {
  const p = await openCockpit(browser);
  assert.doesNotMatch(p.url(), /key=/, 'the key left the address bar');
  const cookie = (await browser.cookies(server.url)).find((c) => c.name === `gaugehost_key_${new URL(server.url).port}`);
  assert.ok(cookie, 'the key kept as a cookie');
  assert.equal(cookie.value, server.viewKey);
  assert.equal(cookie.httpOnly, true);
  assert.equal(cookie.sameSite, 'Strict');

  assert.equal(await hooks(p, 'title'), 'Main panel');
  assert.deepEqual((await hooks(p, 'views')).map((v) => v.id).sort(), ['corvane!us', 'tessory!tessory']);
  const landscape = await assertFits(p, LANDSCAPE, 'landscape');
  // The window's bitmap behind its gauges, scaled with them.
  const bg = await p.locator('.cockpit-window').first().evaluate((el) => getComputedStyle(el).backgroundImage);
  assert.match(bg, /\/api\/panel\/background\?window=0/);
  await p.screenshot({ path: screenshotFile('-cockpit-landscape') });

  await p.setViewportSize(PORTRAIT);
  await until('the window laid out anew', async () => (await windowRect(p)).width !== landscape.width);
  await waitForPictures(p);
  await assertFits(p, PORTRAIT, 'portrait');
  await p.screenshot({ path: screenshotFile('-cockpit-portrait') });
  await p.setViewportSize(LANDSCAPE);

  await swipeLeft(p);
  await until('the next window after a swipe', async () => (await hooks(p, 'title')) === 'Engines');
  await waitForPictures(p);
  assert.deepEqual((await hooks(p, 'views')).map((v) => v.id), ['brindel!brindel']);
  await assertFits(p, LANDSCAPE, 'the engines');
  await p.keyboard.press('ArrowRight');
  await until('round to the first window by an arrow key', async () => (await hooks(p, 'title')) === 'Main panel');
  assert.deepEqual(p.problems, []);
  await p.close();
});

test('a tap on the play icon starts a recording that the log then holds', async () => {
  const p = await openCockpit(browser);
  const layout = JSON.parse((await keyedRequest(server.url, 'GET', '/api/gauges/layout?gauge=corvane!us', { key: server.viewKey })).body);
  const us = (await hooks(p, 'views')).find((v) => v.id === 'corvane!us');
  // The play icon, at (55, 9) of the panel, where the panel is on the screen.
  const x = us.rect.x + (55.5 * us.rect.width) / layout.w;
  const y = us.rect.y + (9.5 * us.rect.height) / layout.h;
  await p.touchscreen.tap(x, y);
  await until('the log written', async () => (await hooks(p, 'state')).log.exists);
  const log = path.join(folder, 'data_log.txt');
  await until('a row in the log', () => fs.existsSync(log) && fs.readFileSync(log, 'utf8').trim().split('\n').length > 1);
  assert.deepEqual(p.problems, []);
  await p.close();
});

test('without a key, with a wrong one, and with the view key on the workbench\'s routes: refused', async () => {
  const other = await launchBrowser(chromiumPath, { viewport: LANDSCAPE, hasTouch: true });
  try {
    const p = await other.newPage();
    const bare = server.cockpit.split('?')[0];
    assert.equal((await p.goto(bare)).status(), 401, 'no key');
    assert.equal((await p.goto(`${bare}?key=${'0'.repeat(32)}`)).status(), 401, 'a wrong key');
    assert.deepEqual(await other.cookies(server.url), [], 'no cookie for a wrong key');
  } finally {
    await other.close();
  }
  // The wrong key makes this client wait a while, its right keys answered 429 meanwhile: the
  // cockpit is opened once the wait is over.
  await until('the wait after the wrong key over', async () =>
    (await keyedRequest(server.url, 'GET', '/api/state', { key: server.viewKey })).status !== 429);
  // The cockpit's own page, with the view key's cookie, cannot reach the workbench's routes.
  const p = await openCockpit(browser);
  const statuses = await p.evaluate(async () => {
    const post = (route, body) => fetch(route, { method: 'POST', headers: { 'X-Workbench': '1', 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    return [
      (await post('/api/vars', { name: 'BANK', value: 40 })).status,
      (await post('/api/reset', {})).status,
      (await post('/api/live/stop', {})).status,
      (await fetch('/')).status,
    ];
  });
  assert.deepEqual(statuses, [403, 403, 403, 403]);
  const bank = JSON.parse((await keyedRequest(server.url, 'GET', '/api/vars?token=BANK', { key: server.controlKey })).body);
  assert.notEqual(bank.value, 40, 'BANK as it was');
  const state = JSON.parse((await keyedRequest(server.url, 'GET', '/api/state', { key: server.controlKey })).body);
  assert.notEqual(state.live, null, 'the live link still on');
  await p.close();
});

test('two cockpits and a workbench follow one live flight sent by gaugehost send; a silent source is shown', async () => {
  const cockpits = [await openCockpit(browser), await openCockpit(browser)];
  const bench = await browser.newPage();
  await bench.goto(`${server.workbench}&test`);
  await bench.waitForFunction(() => window.__workbenchTest?.ready() && window.__workbenchTest.state());
  assert.doesNotMatch(bench.url(), /key=/, 'the control key left the workbench\'s address bar');
  const live = JSON.parse((await keyedRequest(server.url, 'GET', '/api/state', { key: server.controlKey })).body).live;
  const sent = await runGaugehost(['send', maneuvers, `127.0.0.1:${live.port}`, '--from', '300', '--to', '304']);
  assert.equal(sent.code, 0, sent.stderr);
  const after = JSON.parse((await keyedRequest(server.url, 'GET', '/api/state', { key: server.controlKey })).body);
  assert.ok(after.live.samples_shown > 0 || after.live.state === 'live', JSON.stringify(after.live));
  // Every screen shows the newest picture of the panel.
  const newest = after.pictures['corvane!us'];
  for (const p of cockpits) await p.evaluate((n) => window.__cockpitTest.pictureDrawn('corvane!us', n), newest);
  await bench.waitForFunction((n) => (window.__workbenchTest.state().pictures?.['corvane!us'] ?? 0) >= n, newest);
  // The flight's end: the source falls silent, and the cockpits say so.
  for (const p of cockpits) {
    await p.locator('#live[data-state="silent"]').waitFor({ timeout: 60000 });
    assert.match(await p.locator('#live').textContent(), /silent/);
  }
  for (const p of [...cockpits, bench]) await p.close();
});

test('a network that drops, then a server started again: shown at once, and back to the newest state without a reload', async () => {
  const p = await openCockpit(browser);
  await p.evaluate(() => { window.notReloaded = true; });
  // Its pictures may come from the first state before the event stream is open: a drop then is
  // told as "connecting", not as a link lost. Drop the network once the link is live.
  await until('live', async () => (await hooks(p, 'status')).state === 'live');
  await browser.setOffline(true);
  await p.locator('#status[data-state="reconnecting"]').waitFor();
  assert.ok(await p.evaluate(() => document.body.classList.contains('lost')), 'dimmed');
  await browser.setOffline(false);
  await until('live again', async () => (await hooks(p, 'status')).state === 'live');

  const { port } = new URL(server.url);
  const reconnects = (await hooks(p, 'status')).reconnects;
  await server.stop();
  await p.locator('#status[data-state="reconnecting"]').waitFor();
  assert.match(await p.locator('#status').textContent(), /reconnecting; the newest picture is \d+ s old/);
  server = await startKeyedServer(['--modules', env.modules, '--out', folder, '--panel', path.join(folder, 'panel.cfg'), '--live', '127.0.0.1:0',
    '--key-file', path.join(folder, 'keys'), '--port', port], { cwd: folder });
  await until('live after the restart', async () => {
    const s = await hooks(p, 'status');
    return s.state === 'live' && s.reconnects > reconnects;
  }, 60000);
  await waitForPictures(p);
  assert.ok(await p.locator('#status').isHidden());
  assert.ok(await p.evaluate(() => window.notReloaded), 'the same page');
  assert.deepEqual(p.problems, []);
  await p.close();
});
