// The workbench as a gauge developer's tools, in a real browser (Debian's chromium, headless,
// driven by playwright-core), against gaugehost serve of the build under test:
//  - the console: a command typed runs on the host with a script's output and messages, history
//    and completion, a script file run, a snapshot's picture;
//  - the element tree: the element under the pointer marked in the tree, a row outlined on the
//    gauge, the pin as the selected row, the callbacks' results, the mouse areas;
//  - values over time: a point for every update, however fast, the flight model under a series;
//  - breakpoints: a stop no update late, at a pace as fast as the host can and in real time;
//  - the session as a script, which gaugehost replays to the dumps the page showed, byte for byte;
//  - the workspace back after a reload and a restart of the server, and forgotten on demand;
//  - pictures side by side, with the count of the pixels that differ.
// Each part leaves its screenshot for the documentation (devtools-*.png beside workbench.png).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {
  canvasOf, chromiumOrSkip, decodePng, env, getJson, launchBrowser, layoutOf, openGauge, openPage, pageState, postJson, readoutUnder,
  maneuvers, requirePackage, runGaugehost, screenshotFile, startServer, until, workFolder,
} from './support.mjs';

const chromiumPath = chromiumOrSkip();

let server;
let context;
let page;
let folder;

// A screenshot of the documentation's: devtools-NAME.png beside the build's workbench.png.
const toolShot = (name) => path.join(path.dirname(screenshotFile('')), `devtools-${name}.png`);

const state = () => pageState(page);
const tab = (name) => page.click(`.dev-tab[data-tab="${name}"]`);

before(async () => {
  folder = workFolder('devtools');
  server = await startServer(['--modules', env.modules], { cwd: folder });
  context = await launchBrowser(chromiumPath, { viewport: { width: 1400, height: 1000 } });
  page = await openPage(context, server.url);
});

after(async () => {
  await context?.close();
  await server?.stop();
});

// Whether the server has a route: a tool whose routes are not there is not offered, and its test
// says it was skipped.
async function lacks(t, route) {
  const { routes } = (await getJson(server.url, '/api/routes')).body;
  if (routes.some((r) => r.path === route)) return false;
  t.skip(`this server has no ${route}`);
  return true;
}

// Types a line into the console as a person does and waits for its answer; the entry it made.
async function typeLine(line) {
  await tab('console');
  const input = page.locator('.dev-input');
  await input.fill(line);
  const before_ = await page.locator('.dev-entry.command').count();
  await input.press('Enter');
  const entry = page.locator('.dev-entry.command').nth(before_);
  await until(`the console's answer to ${line}`, async () => (await entry.getAttribute('data-outcome')) !== null);
  return entry;
}

async function trackNamed(name) {
  const { tracks } = (await getJson(server.url, '/api/tracks')).body;
  const t = tracks.find((x) => x.name === name);
  assert.ok(t, `${name} is offered`);
  return t;
}

// Gauge pixel (x, y) of a card's canvas, on the screen.
async function screenPoint(id, x, y) {
  const box = await canvasOf(page, id).boundingBox();
  const layout = await layoutOf(page, id);
  return { x: box.x + ((x + 0.5) * box.width) / layout.w, y: box.y + ((y + 0.5) * box.height) / layout.h };
}

// Runs a script through gaugehost in the test's folder; its standard output.
async function scriptOutput(name, text) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, text);
  const r = await runGaugehost(['--modules', env.modules, ...(env.build === 'win32' ? [] : ['--no-snapshots']), file], { cwd: folder });
  assert.equal(r.code, 0, `gaugehost ${name}: ${r.stderr}`);
  return r.stdout.replace(/\r\n/g, '\n');
}

test('the console runs the scenario language with a script\u2019s output and messages', async () => {
  await openGauge(page, 'corvane!us');
  await postJson(server.url, '/api/run', { running: false });
  const layout = await layoutOf(page, 'corvane!us');
  const bank = readoutUnder(layout, 0xAB0D);

  assert.equal(await (await typeLine('set BANK 30')).getAttribute('data-outcome'), 'done');
  await typeLine('run 1');
  const dumped = await typeLine('dump us');
  const dump = await dumped.locator('.dev-output').textContent();
  const s = await state();
  const lines = dump.trimEnd().split('\n');
  assert.match(lines[0], new RegExp(`^gauge us \\(corvane, version 700\\) tick ${s.tick}$`));
  assert.equal(lines.length, layout.elements.length + 1);
  assert.match(lines[1 + bank.index], /" *30\.0"$/, 'Bank shows the value set');
  assert.ok(lines[1 + bank.index].endsWith(`"${s.gauges['corvane!us'][bank.index].t}"`), 'the dump is the state the page shows');

  // A mistake is told as a script tells it, at the line the console counts.
  const wrong = await typeLine('dump nothere');
  assert.equal(await wrong.getAttribute('data-outcome'), 'failed');
  const n = Number(await wrong.getAttribute('data-line'));
  assert.equal(await wrong.locator('.dev-error').textContent(), `console:${n}: no gauge 'nothere' has been opened; open it with: gauge nothere`);
  fs.writeFileSync(path.join(folder, 'wrong.scn'), 'load corvane.gau\ngauge us\ndump nothere\n');
  const r = await runGaugehost(['--modules', env.modules, path.join(folder, 'wrong.scn')], { cwd: folder });
  assert.match(r.stderr, /wrong\.scn:3: no gauge 'nothere' has been opened; open it with: gauge nothere/);
  // A script with a mistake, chosen in the page, runs none of it.
  const bad = path.join(folder, 'bad.scn');
  fs.writeFileSync(bad, 'set ALTITUDE 100\ndump nothere\n');
  const count = await page.locator('.dev-entry.command').count();
  await page.locator('.dev-panel[data-panel="console"] input[type=file]').setInputFiles(bad);
  const badEntry = page.locator('.dev-entry.command').nth(count);
  await until('the script refused', async () => (await badEntry.getAttribute('data-outcome')) === 'failed');
  assert.equal(await badEntry.locator('.dev-error').textContent(), "bad.scn:2: no gauge 'nothere' has been opened; open it with: gauge nothere");
  assert.equal((await state()).vars['73'], 0, 'the script with a mistake set nothing');

  // History with the arrow keys, completion with Tab.
  const input = page.locator('.dev-input');
  await input.fill('');
  await input.press('ArrowUp');
  assert.equal(await input.inputValue(), 'dump nothere');
  await input.press('ArrowUp');
  assert.equal(await input.inputValue(), 'dump us');
  await input.press('ArrowDown');
  await input.press('ArrowDown');
  assert.equal(await input.inputValue(), '');
  const completions = [['se', 'set '], ['set BAN', 'set BANK '], ['gauge tes', 'gauge tessory '], ['snapshot a.png sc', 'snapshot a.png scale '], ['dump u', 'dump us ']];
  for (const [typed, completed] of completions) {
    await input.fill(typed);
    await input.press('Tab');
    // Names of modules and gauges are asked of the server first: the line changes once they came.
    const after = await until(`${typed} completed`, async () => { const v = await input.inputValue(); return v !== typed && v; });
    assert.equal(after, completed, `${typed} completes`);
  }
  await input.fill('s');
  await input.press('Tab');
  assert.match(await page.locator('.dev-hint').textContent(), /set +snapshot/, 'the candidates are named');

  // A script file chosen runs as a script runs.
  const script = path.join(folder, 'from-page.scn');
  fs.writeFileSync(script, 'set BANK -10\nrun 2\necho two updates on\ndump us\n');
  const entries = await page.locator('.dev-entry.command').count();
  await page.locator('.dev-panel[data-panel="console"] input[type=file]').setInputFiles(script);
  const ran = page.locator('.dev-entry.command').nth(entries);
  await until('the script run', async () => (await ran.getAttribute('data-outcome')) === 'done');
  assert.match(await ran.locator('.dev-output').textContent(), /^two updates on\ngauge us .*tick \d+\n[\s\S]*" *-10\.0"/m);

  // A snapshot: the picture to open and download. The native build draws none: the page offers
  // its own composed picture, saying so.
  const shot = await typeLine('snapshot us-console.png scale 1');
  const img = shot.locator('.dev-picture img');
  await img.waitFor();
  assert.equal(await shot.locator('.dev-picture a[download]').count(), 1);
  const size = await img.evaluate((i) => new Promise((resolve) => (i.complete ? resolve([i.naturalWidth, i.naturalHeight]) : i.addEventListener('load', () => resolve([i.naturalWidth, i.naturalHeight])))));
  assert.deepEqual(size, [layout.w, layout.h]);
  if (env.build === 'win32') {
    assert.equal(await shot.getAttribute('data-outcome'), 'done');
    assert.ok(fs.existsSync(path.join(folder, 'us-console.png')), 'the file written, as a script writes it');
  } else {
    assert.equal(await shot.locator('.dev-error').textContent(), `console:${Number(await shot.getAttribute('data-line'))}: snapshots need the Windows build of gaugehost`);
    assert.match(await shot.locator('.dev-note').textContent(), /page's own composed picture of corvane!us/);
  }
  await page.locator('#devtools-section').screenshot({ path: toolShot('console') });
  await postJson(server.url, '/api/run', { running: true, speed: 'realtime' });
});

test('the element tree marks the element under the pointer, outlines its row, and selects the pin', async () => {
  await tab('elements');
  const layout = await layoutOf(page, 'corvane!us');
  const bank = readoutUnder(layout, 0xAB0D);
  const rows = page.locator('.tree.elements .tree-row');
  assert.equal(await rows.count(), layout.elements.length);
  // The pointer over Bank on the gauge: its row is marked.
  const p = await screenPoint('corvane!us', bank.x + 3, bank.y + 3);
  await page.mouse.move(p.x, p.y);
  const bankRow = page.locator(`.tree.elements .tree-row[data-index="${bank.index}"]`);
  await until('Bank marked in the tree', async () => /\bpointed\b/.test(await bankRow.getAttribute('class')));
  assert.match(await bankRow.textContent(), /ELEMENT_STRING/);
  assert.match(await bankRow.textContent(), /BANK/);
  // Its callback's last result: a number, once the gauge has updated.
  await until('the callback\u2019s result', async () => /^-?\d/.test(await bankRow.locator('.tree-result').textContent()));
  // The pointer over a row: the element outlined on the gauge, over its box.
  await bankRow.hover();
  const outline = page.locator('.tree-outline');
  await outline.waitFor();
  assert.equal(await outline.getAttribute('data-element'), String(bank.index));
  const o = await outline.boundingBox();
  const c = await canvasOf(page, 'corvane!us').boundingBox();
  const scale = c.width / layout.w;
  assert.ok(Math.abs(o.x + 2 - (c.x + bank.x * scale)) <= 1 && Math.abs(o.width - 4 - bank.w * scale) <= 1, `outline ${JSON.stringify(o)} over Bank`);
  // A click on the readout on the gauge pins it: its row is selected; a click on a row pins that.
  await page.mouse.click(p.x, p.y);
  await until('Bank selected', async () => (await bankRow.getAttribute('aria-selected')) === 'true');
  const other = layout.elements.find((e) => e.kind === 'string' && e.index !== bank.index);
  await page.locator(`.tree.elements .tree-row[data-index="${other.index}"] .tree-record`).click();
  await until('the row clicked pinned', async () => (await page.evaluate(() => window.__workbenchTest.pinnedElement())) === other.index);
  assert.equal(await bankRow.getAttribute('aria-selected'), 'false');
  // The mouse areas: the record area takes left clicks with a hand; tooltips with their ids.
  const areas = await page.locator('.tree.areas .tree-row').allTextContents();
  assert.ok(areas.some((a) => /51,4 10×12\s*hand\s*—\s*takes left clicks/.test(a)), areas.join('\n'));
  assert.ok(areas.some((a) => /0xAB0D/.test(a)), 'the attitude tooltip');
  await bankRow.hover();
  await page.mouse.move(p.x, p.y);
  await page.locator('#devtools-section').screenshot({ path: toolShot('elements') });
  await page.keyboard.press('Escape');
});

test('values over time: a point for every update, however fast, the flight model under it', async (ctx) => {
  if (await lacks(ctx, '/api/watch')) return;
  await tab('plot');
  const layout = await layoutOf(page, 'corvane!us');
  const bank = readoutUnder(layout, 0xAB0D);
  await page.selectOption('.plot-add select', 'var:BANK');
  await page.click('.plot-add button');
  await tab('elements');
  await page.locator(`.tree.elements .tree-row[data-index="${bank.index}"] .plot-it`).click();
  await tab('plot');
  await page.selectOption('.plot-add select', 'tick');
  await page.click('.plot-add button');
  await tab('plot');
  await until('three series', async () => (await page.locator('.plot-item').count()) === 3);
  // A replay of a recording as fast as the host can: every update has its point, with the model.
  const t = await trackNamed('c172p-maneuvers.csv');
  await postJson(server.url, '/api/replay', { track: t.id });
  const { series: before_ } = (await getJson(server.url, '/api/watch?after=0')).body;
  const from = Math.max(0, ...before_.flatMap((s) => s.points.map((q) => q[0])));
  await postJson(server.url, '/api/transport', { speed: 'fast', playing: true });
  await until('a thousand rows played', async () => (await state()).replay.row >= 1000, 120000);
  await postJson(server.url, '/api/transport', { playing: false });
  const { series, update } = (await getJson(server.url, `/api/watch?after=${from}`)).body;
  for (const s of series) {
    const updates = s.points.map((q) => q[0]);
    assert.ok(updates.length >= 1000, `${s.key}: ${updates.length} points`);
    assert.ok(updates.every((u, i) => i === 0 || u === updates[i - 1] + 1), `${s.key}: a point for every update`);
    assert.equal(updates.at(-1), update);
  }
  const bankSeries = series.find((s) => s.key === 'var:BANK');
  const withModel = bankSeries.points.filter((q) => typeof q[3] === 'number');
  assert.ok(withModel.length >= 1000, 'the flight model under BANK while the recording replays');
  assert.ok(withModel.every((q) => q[2] === q[3]), 'a replay sets BANK to the model\u2019s value');
  const text = series.find((s) => s.key === `text:corvane!us:${bank.index}`);
  assert.ok(text.points.some((q) => typeof q[2] === 'number'), 'the readout\u2019s text read as a number');
  await until('the plot drawn with its points', async () => Number(await page.locator('.value-chart').getAttribute('data-points')) >= 3000);
  assert.equal(await page.locator('.value-chart path.truth').count() >= 1, true, 'the model drawn pale under it');
  await page.locator('#devtools-section').screenshot({ path: toolShot('plot') });
  for (const id of series.map((s) => s.id)) await postJson(server.url, '/api/watch/remove', { id });
  await postJson(server.url, '/api/replay', { playing: false });
});

// A breakpoint stops the host at the update whose change it waits for: the gauges shown at the
// stop are those of that update, at any pace.
test('a breakpoint stops the host no update late, in real time and as fast as it can', async (ctx) => {
  if (await lacks(ctx, '/api/breakpoints')) return;
  await tab('breakpoints');
  const t = await trackNamed('c172p-maneuvers.csv');
  const figures = [];
  for (const speed of ['fast', 'realtime']) {
    await postJson(server.url, '/api/replay', { track: t.id });
    await postJson(server.url, '/api/transport', { step: 1, playing: false });
    const layout = await layoutOf(page, 'corvane!us');
    const bank = readoutUnder(layout, 0xAB0D);
    const set = await postJson(server.url, '/api/breakpoints', { on: 'text', gauge: 'corvane!us', element: 0 });
    assert.equal(set.status, 422, 'an image has no text');
    const start = (await state()).replay.row;
    // BANK crosses -20 in the first left turn; the Bank readout's text changes every update.
    await postJson(server.url, '/api/breakpoints', { on: 'crosses', variable: 'BANK', value: -20 });
    await page.reload();
    await page.waitForFunction(() => window.__workbenchTest?.ready());
    await tab('breakpoints');
    await until('the breakpoint listed', async () => (await page.locator('.break-list .break').count()) === 1);
    await postJson(server.url, '/api/watch', { key: 'var:BANK' });
    await postJson(server.url, '/api/transport', { speed, playing: true });
    const stopped = await until('the host stopped', async () => {
      const s = await state();
      return !s.running && s.replay.row > start && s;
    }, 300000);
    // Its message in the console, naming where.
    await tab('console');
    const said = page.locator('.dev-entry.break').last();
    await said.waitFor();
    assert.match(await said.textContent(), new RegExp(`breakpoint \\d+ stopped the host: BANK crossed -20: .* at tick \\d+, row ${stopped.replay.row} of c172p-maneuvers\\.csv`));
    // The first update whose BANK is past -20, from the value of every update: the stop's.
    const { series } = (await getJson(server.url, '/api/watch?after=0')).body;
    const points = series.find((s) => s.key === 'var:BANK').points;
    const at = points.findIndex((q, i) => i > 0 && points[i - 1][2] > -20 && q[2] <= -20);
    assert.ok(at > 0, 'BANK crossed -20');
    const late = stopped.updates - points[at][0];
    figures.push(`${env.build}, ${speed}: stopped ${late} updates after the crossing (row ${stopped.replay.row})`);
    assert.equal(late, 0, `${speed}: the stop is at the crossing's update`);
    // The gauges at the stop are what a script's replay to that row shows.
    const out = await scriptOutput(`to-row-${speed}.scn`, `load corvane.gau\ngauge us\nreplay "${maneuvers}" to ${(stopped.replay.row - 0.5) / 18}\ndump us\n`);
    const bankLine = out.split('\n')[1 + bank.index];
    assert.ok(bankLine.endsWith(`"${stopped.gauges['corvane!us'][bank.index].t}"`), `${bankLine} as the page shows it`);
    // The transport steps on from there.
    await page.click('#step');
    await until('one row on', async () => (await state()).replay.row === stopped.replay.row + 1);
    if (speed === 'fast') {
      await tab('breakpoints');
      await page.locator('#devtools-section').screenshot({ path: toolShot('breakpoint') });
    }
    const { breakpoints } = (await getJson(server.url, '/api/breakpoints')).body;
    for (const b of breakpoints) await postJson(server.url, '/api/breakpoints/remove', { id: b.id });
    for (const s of series) await postJson(server.url, '/api/watch/remove', { id: s.id });
  }
  console.log(figures.map((f) => `# ${f}`).join('\n'));
  await postJson(server.url, '/api/replay', { playing: false });
  await postJson(server.url, '/api/run', { running: true, speed: 'realtime' });
});

// What a person does in the page, kept as a script: gaugehost replays it to the very dumps the
// page showed, the dumps of each step with expectations.
test('a session kept as a script replays to the page\u2019s dumps, byte for byte', async (ctx) => {
  if (await lacks(ctx, '/api/session/script')) return;
  const other = await startServer(['--modules', env.modules], { cwd: workFolder('devtools-session') });
  const p = await openPage(context, other.url);
  try {
    const st = () => pageState(p);
    await p.click('button[data-gauge="corvane!us"]');
    await p.click('button[data-gauge="tessory!tessory"]');
    await p.waitForFunction(() => window.__workbenchTest.cardPicture('tessory!tessory') > 0, null, { timeout: 60000 });
    const box = p.locator('.variable[data-name="BANK"] input.number');
    await box.fill('30');
    await box.press('Enter');
    await until('Bank 30', async () => (await st()).vars['80'] === 30);
    // The stopwatch started with a click, two steps.
    const c = await p.locator('.card[data-gauge="tessory!tessory"] canvas').boundingBox();
    await p.mouse.click(c.x + 30.5 * 2, c.y + 17.5 * 2);
    await p.click('#step');
    await p.click('#step');
    await until('paused', async () => !(await st()).running);
    // A flight chosen, played a while, scrubbed, a step back.
    const { tracks } = (await getJson(other.url, '/api/tracks')).body;
    const t = tracks.find((x) => x.name === 'c172p-maneuvers.csv');
    await p.selectOption('#tracks', String(t.id));
    await p.click('#track-load');
    await until('loaded', async () => (await st()).replay.track === t.id);
    await p.click('#run');
    await until('forty rows played', async () => (await st()).replay.row >= 40);
    await p.click('#run');
    await until('paused again', async () => !(await st()).running);
    await p.locator('#timeline').fill('300');
    await until('at row 300', async () => (await st()).replay.row === 300);
    await p.click('#step-back');
    await until('at row 299', async () => (await st()).replay.row === 299);
    // The console: a value set, a ramp over the next updates, a dump the page shows.
    const input = p.locator('.dev-input');
    for (const line of ['set ALTITUDE 500', 'ramp CLOCK_MINUTE 0 30 10', 'run 4', 'dump tessory']) {
      const n = await p.locator('.dev-entry.command').count();
      await input.fill(line);
      await input.press('Enter');
      await until(`${line} done`, async () => (await p.locator('.dev-entry.command').nth(n).getAttribute('data-outcome')) === 'done');
    }
    const typedDump = await p.locator('.dev-entry.command').last().locator('.dev-output').textContent();
    // Ejected, the host runs on its own values for a moment: the ramp moves with it.
    await p.click('#track-eject');
    await p.click('#run');
    await until('some updates of the host\u2019s own', async () => (await st()).tick >= 299 + 4 + 20);
    await p.click('#run');
    await until('paused at the end', async () => !(await st()).running);
    await p.click('.dev-tab[data-tab="session"]');
    await p.check('.dev-panel[data-panel="session"] input[type=checkbox]');
    const script = p.locator('.session-script');
    await until('the script with its expectations', async () => (await script.getAttribute('data-expectations')) === 'true'
      && Number(await script.getAttribute('data-version')) === (await st()).session);
    const text = await script.textContent();
    const shown = await p.locator('.session-output').textContent();
    assert.ok(shown.includes(typedDump), 'the dump typed is among those the script prints');
    assert.match(text, /^gauge us corvane$/m);
    assert.match(text, /^click 30 17$/m);
    assert.match(text, /^replay .*c172p-maneuvers\.csv to /m);
    assert.match(text, /^ramp CLOCK_MINUTE 0 30 10$/m);
    const replayed = await scriptOutput('session.scn', text);
    assert.equal(replayed, shown, 'gaugehost prints what the page showed, byte for byte');
    assert.ok(replayed.split('\ngauge ').length > 8, 'a dump at each step');
    await p.locator('#devtools-section').screenshot({ path: toolShot('session-script') });
    // Without expectations the script prints only what the console printed.
    await p.uncheck('.dev-panel[data-panel="session"] input[type=checkbox]');
    await until('the script without them', async () => (await script.getAttribute('data-expectations')) === 'false');
    assert.equal(await scriptOutput('session-plain.scn', await script.textContent()), typedDump);
  } finally {
    await p.close();
    await other.stop();
  }
});

test('the workspace comes back after a reload and a restart of the server, and is forgotten on demand', async () => {
  const work = workFolder('devtools-workspace');
  const start = path.join(work, 'start.scn');
  fs.writeFileSync(start, `load ${path.join(env.modules, 'corvane.gau')}\nload ${path.join(env.modules, 'tessory.gau')}\ngauge tessory\ngauge gforce\ngauge us\n`);
  let s1 = await startServer(['--modules', env.modules, start], { cwd: work });
  const port = new URL(s1.url).port;
  let p = await openPage(context, s1.url);
  const cards = () => p.locator('.card').evaluateAll((cs) => cs.map((c) => [c.dataset.gauge, c.querySelector('select').value]));
  try {
    await until('three cards', async () => (await cards()).length === 3);
    // Scales, an order by dragging, a pin, the console's history, a panel configuration.
    await p.selectOption('.card[data-gauge="tessory!tessory"] select', '3');
    await p.selectOption('.card[data-gauge="corvane!gforce"] select', '1');
    await p.dragAndDrop('.card[data-gauge="corvane!us"] .card-head', '.card[data-gauge="tessory!tessory"]');
    const laidOut = await until('us moved first', async () => { const c = await cards(); return c[0][0] === 'corvane!us' && c; });
    const layout = await layoutOf(p, 'corvane!us');
    const bank = readoutUnder(layout, 0xAB0D);
    const b = await p.locator('.card[data-gauge="corvane!us"] canvas').boundingBox();
    const k = b.width / layout.w;
    await p.mouse.click(b.x + (bank.x + 2.5) * k, b.y + (bank.y + 2.5) * k);
    await until('pinned', async () => (await p.evaluate(() => window.__workbenchTest.pinnedElement())) === bank.index);
    for (const line of ['set BANK 5', 'dump gforce']) {
      await p.locator('.dev-input').fill(line);
      await p.locator('.dev-input').press('Enter');
    }
    const panel = '[Window00]\ngauge00=corvane!gforce, 10, 10, 120, 60\n';
    await p.fill('#panel-text', panel);
    await p.click('#panel-read');
    await p.locator('.panel-window').waitFor();

    const same = async (label) => {
      await until(`${label}: the cards`, async () => JSON.stringify(await cards()) === JSON.stringify(laidOut));
      await until(`${label}: the pin`, async () => (await p.evaluate(() => window.__workbenchTest.pinnedElement())) === bank.index);
      assert.equal(await p.locator('#panel-text').inputValue(), panel, `${label}: the panel configuration`);
      await p.locator('.panel-window').waitFor();
      await p.locator('.dev-input').press('ArrowUp');
      assert.equal(await p.locator('.dev-input').inputValue(), 'dump gforce', `${label}: the history`);
    };
    for (let load = 0; load < 3; ++load) {
      await p.reload();
      await p.waitForFunction(() => window.__workbenchTest?.ready());
      await same(`load ${load}`);
    }
    await p.close();
    // A restart of the server on the same address: the same start script opens the gauges.
    await s1.stop();
    s1 = await startServer(['--modules', env.modules, '--port', port, start], { cwd: work });
    p = await openPage(context, s1.url);
    await same('after a restart');
    // Forgotten, the next load is a first visit's.
    await p.click('#workspace-reset');
    await p.reload();
    await p.waitForFunction(() => window.__workbenchTest?.ready());
    await until('the cards in the order the gauges were opened', async () => JSON.stringify((await cards()).map((c) => c[0])) === JSON.stringify(['tessory!tessory', 'corvane!gforce', 'corvane!us']));
    assert.equal(await p.locator('#panel-text').inputValue(), '');
    assert.equal(await p.evaluate(() => window.__workbenchTest.pinnedElement()), null);
  } finally {
    await p.close();
    await s1.stop();
  }
});

test('pictures side by side: the Windows frame, the composed picture and their difference', async () => {
  const card = page.locator('.card[data-gauge="corvane!us"]');
  await page.selectOption('.card[data-gauge="corvane!us"] select', '2');
  const layout = await layoutOf(page, 'corvane!us');
  const { PNG } = requirePackage('pngjs');
  // The card's PNG: the snapshot in the Windows build, the composed picture in the native one.
  const [download] = await Promise.all([page.waitForEvent('download'), card.locator('.png-download').click()]);
  const file = path.join(folder, 'card.png');
  await download.saveAs(file);
  const png = decodePng(fs.readFileSync(file));
  assert.deepEqual([png.width, png.height], [layout.w * 2, layout.h * 2]);
  await card.locator('.compare-toggle').click();
  const compare = card.locator('.compare');
  if (env.build === 'win32') {
    await until('the difference counted', async () => (await compare.getAttribute('data-differing')) !== null);
    const differing = Number(await compare.getAttribute('data-differing'));
    assert.ok(differing > 0 && differing < layout.w * layout.h, `${differing} pixels differ: the texts, drawn by GDI and by the canvas`);
    assert.equal(await compare.locator('canvas').count(), 3);
  } else {
    // A reference that differs from the composed picture in three pixels: three counted.
    const ref = PNG.sync.read(fs.readFileSync(file));
    for (const i of [0, 1000, 40000]) ref.data[i * 4] ^= 0xFF;
    const refFile = path.join(folder, 'reference.png');
    fs.writeFileSync(refFile, PNG.sync.write(ref));
    await postJson(server.url, '/api/run', { running: false });
    await compare.locator('input[type=file]').setInputFiles(refFile);
    await until('the difference counted', async () => (await compare.getAttribute('data-differing')) !== null);
    assert.equal(Number(await compare.getAttribute('data-differing')), 3);
    await postJson(server.url, '/api/run', { running: true, speed: 'realtime' });
  }
  await card.screenshot({ path: toolShot('side-by-side') });
  await card.locator('.compare-toggle').click();
});
