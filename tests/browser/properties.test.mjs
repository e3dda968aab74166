// The workbench's property browser and log chart in a real browser (Debian's chromium, headless,
// driven by playwright-core), against gaugehost serve of the build under test.
//
// The variables: grouped by the open gauge that reads them, each once; a search narrows them by
// name, token or meaning; values are shown to the decimals /api/info gives; a slider keeps the
// range of the variable's meaning whatever is typed. A click on a readout pins it: outlined on
// the gauge, its variable highlighted and scrolled to; a click again or Escape unpins it.
// The log chart: one plot and axis per chosen column against seconds, with the flight model's
// values under each series while a recording is replayed (and where the host lays them, they
// agree with the log), none for a track.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { chromiumOrSkip, env, getJson, launchBrowser, openPage, postJson, resizePage, screenshotFile, startServer, until, workFolder } from './support.mjs';

const chromiumPath = chromiumOrSkip();

let server;
let context;
let page;
let info;

const state = () => page.evaluate(() => window.__workbenchTest.state());
const layoutOf = (id) => page.evaluate((g) => window.__workbenchTest.layout(g), id);

async function openGauge(id) {
  await page.click(`button[data-gauge="${id}"]`);
  await page.waitForFunction((g) => window.__workbenchTest.cardPicture(g) > 0, id, { timeout: 60000 });
}

// The rows the page shows now: [key, group title] in page order.
const shownRows = () => page.locator('.variable:visible').evaluateAll((rows) => rows.map((r) => [r.dataset.key, r.closest('.var-group').dataset.group]));

// The text element under a mouse-area's box: the readout a tooltip area lies over.
function readoutUnder(layout, help) {
  const area = layout.mouse_areas.find((a) => a.help === help);
  return layout.elements.find((e) => e.kind === 'string' && e.x === area.x && e.y === area.y);
}

// Gauge pixel (x, y) of a card, on the screen.
async function screenPoint(id, x, y) {
  const box = await page.locator(`.card[data-gauge="${id}"] canvas`).boundingBox();
  const layout = await layoutOf(id);
  return { x: box.x + ((x + 0.5) * box.width) / layout.w, y: box.y + ((y + 0.5) * box.height) / layout.h, box, scale: box.width / layout.w };
}

// A click at gauge pixel (x, y) of a card, scrolled into view first.
async function clickGauge(id, x, y) {
  const canvas = page.locator(`.card[data-gauge="${id}"] canvas`);
  const { scale } = await screenPoint(id, 0, 0);
  await canvas.click({ position: { x: (x + 0.5) * scale, y: (y + 0.5) * scale } });
}


before(async () => {
  server = await startServer(['--modules', env.modules], { cwd: workFolder('properties') });
  info = (await getJson(server.url, '/api/info')).body;
  context = await launchBrowser(chromiumPath, { viewport: { width: 1280, height: 900 } });
  page = await openPage(context, server.url);
  // Cards that fit the content's width, so that every readout is on the screen.
  await page.selectOption('#new-scale', 'fit');
  await openGauge('corvane!us');
  await openGauge('tessory!tessory');
});

after(async () => {
  await context?.close();
  await server?.stop();
});

test('each variable once, under the open gauge that reads it or the gauges that share it', async () => {
  const layouts = { 'corvane!us': await layoutOf('corvane!us'), 'tessory!tessory': await layoutOf('tessory!tessory') };
  const readers = (token) => Object.keys(layouts).filter((id) => layouts[id].elements.some((e) => e.tokens.includes(token)));
  const expected = (key) => {
    if (key === 'w175') return 'data block';
    const r = readers(Number(key));
    return r.length > 1 ? `read by ${r.join(', ')}` : r[0];
  };
  const rows = await until('the groups of both gauges', async () => {
    const shown = await shownRows();
    return shown.some(([, g]) => g === 'tessory!tessory' || g.startsWith('read by')) && shown;
  });
  const keys = rows.map(([k]) => k);
  assert.equal(new Set(keys).size, keys.length, 'every variable once');
  assert.deepEqual(new Set(keys), new Set([...(await state()).read.map(String), 'w175']));
  for (const [key, group] of rows) assert.equal(group, expected(key), `the group of ${key}`);
  // TICK18 drives both the recorder's row counter and the clock: a shared group.
  assert.equal(rows.find(([k]) => k === '1')[1], 'read by corvane!us, tessory!tessory');
});

test('a search narrows the variables by name, token or meaning, as one types', async () => {
  const search = page.locator('#var-search');
  const read = (await state()).read;
  const described = info.variables.filter((v) => read.includes(v.token));
  const cases = [
    ['bank', ['80']],
    ['token 84', ['84']],
    ['TEMPERATURE', described.filter((v) => /temperature/i.test(`${v.name} ${v.meaning}`)).map((v) => String(v.token))],
    ['fuel flow engine', described.filter((v) => /fuel flow/.test(v.meaning) && /engine/i.test(`${v.name} ${v.meaning}`)).map((v) => String(v.token))],
    ['no such thing', []],
  ];
  for (const [words, keys] of cases) {
    await search.pressSequentially(words, { delay: 5 });
    const shown = (await shownRows()).map(([k]) => k);
    assert.deepEqual(shown.sort(), [...keys].sort(), `search "${words}"`);
    assert.ok(keys.length > 0 || (await page.locator('#variables > .hint').isVisible()), 'a search that matches nothing says so');
    await search.fill('');
  }
  assert.ok((await shownRows()).length > 40, 'an empty search shows them all again');
});

test('values are shown to the decimals that matter, and the slider keeps its range', async () => {
  const decimals = (name) => info.variables.find((v) => v.name === name).decimals;
  const cases = [['BANK', 12.34567], ['ALTITUDE', 304.81234], ['LOAD_FACTOR', 629.38], ['ANGLE_OF_ATTACK', 0.123456], ['BANK', -0.0001]];
  for (const [name, value] of cases) {
    await postJson(server.url, '/api/vars', { name, value });
    const box = page.locator(`.variable[data-name="${name}"] input.number`);
    const want = value.toFixed(decimals(name)).replace(/^-(0\.?0*)$/, '$1');
    await until(`${name} shown as ${want}`, async () => (await box.inputValue()) === want);
  }
  // A value far beyond the bank's range: the slider stays as the meaning gives it.
  const bank = page.locator('.variable[data-name="BANK"]');
  await bank.locator('input.number').fill('5000');
  await bank.locator('input.number').press('Enter');
  await bank.locator('input.number').blur();
  await until('the bank set', async () => (await state()).vars['80'] === 5000);
  await until('the row marked beyond its range', async () => /beyond/.test(await bank.getAttribute('class')));
  const slider = await bank.locator('input[type=range]').evaluate((s) => [Number(s.min), Number(s.max)]);
  assert.deepEqual(slider, info.variables.find((v) => v.name === 'BANK').range.slice(0, 2));
  await postJson(server.url, '/api/vars', { name: 'BANK', value: 30 });
  await until('the row back in range', async () => !/beyond/.test(await bank.getAttribute('class')));
});

test('a click on a readout pins it: outlined on the gauge, its variable highlighted and in view', async () => {
  const layout = await layoutOf('corvane!us');
  const bank = readoutUnder(layout, 0xAB0D);
  // Out of view at first, and hidden by a search.
  await page.locator('#var-search').fill('fuel');
  await page.evaluate(() => window.scrollTo(0, 0));
  const inView = () => page.locator('.variable[data-name="BANK"]').evaluate((r) => {
    const b = r.getBoundingClientRect();
    return b.height > 0 && b.top >= 0 && b.bottom <= window.innerHeight;
  });
  assert.equal(await inView(), false);

  await clickGauge('corvane!us', bank.x + 2, bank.y + 2);
  const outline = page.locator('.pin-outline');
  await outline.waitFor();
  // The page keeps the pinned readout in view; its variable is a click away in the pointer panel.
  await page.locator('#pointer-pinned-vars button', { hasText: 'BANK' }).click();
  await until('the BANK row scrolled into view', inView);
  await page.evaluate(() => window.scrollTo(0, 0));
  const { box, scale } = await screenPoint('corvane!us', 0, 0);
  const drawn = await outline.boundingBox();
  const want = { x: box.x + bank.x * scale - 2, y: box.y + bank.y * scale - 2, width: bank.w * scale + 4, height: bank.h * scale + 4 };
  for (const k of Object.keys(want)) assert.ok(Math.abs(drawn[k] - want[k]) <= 1, `outline ${k}: ${drawn[k]} for ${want[k]}`);
  assert.equal(await page.evaluate(() => window.__workbenchTest.pinnedElement()), bank.index);
  assert.deepEqual(await page.locator('.variable.pinned').evaluateAll((rows) => rows.map((r) => r.dataset.name)), ['BANK']);
  assert.equal(await page.locator('#var-search').inputValue(), '', 'the search that hid it is cleared');
  // The top of the page, down to the pinned variable's row.
  await page.screenshot({ path: screenshotFile('-pinned'), fullPage: true, clip: { x: 0, y: 0, width: 1280, height: 1080 } });

  // A click on it again unpins it; so does Escape.
  await page.evaluate(() => window.scrollTo(0, 0));
  await clickGauge('corvane!us', bank.x + 2, bank.y + 2);
  await until('unpinned by a click', async () => (await outline.count()) === 0);
  assert.equal(await page.locator('.variable.pinned').count(), 0);
  await clickGauge('corvane!us', bank.x + 2, bank.y + 2);
  await outline.waitFor();
  await page.keyboard.press('Escape');
  await until('unpinned by Escape', async () => (await outline.count()) === 0);
  // A click on the play icon records; it pins nothing (a pin is placed as the click is taken).
  await clickGauge('corvane!us', 55, 9);
  await until('the recording started', async () => (await state()).log.exists);
  assert.equal(await outline.count(), 0);
  await clickGauge('corvane!us', 55, 9);
});

// The chart as drawn: the column of every plot, every axis and every model line.
const chartParts = () => page.evaluate(() => {
  const of = (selector) => [...document.querySelectorAll(`#chart ${selector}`)].map((e) => e.dataset.column);
  return { series: of('path.series'), axes: of('g.axis'), truth: of('path.truth'), note: document.getElementById('chart-note').textContent };
});

test('the log chart: an axis per series against seconds, the flight model under it for a recording only', async () => {
  // A recording replayed, in real time, and recorded from a few seconds in.
  const tracks = (await getJson(server.url, '/api/tracks')).body.tracks;
  const recording = tracks.find((t) => t.name === 'c172p-reversals.csv');
  assert.ok(recording, 'the shipped recording is offered');
  await postJson(server.url, '/api/run', { running: true, speed: 'realtime' });
  await postJson(server.url, '/api/replay', { track: recording.id, row: 0, playing: true });
  await until('the replay a second and a half in', async () => (await state()).replay.row >= 27);
  await clickGauge('corvane!us', 55, 9);
  await until('the log to have 16 rows', async () => (await page.evaluate(() => window.__workbenchTest.logRows())) >= 16, 30000);
  await clickGauge('corvane!us', 55, 9);
  await until('the recording ended', async () => /ended/.test(await page.locator('#log-rows').textContent()));
  // Paused, the recording stays the replay's flight.
  await postJson(server.url, '/api/run', { running: false });

  const parts = await until('the model under every series', async () => {
    const p = await chartParts();
    return p.truth.length === 3 && p;
  });
  assert.deepEqual(parts.series, ['TAS', 'IAS', 'alt']);
  assert.deepEqual(parts.axes, parts.series);
  assert.deepEqual(parts.truth, parts.series);
  assert.match(parts.note, /flight model of c172p-reversals\.csv/);
  // Against seconds: the last time tick is at least the log's length, half a second a row.
  const rows = (await getJson(server.url, '/api/log/rows')).body;
  const ticks = await page.locator('#chart .time-axis text').allTextContents();
  assert.match(ticks.at(-1), /seconds since the log.s first row/);
  assert.ok(Number(ticks.at(-2)) >= (rows.rows.length - 1) * 0.5, `time ticks ${ticks}`);

  // Where the host lays the model, it agrees with the log: altitude to its whole foot.
  const truth = (await getJson(server.url, '/api/log/truth?columns=alt,TAS')).body;
  assert.equal(truth.source, 'recording');
  assert.equal(truth.truth.metric, false);
  const alt = rows.columns.indexOf('alt');
  rows.rows.forEach((r, i) => {
    const model = truth.truth.columns.alt[9 * (r[0] - truth.truth.first_index)];
    assert.ok(Math.abs(model - r[alt]) < 1, `row ${i}: log ${r[alt]} ft, model ${model} ft`);
  });

  // One more column: one more plot, axis and model line.
  await page.locator('#log-section').screenshot({ path: screenshotFile('-chart-model') });
  await page.locator('#log-columns input[value="pitch"]').check();
  await until('four plots with their model', async () => (await chartParts()).truth.length === 4);
  assert.deepEqual((await chartParts()).axes, ['TAS', 'IAS', 'alt', 'pitch']);

  // A track of host values feeds the host: no model to draw.
  const track = await fetch(new URL('/api/tracks?name=level.csv', server.url), {
    method: 'POST', headers: { 'Content-Type': 'text/csv', 'X-Workbench': '1' }, body: 'TICK18,ALTITUDE\n1,300\n2,301\n',
  }).then((r) => r.json());
  await postJson(server.url, '/api/replay', { track: track.id });
  const plain = await until('the model gone for a track', async () => {
    const p = await chartParts();
    return p.truth.length === 0 && p;
  });
  assert.equal(plain.series.length, plain.axes.length);
  assert.match(plain.note, /the track level\.csv, host values only/);
  assert.equal((await getJson(server.url, '/api/log/truth')).body.source, 'track');
  assert.equal((await getJson(server.url, '/api/log/truth?columns=alt,nope')).status, 400);
  await page.locator('#log-section').screenshot({ path: screenshotFile('-chart') });
  assert.deepEqual(page.problems, []);
});

test('the property browser and the chart at 390 px', async () => {
  await resizePage(page, 390, 844);
  const wide = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(wide <= 390, `the page does not scroll sideways: ${wide} px`);
  const chart = await page.locator('#chart svg').boundingBox();
  assert.ok(chart.width <= 390, `the chart fits: ${chart.width} px`);
  await page.locator('#var-search').fill('bank');
  await page.locator('#variables-section').screenshot({ path: screenshotFile('-narrow-variables') });
  await page.locator('#log-section').screenshot({ path: screenshotFile('-narrow-chart') });
  await page.setViewportSize({ width: 1280, height: 900 });
});
