// Pictures in the page: a gauge is drawn at the size it is shown, in screen pixels, and a frame is
// fetched only when the gauge's picture changed.
//
// A panel window holds the us panel at 762 x 128, no whole multiple of its 508 x 85, and brindel
// at a width alone. At one and at two screen pixels per CSS pixel, the window's canvas holds one
// pixel per screen pixel, every frame the page fetched for it is exactly that size, and (in the
// Windows build) what the screen shows is the script's snapshot at that size, pixel for pixel.
// Then the frames sent for a still panel, paused and running, for a change, and for the host
// running as fast as it can.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { chromiumOrSkip, decodePng, env, getJson, launchBrowser, postJson, requirePackage, runScenario, screenshotFile, sleep, startServer, until, workFolder } from './support.mjs';

const chromiumPath = chromiumOrSkip();

const gdi = env.build === 'win32';
const US = 'corvane!us';
const PANEL = ['[Window00]', 'size_mm=800',
  `gauge00=${US}, 10, 160, 762, 128`,
  'gauge01=brindel!brindel, 400, 10, 250', ''].join('\r\n');
// What the host is given before its updates: signs and decimals that a lost pixel row would spoil
// (Pitch shows -4.5, Bank -45.0, Fpm a negative climb).
const VALUES = [['BANK', -45], ['PITCH', 4.5], ['VERTICAL_SPEED', -1200], ['ALTITUDE', 1000], ['TRUE_AIRSPEED', 250]];
const UPDATES = 3;

let folder;
let server;
const browsers = [];
const figures = [];

async function launch(deviceScaleFactor) {
  const context = await launchBrowser(chromiumPath, { viewport: { width: 1200, height: 900 }, deviceScaleFactor });
  browsers.push(context);
  return context;
}

// The page with the panel window open and drawn; `frames` collects every frame it fetched from
// the window's opening on, as {gauge, w, h} of the request.
async function openWindow(deviceScaleFactor) {
  const context = await launch(deviceScaleFactor);
  const p = await context.newPage();
  p.problems = [];
  p.on('pageerror', (e) => p.problems.push(e.message));
  p.frames = [];
  p.on('response', async (r) => {
    const url = new URL(r.url());
    if (url.pathname !== '/api/gauges/frame.png' || r.status() !== 200) return;
    const q = url.searchParams;
    p.frames.push({ gauge: q.get('gauge'), w: Number(q.get('w')), h: Number(q.get('h')) });
  });
  await p.goto(new URL('/?test', server.url).href);
  await p.waitForFunction(() => window.__workbenchTest?.ready() && window.__workbenchTest.state());
  // Every gauge the host has open has a card until the window takes it over: the us panel, and
  // brindel once a window before this one opened it. Each card has drawn its picture (the host is
  // paused, so it fetches no other), and from then on every frame is the window's.
  await p.evaluate(() => {
    const hooks = window.__workbenchTest;
    const { open, picture } = hooks.state();
    return Promise.all(open.map((id) => hooks.pictureDrawn(id, picture)));
  });
  p.frames = [];
  await p.fill('#panel-text', PANEL);
  await p.click('#panel-read');
  for (const id of [US, 'brindel!brindel']) {
    await p.waitForFunction((g) => window.__workbenchTest.windowPicture(g) >= window.__workbenchTest.state().picture, id, { timeout: 60000 });
  }
  return p;
}

const canvasIn = (p, id) => p.locator(`.panel-window canvas[data-gauge="${id}"]`);

// The canvas's CSS size and position, and the pixels it holds.
const placeOf = (p, id) => canvasIn(p, id).evaluate((c) => {
  const r = c.getBoundingClientRect();
  return { x: r.x, y: r.y, cssW: r.width, cssH: r.height, w: c.width, h: c.height };
});

before(async () => {
  folder = workFolder('pictures');
  // The same state through a script, drawn at the window's size at both pixel ratios.
  const script = ['load corvane.gau', 'gauge us', ...VALUES.map(([n, v]) => `set ${n} ${v}`), `run ${UPDATES}`,
    ...(gdi ? ['snapshot us-762x128.png width 762 height 128', 'snapshot us-1524x256.png width 1524 height 256'] : []), ''];
  const drawn = runScenario(folder, 'window.scn', script.join('\n'));
  server = await startServer(['--modules', env.modules, '--paused'], { cwd: folder });
  await postJson(server.url, '/api/gauges/open', { gauge: US });
  for (const [name, value] of VALUES) {
    const r = await postJson(server.url, '/api/vars', { name, value });
    assert.equal(r.status, 200, JSON.stringify(r.body));
  }
  assert.equal((await postJson(server.url, '/api/step', { count: UPDATES })).status, 200);
  await drawn;
});

after(async () => {
  for (const b of browsers) await b.close();
  await server?.stop();
  if (figures.length) console.log(figures.map((f) => `# ${f}`).join('\n'));
});

for (const ratio of [1, 2]) {
  test(`a panel window at ${ratio} screen pixel${ratio > 1 ? 's' : ''} per CSS pixel shows each gauge at its size, unscaled`, async () => {
    const p = await openWindow(ratio);
    const sizes = { [US]: [762, 128], 'brindel!brindel': [250, 100] };
    for (const [id, [w, h]] of Object.entries(sizes)) {
      const place = await placeOf(p, id);
      assert.deepEqual([place.cssW, place.cssH], [w, h], `${id} takes its configured size on the page`);
      assert.deepEqual([place.w, place.h], [w * ratio, h * ratio], `${id}'s canvas holds one pixel per screen pixel`);
      if (!gdi) continue;
      // Every frame fetched is the size of a canvas of the gauge.
      const canvases = await p.locator(`canvas[data-gauge="${id}"]`).evaluateAll((all) => all.map((c) => `${c.width}x${c.height}`));
      const fetched = p.frames.filter((f) => f.gauge === id);
      assert.ok(fetched.some((f) => f.w === place.w && f.h === place.h), `frames of ${id} at the window's size`);
      for (const size of new Set(fetched.map((f) => `${f.w}x${f.h}`))) {
        assert.ok(canvases.includes(size), `${id}: a frame of ${size} for canvases of ${canvases}`);
        // The PNG the server sends for that request, by its header.
        const [w, h] = size.split('x');
        const r = await fetch(new URL(`/api/gauges/frame.png?gauge=${encodeURIComponent(id)}&w=${w}&h=${h}`, server.url));
        const png = Buffer.from(await r.arrayBuffer());
        assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, size, `${id}: the frame is the size asked for`);
      }
    }
    if (gdi) {
      const place = await placeOf(p, US);
      for (const v of [place.x, place.y]) assert.equal(v, Math.round(v), 'the canvas lies on whole pixels');
      const shot = decodePng(await canvasIn(p, US).screenshot());
      const snapshot = decodePng(fs.readFileSync(path.join(folder, `us-${762 * ratio}x${128 * ratio}.png`)));
      assert.deepEqual([shot.width, shot.height], [snapshot.width, snapshot.height]);
      let differ = 0;
      for (let y = 0; y < shot.height; ++y) for (let x = 0; x < shot.width; ++x) differ += shot.at(x, y) !== snapshot.at(x, y);
      assert.equal(differ, 0, `${differ} pixels on the screen differ from snapshot width ${762 * ratio} height ${128 * ratio}`);
      figures.push(`ratio ${ratio}: the us panel in the window at 762 x 128 agrees with its snapshot in all ${shot.width * shot.height} screen pixels`);
      if (ratio === 1) saveReadmePicture(shot, snapshot);
    }
    assert.deepEqual(p.problems, []);
    await p.close();
  });
}

// The documentation's picture: the window's us panel as the screen shows it, above its snapshot.
function saveReadmePicture(shot, snapshot) {
  const { PNG } = requirePackage('pngjs');
  const gap = 6;
  const out = new PNG({ width: shot.width, height: shot.height * 2 + gap });
  out.data.fill(255);
  const put = (picture, top) => {
    for (let y = 0; y < picture.height; ++y) for (let x = 0; x < picture.width; ++x) {
      const c = picture.at(x, y);
      const i = ((top + y) * out.width + x) * 4;
      out.data[i] = c >> 16;
      out.data[i + 1] = (c >> 8) & 255;
      out.data[i + 2] = c & 255;
      out.data[i + 3] = 255;
    }
  };
  put(shot, 0);
  put(snapshot, shot.height + gap);
  fs.writeFileSync(screenshotFile('-window-and-snapshot'), PNG.sync.write(out));
}

test('frames only when the picture changed, at most one a display frame', async () => {
  const p = await openWindow(1);
  const shown = () => p.evaluate((g) => window.__workbenchTest.windowPicture(g), US);
  const drawn = () => p.evaluate(() => window.__workbenchTest.drawnCount());
  const count = async (ms) => {
    const [frames, draws] = [p.frames.length, await drawn()];
    await sleep(ms);
    return { frames: p.frames.length - frames, draws: (await drawn()) - draws };
  };

  const paused = await count(1000);
  assert.deepEqual(paused, { frames: 0, draws: 0 }, 'paused: nothing fetched or drawn');

  // Running with nothing changing: the state moves on, brindel's picture stands, and the us
  // panel changes only where its row counter moves on (every half second), not every update.
  await postJson(server.url, '/api/run', { running: true, speed: 'realtime' });
  const started = (await getJson(server.url, '/api/state')).body.updates;
  await until('a second of updates run', async () => (await getJson(server.url, '/api/state')).body.updates >= started + 18);
  const from = (await getJson(server.url, '/api/state')).body;
  const usPictures = new Set();
  const first = p.frames.length;
  const watchUntil = Date.now() + 2000;
  while (Date.now() < watchUntil) {
    usPictures.add((await getJson(server.url, '/api/state')).body.pictures[US]);
    await sleep(20);
  }
  const to = (await getJson(server.url, '/api/state')).body;
  const inWindow = (id, w) => p.frames.slice(first).filter((f) => f.gauge === id && f.w === w).length;
  const still = { updates: to.updates - from.updates, us: inWindow(US, 762), brindel: inWindow('brindel!brindel', 250) };
  assert.ok(still.updates > 30, `the host ran: ${still.updates} updates`);
  assert.equal(to.pictures['brindel!brindel'], from.pictures['brindel!brindel'], 'brindel\'s picture stands');
  if (gdi) {
    assert.equal(still.brindel, 0, 'no frame of brindel, whose picture stands');
    assert.ok(still.us <= usPictures.size + 1, `${still.us} frames of the us panel for ${usPictures.size} pictures`);
    assert.ok(still.us < still.updates / 4, `${still.us} frames of the us panel in ${still.updates} updates`);
  }
  assert.ok((await shown()) >= from.picture, 'the window counts as showing the newest state');

  // A change is fetched and drawn.
  const drawnBefore = await drawn();
  await postJson(server.url, '/api/vars', { name: 'ENGINE1_N1', value: 8000 });
  await until('the change drawn', async () => (await drawn()) > drawnBefore && (!gdi || inWindow('brindel!brindel', 250) > 0));
  const changed = (await getJson(server.url, '/api/state')).body;
  assert.ok(changed.pictures['brindel!brindel'] > from.pictures['brindel!brindel'], 'brindel has a new picture');

  // The host as fast as it runs: a new picture of the us panel every few updates (its row
  // counter, its rates), far more often than the display shows one, and a frame at most every
  // display frame. (A flight replayed as fast would end in a fraction of a second, and a replay
  // that ends pauses the host.)
  await postJson(server.url, '/api/vars', { name: 'BANK', value: 20 });
  await postJson(server.url, '/api/run', { running: true, speed: 'fast' });
  const underWay = (await getJson(server.url, '/api/state')).body.tick + 100;
  await until('the host under way', async () => (await getJson(server.url, '/api/state')).body.tick >= underWay);
  const fastFirst = p.frames.length;
  const [displayFrames, fast] = await Promise.all([p.evaluate(() => new Promise((resolve) => {
    let n = 0;
    const start = performance.now();
    const tick = () => (performance.now() - start < 2000 ? (++n, requestAnimationFrame(tick)) : resolve(n));
    requestAnimationFrame(tick);
  })), count(2000)]);
  await postJson(server.url, '/api/run', { running: false });
  // The window's us panel alone (its card is drawn at another size).
  const windowFrames = p.frames.slice(fastFirst).filter((f) => f.gauge === US && f.w === 762).length;
  if (!gdi) figures.push(`native (no frames): ${paused.draws} pictures composed in 1 s paused, ${fast.draws / 2} a second running as fast as possible, on a ${displayFrames / 2} Hz display`);
  else figures.push(`${env.build}, frames sent while nothing changes: ${paused.frames} in 1 s paused; running 2 s (${still.updates} updates), ${still.brindel} of brindel and ${still.us} of the us panel (whose row counter moves on); running as fast as possible: ${windowFrames / 2} a second for the window's us panel and ${fast.frames / 2} for all four views, on a ${displayFrames / 2} Hz display`);
  assert.ok(fast.draws > 10, `the host's updates are drawn: ${fast.draws} draws`);
  if (gdi) {
    assert.ok(windowFrames > 10, `the window's us panel follows the updates: ${windowFrames} frames`);
    assert.ok(windowFrames <= displayFrames + 2, `${windowFrames} frames of one view in ${displayFrames} display frames`);
  }
  assert.deepEqual(p.problems, []);
  await p.close();
});
