// The workbench in a real browser: Debian's chromium, headless, driven by playwright-core (which
// downloads no browser of its own), against gaugehost serve of the build under test.
//
// It opens the page and the us panel, moves the bank angle and sees Bank follow, clicks the play
// icon and sees the icons turn green and the log's row counter climb, compares the drawn panel
// with a snapshot of the same state (pixel for pixel in the Windows build), replays a flight
// track and sees the chart grow, follows a flight played into the live link (live, silent, live
// again), lays out a panel window, takes the README's screenshot, and
// measures how long a change of a control takes to reach the picture and how many updates a
// second the host keeps with three panels open.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { isDeepStrictEqual } from 'node:util';

import { decodeBmp, decodePng, env, getJson, percentile, postJson, requirePackage, runGaugehost, runScenario, sleep, startServer, until, workFolder } from './support.mjs';

const SKIP = 77; // ctest's SKIP_RETURN_CODE for this test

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

const chromiumPath = findChromium();
if (!chromiumPath) {
  console.log('# SKIPPED: no chromium on PATH and no CHROMIUM setting (make setup installs it)');
  process.exit(SKIP);
}

let server;
let context;
let page;
const figures = [];

async function launch() {
  const { chromium } = requirePackage('playwright-core');
  const isRoot = process.getuid?.() === 0;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'workbench-profile-'));
  return chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: !isRoot, // --no-sandbox only as root, where the sandbox cannot run
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--force-color-profile=srgb'],
    viewport: { width: 1480, height: 1100 },
    deviceScaleFactor: 1,
  });
}

async function openPage(url) {
  const p = await context.newPage();
  const problems = [];
  p.on('pageerror', (e) => problems.push(e.message));
  p.problems = problems;
  p.consoleErrors = [];
  p.on('console', (m) => { if (m.type() === 'error') p.consoleErrors.push(m.text()); });
  p.refused = []; // "STATUS PATH" of every request the server refused
  p.on('response', (r) => { if (r.status() >= 400) p.refused.push(`${r.status()} ${new URL(r.url()).pathname}`); });
  await p.goto(new URL('/?test', url).href); // ?test: the page installs window.__workbenchTest
  await p.waitForFunction(() => window.__workbenchTest?.ready() && window.__workbenchTest.state());
  return p;
}

// The state the page holds now.
const state = (p) => p.evaluate(() => window.__workbenchTest.state());
const layoutOf = (p, id) => p.evaluate((g) => window.__workbenchTest.layout(g), id);

async function openGauge(p, id) {
  await p.click(`button[data-gauge="${id}"]`);
  await p.waitForFunction((g) => window.__workbenchTest.cardPicture(g) > 0, id, { timeout: 60000 });
}

// Sets a variable through its number box, as a person types a value and presses Enter.
async function typeVariable(p, name, value) {
  const box = p.locator(`.variable[data-name="${name}"] input.number`);
  await box.fill(String(value));
  await box.press('Enter');
  await box.blur();
}

// The text element at a mouse-area's box: the readout a tooltip area lies over.
function readoutUnder(layout, help) {
  const area = layout.mouse_areas.find((a) => a.help === help);
  return layout.elements.find((e) => e.kind === 'string' && e.x === area.x && e.y === area.y);
}

function canvasOf(p, id) {
  return p.locator(`.card[data-gauge="${id}"] canvas`);
}

// A canvas as the screen shows it: it must lie on whole pixels, or the browser resamples it.
async function shotOf(locator) {
  const box = await locator.boundingBox();
  for (const v of [box.x, box.y, box.width, box.height]) assert.equal(v, Math.round(v), `the canvas lies on whole pixels: ${JSON.stringify(box)}`);
  return decodePng(await locator.screenshot());
}

// Where a screenshot goes: beside the README's, with suffix before the extension.
function screenshotFile(suffix) {
  const file = process.env.WORKBENCH_SCREENSHOT || path.join(env.work, 'workbench.png');
  return file.replace(/\.png$/, `${suffix}.png`);
}

before(async () => {
  server = await startServer(['--modules', env.modules], { cwd: workFolder('workbench') });
  context = await launch();
  page = await openPage(server.url);
});

after(async () => {
  await context?.close();
  await server?.stop();
  if (figures.length) console.log(figures.map((f) => `# ${f}`).join('\n'));
});

test('the page says which build draws and lists the modules', async () => {
  const mode = await page.locator('#mode').getAttribute('data-render');
  assert.equal(mode, env.build === 'win32' ? 'gdi' : 'canvas');
  assert.match(await page.locator('#mode').textContent(), env.build === 'win32' ? /GDI/ : /no GDI/);
  for (const g of ['corvane!us', 'corvane!gforce', 'tessory!tessory', 'brindel!brindel']) {
    assert.equal(await page.locator(`button[data-gauge="${g}"]`).count(), 1, g);
  }
});

test('the bank angle moves Bank on the us panel', async () => {
  await openGauge(page, 'corvane!us');
  const layout = await layoutOf(page, 'corvane!us');
  assert.equal(layout.w, 508);
  assert.equal(layout.elements.length, 46);
  const bank = readoutUnder(layout, 0xAB0D); // the attitude tooltip lies over Bank first
  assert.deepEqual(bank.tokens, [80]);
  const text = async () => (await state(page)).gauges['corvane!us'][bank.index].t.trim();
  assert.equal(await text(), '0.0');
  await typeVariable(page, 'BANK', 30);
  await until('Bank to show 30.0', async () => (await text()) === '30.0');
  // And through the slider, as a person drags it.
  await page.locator('.variable[data-name="BANK"] input[type=range]').fill('-45');
  await until('Bank to show -45.0', async () => (await text()) === '-45.0');
  assert.equal((await getJson(server.url, '/api/vars?token=80')).body.value, -45);

  // The pointer over Bank: the element, its text, colour and the tooltip with its identifier.
  const box = await canvasOf(page, 'corvane!us').boundingBox();
  await page.mouse.move(box.x + (bank.x + 20) * 2, box.y + (bank.y + 5) * 2);
  await until('the inspector to name Bank', async () => (await page.locator('#inspect-element').getAttribute('data-element')) === String(bank.index));
  const said = await page.locator('#inspect-element').textContent();
  assert.match(said, new RegExp(`#${bank.index} string \\(ELEMENT_STRING\\) at ${bank.x},${bank.y}`));
  assert.match(said, /text " *-45\.0", colour #00FF00/);
  assert.match(await page.locator('#tooltip').textContent(), /\[0xAB0D\]/);
  assert.equal(await page.locator('#tooltip').isVisible(), true);
});

test('the play icon: a hand, green icons, and the log row counter climbing', async () => {
  const canvas = canvasOf(page, 'corvane!us');
  const box = await canvas.boundingBox();
  await page.mouse.move(box.x + 55 * 2 + 1, box.y + 9 * 2 + 1);
  await until('a hand over the play icon', async () => (await canvas.evaluate((c) => c.style.cursor)) === 'pointer');
  assert.equal(await page.locator('#inspect-element').getAttribute('data-cursor'), 'hand');

  const greenAt = async (x, y) => {
    const picture = await shotOf(canvas);
    const c = picture.at(x * 2 + 1, y * 2 + 1);
    return ((c >> 8) & 255) > 150 && ((c >> 16) & 255) < 100;
  };
  const layout = await layoutOf(page, 'corvane!us');
  // The record icons lie under the record area {51, 4, 10, 12} and beside it.
  const icons = layout.elements.filter((e) => e.kind === 'icon' && e.y < 16 && e.x >= 40 && e.x < 80);
  assert.ok(icons.length >= 2, 'play and pause icons');
  const before_ = (await state(page)).gauges['corvane!us'];
  // Each icon's corner shows its colour: red while not recording, green while recording.
  for (const icon of icons) assert.equal(await greenAt(icon.x + 1, icon.y + 1), false, `icon ${icon.index} before`);

  await page.mouse.click(box.x + 55 * 2 + 1, box.y + 9 * 2 + 1);
  await until('the icons to change', async () => {
    const s = (await state(page)).gauges['corvane!us'];
    return icons.every((i) => s[i.index].s !== before_[i.index].s);
  });
  await until('the icons drawn green', async () => {
    for (const icon of icons) if (!(await greenAt(icon.x + 1, icon.y + 1))) return false;
    return true;
  });
  const rows = async () => Number((await page.locator('#log-rows').getAttribute('data-rows')) || 0);
  const first = await until('rows in the log', async () => { const n = await rows(); return n > 3 ? n : 0; });
  await until('the row counter to climb', async () => (await rows()) >= first + 18, 20000);
  // The log as written, to download.
  const log = await (await fetch(new URL('/api/log/data_log.txt', server.url))).text();
  assert.match(log, /^Recording Enabled\r?\n/);
});

test('the drawn panel is the snapshot of the same state', async () => {
  // A second server, paused from the start, driven through its page; then a scenario script
  // does the same to the same modules and draws the snapshot.
  const folder = workFolder('same-state');
  const paused = await startServer(['--modules', env.modules, '--paused'], { cwd: folder });
  const p = await openPage(paused.url);
  try {
    await openGauge(p, 'corvane!us');
    for (const [name, value] of [['BANK', 30], ['ALTITUDE', 1000], ['TRUE_AIRSPEED', 250], ['STALL_WARNING', 1], ['LOAD_FACTOR', 2600]]) {
      await typeVariable(p, name, value);
    }
    await typeVariable(p, 'IAS word', 30000);
    await until('the values to reach the host', async () => (await getJson(paused.url, '/api/words?index=175')).body.value === 30000 &&
      (await getJson(paused.url, '/api/vars?token=351')).body.value === 2600);
    for (let i = 1; i <= 3; ++i) {
      await p.click('#step');
      await until(`update ${i}`, async () => (await state(p)).tick === i);
    }
    const s = await state(p);
    await p.waitForFunction((pic) => window.__workbenchTest.cardPicture('corvane!us') >= pic, s.picture);
    const shot = await shotOf(canvasOf(p, 'corvane!us'));
    assert.equal(shot.width, 1016);
    assert.equal(shot.height, 170);
    fs.writeFileSync(path.join(folder, 'page.png'), await canvasOf(p, 'corvane!us').screenshot());
    const script = ['load corvane.gau', 'gauge us', 'set 80 30', 'set 73 1000', 'set 61 250', 'set 67 1', 'set 351 2600',
      'word 175 30000', 'run 3', env.build === 'win32' ? 'snapshot snapshot.png scale 2' : '', 'dump', ''].join('\n');
    const dump = await runScenario(folder, 'same-state.scn', script);

    // The page shows the texts the host gave the script.
    const lines = dump.split(/\r?\n/).filter((l) => /^\s*\d+ /.test(l));
    const layout = await layoutOf(p, 'corvane!us');
    assert.equal(lines.length, layout.elements.length);
    lines.forEach((line, i) => {
      const m = /string at \d+,\d+ colour 0x([0-9A-F]{6}) "(.*)"$/.exec(line);
      if (m) assert.equal(JSON.stringify(s.gauges['corvane!us'][i].t), JSON.stringify(m[2]), line);
    });

    if (env.build === 'win32') {
      const snapshot = decodePng(fs.readFileSync(path.join(folder, 'snapshot.png')));
      assert.equal(snapshot.width, shot.width);
      assert.equal(snapshot.height, shot.height);
      let differ = 0;
      for (let y = 0; y < shot.height; ++y) for (let x = 0; x < shot.width; ++x) if (shot.at(x, y) !== snapshot.at(x, y)) ++differ;
      assert.equal(differ, 0, `${differ} pixels differ from the snapshot`);
      figures.push(`same state: the page's picture and the snapshot agree in all ${shot.width * shot.height} pixels`);
    } else {
      // No GDI here: every pixel outside the readouts' boxes is the module's bitmaps as the dump
      // says they show; inside, the box colour, and the text colour where there is text.
      const bitmaps = path.join(env.modules, 'corvane.bitmaps');
      const bmp = (id) => decodeBmp(fs.readFileSync(path.join(bitmaps, `${id.toString(16).toUpperCase().padStart(4, '0')}.bmp`)));
      const reference = new Array(508 * 85).fill(0);
      const boxes = [];
      lines.forEach((line, i) => {
        const e = layout.elements[i];
        const image = /(?:image|icon)\s+0x[0-9A-F]+ at (-?\d+),(-?\d+)(?: shows (0x[0-9A-F]+|none))?/.exec(line);
        if (image) {
          if (image[3] === 'none') return;
          const b = bmp(image[3] ? parseInt(image[3], 16) : e.resource);
          for (let y = 0; y < b.height; ++y) for (let x = 0; x < b.width; ++x) reference[(e.y + y) * 508 + e.x + x] = b.at(x, y);
        } else if (e.kind === 'string') {
          boxes.push({ e, text: s.gauges['corvane!us'][i].t, fg: s.gauges['corvane!us'][i].f, bg: s.gauges['corvane!us'][i].b });
        }
      });
      const inBox = (x, y) => boxes.find(({ e }) => x >= e.x && y >= e.y && x < e.x + e.w && y < e.y + e.h);
      let differ = 0;
      for (let y = 0; y < 170; ++y) for (let x = 0; x < 1016; ++x) {
        if (!inBox(x >> 1, y >> 1) && shot.at(x, y) !== reference[(y >> 1) * 508 + (x >> 1)]) ++differ;
      }
      assert.equal(differ, 0, `${differ} pixels outside the readouts differ from the module's bitmaps`);
      const rgb = (c) => ((c & 255) << 16) | (c & 0xFF00) | ((c >> 16) & 255);
      for (const { e, text, fg, bg } of boxes) {
        let background = 0;
        let ink = 0;
        for (let y = e.y * 2; y < (e.y + e.h) * 2; ++y) for (let x = e.x * 2; x < (e.x + e.w) * 2; ++x) {
          const c = shot.at(x, y);
          if (c === rgb(bg)) ++background;
          if (c === rgb(fg)) ++ink;
        }
        const area = e.w * e.h * 4;
        assert.ok(background > area * 0.4, `readout ${e.index}: its box colour`);
        if (text.trim()) assert.ok(ink > 0, `readout ${e.index} "${text}": text in its colour`);
        else assert.equal(background, area, `readout ${e.index}: an empty box`);
      }
      figures.push('same state: outside the readouts the composed picture is the module bitmaps pixel for pixel; texts as the dump');
    }
    assert.deepEqual(p.problems, []);
  } finally {
    await p.close();
    await paused.stop();
  }
});

test('a refused upload stays in the console, with its time', async () => {
  const csv = 'time,BANK\n0,level\n';
  const refusal = await postJson(server.url, '/api/tracks?name=broken.csv', csv);
  assert.equal(refusal.status >= 400 && refusal.status < 500, true, JSON.stringify(refusal));
  await page.locator('#track-file').setInputFiles({ name: 'broken.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
  const entry = page.locator('#console li.error', { hasText: refusal.body.error });
  await entry.waitFor();
  assert.match(await entry.locator('time').textContent(), /^\d\d:\d\d:\d\d$/);
  // Still there once the badge has gone back to the connection.
  await until('the badge live again', async () => (await page.locator('#connection').textContent()) === 'live', 10000);
  assert.equal(await entry.count(), 1);
});

test('a click on the play icon that starts no recording is told in the console', async () => {
  // A server whose folder has a folder under the log's name: corvane cannot start its log.
  const folder = workFolder('no-recording');
  fs.mkdirSync(path.join(folder, 'data_log.txt'), { recursive: true });
  const other = await startServer(['--modules', env.modules], { cwd: folder });
  const p = await openPage(other.url);
  try {
    await openGauge(p, 'corvane!us');
    const canvas = canvasOf(p, 'corvane!us');
    const box = await canvas.boundingBox();
    const scale = box.width / (await layoutOf(p, 'corvane!us')).w;
    await p.mouse.click(box.x + 55 * scale + 1, box.y + 9 * scale + 1);
    const entry = p.locator('#console li.notice', { hasText: 'did not start a recording' });
    await entry.waitFor();
    await sleep(500);
    assert.equal(await entry.count(), 1, 'told once');
  } finally {
    await p.close();
    await other.stop();
  }
});

test('a shipped recorded flight replays, the play head moves and the chart grows', async () => {
  const label = await page.locator('#tracks option', { hasText: 'c172p-reversals.csv' }).textContent();
  await page.selectOption('#tracks', { label });
  await page.click('#track-load');
  // 193 s of FlightGear's flight, resampled at 18 updates a second.
  await until('the recording loaded', async () => (await state(page)).replay.rows > 3400);
  const rows = (await state(page)).replay.rows;
  const points = async () => Number((await page.locator('#chart').getAttribute('data-points')) || 0);
  // Loading starts the modules afresh, as a replay of the flight does, which ends the recording:
  // a new one begins with the flight, its log charted from its first row.
  const box = await canvasOf(page, 'corvane!us').boundingBox();
  await page.mouse.click(box.x + 55 * 2 + 1, box.y + 9 * 2 + 1);
  await page.click('#run');
  await until('the play head to move', async () => (await state(page)).replay.row > 36);
  // The recorder writes a row every half second of the flight. The chart grows from the fewest
  // rows it showed, whenever it turns from the old log to the new one.
  let fewest = Infinity;
  await until('the chart to grow', async () => {
    const n = await points();
    fewest = Math.min(fewest, n);
    return n >= fewest + 4;
  }, 20000);
  assert.equal(await page.locator('#chart canvas').count() > 0, true);
  // Scrub: the timeline sets the play head.
  await page.locator('#timeline').fill('1800');
  await until('the play head at the scrubbed row', async () => { const r = (await state(page)).replay.row; return r >= 1800 && r < 2000; });
  assert.match(await page.locator('#track-row').textContent(), new RegExp(`row \\d+ of ${rows}`));
});

test('a panel window from a panel configuration, over its background', async () => {
  const folder = workFolder('panel');
  // A 24-bit background of one colour, 800 x 300.
  const w = 800;
  const h = 300;
  const stride = w * 3;
  const bmp = Buffer.alloc(54 + stride * h);
  bmp.write('BM', 0, 'latin1');
  bmp.writeUInt32LE(bmp.length, 2);
  bmp.writeUInt32LE(54, 10);
  bmp.writeUInt32LE(40, 14);
  bmp.writeInt32LE(w, 18);
  bmp.writeInt32LE(h, 22);
  bmp.writeUInt16LE(1, 26);
  bmp.writeUInt16LE(24, 28);
  for (let i = 54; i < bmp.length; i += 3) { bmp[i] = 0x40; bmp[i + 1] = 0x60; bmp[i + 2] = 0x80; } // BGR
  fs.writeFileSync(path.join(folder, 'panel_background.bmp'), bmp);
  fs.writeFileSync(path.join(folder, 'panel.cfg'), [
    '[Window Titles]', 'Window00=Main panel', '', '[Window00]', 'file=panel_background.bmp', 'size_mm=800', 'position=7',
    'gauge00=corvane!us, 10, 160, 762, 128   // the US panel, half as large again',
    'gauge01=tessory!tessory, 20, 10, 120', 'gauge02=corvane!airspeed, 200, 10', 'gauge03=brindel!brindel, 400, 10, 200', ''].join('\r\n'));
  await page.locator('#panel-files').setInputFiles([path.join(folder, 'panel.cfg'), path.join(folder, 'panel_background.bmp')]);
  await until('the configuration read', async () => (await page.locator('#panel-text').inputValue()).includes('gauge03'));
  await page.click('#panel-read');
  const win = page.locator('.panel-window[data-window="Window00"]');
  await win.waitFor();
  const expected = { 'corvane!us': [10, 160, 762, 128], 'tessory!tessory': [20, 10, 120, null], 'corvane!airspeed': [200, 10, null, null], 'brindel!brindel': [400, 10, 200, null] };
  for (const [id, [x, y, width, height]] of Object.entries(expected)) {
    const c = win.locator(`canvas[data-gauge="${id}"]`);
    await page.waitForFunction((g) => window.__workbenchTest.windowPicture(g) > 0, id, { timeout: 60000 });
    const place = await c.evaluate((el) => [el.offsetLeft, el.offsetTop, el.width, el.height]);
    const layout = await layoutOf(page, id);
    const wantW = width ?? layout.w;
    const wantH = height ?? Math.round((wantW * layout.h) / layout.w);
    assert.deepEqual(place, [x, y, wantW, wantH], id);
  }
  const area = decodePng(await win.locator('.window-area').screenshot());
  assert.equal(area.at(790, 5), 0x806040, 'the background where no gauge is');
  assert.equal(area.width, 800 + 2); // and its border
  // Live: the panel in the window is drawn anew as the host updates.
  const drawn = await page.evaluate(() => window.__workbenchTest.windowPicture('corvane!us'));
  await page.waitForFunction((d) => window.__workbenchTest.windowPicture('corvane!us') > d, drawn);
});

test('the page as the README shows it', async () => {
  await page.mouse.move(10, 10);
  const file = screenshotFile('');
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: file });
  await page.screenshot({ path: screenshotFile('-full'), fullPage: true });
  assert.ok(fs.statSync(file).size > 10000);
  assert.deepEqual(page.problems, []);
  // The browser logs nothing but the one refusal the tests asked for: the upload of a broken track.
  assert.deepEqual(page.refused.filter((r) => !/^4\d\d \/api\/tracks$/.test(r)), []);
  assert.deepEqual(page.consoleErrors.filter((m) => !/^Failed to load resource: the server responded with a status of 4\d\d/.test(m)), []);
});

test('the page fits a phone and a wide screen', async () => {
  const us = page.locator('.card[data-gauge="corvane!us"]');
  const shown = async () => page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const offScreen = [...document.querySelectorAll('.card-head select, .card-head button')]
      .map((e) => e.getBoundingClientRect()).filter((r) => r.left < 0 || r.right > width).length;
    return { width, scrollWidth: document.documentElement.scrollWidth, offScreen };
  });
  try {
    for (const [width, height] of [[390, 844], [2560, 1440]]) {
      await page.setViewportSize({ width, height });
      await until(`the page laid out at ${width} px`, async () => (await shown()).width === width);
      const s = await shown();
      assert.ok(s.scrollWidth <= width, `at ${width} px the page does not scroll sideways: ${s.scrollWidth} px wide`);
      assert.equal(s.offScreen, 0, `at ${width} px every card's scale and Close are on screen`);
      if (width > 1000) await page.screenshot({ path: screenshotFile(`-${width}`) });
    }
    // On the phone a gauge set to fit takes the width of its card, and is drawn there.
    await page.setViewportSize({ width: 390, height: 844 });
    const before_ = await page.evaluate(() => window.__workbenchTest.cardPicture('corvane!us'));
    await us.locator('select').selectOption('fit');
    await page.waitForFunction((d) => window.__workbenchTest.cardPicture('corvane!us') > d, before_);
    const [canvasWidth, cardWidth] = await us.evaluate((card) => [card.querySelector('canvas').width, card.clientWidth]);
    assert.ok(canvasWidth > 250 && canvasWidth <= cardWidth, `the us panel fits its card: ${canvasWidth} of ${cardWidth} px`);
    // The sidebar can be put away, the gauges first on the screen, and brought back.
    await page.click('#sidebar-toggle');
    assert.equal(await page.locator('#sidebar').isVisible(), false);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: screenshotFile('-390') });
    await page.click('#sidebar-toggle');
    assert.equal(await page.locator('#sidebar').isVisible(), true);
  } finally {
    await page.setViewportSize({ width: 1480, height: 1100 });
    await us.locator('select').selectOption('2');
  }
  await page.waitForFunction(() => window.__workbenchTest.cardPicture('corvane!us') > 0);
  assert.deepEqual(page.problems, []);
});

// Points to ask about on a gauge: a coarse grid over it and just beyond, and around every mouse
// area and element the pixels on either side of each edge, where an off-by-one would show.
function probePoints(layout) {
  const points = new Map();
  const add = (x, y) => points.set(`${x},${y}`, [x, y]);
  for (let i = -1; i <= 16; ++i) for (let j = -1; j <= 8; ++j) add(Math.floor((i * layout.w) / 15), Math.floor((j * layout.h) / 7));
  for (const b of [...layout.mouse_areas, ...layout.elements]) {
    for (const x of [b.x - 1, b.x, b.x + b.w - 1, b.x + b.w]) for (const y of [b.y - 1, b.y, b.y + b.h - 1, b.y + b.h]) add(x, y);
  }
  return [...points.values()];
}

// Runs ask on every item, `width` at a time; the answers in order.
async function inBatches(items, width, ask) {
  const answers = [];
  for (let i = 0; i < items.length; i += width) answers.push(...(await Promise.all(items.slice(i, i + width).map(ask))));
  return answers;
}

test('the page finds what lies under the pointer as the host does, on every gauge', async () => {
  const { modules } = (await getJson(server.url, '/api/modules')).body;
  const ids = modules.flatMap((m) => m.gauges.map((g) => `${m.name}!${g}`));
  for (const id of ids) if (!(await state(page)).open.includes(id)) await openGauge(page, id);
  const differ = [];
  const seen = new Set();
  let compared = 0;
  const t0 = Date.now();
  for (const id of ids) {
    const layout = await layoutOf(page, id);
    const points = probePoints(layout);
    const mine = await page.evaluate(([g, ps]) => ps.map(([x, y]) => window.__workbenchTest.hit(g, x, y)), [id, points]);
    const hosts = await inBatches(points, 8, async ([x, y]) => (await getJson(server.url, `/api/gauges/hit?gauge=${encodeURIComponent(id)}&x=${x}&y=${y}`)).body);
    points.forEach(([x, y], i) => {
      ++compared;
      if (!isDeepStrictEqual(mine[i], hosts[i])) differ.push(`${id} at ${x},${y}: page ${JSON.stringify(mine[i])}, host ${JSON.stringify(hosts[i])}`);
      if (hosts[i].tooltip) seen.add('a tooltip');
      if (hosts[i].cursor === 'hand') seen.add('a hand');
      if (hosts[i].element >= 0) seen.add(layout.elements[hosts[i].element].kind);
    });
  }
  assert.deepEqual(differ.slice(0, 10), [], `${differ.length} of ${compared} points differ`);
  // The points reached every kind of thing a hit names, so the agreement says something of each.
  assert.deepEqual([...seen].sort(), ['a hand', 'a tooltip', 'icon', 'image', 'string']);
  figures.push(`hit test: the page and the host agree at all ${compared} points of ${ids.length} gauges (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
});

test('the hit test of the page where the shipped gauges do not reach', async () => {
  // A gauge of 100 x 50: tooltip areas nested in one another and one over all of it (a box of
  // zeros), overlapping click areas, and icons showing a larger bitmap, a missing one and none.
  const area = (kind, x, y, w, h, help = 0, cursor = -1, clickable = false) => ({ kind, x, y, w, h, help, cursor, clickable });
  const layout = {
    w: 100, h: 50,
    mouse_areas: [area('parent', 0, 0, 0, 0, 0xA001), area('parent', 10, 10, 40, 20, 0xA002), area('parent', 20, 15, 10, 5, 0xA003),
      area('parent', 60, 0, 30, 30), area('child', 12, 12, 5, 5, 0, 1), area('child', 12, 12, 8, 8, 0, 5, true),
      area('child', 14, 14, 8, 8, 0, 2, true), area('end of parent', 0, 0, 0, 0)],
    elements: [{ kind: 'image', x: 0, y: 0, w: 100, h: 50, resource: 0x10 }, { kind: 'icon', x: 60, y: 10, w: 10, h: 10, resource: 0x100 },
      { kind: 'icon', x: 60, y: 35, w: 10, h: 10, resource: 0x200 }, { kind: 'icon', x: 80, y: 35, w: 10, h: 10, resource: 0x300 },
      { kind: 'string', x: 30, y: 30, w: 10, h: 5, resource: 0 }],
  };
  const states = [0, { s: 2 }, { s: 1 }, { s: -1 }, { t: 'x', f: 0, b: 0 }];
  const sizes = { [0x102]: { w: 20, h: 20 } }; // the module has no bitmap 0x201
  const cases = [ // x, y: help, cursor, clickable, element
    [0, 0, 0xA001, -1, false, 0], [99, 49, 0xA001, -1, false, 0], [100, 49, 0, -1, false, -1], [-1, 0, 0, -1, false, -1],
    [25, 17, 0xA003, -1, false, 0], [15, 15, 0xA002, 5, true, 0], [21, 21, 0xA002, 2, true, 0],
    [75, 25, 0xA001, -1, false, 1], [65, 40, 0xA001, -1, false, 0], [89, 44, 0xA001, -1, false, 3], [35, 32, 0xA001, -1, false, 4],
  ];
  const found = await page.evaluate(async ([l, st, sz, cs]) => {
    const { hitTest } = await import('/assets/hit-test.js');
    return cs.map(([x, y]) => hitTest(l, st, (id) => sz[id] || null, x, y));
  }, [layout, states, sizes, cases]);
  cases.forEach(([x, y, help, cursor, clickable, element], i) => assert.deepEqual(found[i], { help, cursor, clickable, element }, `at ${x},${y}`));
});

test('slider ranges and the description of word 175 come from the server', async () => {
  // The server's own description, with a range for every variable and word 175 told anew, so
  // that the page can show only what it was told. The page is opened without ?test.
  const info = (await getJson(server.url, '/api/info')).body;
  info.variables.forEach((v, i) => { v.range = [-1e9 - i, 1e9 + i, (i + 1) / 8]; });
  Object.assign(info.word175, { meaning: 'a word described by the server', unit: '0.25 kt', range: [-5, 90000, 5] });
  const p = await context.newPage();
  try {
    await p.route('**/api/info', (route) => route.fulfill({ json: info }));
    await p.goto(server.url);
    await p.locator('#all-vars').check();
    await p.locator(`.variable[data-key="w175"]`).waitFor();
    const sliders = new Map(await p.locator('.variable input[type=range]').evaluateAll((all) => all.map((s) => [s.getAttribute('aria-label'), [Number(s.min), Number(s.max), Number(s.step)]])));
    for (const v of info.variables) assert.deepEqual(sliders.get(v.name), v.range, v.name);
    assert.deepEqual(sliders.get('IAS word'), [-5, 90000, 5]);
    const word = p.locator('.variable[data-key="w175"]');
    assert.equal(await word.locator('.meaning').textContent(), 'a word described by the server (0.25 kt)');
    // The value in the unit the word's unit is a multiple of.
    const shown = () => word.evaluate((row) => [row.querySelector('input.number').value, row.querySelector('.unit').textContent]);
    await until('the word shown', async () => (await shown())[0] !== '');
    const [value, note] = await shown();
    assert.equal(note, `0.25 kt: ${(Number(value) * 0.25).toFixed(1)} kt`);
    // Without ?test the page leaves no handle on window.
    assert.equal(await p.evaluate(() => typeof window.__workbenchTest), 'undefined');
  } finally {
    await p.close();
  }
});

// A shipped recording played into the live link as the simulator sends it.
const maneuvers = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'scenarios', 'flights', 'c172p-maneuvers.csv');
const sendFlight = (port, from, to) => runGaugehost(['send', maneuvers, `127.0.0.1:${port}`, '--from', String(from), '--to', String(to)]);

// Sends samples of the recording one at a time, far enough apart that each is shown before the
// next comes and at every phase of the host's updates, and gives for each the milliseconds from
// its sending to the picture drawn from the snapshot that first shows it (both read Date.now()
// on this machine's clock).
async function arrivalToPicture(port, shownBefore) {
  const dgram = await import('node:dgram');
  const lines = fs.readFileSync(maneuvers, 'utf8').split('\n').slice(1000, 1040).filter((l) => l.trim());
  await page.evaluate((from) => {
    const hooks = window.__workbenchTest;
    window.liveDrawn = [];
    let shown = from;
    window.liveSource = new EventSource('/api/events');
    window.liveSource.addEventListener('state', async (e) => {
      const s = JSON.parse(e.data);
      if (!s.live || s.live.shown <= shown) return;
      shown = s.live.shown;
      await hooks.pictureDrawn('corvane!us', s.picture);
      window.liveDrawn.push({ shown: s.live.shown, at: Date.now() });
    });
  }, shownBefore);
  await sleep(500);
  const socket = dgram.createSocket('udp4');
  const sent = [];
  try {
    for (const line of lines) {
      sent.push(Date.now());
      await new Promise((resolve, reject) => socket.send(`${line}\n`, port, '127.0.0.1', (e) => (e ? reject(e) : resolve())));
      await sleep(150 + Math.random() * 56);
    }
  } finally {
    socket.close();
  }
  await sleep(500);
  const drawn = await page.evaluate(() => { window.liveSource.close(); return window.liveDrawn; });
  // The i-th sample sent is the (shownBefore + i + 1)-th shown: none was replaced on the way.
  assert.equal(drawn.length, lines.length, `every sample sent was shown: ${JSON.stringify(drawn.map((d) => d.shown))}`);
  return drawn.map((d) => d.at - sent[d.shown - shownBefore - 1]);
}

test('the live link from the page: waiting, live, silent and live again', async () => {
  await postJson(server.url, '/api/replay', { playing: false });
  await page.fill('#live-endpoint', '127.0.0.1:0');
  await page.click('#live-toggle');
  const live = async () => (await state(page)).live;
  await until('the link waiting', async () => (await live())?.state === 'waiting');
  const { port } = await live();
  assert.ok(port > 0, `a free port was taken: ${port}`);
  assert.equal(await page.locator('#live-state').textContent(), 'waiting');
  assert.equal(await page.locator('#live-where').textContent(), `127.0.0.1:${port}`);
  assert.equal(await page.locator('#live-toggle').textContent(), 'Stop');

  const layout = await layoutOf(page, 'corvane!us');
  const bank = readoutUnder(layout, 0xAB0D);
  const shownBank = async () => (await state(page)).gauges['corvane!us'][bank.index].t.trim();
  const before_ = await shownBank();

  const first = sendFlight(port, 20, 24);
  await until('the page to show the source live', async () => (await page.locator('#live-state').textContent()) === 'live');
  await until('Bank to follow the flight', async () => (await shownBank()) !== before_);
  // The control shows the host's value as it comes.
  const bankBox = page.locator('.variable[data-name="BANK"] input.number');
  await until('the BANK control to show the live value', async () => Number(await bankBox.inputValue()) === (await state(page)).vars['80']);
  const sent = await first;
  assert.equal(sent.code, 0, sent.stderr);
  await until('the page to show the source silent', async () => /^silent for \d+ s$/.test(await page.locator('#live-state').textContent()), 10000);
  const afterFirst = await live();
  assert.ok(afterFirst.shown > 36, `samples shown: ${afterFirst.shown}`);
  assert.equal(afterFirst.refused.total, 0);
  assert.ok(afterFirst.age >= 1, `the newest sample is old once silent: ${afterFirst.age}`);

  const second = sendFlight(port, 40, 43);
  await until('the source live again', async () => (await page.locator('#live-state').textContent()) === 'live');
  await until('more samples shown', async () => (await live()).shown > afterFirst.shown + 18);
  assert.ok(Number(await page.locator('#live-rate').textContent()) > 10, 'samples a second while live');
  assert.equal((await second).code, 0);

  // Another sender may take the link once the first has been silent for a second.
  await sleep(1500);
  const delays = await arrivalToPicture(port, (await live()).shown);
  figures.push(`${env.build}, live link: from a datagram sent to the page's picture showing it: median ${percentile(delays, 50).toFixed(1)} ms, 99th percentile ${percentile(delays, 99).toFixed(1)} ms over ${delays.length} samples`);

  await page.click('#live-toggle');
  await until('the link off', async () => (await live()) === null);
  assert.equal(await page.locator('#live-state').textContent(), 'off');
});

test('from a change of a control to the new picture, and the updates a second', async () => {
  await postJson(server.url, '/api/replay', { playing: false });
  // Stop recording (the play icon again), so that the log does not grow by thousands of rows a
  // second below.
  const box = await canvasOf(page, 'corvane!us').boundingBox();
  await page.mouse.click(box.x + 55 * 2 + 1, box.y + 9 * 2 + 1);
  await until('the recording ended', async () => /ended/.test(await page.locator('#log-rows').textContent()));

  async function measure(count) {
    return page.evaluate(async (n) => {
      const hooks = window.__workbenchTest;
      const slider = document.querySelector('.variable[data-name="BANK"] input[type=range]');
      const drawn = [];
      const painted = [];
      const answered = [];
      for (let i = 0; i < n; ++i) {
        const value = ((i * 7) % 300) - 150 + (i % 2) * 0.5;
        const t0 = performance.now();
        slider.value = String(value);
        slider.dispatchEvent(new Event('input'));
        const { shown_from: shownFrom } = await hooks.lastChange();
        answered.push(performance.now() - t0);
        const { at } = await hooks.pictureDrawn('corvane!us', shownFrom);
        drawn.push(at - t0);
        await new Promise((r) => requestAnimationFrame(() => r()));
        painted.push(performance.now() - t0);
      }
      return { drawn, painted, answered };
    }, count);
  }
  const summary = (name, values) => `${name}: median ${percentile(values, 50).toFixed(1)} ms, 99th percentile ${percentile(values, 99).toFixed(1)} ms over ${values.length} changes`;

  // The us panel alone: the panel window closed, and the gauges it opened.
  await page.click('#panel-close');
  for (const id of (await state(page)).open) {
    if (id !== 'corvane!us') await page.click(`.card[data-gauge="${id}"] button`);
  }
  await until('only the us panel open', async () => (await page.locator('.card').count()) === 1);

  await postJson(server.url, '/api/run', { running: true, speed: 'fast' });
  const fast = await measure(1000);
  figures.push(summary(`${env.build}, as fast as possible, control to picture drawn`, fast.drawn));
  figures.push(summary(`${env.build}, as fast as possible, control to the next frame painted`, fast.painted));
  figures.push(summary(`${env.build}, as fast as possible, control to the host's answer to the change`, fast.answered));
  // The last change shows.
  const layout = await layoutOf(page, 'corvane!us');
  const bank = readoutUnder(layout, 0xAB0D);
  const last = ((999 * 7) % 300) - 150 + 0.5;
  await until('the last bank angle shown', async () => Number((await state(page)).gauges['corvane!us'][bank.index].t) === last);

  await postJson(server.url, '/api/run', { speed: 'realtime' });
  const real = await measure(300);
  figures.push(summary(`${env.build}, real time (18 updates a second), control to picture drawn`, real.drawn));

  // Three panels open and this page watching them.
  await openGauge(page, 'corvane!gr');
  await openGauge(page, 'corvane!gb');
  await postJson(server.url, '/api/run', { speed: 'fast' });
  const three = await measure(300);
  figures.push(summary(`${env.build}, three panels open, as fast as possible, control to picture drawn`, three.drawn));
  const rate = async (speed) => {
    await postJson(server.url, '/api/run', { speed });
    await sleep(1000);
    const a = await getJson(server.url, '/api/state');
    const t0 = Date.now();
    await sleep(5000);
    const b = await getJson(server.url, '/api/state');
    return (b.body.updates - a.body.updates) / ((Date.now() - t0) / 1000);
  };
  const fastRate = await rate('fast');
  const realRate = await rate('realtime');
  const drawnBefore = await page.evaluate(() => window.__workbenchTest.drawnCount());
  await sleep(1000);
  const drawnRate = (await page.evaluate(() => window.__workbenchTest.drawnCount())) - drawnBefore;
  figures.push(`${env.build}, three panels open (us, gr, gb) and one page watching: ${fastRate.toFixed(0)} updates a second as fast as possible, ${realRate.toFixed(2)} in real time; the page drew ${drawnRate} pictures in the last second`);
  assert.ok(realRate > 17 && realRate < 19, `real time keeps 18 updates a second: ${realRate}`);
  assert.ok(fastRate > realRate, `as fast as possible is faster than real time: ${fastRate}`);
  assert.ok(percentile(fast.drawn, 50) < 1000, 'changes reach the picture');
  // Closing gauges while they were drawn live asked for no frame of a closed gauge.
  assert.deepEqual(page.refused.filter((r) => r.includes('/api/gauges/')), []);
});
