// The transport in a real browser (Debian's chromium, headless, through playwright-core): one
// play state for the host and a replay, the timeline of a shipped recording in seconds with its
// phases, a scrub that redraws the gauge without a step, and a step back and forward that comes
// back to the same picture. Screenshots of the transport at 1280 and 390 pixels wide are left in
// the work folder.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { chromiumOrSkip, env, launchBrowser, openPage, postJson, resizePage, sleep, startServer, until, workFolder } from './support.mjs';

const chromiumPath = chromiumOrSkip();

let server;
let context;
let page;
let folder;

before(async () => {
  folder = workFolder('transport');
  server = await startServer(['--modules', env.modules], { cwd: folder });
  context = await launchBrowser(chromiumPath, { viewport: { width: 1280, height: 900 } });
  page = await openPage(context, server.url);
  await page.click('button[data-gauge="corvane!us"]');
  await page.waitForFunction(() => window.__workbenchTest.cardPicture('corvane!us') > 0, null, { timeout: 60000 });
});

after(async () => {
  await context?.close();
  await server?.stop();
});

const state = () => page.evaluate(() => window.__workbenchTest.state());
const shownOnUs = async () => JSON.stringify((await state()).gauges['corvane!us']);
// Waits for the card to draw the newest picture the host has; the state it drew.
async function drawnNow() {
  const s = await state();
  await page.waitForFunction((pic) => window.__workbenchTest.cardPicture('corvane!us') >= pic, s.picture);
  return s;
}

// Clicks a button of the transport and waits for the state of what it did to reach the page:
// the server answers with the picture the host had after it, which the event stream brings
// only afterwards (later still on a busy machine). That state.
async function transportClick(selector) {
  const answered = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/transport' && r.request().method() === 'POST');
  await page.click(selector);
  const answer = await answered;
  assert.equal(answer.status(), 200, `${selector}: ${await answer.text()}`);
  const { picture } = await answer.json();
  return until(`the state after ${selector} on the page`, async () => { const s = await state(); return s.picture >= picture && s; });
}

test('a shipped recording loads paused at its start, its phases on a timeline in seconds', async () => {
  const label = await page.locator('#tracks option', { hasText: 'c172p-maneuvers.csv' }).textContent();
  await page.selectOption('#tracks', { label });
  await page.click('#track-load');
  await until('the flight loaded', async () => (await state()).replay.rows > 6000);
  const s = await state();
  assert.deepEqual({ running: s.running, row: s.replay.row, playing: s.replay.playing }, { running: false, row: 0, playing: false });
  assert.equal(await page.locator('#run').textContent(), '▶ Play');
  // 18 segments in its provenance file, the last of which is the end of the recording.
  assert.equal(await page.locator('#phase-bands .band').count(), 17);
  const stall = page.locator('#phase-bands .band[data-phase="stall-entry"]');
  assert.match(await stall.getAttribute('title'), /^stall-entry from 223\.3 s: throttle to idle/);
  // The axis is in seconds of the flight, from 0 at its first row to its 353 s.
  const ticks = await page.locator('#timeline-axis .tick').allTextContents();
  assert.equal(ticks[0], '0 s');
  const step = Number(ticks[1]);
  assert.ok(ticks.length >= 3 && ticks.every((t, i) => i === 0 || Number(t) === i * step), ticks.join(' '));
  assert.ok(Number(ticks.at(-1)) <= 353.1 && Number(ticks.at(-1)) + step > 353.1, ticks.join(' '));
});

test('one play state: play runs the replay, pause pauses both', async () => {
  await page.click('#run');
  await until('the replay to play', async () => (await state()).replay.row > 30);
  let s = await state();
  assert.deepEqual({ running: s.running, playing: s.replay.playing }, { running: true, playing: true });
  assert.equal(await page.locator('#run').textContent(), '❚❚ Pause');
  await page.click('#run');
  await until('paused', async () => !(await state()).running);
  s = await state();
  assert.equal(s.replay.playing, false, 'the replay says paused with the host');
  await sleep(400);
  assert.equal((await state()).replay.row, s.replay.row, 'the play head stays while paused');
  assert.match(await page.locator('#track-row').textContent(), /, paused$/);
});

test('a click on a phase while paused redraws the gauge at its start, without a step', async () => {
  const before_ = await drawnNow();
  const shownBefore = await shownOnUs();
  await page.locator('#phase-bands .band[data-phase="steep-turn-right"]').click();
  await until('the play head at the phase', async () => (await state()).replay.row !== before_.replay.row);
  const s = await drawnNow();
  assert.equal(s.running, false);
  assert.equal(s.tick, before_.tick - before_.replay.row + s.replay.row, 'the tick is the replay\'s at that row');
  assert.ok(Math.abs(s.replay.seconds - (169.25 - 16.775)) < 0.06, `at the phase's start: ${s.replay.seconds} s`);
  assert.notEqual(await shownOnUs(), shownBefore, 'the panel shows the new row');
  assert.match(await page.locator('#track-row').textContent(), /steep-turn-right/);
  await until('the slider at the play head', async () => Number(await page.locator('#timeline').inputValue()) === s.replay.row);
});

test('a step back and a step forward come back to the same picture', async () => {
  const here = await drawnNow();
  const shown = await shownOnUs();
  await page.click('#step-back');
  await until('one row back', async () => (await state()).replay.row === here.replay.row - 1);
  await drawnNow();
  assert.notEqual(await shownOnUs(), shown, 'the row before shows otherwise');
  await page.click('#step');
  await until('one row forward', async () => (await state()).replay.row === here.replay.row);
  const back = await drawnNow();
  assert.equal(await shownOnUs(), shown);
  assert.equal(back.tick, here.tick);
});

test('the pace is the transport\'s, and the live link takes over from the replay', async () => {
  await page.selectOption('#speed', 'quadruple');
  await until('four times real time', async () => (await state()).speed === 'quadruple');
  const started = await postJson(server.url, '/api/live', { listen: '127.0.0.1:0' });
  assert.equal(started.status, 200);
  await until('the live link on, the replay let go', async () => { const s = await state(); return s.live && s.replay.track === 0; });
  assert.equal(await page.locator('#source').textContent(), 'live link');
  assert.equal(await page.locator('#timeline-box').isHidden(), true);
  await postJson(server.url, '/api/live/stop', {});
});

// Holds every frame the page asks for from now on, each drawn by the host when asked; asked
// resolves at the first, release() lets them all go.
async function holdFrames() {
  let askedForFrame;
  let releaseFrames;
  const held = new Promise((resolve) => { releaseFrames = resolve; });
  const asked = new Promise((resolve) => { askedForFrame = resolve; });
  const pattern = '**/api/gauges/frame.png*';
  await page.route(pattern, async (route) => {
    const response = await route.fetch();
    askedForFrame();
    await held;
    await route.fulfill({ response }).catch(() => {});
  });
  return { asked, release: async () => { releaseFrames(); await page.unroute(pattern); } };
}

// A state that comes while a frame is on its way, with the gauge unchanged since that frame was
// drawn, is shown by that frame; when it is the last state (a paused host), nothing else would
// bring the card up to it.
test('a frame on its way counts for the states it already shows', async () => {
  if ((await state()).running) await page.click('#run');
  await until('paused', async () => !(await state()).running);
  const gdi = (await page.evaluate(() => window.__workbenchTest.render())) === 'gdi';
  let last;
  // The panel changes on some updates of its own (every half second): a try whose second step
  // changed it too is not the case, and is made again.
  for (let attempt = 0; attempt < 8; ++attempt) {
    const frames = await holdFrames();
    try {
      const value = 20 + attempt;
      assert.equal((await postJson(server.url, '/api/vars', { name: 'OUTSIDE_AIR_TEMPERATURE', value })).status, 200);
      await transportClick('#step');
      if (gdi) await frames.asked;
      last = await transportClick('#step');
    } finally {
      await frames.release();
    }
    if (last.pictures['corvane!us'] < last.picture) break;
  }
  assert.ok(last.pictures['corvane!us'] < last.picture, 'a step that left the panel as it was');
  await page.waitForFunction((pic) => window.__workbenchTest.cardPicture('corvane!us') >= pic, last.picture, { timeout: 5000 });
});

test('the transport at 1280 and at 390 pixels wide', async () => {
  const label = await page.locator('#tracks option', { hasText: 'c172p-reversals.csv' }).textContent();
  await page.selectOption('#tracks', { label });
  await page.click('#track-load');
  await until('the flight loaded', async () => (await state()).replay.rows > 3400);
  await page.locator('#phase-bands .band[data-phase="push-over"]').click();
  await until('at the push-over', async () => Math.abs((await state()).replay.seconds - (91.94 - 16.76)) < 0.06);
  for (const width of [1280, 390]) {
    await resizePage(page, width, 900);
    const section = page.locator('#run-section');
    const box = await section.boundingBox();
    assert.ok(box.x >= 0 && box.x + box.width <= width, `the transport fits at ${width} px: ${JSON.stringify(box)}`);
    await section.screenshot({ path: path.join(folder, `transport-${width}.png`) });
    await page.screenshot({ path: path.join(folder, `page-${width}.png`) });
  }
  assert.deepEqual(page.problems, []);
});
