// The workbench in a real browser: Debian's chromium, headless, driven by playwright-core (which
// downloads no browser of its own), against gaugehost serve of the build under test.
//
// It opens the page and the us panel, moves the bank angle and sees Bank follow, clicks the play
// icon and sees the icons turn green and the log's row counter climb, compares the drawn panel
// with a snapshot of the same state (pixel for pixel in the Windows build), tells refusals in
// the console, replays a flight track and sees the chart grow, lays out a panel window, takes
// the documentation's screenshots, and fits a phone and a wide screen. workbench_host.test.mjs has the
// page against its host; workbench.bench.mjs measures how fast it follows (make bench).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {
  canvasOf, chromiumOrSkip, decodeBmp, decodePng, env, getJson, layoutOf, openGauge, openPage as openPageIn, pageState, postJson,
  readoutUnder, resizePage, runScenario, screenshotFile, startServer, startWorkbench, until, workFolder,
} from './support.mjs';

const chromiumPath = chromiumOrSkip();

let workbench;
let server;
let context;
let page;
const figures = [];

const state = pageState;
const openPage = (url) => openPageIn(context, url);

// Sets a variable through its number box, as a person types a value and presses Enter.
async function typeVariable(p, name, value) {
  const box = p.locator(`.variable[data-name="${name}"] input.number`);
  await box.fill(String(value));
  await box.press('Enter');
  await box.blur();
}

// A canvas as the screen shows it: it must lie on whole pixels, or the browser resamples it.
async function shotOf(locator) {
  const box = await locator.boundingBox();
  for (const v of [box.x, box.y, box.width, box.height]) assert.equal(v, Math.round(v), `the canvas lies on whole pixels: ${JSON.stringify(box)}`);
  return decodePng(await locator.screenshot());
}

before(async () => {
  workbench = await startWorkbench('workbench', chromiumPath);
  ({ server, context, page } = workbench);
});

after(async () => {
  await workbench?.stop();
  if (figures.length) console.log(figures.map((f) => `# ${f}`).join('\n'));
});

test('the page says which build draws and lists the modules', async () => {
  const mode = await page.evaluate(() => window.__workbenchTest.render());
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
  await until('the pointer panel to name Bank', async () => (await page.evaluate(() => window.__workbenchTest.pointer()))?.element === bank.index);
  const said = await page.locator('#pointer-element').textContent();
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
  assert.equal((await page.evaluate(() => window.__workbenchTest.pointer())).cursor, 'hand');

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
  const rows = () => page.evaluate(() => window.__workbenchTest.logRows());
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
  await page.locator('#console-section').screenshot({ path: screenshotFile('-console') });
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
    // Told by the update after the click; told again it would be by a later one.
    const { updates } = await state(p);
    await until('the page past later updates', async () => (await state(p)).updates >= updates + 9);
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
  const points = () => page.evaluate(() => window.__workbenchTest.chartRows());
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
  assert.equal(await page.locator('#chart svg').count() > 0, true);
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

test('the page as the documentation shows it', async () => {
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
      await resizePage(page, width, height);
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
