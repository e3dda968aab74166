// The developer's loop in a real browser (Debian's chromium, headless, through playwright-core),
// against gaugehost serve of the build under test on a scratch modules folder: a module file
// rebuilt (copied over while it runs) is offered for reloading and, reloaded, keeps its card and
// its place in a panel window; a broken rebuild is refused with the module loaded before kept
// and the reason in the console; panel windows and cards know each other; a reset brings the
// host back with the gauges open.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { chromiumOrSkip, env, getJson, launchBrowser, openPage, postJson, startServer, until, workFolder } from './support.mjs';

const chromiumPath = chromiumOrSkip();

let server;
let context;
let page;
let modules; // the scratch modules folder

// A module of the build copied into the scratch folder (with the bitmaps the native build keeps
// beside it), written in place over what is there, as a copy over a rebuilt file does; extra
// bytes after it make a rebuild that differs from the file before.
function putModule(name, { padding = 0, bytes = null } = {}) {
  const built = fs.readFileSync(path.join(env.modules, `${name}.gau`));
  fs.writeFileSync(path.join(modules, `${name}.gau`), bytes ?? Buffer.concat([built, Buffer.alloc(padding)]));
  const bitmaps = path.join(env.modules, `${name}.bitmaps`);
  if (fs.existsSync(bitmaps)) fs.cpSync(bitmaps, path.join(modules, `${name}.bitmaps`), { recursive: true });
}

const state = () => page.evaluate(() => window.__workbenchTest.state());
const cardPicture = (id) => page.evaluate((g) => window.__workbenchTest.cardPicture(g), id);
const windowPicture = (id) => page.evaluate((g) => window.__workbenchTest.windowPicture(g), id);
const consoleText = () => page.locator('#console').textContent();
const rebuiltNotice = (name) => page.locator(`.module[data-module="${name}"] .rebuilt`);

// Waits until the card of gauge id draws a picture newer than any it drew before now.
async function cardDrawsAgain(id) {
  const before_ = await cardPicture(id);
  await page.waitForFunction(([g, d]) => window.__workbenchTest.cardPicture(g) > d, [id, before_], { timeout: 60000 });
}

before(async () => {
  modules = workFolder('devloop-modules');
  putModule('tessory');
  putModule('brindel');
  server = await startServer(['--modules', modules], { cwd: workFolder('devloop') });
  context = await launchBrowser(chromiumPath);
  page = await openPage(context, server.url);
});

after(async () => {
  await context?.close();
  await server?.stop();
});

test('a window of a panel configuration has its title, and its gauges no second card', async () => {
  await page.click('button[data-gauge="tessory!tessory"]');
  await page.waitForFunction(() => window.__workbenchTest.cardPicture('tessory!tessory') > 0, null, { timeout: 60000 });
  // A configuration with several bad lines is refused with every one of them.
  await page.fill('#panel-text', ['[Window00]', 'gauge00=tessory, 0, 0', 'gauge01=brindel!brindel, left, 0', ''].join('\n'));
  await page.click('#panel-read');
  await until('both bad lines in the console', async () => /line 2: expected gaugeNN=module!gauge.*; line 3: expected whole numbers for x and y/.test(await consoleText()));
  // Its background bitmap was not uploaded with it: the window is shown, and the problem told.
  await page.fill('#panel-text', ['[Window Titles]', 'Window00=Engines and clock', '', '[Window00]',
    'file=panel.bmp', 'gauge00=tessory!tessory, 0, 0', 'gauge01=brindel!brindel, 200, 0', ''].join('\n'));
  await page.click('#panel-read');
  const win = page.locator('.panel-window[data-window="Window00"]');
  await win.waitFor();
  assert.equal(await win.locator('.window-title').textContent(), 'Engines and clock (panel.bmp)');
  assert.equal(await page.locator('#panel-problems').textContent(), 'Engines and clock line 5: no bitmap panel.bmp was uploaded with the configuration');
  assert.match(await consoleText(), /panel configuration: Engines and clock line 5: no bitmap panel\.bmp was uploaded/);
  await page.waitForFunction(() => window.__workbenchTest.windowPicture('brindel!brindel') > 0, null, { timeout: 60000 });
  assert.deepEqual((await state()).open.sort(), ['brindel!brindel', 'tessory!tessory']);
  // tessory was opened from the list and keeps its card; brindel is in the window only.
  assert.deepEqual(await page.locator('.card').evaluateAll((cards) => cards.map((c) => c.dataset.gauge)), ['tessory!tessory']);
});

test('a rebuilt module is offered, and reloaded keeps its card and its place in the window', async () => {
  const card = page.locator('.card[data-gauge="tessory!tessory"]');
  await card.evaluate((c) => { c.dataset.before = 'reload'; });
  assert.equal(await rebuiltNotice('tessory').isVisible(), false);

  putModule('tessory', { padding: 4096 });
  await rebuiltNotice('tessory').waitFor({ state: 'visible', timeout: 20000 });
  const inWindow = await windowPicture('tessory!tessory');
  await rebuiltNotice('tessory').locator('button').click();
  await until('tessory loaded again', async () => (await state()).module_files.tessory.reloads === 1);
  await rebuiltNotice('tessory').waitFor({ state: 'hidden' });
  await cardDrawsAgain('tessory!tessory');
  assert.equal(await card.getAttribute('data-before'), 'reload', 'the same card, not a new one');
  await page.waitForFunction((d) => window.__workbenchTest.windowPicture('tessory!tessory') > d, inWindow);
  assert.match(await consoleText(), /tessory\.gau reloaded/);
});

test('a broken rebuild is refused with the reason in the console, and the module before stays', async () => {
  await page.check('#auto-reload');
  const built = fs.readFileSync(path.join(env.modules, 'tessory.gau'));
  putModule('tessory', { bytes: built.subarray(0, 1000) }); // cut short, as a failed copy leaves it
  await until('the refusal in the console', async () => /tessory\.gau was not reloaded: .*tessory\.gau.*; the module loaded before stays/.test(await consoleText()));
  await page.locator('.module[data-module="tessory"] .refused').waitFor({ state: 'visible' });
  const s = await state();
  assert.equal(s.module_files.tessory.reloads, 1);
  assert.equal(s.module_files.tessory.rebuilt, false, 'the refused file is not offered again');
  assert.ok(s.open.includes('tessory!tessory'));
  await cardDrawsAgain('tessory!tessory');

  // Mended, it is reloaded at once, as the page is set to.
  putModule('tessory', { padding: 8192 });
  await until('tessory reloaded by itself', async () => (await state()).module_files.tessory.reloads === 2);
  await page.locator('.module[data-module="tessory"] .refused').waitFor({ state: 'hidden' });
  await cardDrawsAgain('tessory!tessory');
  await page.uncheck('#auto-reload');
});

test('a closed card leaves its gauge shown gone in the window, until it is open again', async () => {
  const inWindow = page.locator('.panel-window canvas[data-gauge="tessory!tessory"]');
  await page.click('.card[data-gauge="tessory!tessory"] button');
  await until('tessory closed', async () => !(await state()).open.includes('tessory!tessory'));
  await page.waitForFunction(() => document.querySelector('.panel-window canvas[data-gauge="tessory!tessory"]').classList.contains('gone'));
  assert.equal(await page.locator('.card').count(), 0);
  // The other gauge of the window goes on.
  const brindel = await windowPicture('brindel!brindel');
  await page.waitForFunction((d) => window.__workbenchTest.windowPicture('brindel!brindel') > d, brindel);

  await page.click('button[data-gauge="tessory!tessory"]');
  await page.waitForFunction(() => !document.querySelector('.panel-window canvas[data-gauge="tessory!tessory"]').classList.contains('gone'));
  await cardDrawsAgain('tessory!tessory');
  assert.equal(await inWindow.count(), 1);
});

test('a reset brings every value back and reopens the gauges', async () => {
  const altitude = () => getJson(server.url, '/api/vars?token=ALTITUDE').then((r) => r.body.value);
  assert.equal((await postJson(server.url, '/api/vars', { name: 'ALTITUDE', value: 1234 })).status, 200);
  assert.equal(await altitude(), 1234);
  await until('a tick counted', async () => (await state()).tick > 20);
  const ticks = (await state()).tick;
  await page.click('#reset');
  await until('the reset in the console', async () => /the host was reset/.test(await consoleText()));
  // The tick counter began again from 0 (running on, it never goes back otherwise).
  const s = await until('the page shown the host reset', async () => {
    const now = await state();
    return now.tick < ticks && now;
  });
  assert.equal(await altitude(), 0);
  assert.deepEqual(s.open.sort(), ['brindel!brindel', 'tessory!tessory']);
  assert.equal(s.module_files.tessory.reloads, 3, 'the reset loaded the module again');
  await cardDrawsAgain('tessory!tessory');
  const brindel = await windowPicture('brindel!brindel');
  await page.waitForFunction((d) => window.__workbenchTest.windowPicture('brindel!brindel') > d, brindel);
  assert.deepEqual(page.problems, []);
});

// The private copy a module of the scratch folder runs from, as this server made it: the newest
// of its loads. The native build names the copies' folder after the process.
function loadedCopy(name) {
  const temp = os.tmpdir();
  const folder = fs.readdirSync(temp).find((f) => f.startsWith(`gaugehost-modules-${server.pid}-`));
  assert.ok(folder, `no copies of process ${server.pid} in ${temp}`);
  const loads = fs.readdirSync(path.join(temp, folder)).filter((n) => fs.existsSync(path.join(temp, folder, n, `${name}.gau`)));
  return path.join(temp, folder, String(Math.max(...loads.map(Number))), `${name}.gau`);
}

// A fault on the host thread: here the copy a running module was loaded from is cut to nothing, so
// that its next update runs off the end of the mapped file. (Under Wine a module runs from memory
// of its own, which nothing outside breaks; the serve test HostFault covers that build.)
test('a fault that stops the host thread is shown, and Restart host brings a new one', { skip: env.build !== 'native' && 'a module under Wine runs from memory of its own' }, async () => {
  const badge = page.locator('#connection');
  await until('the badge live', async () => (await badge.textContent()) === 'live');
  assert.equal(await page.locator('#restart').isVisible(), false);
  fs.truncateSync(loadedCopy('tessory'), 0);

  const s = await until('the host shown stopped', async () => { const now = await state(); return now.host.state === 'stopped' && now; });
  assert.match(s.host.reason, /^the host thread stopped: .*(SIGBUS|SIGSEGV).* in /);
  assert.ok(s.host.reason.includes(path.join(modules, 'tessory.gau')), `names the module's own file: ${s.host.reason}`);
  await page.locator('#connection', { hasText: 'host stopped' }).waitFor();
  await page.locator('#restart').waitFor({ state: 'visible' });
  assert.match(await consoleText(), /the host thread stopped/);
  const refused = await postJson(server.url, '/api/vars', { name: 'ALTITUDE', value: 1 });
  assert.equal(refused.status, 503);
  assert.match(refused.body.error, /^the host thread stopped: .*POST \/api\/host\/restart starts a new one$/);
  assert.ok(server.alive());

  await page.click('#restart');
  await until('a new host thread', async () => (await state()).host.state === 'running');
  await until('the restart in the console', async () => /a new host thread runs/.test(await consoleText()));
  await page.locator('#connection', { hasText: 'live' }).waitFor();
  assert.equal(await page.locator('#restart').isVisible(), false);
  assert.deepEqual((await state()).open.sort(), ['brindel!brindel', 'tessory!tessory']);
  await cardDrawsAgain('tessory!tessory');
  assert.equal((await postJson(server.url, '/api/vars', { name: 'ALTITUDE', value: 1 })).status, 200);
});
