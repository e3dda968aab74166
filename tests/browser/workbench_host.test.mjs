// The workbench page against its host, in Debian's chromium driven by playwright-core: the
// page finds what lies under the pointer as the host does on every gauge (and where the shipped
// gauges do not reach), takes its slider ranges from the server, follows a flight played into
// the live link (live, silent, live again), draws each of a few changes of a control, and real
// time keeps 18 updates a second with three panels open. How fast the page follows is measured
// by workbench.bench.mjs (make bench).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';

import {
  arrivalToPicture, bankReadout, changesToPicture, chromiumOrSkip, env, getJson, layoutOf, maneuvers, openGauge, pageState,
  postJson, readoutUnder, runGaugehost, screenshotFile, sleep, startWorkbench, until,
} from './support.mjs';

const chromiumPath = chromiumOrSkip();

let workbench;
let server;
let context;
let page;
const figures = [];

const state = pageState;

before(async () => {
  workbench = await startWorkbench('workbench-host', chromiumPath);
  ({ server, context, page } = workbench);
});

after(async () => {
  await workbench?.stop();
  if (figures.length) console.log(figures.map((f) => `# ${f}`).join('\n'));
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
    const hosts = await inBatches(points, 32, async ([x, y]) => (await getJson(server.url, `/api/gauges/hit?gauge=${encodeURIComponent(id)}&x=${x}&y=${y}`)).body);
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

const sendFlight = (port, from, to) => runGaugehost(['send', maneuvers, `127.0.0.1:${port}`, '--from', String(from), '--to', String(to)]);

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
  // To the tenth of a degree the readouts show.
  await until('the BANK control to show the live value', async () => await bankBox.inputValue() === (await state(page)).vars['80'].toFixed(1).replace(/^-(0\.0)$/, '$1'));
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
  // The page as the documentation shows the live link, taken once the rate above is read.
  await page.screenshot({ path: screenshotFile('-live') });
  assert.equal((await second).code, 0);

  // Another sender may take the link once the first has gone silent.
  await until('the link silent', async () => (await live()).state === 'silent');
  // Samples one at a time: each is shown, none replaced on the way, and drawn in good time.
  const delays = await arrivalToPicture(page, port, (await live()).shown, 8);
  for (const d of delays) assert.ok(d < 5000, `a sample reached the picture after ${d} ms`);

  await page.click('#live-toggle');
  await until('the link off', async () => (await live()) === null);
  assert.equal(await page.locator('#live-state').textContent(), 'off');
});

test('each change of a control reaches the picture, and real time keeps 18 updates a second', async () => {
  // The us panel alone.
  for (const id of (await state(page)).open) {
    if (id !== 'corvane!us') await page.click(`.card[data-gauge="${id}"] button`);
  }
  await until('only the us panel open', async () => (await page.locator('.card').count()) === 1);

  // Each change is drawn, with the bank angle it set, well within a generous bound (the
  // benchmark measures how fast: make bench).
  const bank = await bankReadout(page);
  const followed = async (what, options) => {
    const r = await changesToPicture(page, { bankIndex: bank.index, limit: 5000, ...options });
    assert.equal(r.drawn.length, options.count, `${what}: change ${r.drawn.length + 1} of ${options.count} was not drawn within 5 s`);
    assert.deepEqual(r.shown.map(Number), r.values, `${what}: the pictures show the bank angles set`);
  };
  await postJson(server.url, '/api/run', { running: true, speed: 'fast' });
  await followed('as fast as possible', { count: 12 });
  await postJson(server.url, '/api/run', { speed: 'realtime' });
  await followed('in real time', { count: 6, jitter: 1000 / 18 });

  // Three panels open and this page watching them.
  await openGauge(page, 'corvane!gr');
  await openGauge(page, 'corvane!gb');
  await postJson(server.url, '/api/run', { speed: 'fast' });
  await followed('three panels open', { count: 6 });
  const rate = async (speed) => {
    await postJson(server.url, '/api/run', { speed });
    await sleep(500);
    const a = await getJson(server.url, '/api/state');
    const t0 = Date.now();
    await sleep(3000);
    const b = await getJson(server.url, '/api/state');
    return (b.body.updates - a.body.updates) / ((Date.now() - t0) / 1000);
  };
  const fastRate = await rate('fast');
  const realRate = await rate('realtime');
  figures.push(`${env.build}, three panels open (us, gr, gb) and one page watching: ${fastRate.toFixed(0)} updates a second as fast as possible, ${realRate.toFixed(2)} in real time`);
  assert.ok(realRate > 17 && realRate < 19, `real time keeps 18 updates a second: ${realRate}`);
  assert.ok(fastRate > realRate, `as fast as possible is faster than real time: ${fastRate}`);
  // Closing gauges while they were drawn live asked for no frame of a closed gauge.
  assert.deepEqual(page.refused.filter((r) => r.includes('/api/gauges/')), []);
  assert.deepEqual(page.problems, []);
});
