// The workbench as a person meets it who opens it for the first time, in a real browser
// (Debian's chromium, headless, through playwright-core): a page opened on a flight already
// playing, the live link's field, the cards in the order the gauges were opened, parts of the
// page that are hidden until they mean something, a readout pinned without losing the gauge
// from view, a value the server refused, a gauge opened while the host is paused, a panel
// configuration with more than one mistake, and a data log far larger than a page could hold.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { chromiumOrSkip, env, getJson, launchBrowser, openPage, postJson, startServer, until, workFolder } from './support.mjs';

const chromiumPath = chromiumOrSkip();

let server;
let context;
let folder;

before(async () => {
  folder = workFolder('first-use');
  server = await startServer(['--modules', env.modules], { cwd: folder });
  context = await launchBrowser(chromiumPath, { viewport: { width: 1280, height: 900 } });
});

after(async () => {
  await context?.close();
  await server?.stop();
});

const stateOf = (p) => p.evaluate(() => window.__workbenchTest.state());

async function openGauge(p, id) {
  await p.click(`button[data-gauge="${id}"]`);
  await p.waitForFunction((g) => window.__workbenchTest.cardPicture(g) > 0, id, { timeout: 60000 });
}

async function trackNamed(name) {
  const { tracks } = (await getJson(server.url, '/api/tracks')).body;
  const track = tracks.find((t) => t.name === name);
  assert.ok(track, `${name} is offered`);
  return track;
}

test('a page opened while a flight plays shows that flight, and its Load keeps it', async () => {
  const track = await trackNamed('c172p-maneuvers.csv');
  await postJson(server.url, '/api/run', { running: true, speed: 'realtime' });
  assert.equal((await postJson(server.url, '/api/replay', { track: track.id, playing: true })).status, 200);
  const p = await openPage(context, server.url);
  try {
    await until('the flight in the list', async () => (await p.locator('#tracks').inputValue()) === String(track.id));
    // Load puts the flight's start under the play head: the flight stays loaded.
    const answered = p.waitForResponse((r) => r.url().endsWith('/api/replay'));
    await p.click('#track-load');
    assert.equal((await answered).status(), 200);
    const s = await until('back at the start', async () => { const st = await stateOf(p); return st.replay.row === 0 && st; });
    assert.equal(s.replay.track, track.id, 'Load kept the flight');
    // Ejected, the list shows no track, and Load has nothing to load.
    await p.click('#track-eject');
    await until('ejected', async () => (await stateOf(p)).replay.track === 0);
    await until('no track in the list', async () => (await p.locator('#tracks').inputValue()) === '');
    assert.equal(await p.locator('#track-load').isDisabled(), true);
  } finally {
    await p.close();
  }
});

test('the live field says where the link listens', async () => {
  const p = await openPage(context, server.url);
  try {
    assert.equal((await postJson(server.url, '/api/live', { listen: '127.0.0.1:0' })).status, 200);
    const port = await until('the link listening', async () => (await stateOf(p)).live?.port);
    await until('the field at its port', async () => (await p.locator('#live-endpoint').inputValue()) === `127.0.0.1:${port}`);
  } finally {
    await postJson(server.url, '/api/live/stop', {});
    await p.close();
  }
});

test('the cards keep the order the gauges were opened in, load after load', async () => {
  const order = ['tessory!tessory', 'corvane!airspeed', 'brindel!brindel', 'corvane!us', 'corvane!gforce'];
  let open;
  for (const gauge of order) {
    const a = await postJson(server.url, '/api/gauges/open', { gauge });
    assert.equal(a.status, 200);
    ({ open } = a.body);
  }
  for (let load = 0; load < 5; ++load) {
    const p = await openPage(context, server.url);
    try {
      const cards = await until('a card for every open gauge', async () => {
        const ids = await p.locator('.card').evaluateAll((cs) => cs.map((c) => c.dataset.gauge));
        return ids.length === open.length && ids;
      });
      assert.deepEqual(cards, open, `load ${load}`);
    } finally {
      await p.close();
    }
  }
  for (const gauge of order.filter((g) => g !== 'corvane!us')) await postJson(server.url, '/api/gauges/close', { gauge });
});

test('what the page hides stays hidden: no phase menu without a flight', async () => {
  await postJson(server.url, '/api/replay', { playing: false });
  const p = await openPage(context, server.url);
  try {
    await until('no flight loaded', async () => (await stateOf(p)).replay.track === 0);
    assert.equal(await p.locator('#phase-row').isVisible(), false);
    const shown = await p.evaluate(() => [...document.querySelectorAll('[hidden]')]
      .filter((e) => getComputedStyle(e).display !== 'none').map((e) => e.id || e.className));
    assert.deepEqual(shown, [], 'elements hidden but laid out');
  } finally {
    await p.close();
  }
});

test('pinning a readout leaves the gauge where it is; its variable is a click away', async () => {
  const p = await openPage(context, server.url);
  // Three cards, and every host variable: the us panel's variables lie below the window's end.
  const others = ['tessory!tessory', 'brindel!brindel'];
  try {
    await p.selectOption('#new-scale', '2');
    for (const id of ['corvane!us', ...others]) await openGauge(p, id);
    const layout = await p.evaluate(() => window.__workbenchTest.layout('corvane!us'));
    const area = layout.mouse_areas.find((a) => a.help === 0xAB0D); // the attitude tooltip over Bank
    const bank = layout.elements.find((e) => e.kind === 'string' && e.x === area.x && e.y === area.y);
    await p.check('#all-vars');
    await p.evaluate(() => window.scrollTo(0, 0));
    const row = p.locator('.variable[data-name="BANK"]');
    const inView = (locator) => locator.evaluate((e) => {
      const b = e.getBoundingClientRect();
      return b.height > 0 && b.top >= 0 && b.bottom <= window.innerHeight;
    });
    await p.locator('.card[data-gauge="corvane!us"] canvas').click({ position: { x: (bank.x + 2.5) * 2, y: (bank.y + 2.5) * 2 } });
    await p.locator('.pin-outline').waitFor();
    assert.equal(await inView(p.locator('.pin-outline')), true, `the pinned readout in view (page scrolled ${await p.evaluate(() => window.scrollY)} px)`);
    await p.locator('#pointer-pinned-vars button', { hasText: 'BANK' }).click();
    await until('the BANK row scrolled into view', () => inView(row));
    assert.match(await row.getAttribute('class'), /pinned/);
  } finally {
    for (const gauge of others) await postJson(server.url, '/api/gauges/close', { gauge });
    await p.close();
  }
});

test('a value the server refused is marked, with its reason', async () => {
  const p = await openPage(context, server.url);
  try {
    // Beyond a double, and beyond the 32 bits of a data-block word.
    for (const [key, value] of [['80', '1e400'], ['w175', '3000000000']]) {
      const box = p.locator(`.variable[data-key="${key}"] input.number`);
      await box.fill(value);
      await box.press('Enter');
      await box.blur();
      await until(`${key} marked`, async () => /\bbad\b/.test(await box.getAttribute('class')));
      assert.notEqual(await box.getAttribute('title'), '', `${key}: the reason in its title`);
      assert.equal(await box.inputValue(), value, `${key}: what was typed stays, to be mended`);
      // Mended, the mark goes.
      await box.fill('12');
      await box.press('Enter');
      await until(`${key} no longer marked`, async () => !/\bbad\b/.test(await box.getAttribute('class')));
    }
  } finally {
    await p.close();
  }
});

test('a gauge opened while the host is paused says it is drawn at the next update', async () => {
  await postJson(server.url, '/api/run', { running: false });
  const p = await openPage(context, server.url);
  try {
    await p.click('button[data-gauge="tessory!tessory"]');
    const note = p.locator('.card[data-gauge="tessory!tessory"] .card-note');
    await note.waitFor({ state: 'visible' });
    assert.match(await note.textContent(), /next update/);
    await p.click('#step');
    await note.waitFor({ state: 'hidden' });
  } finally {
    await postJson(server.url, '/api/gauges/close', { gauge: 'tessory!tessory' });
    await postJson(server.url, '/api/run', { running: true, speed: 'realtime' });
    await p.close();
  }
});

test('a panel configuration names every line it refuses, and a bitmap it was not given', async () => {
  const p = await openPage(context, server.url);
  try {
    await p.fill('#panel-text', '[Window00]\ngauge00=corvane!us, left, 0\ngauge01=corvane!us, 0, 0, 0\ngauge02=tessory!tessory, 0, 0\n');
    await p.click('#panel-read');
    const refused = p.locator('#console li.error', { hasText: 'line 2' });
    await refused.waitFor();
    assert.match(await refused.textContent(), /line 2: .*line 3: /);

    const cfg = path.join(folder, 'panel.cfg');
    fs.writeFileSync(cfg, '[Window00]\nfile=missing.bmp\ngauge00=tessory!tessory, 0, 0\n');
    await p.locator('#panel-files').setInputFiles([cfg]);
    await until('the configuration read', async () => (await p.locator('#panel-text').inputValue()).includes('missing.bmp'));
    await p.click('#panel-read');
    await until('the missing bitmap told', async () => /missing\.bmp/.test(await p.locator('#panel-problems').textContent()));
    assert.match(await p.locator('#console').textContent(), /missing\.bmp/);
  } finally {
    await p.click('#panel-close');
    await p.close();
  }
});

// A data log in the recorder's format: the head, then `rows` rows whose altitude climbs and whose
// load factor peaks at one row only.
function writeLog(file, rows, peakRow) {
  const out = fs.openSync(file, 'w');
  fs.writeSync(out, 'Recording Enabled\nindex\tTAS\tIAS\tmach\talt\tpitch\tAoA\tBeta\tclimb\tgforc\troll\thp\tthrst\tcn1\tcn2\tjetlb\ttorque\n');
  const pad = (v, n) => String(v).padStart(n);
  let chunk = '';
  for (let r = 0; r < rows; ++r) {
    const g = r === peakRow ? '6.50' : '1.00';
    chunk += `${pad(r, 5)}\t 95.0\t 90.0\t0.120\t${pad(1000 + (r % 5000), 5)}\t 2.00\t 3.00\t 0.00\t  100\t ${g}\t    0\t  120\t  300\t  0.00\t  0.00\t    0\t  250\n`;
    if (chunk.length > 1 << 20) {
      fs.writeSync(out, chunk);
      chunk = '';
    }
  }
  fs.writeSync(out, chunk);
  fs.closeSync(out);
  return fs.statSync(file).size;
}

test('a page opened on a big data log asks only for what its chart draws', async () => {
  await postJson(server.url, '/api/run', { running: false });
  const rows = 400000;
  const bytes = writeLog(path.join(folder, 'data_log.txt'), rows, 123456);
  const p = await openPage(context, server.url);
  let pulled = 0;
  let asked = 0;
  p.on('request', (r) => { if (r.url().includes('/api/log/')) ++asked; });
  p.on('response', async (r) => {
    if (r.url().includes('/api/log/')) pulled += (await r.body().catch(() => Buffer.alloc(0))).length;
  });
  try {
    await until('every row counted', async () => (await p.locator('#log-rows').textContent()) === `${rows} rows`, 60000);
    await p.locator('#chart path.series[data-column="alt"]').waitFor();
    assert.ok(pulled < bytes / 20, `${pulled} bytes pulled of a log of ${bytes}`);
    // The peak of one row is kept however thin the overview.
    await p.locator('#log-columns input[value="gforc"]').check();
    await until('the load factor drawn to its peak', async () => {
      const ticks = (await p.locator('#chart g.axis[data-column="gforc"] text').allTextContents()).map(Number);
      return ticks.length > 0 && Math.max(...ticks) >= 6.5;
    });
    // Paused, with the whole log drawn, the page stops asking (half a second without a request).
    let seen = -1;
    await until('the page no longer asking', async () => {
      const quiet = asked === seen;
      seen = asked;
      return quiet;
    }, 10000, 500);
    // No recording makes a log this long: the flight model is not laid against it, nor the log
    // read to its end for it.
    const track = await trackNamed('c172p-maneuvers.csv');
    assert.equal((await postJson(server.url, '/api/replay', { track: track.id })).status, 200);
    const { body: truth } = await getJson(server.url, '/api/log/truth?columns=alt');
    assert.equal(truth.source, 'recording');
    assert.equal(truth.truth, null);
    assert.match(truth.reason, /more rows than a recording of 24 hours makes/);
  } finally {
    await postJson(server.url, '/api/replay', { playing: false });
    await p.close();
    fs.rmSync(path.join(folder, 'data_log.txt'), { force: true });
    await postJson(server.url, '/api/run', { running: true, speed: 'realtime' });
  }
});
