// gaugehost serve without a browser: malformed HTTP, oversized bodies, path tricks, clients that
// stall, and a hundred clients at once for ten seconds while the host keeps updating; the
// command line of serve. Every route of the server's table (GET /api/routes) must be tried by
// one of the requests sent here.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { env, getJson, postJson, raw, runGaugehost, startServer, sleep, percentile, until, workFolder, ownAddress, startKeyedServer, keyedRequest } from './support.mjs';

let server;
let host; // "127.0.0.1:port"
const port = () => new URL(server.url).port;

before(async () => {
  server = await startServer(['--modules', env.modules], { cwd: workFolder('robustness') });
  host = new URL(server.url).host;
  const open = await postJson(server.url, '/api/gauges/open', { gauge: 'corvane!us' });
  assert.equal(open.status, 200, JSON.stringify(open.body));
});

after(async () => {
  const result = await server.stop();
  // The native build runs under the sanitizers: a graceful stop with a clean exit means no
  // error and no leak was found.
  if (env.build === 'native') assert.deepEqual(result, { code: 0, signal: null }, server.errors());
});

async function tick() {
  return (await getJson(server.url, '/api/state')).body.tick;
}

// Every method and path a request was made for, to check that no route goes untried.
const tried = [];

function request(method, target, { headers = {}, body = '' } = {}) {
  tried.push([method, target.split('?')[0]]);
  const lines = [`${method} ${target} HTTP/1.1`, `Host: ${host}`, 'Connection: close'];
  for (const [k, v] of Object.entries(headers)) lines.push(`${k}: ${v}`);
  if (body && !('Content-Length' in headers) && !('Transfer-Encoding' in headers)) lines.push(`Content-Length: ${Buffer.byteLength(body)}`);
  return `${lines.join('\r\n')}\r\n\r\n${body}`;
}
const W = { 'X-Workbench': '1', 'Content-Type': 'application/json' };

// Each row: what is sent, and the status it must get. Every answer must be JSON {"error": ...}.
// (Made once the server's address is known.)
const malformedCases = () => [
  ['garbage instead of a request line', 'HELLO THERE\r\n\r\n', [400]],
  ['an unknown method', request('BREW', '/'), [400]],
  ['an unknown HTTP version', `GET / HTTP/7.0\r\nHost: ${'x'}\r\n\r\n`, [400]],
  ['a request line without a version', 'GET /\r\n\r\n', [400]],
  ['a header line of 9000 bytes', request('GET', '/api/state', { headers: { 'X-Long': 'a'.repeat(9000) } }), [400]],
  ['a request target of 9000 bytes', request('GET', `/api/state?${'a'.repeat(9000)}`), [414]],
  ['a hundred header fields', request('GET', '/api/state', { headers: Object.fromEntries([...Array(100)].map((_, i) => [`X-H${i}`, 'v'])) }), [431]],
  ['a Range header that is not one', request('GET', '/', { headers: { Range: 'bytes=zz' } }), [416]],
  ['no Host header', 'GET /api/state HTTP/1.1\r\nConnection: close\r\n\r\n', [403]],
  ...['evil.example:80', `127.0.0.1.attacker.example:${port()}`, `127.evil.com:${port()}`, `[::1].evil.com:${port()}`,
    `localhost.evil.com:${port()}`, `127.0.0.1:${Number(port()) + 1}`, '127.0.0.1'].map((name) =>
    [`a Host header naming ${name}`, `GET /api/state HTTP/1.1\r\nHost: ${name}\r\nConnection: close\r\n\r\n`, [403]]),
  ['a PUT, which no route takes', request('PUT', '/api/tracks?name=x.csv', { headers: { 'X-Workbench': '1' }, body: '73\n1\n' }), [405]],
  ['a POST without X-Workbench', request('POST', '/api/run', { headers: { 'Content-Type': 'application/json' }, body: '{"running":true}' }), [403]],
  ['a body larger than any upload may be', request('POST', '/api/tracks?name=big.csv', { headers: { 'X-Workbench': '1', 'Content-Length': String(9 << 20) } }), [413]],
  ['a command body of 70 KiB', request('POST', '/api/vars', { headers: W, body: `{"token":80,"value":1,"pad":"${'x'.repeat(70 << 10)}"}` }), [413]],
  ['a chunked upload larger than any upload may be', request('POST', '/api/tracks?name=big.csv', { headers: { 'X-Workbench': '1', 'Transfer-Encoding': 'chunked' }, body: `${(9 << 20).toString(16)}\r\n${'7'.repeat(9 << 20)}\r\n0\r\n\r\n` }), [413]],
  ['a chunked command body of 70 KiB', request('POST', '/api/vars', { headers: { ...W, 'Transfer-Encoding': 'chunked' }, body: `${(70 << 10).toString(16)}\r\n${' '.repeat(70 << 10)}\r\n0\r\n\r\n` }), [413]],
  ['a chunked POST to no route', request('POST', '/api/nothing', { headers: { 'X-Workbench': '1', 'Transfer-Encoding': 'chunked' }, body: '3\r\nabc\r\n0\r\n\r\n' }), [404]],
  ['a chunked body with a chunk size that is not hex', request('POST', '/api/vars', { headers: { ...W, 'Transfer-Encoding': 'chunked' }, body: 'zz\r\nabc\r\n0\r\n\r\n' }), [400]],
  ['a body that is not JSON', request('POST', '/api/vars', { headers: W, body: '{"token": 80, "value": ' }), [400]],
  ['a JSON body that is not an object', request('POST', '/api/vars', { headers: W, body: '[80, 1]' }), [400]],
  ['a variable token of 0', request('POST', '/api/vars', { headers: W, body: '{"token":0,"value":1}' }), [400]],
  ['a variable read of token 0', request('GET', '/api/vars?token=0'), [400]],
  ['a variable token of -1', request('POST', '/api/vars', { headers: W, body: '{"token":-1,"value":1}' }), [400]],
  ['a variable token of 1.5', request('POST', '/api/vars', { headers: W, body: '{"token":1.5,"value":1}' }), [400]],
  ['a variable token past 32 bits', request('POST', '/api/vars', { headers: W, body: '{"token":4294967296,"value":1}' }), [400]],
  ['a value that is text', request('POST', '/api/vars', { headers: W, body: '{"token":80,"value":"lots"}' }), [400]],
  ['a variable name the host does not know', request('POST', '/api/vars', { headers: W, body: '{"name":"WARP_FACTOR","value":9}' }), [400]],
  ['a reload that names no module', request('POST', '/api/modules/reload', { headers: W, body: '{}' }), [400]],
  ['a reload of a module the folder does not hold', request('POST', '/api/modules/reload', { headers: W, body: '{"module":"nothing"}' }), [404]],
  ['a reset whose body is not an object', request('POST', '/api/reset', { headers: W, body: '[]' }), [400]],
  ['a restart of a host thread that runs', request('POST', '/api/host/restart', { headers: W, body: '{}' }), [422]],
  ['two Content-Length headers that differ', `POST /api/vars HTTP/1.1\r\nHost: ${host}\r\nX-Workbench: 1\r\nContent-Length: 24\r\nContent-Length: 5\r\nConnection: close\r\n\r\n{"token":80,"value":1.5}`, [400]],
  ['word 256', request('POST', '/api/words', { headers: W, body: '{"index":256,"value":1}' }), [400]],
  ['a word value past 32 bits', request('POST', '/api/words', { headers: W, body: '{"index":175,"value":2147483648}' }), [400]],
  ['a click with x as text', request('POST', '/api/gauges/click', { headers: W, body: '{"gauge":"corvane!us","x":"55","y":9}' }), [400]],
  ['a click on a gauge that is not open', request('POST', '/api/gauges/click', { headers: W, body: '{"gauge":"corvane!gr","x":55,"y":9}' }), [404]],
  ['opening a gauge without a module', request('POST', '/api/gauges/open', { headers: W, body: '{"gauge":"us"}' }), [400, 404]],
  ['opening a module outside the modules folder', request('POST', '/api/gauges/open', { headers: W, body: '{"gauge":"../../etc/passwd!x"}' }), [404]],
  ['opening a gauge the module lacks', request('POST', '/api/gauges/open', { headers: W, body: '{"gauge":"corvane!nonesuch"}' }), [404]],
  ['a speed that is not one', request('POST', '/api/run', { headers: W, body: '{"speed":"ludicrous"}' }), [400]],
  ['a step of no updates', request('POST', '/api/step', { headers: W, body: '{"count":0}' }), [400]],
  ['a step of a million updates', request('POST', '/api/step', { headers: W, body: '{"count":1000000}' }), [400]],
  ['a transport step of no updates', request('POST', '/api/transport', { headers: W, body: '{"step":0}' }), [400]],
  ['a transport pace that is not one', request('POST', '/api/transport', { headers: W, body: '{"speed":"warp"}' }), [400]],
  ['a scrub to a row and to a time at once', request('POST', '/api/transport', { headers: W, body: '{"row":1,"seconds":1}' }), [400]],
  ['a scrub to a time before the flight', request('POST', '/api/transport', { headers: W, body: '{"seconds":-1}' }), [400]],
  ['a step back with no replay chosen', request('POST', '/api/transport', { headers: W, body: '{"step":-1}' }), [422]],
  ['a replay of a track that is not there', request('POST', '/api/replay', { headers: W, body: '{"track":999}' }), [404]],
  ['a track that is not CSV of variables', request('POST', '/api/tracks?name=bad.csv', { headers: { 'X-Workbench': '1' }, body: 'ALTITUDE_OF_THE_MOON\n1\n' }), [422]],
  ['a track with a folder in its name', request('POST', '/api/tracks?name=../x.csv', { headers: { 'X-Workbench': '1' }, body: '73\n1\n' }), [400]],
  ['a track with a backslash in its name', request('POST', '/api/tracks?name=a%5Cb.csv', { headers: { 'X-Workbench': '1' }, body: '73\n1\n' }), [400]],
  ['a track with a control byte in its name', request('POST', '/api/tracks?name=a%1Bb.csv', { headers: { 'X-Workbench': '1' }, body: '73\n1\n' }), [400]],
  ['a console line that is no text', request('POST', '/api/console', { headers: W, body: '{"text":12}' }), [400]],
  ['a script chosen in the page with a folder in its name', request('POST', '/api/console', { headers: W, body: '{"text":"run 1","name":"../x.scn"}' }), [400]],
  ['the callbacks\' results of a gauge that is not open', request('GET', '/api/gauges/results?gauge=corvane!gr'), [404]],
  ['watching what no series follows', request('POST', '/api/watch', { headers: W, body: '{"key":"var:WARP_FACTOR"}' }), [422]],
  ['the points after a negative update', request('GET', '/api/watch?after=-1'), [400]],
  ['no longer watching a series never watched', request('POST', '/api/watch/remove', { headers: W, body: '{"id":999}' }), [404]],
  ['a breakpoint on what no breakpoint takes', request('POST', '/api/breakpoints', { headers: W, body: '{"on":"weather"}' }), [400]],
  ['a breakpoint crossing a value of text', request('POST', '/api/breakpoints', { headers: W, body: '{"on":"crosses","variable":"BANK","value":"30"}' }), [400]],
  ['a breakpoint on an element of a gauge not open', request('POST', '/api/breakpoints', { headers: W, body: '{"on":"text","gauge":"corvane!gr","element":3}' }), [422]],
  ['removing a breakpoint never set', request('POST', '/api/breakpoints/remove', { headers: W, body: '{"id":999}' }), [404]],
  ['a track of a kind there is no reader for', request('POST', '/api/tracks?name=x.exe', { headers: { 'X-Workbench': '1' }, body: 'MZ' }), [422]],
  ['a panel configuration without windows', request('POST', '/api/panel', { headers: { 'X-Workbench': '1' }, body: '[Views]\nx=1\n' }), [422]],
  ['a panel configuration with a bad gauge line', request('POST', '/api/panel', { headers: { 'X-Workbench': '1' }, body: '[Window00]\ngauge00=corvane!us, left, 0\n' }), [422]],
  ['a panel gauge at x -2147483648', request('POST', '/api/panel', { headers: { 'X-Workbench': '1' }, body: '[Window00]\ngauge00=corvane!us,-2147483648,0\n' }), [422]],
  ['a panel gauge at y 16385', request('POST', '/api/panel', { headers: { 'X-Workbench': '1' }, body: '[Window00]\ngauge00=corvane!us,0,16385\n' }), [422]],
  ['a replay of track 0', request('POST', '/api/replay', { headers: W, body: '{"track":0}' }), [400]],
  ['a replay to row -1', request('POST', '/api/replay', { headers: W, body: '{"row":-1}' }), [400]],
  ['a live link without an endpoint', request('POST', '/api/live', { headers: W, body: '{}' }), [400]],
  ['a live link on an endpoint that is a number', request('POST', '/api/live', { headers: W, body: '{"listen":5500}' }), [400]],
  ...['', '70000', '127.0.0.1:', '127.0.0.1:-1', '127.0.0.1:55x', 'example.com:5500', '300.1.1.1:5500', '127.0.0.1:5500:1'].map((listen) =>
    [`a live link on the endpoint "${listen}"`, request('POST', '/api/live', { headers: W, body: JSON.stringify({ listen }) }), [400]]),
  ['a live stop with a body that is not an object', request('POST', '/api/live/stop', { headers: W, body: '[1]' }), [400]],
  ['closing a gauge that is not open', request('POST', '/api/gauges/close', { headers: W, body: '{"gauge":"corvane!gr"}' }), [404]],
  ['the layout of a gauge that is not open', request('GET', '/api/gauges/layout?gauge=corvane!gr'), [404]],
  ['word 256 read', request('GET', '/api/words?index=256'), [400]],
  ['word -1 read', request('GET', '/api/words?index=-1'), [400]],
  ['a frame at scale 0', request('GET', '/api/gauges/frame.png?gauge=corvane!us&scale=0'), [400, 404]],
  ['a frame at scale 99', request('GET', '/api/gauges/frame.png?gauge=corvane!us&scale=99'), [400, 404]],
  ['a hit with no point', request('GET', '/api/gauges/hit?gauge=corvane!us'), [400]],
  ['a log read from row -1', request('GET', '/api/log/rows?from=-1'), [400]],
  ['a log read from an offset that is not a number', request('GET', '/api/log/rows?at=x'), [400]],
  ['the log\'s overview of a column the log lacks', request('GET', '/api/log/overview?columns=alt,nope'), [400]],
  ['the log\'s overview in buckets of no rows', request('GET', '/api/log/overview?bucket_rows=0'), [400]],
  ['the log\'s overview from bucket -1', request('GET', '/api/log/overview?from=-1'), [400]],
  ['the download of a log not written', request('GET', '/api/log/data_log.txt'), [404]],
  ['the flight model under a log, for a column the log lacks', request('GET', '/api/log/truth?columns=alt,nope'), [400]],
  ['a bitmap identifier past 32 bits', request('GET', '/api/bitmaps/corvane/4294967296.png'), [400]],
  ['a bitmap the module lacks', request('GET', '/api/bitmaps/corvane/7.png'), [404]],
  ['a bitmap of a module not loaded', request('GET', '/api/bitmaps/nonesuch/4096.png'), [404]],
  ['a panel window past 63', request('GET', '/api/panel/background?window=64'), [400]],
  ['the bitmap of a window the held configuration lacks', request('GET', '/api/panel/background?window=0'), [404]],
  ['a GET of a command', request('GET', '/api/vars'), [400]],
  ['a route that does not exist', request('GET', '/api/nothing'), [404]],
];

test('every malformed request gets a 4xx answer with a JSON error', async () => {
  for (const [name, bytes, statuses] of malformedCases()) {
    const a = await raw(server.url, bytes);
    assert.ok(statuses.includes(a.status), `${name}: status ${a.status}, body ${a.body.slice(0, 200)}`);
    assert.match(a.headers['content-type'] || '', /^application\/json/, `${name}: content type`);
    const body = JSON.parse(a.body);
    assert.equal(typeof body.error, 'string', `${name}: ${a.body}`);
  }
  assert.ok(server.alive(), 'the server is still running');
});

// Paths that try to reach files: none may answer with anything but a JSON error, and no answer
// may hold a byte of the files named.
const tricks = [
  '/../CMakeLists.txt',
  '/assets/../CMakeLists.txt',
  '/assets/..%2f..%2fCMakeLists.txt',
  '/assets/%2e%2e/%2e%2e/CMakeLists.txt',
  '/assets/..%5c..%5cCMakeLists.txt',
  '/assets/..\\..\\CMakeLists.txt',
  '/%2e%2e%2f%2e%2e%2fetc%2fpasswd',
  '//etc/passwd',
  '/assets//etc/passwd',
  '/assets/workbench.js%00.txt',
  '/assets/workbench.js/../../CMakeLists.txt',
  '/api/log/..%2f..%2fCMakeLists.txt',
  '/api/log/data_log.txt%2f..%2f..%2fCMakeLists.txt',
  '/api/bitmaps/..%2fcorvane/4096.png',
  '/api/bitmaps/corvane/..%2f..%2f4096.png',
  '/api/bitmaps/corvane%2f..%2f..%2fetc/4096.png',
  '/api/gauges/layout/../../../CMakeLists.txt',
  '/C:%5cwindows%5cwin.ini',
  '/assets/%252e%252e%252fCMakeLists.txt',
];

test('no request path reaches a file outside what is served', async () => {
  for (const target of tricks) {
    const a = await raw(server.url, request('GET', target));
    assert.ok(a.status >= 400 && a.status < 500, `${target}: status ${a.status}`);
    assert.doesNotMatch(a.body, /cmake_minimum_required|root:x:0|\[fonts\]/, target);
    assert.equal(typeof JSON.parse(a.body).error, 'string', target);
  }
  // What is served, is served: the page, an asset, a bitmap by identifier, and what the page reads.
  const served = [
    ['/', /text\/html/], ['/cockpit', /text\/html/], ['/assets/workbench.js', /javascript/], ['/api/bitmaps/corvane/4096.png', /image\/png/],
    ['/api/routes', /json/], ['/api/breakpoints', /json/], ['/api/info', /json/], ['/api/modules', /json/], ['/api/state', /json/],
    ['/api/tracks', /json/], ['/api/gauges/layout?gauge=corvane!us', /json/], ['/api/log/rows?from=0', /json/], ['/api/log/overview', /json/],
    ['/api/vars?token=ALTITUDE', /json/], ['/api/words?index=175', /json/], ['/api/panel', /json/],
  ];
  for (const [target, type] of served) {
    const a = await raw(server.url, request('GET', target));
    assert.equal(a.status, 200, target);
    assert.match(a.headers['content-type'], type, target);
  }
});

// A page of another origin that a browser shows may not make the host work, by a GET any more
// than by a POST; the page's own requests, and programs that are no browser, are answered.
test('the API answers the page of its own origin only', async () => {
  const own = `http://${host}`;
  const rows = [
    ['a frame of 4096 pixels for a page elsewhere', '/api/gauges/frame.png?gauge=corvane!us&w=4096', { Origin: 'http://evil.example' }, 403],
    ['the flight model under the log for an image of a page elsewhere', '/api/log/truth', { 'Sec-Fetch-Site': 'cross-site' }, 403],
    ['the state for a page of another port', '/api/state', { 'Sec-Fetch-Site': 'same-site', Origin: `http://127.0.0.1:${Number(port()) + 1}` }, 403],
    ['an event stream for a page elsewhere', '/api/events', { Origin: 'null' }, 403],
    ['the state for the page itself', '/api/state', { 'Sec-Fetch-Site': 'same-origin' }, 200],
    ['the modules for the page itself, with its origin', '/api/modules', { Origin: own, 'Sec-Fetch-Site': 'same-origin' }, 200],
    ['the state typed into the address bar', '/api/state', { 'Sec-Fetch-Site': 'none' }, 200],
    ['the page for a link elsewhere', '/', { 'Sec-Fetch-Site': 'cross-site' }, 200],
  ];
  for (const [name, target, headers, status] of rows) {
    const a = await raw(server.url, request('GET', target, { headers }));
    assert.equal(a.status, status, `${name}: ${a.body.slice(0, 200)}`);
    if (status === 403) assert.match(JSON.parse(a.body).error, /another origin/, name);
  }
});

test('every host variable and word 175 come with the range a slider spans', async () => {
  const { body } = await getJson(server.url, '/api/info');
  for (const v of [...body.variables, body.word175]) {
    assert.ok(Array.isArray(v.range) && v.range.length === 3, `${v.name ?? 'word175'}: ${JSON.stringify(v.range)}`);
    const [min, max, step] = v.range;
    assert.ok(min < max && step > 0 && step <= max - min, `${v.name ?? 'word175'}: ${v.range}`);
  }
});

test('an upload as curl sends it by default, past 8 KiB, is taken; the oldest uploads make room', async () => {
  const track = `ALTITUDE\n${[...Array(4000).keys()].join('\n')}\n`;
  assert.ok(track.length > 8 << 10);
  const upload = (i) => raw(server.url, request('POST', `/api/tracks?name=form${i}.csv`, {
    headers: { 'X-Workbench': '1', 'Content-Type': 'application/x-www-form-urlencoded' }, body: track,
  }));
  const first = await upload(0);
  assert.equal(first.status, 200, first.body.slice(0, 200));
  // The first upload is being replayed: it stays while newer ones are dropped to make room.
  const chosen = await postJson(server.url, '/api/replay', { track: JSON.parse(first.body).id });
  assert.equal(chosen.status, 200);
  for (let i = 1; i < 40; ++i) {
    const a = await upload(i);
    assert.equal(a.status, 200, a.body.slice(0, 200));
  }
  const names = (await getJson(server.url, '/api/tracks')).body.tracks.map((t) => t.name);
  const uploads = names.filter((n) => n.startsWith('form'));
  assert.equal(uploads.length, 16, names.join(' '));
  assert.ok(uploads.includes('form0.csv'), 'the track in use is kept');
  assert.ok(uploads.includes('form39.csv') && !uploads.includes('form1.csv'), uploads.join(' '));
  await postJson(server.url, '/api/replay', { playing: false });
});

// A recording of two samples `hours` apart, every column of a shipped one: a few hundred bytes
// of text, and a row of 41 host values for every update between them.
function sparseRecording(hours) {
  const [header, first] = fs.readFileSync(path.join(env.modules, 'flights', 'c172p-maneuvers.csv'), 'utf8').split('\n');
  const cells = first.split(',');
  const last = [String(Number(cells[0]) + hours * 3600 - 0.1), ...cells.slice(1)].join(',');
  return `${header}\n${first}\n${last}\n`;
}

test('what a flight keeps in memory, not its file, counts toward the bounds', async () => {
  const upload = (name, body) => raw(server.url, request('POST', `/api/tracks?name=${name}`, { headers: { 'X-Workbench': '1' }, body }), { timeout: 60000 });
  const names = async () => (await getJson(server.url, '/api/tracks')).body.tracks.map((t) => t.name);
  const day = await upload('day.csv', sparseRecording(24));
  assert.equal(day.status, 422, day.body.slice(0, 300));
  assert.match(JSON.parse(day.body).error, /^day\.csv is a flight of 1555199 updates of 41 columns: kept in memory it would take \d+\.\d MiB, and the workbench keeps at most 256\.0 MiB of flights/);
  assert.ok(!(await names()).includes('day.csv'));
  // Four hours keep about 110 MiB: two fit, and a third makes room by dropping the oldest.
  for (const name of ['four-a.csv', 'four-b.csv', 'four-c.csv']) {
    const a = await upload(name, sparseRecording(4));
    assert.equal(a.status, 200, a.body.slice(0, 300));
  }
  const kept = await names();
  assert.ok(!kept.includes('four-a.csv') && kept.includes('four-b.csv') && kept.includes('four-c.csv'), kept.join(' '));
  // The server lives on, and answers.
  assert.equal((await getJson(server.url, '/api/state')).status, 200);
});

test('a scrub lands after the rows before it, and a replay ends with its last row', async () => {
  await postJson(server.url, '/api/run', { running: false });
  try {
    const upload = await raw(server.url, request('POST', '/api/tracks?name=three.csv', { headers: { 'X-Workbench': '1' }, body: 'ALTITUDE\n100\n200\n300\n' }));
    assert.equal(upload.status, 200, upload.body);
    const track = JSON.parse(upload.body).id;
    assert.equal((await postJson(server.url, '/api/replay', { track })).status, 200);
    const altitude = async () => (await getJson(server.url, '/api/vars?token=ALTITUDE')).body.value;
    // row: where the scrub lands; the altitude then, or the status of a scrub refused.
    for (const [row, want] of [[1, 100], [2, 200], [3, 300], [4, 422]]) {
      await postJson(server.url, '/api/vars', { name: 'ALTITUDE', value: 0 });
      const a = await postJson(server.url, '/api/replay', { row });
      if (want === 422) assert.equal(a.status, 422, `row ${row}`);
      else assert.equal(await altitude(), want, `scrub to row ${row}`);
    }
    // Stepped from row 1 while paused: rows 1 and 2, then the replay has ended and the host steps on.
    await postJson(server.url, '/api/replay', { row: 1 });
    const replay = async () => (await getJson(server.url, '/api/state')).body.replay;
    for (const [update, want] of [[1, { row: 2, ended: false }], [2, { row: 3, ended: true }], [3, { row: 3, ended: true }]]) {
      await postJson(server.url, '/api/step', { count: 1 });
      await until(`update ${update} published`, async () => (await replay()).row === want.row);
      const r = await replay();
      assert.deepEqual({ row: r.row, ended: r.ended, playing: r.playing }, { ...want, playing: false }, `after update ${update}`);
    }
    assert.equal(await altitude(), 300);
  } finally {
    await postJson(server.url, '/api/run', { running: true });
  }
});

// The first state published after `sequence` (a paused host publishes after every job).
function stateAfter(sequence) {
  return until('the state after the request', async () => {
    const now = (await getJson(server.url, '/api/state')).body;
    return now.sequence > sequence && now;
  });
}

// The state once every request before has been published: a request that does nothing, and the
// state after it.
async function settledState() {
  const sequence = (await getJson(server.url, '/api/state')).body.sequence;
  assert.equal((await postJson(server.url, '/api/run', {})).status, 200);
  return stateAfter(sequence);
}

// What a refused request must leave as it was: the transport and the replay, the live link, the
// open gauges, the notices, the data log and the tracks offered.
async function untouched(s) {
  const tracks = (await getJson(server.url, '/api/tracks')).body.tracks.map((t) => t.name);
  return {
    running: s.running, speed: s.speed, tick: s.tick, replay: { track: s.replay.track, row: s.replay.row },
    live: s.live && { address: s.live.address, port: s.live.port }, open: s.open,
    notices: s.notices.map((n) => n.number), log: s.log, tracks,
  };
}

// Each row: a request the host refuses where setup() leaves it, and its status; nothing of it is
// done.
async function expectRefusedAndUntouched(setup, rows) {
  for (const [name, route, body, status] of rows) {
    await setup();
    const s0 = await settledState();
    const a = await raw(server.url, request('POST', route, { headers: W, body: JSON.stringify(body) }));
    assert.equal(a.status, status, `${name}: ${a.body}`);
    assert.deepEqual(await untouched(await stateAfter(s0.sequence)), await untouched(s0), name);
  }
}

test('a refused request changes nothing: the whole request is checked before any of it is done', async () => {
  await postJson(server.url, '/api/run', { running: false, speed: 'realtime' });
  await postJson(server.url, '/api/replay', { playing: false });
  const dgram = await import('node:dgram');
  const busy = dgram.createSocket('udp4');
  await new Promise((resolve) => busy.bind(0, '127.0.0.1', resolve));
  try {
    const upload = async (name, rows) => {
      const text = `ALTITUDE\n${[...Array(rows)].map((_, i) => 100 * (i + 1)).join('\n')}\n`;
      const a = await raw(server.url, request('POST', `/api/tracks?name=${name}`, { headers: { 'X-Workbench': '1' }, body: text }));
      assert.equal(a.status, 200, a.body);
      return JSON.parse(a.body).id;
    };
    const ten = await upload('ten.csv', 10);
    const five = await upload('five.csv', 5);
    const alone = async () => {
      await postJson(server.url, '/api/run', { running: false, speed: 'realtime' });
      await postJson(server.url, '/api/replay', { playing: false });
    };
    await expectRefusedAndUntouched(alone, [
      ['a pace and a scrub with no track chosen', '/api/transport', { speed: 'fast', row: 99999 }, 422],
      ['a pace and a scrub to a time with no track chosen', '/api/transport', { speed: 'fast', seconds: 1 }, 422],
      ['play and a step back with no track chosen', '/api/transport', { playing: true, step: -1 }, 422],
      ['a track chosen at a row past its end', '/api/replay', { track: ten, row: 99999 }, 422],
      ['a track chosen and played from a row past its end', '/api/replay', { track: ten, row: 11, playing: true }, 422],
      ['a track that is not there, played', '/api/replay', { track: 999, playing: true }, 404],
    ]);

    // A replay at row 3 of ten, recording: a refusal neither moves it nor ends the recording.
    // The play icon shows image 0 while corvane records.
    const playIcon = (await getJson(server.url, '/api/gauges/hit?gauge=corvane!us&x=55&y=9')).body.element;
    const recording = async () => (await getJson(server.url, '/api/state')).body.gauges['corvane!us'][playIcon].s === 0;
    const recordingReplay = async () => {
      await alone();
      assert.equal((await postJson(server.url, '/api/replay', { track: ten, row: 2 })).status, 200);
      assert.equal((await postJson(server.url, '/api/gauges/click', { gauge: 'corvane!us', x: 55, y: 9 })).status, 200);
      await postJson(server.url, '/api/step', { count: 1 });
      await until('the recording to start', recording);
    };
    await expectRefusedAndUntouched(recordingReplay, [
      ['a scrub to the start and a step back from it', '/api/transport', { row: 0, step: -1 }, 422],
      ['play, a scrub to the start and a step back', '/api/transport', { playing: true, row: 0, step: -1 }, 422],
      ['a pace and a scrub past the end', '/api/transport', { speed: 'fast', row: 11 }, 422],
      ['the track chosen again at a row past its end', '/api/replay', { track: ten, row: 99999 }, 422],
      ['another track chosen at a row past its end', '/api/replay', { track: five, row: 7 }, 422],
      ['a scrub past the end, played', '/api/replay', { row: 11, playing: true }, 422],
    ]);
    if (await recording()) await postJson(server.url, '/api/gauges/click', { gauge: 'corvane!us', x: 55, y: 9 });

    // A live link that listens: one refused on a port another program holds leaves it listening.
    const listening = async () => {
      await alone();
      assert.equal((await postJson(server.url, '/api/live', { listen: '127.0.0.1:0' })).status, 200);
      await postJson(server.url, '/api/run', { running: false });
    };
    await expectRefusedAndUntouched(listening, [
      ['a live link on a port another program holds', '/api/live', { listen: `127.0.0.1:${busy.address().port}` }, 422],
    ]);
    await postJson(server.url, '/api/live/stop', {});

    // Uploads at their limit: one that is no track drops none of those kept.
    for (let i = 0; i < 16; ++i) await upload(`full${i}.csv`, 2);
    const before = await untouched(await settledState());
    const refused = await raw(server.url, request('POST', '/api/tracks?name=bad.csv', { headers: { 'X-Workbench': '1' }, body: 'ALTITUDE_OF_THE_MOON\n1\n' }));
    assert.equal(refused.status, 422, refused.body);
    assert.deepEqual((await getJson(server.url, '/api/tracks')).body.tracks.map((t) => t.name), before.tracks);
  } finally {
    busy.close();
    await postJson(server.url, '/api/run', { running: true });
  }
});

test('the newest tab always gets its event stream, however many are left unread', async () => {
  const { hostname, port: p } = new URL(server.url);
  const net = await import('node:net');
  const unread = [];
  let streaming = 0;
  for (let i = 0; i < 30; ++i) {
    const s = net.connect(Number(p), hostname);
    s.on('error', () => {});
    s.on('connect', () => s.write(request('GET', '/api/events').replace('Connection: close', 'Connection: keep-alive')));
    // Read up to the first bytes of its stream, then no more.
    s.once('data', () => { s.pause(); ++streaming; });
    unread.push(s);
  }
  await until('every stream begun', () => streaming === unread.length);
  const started = Date.now();
  const got = await new Promise((resolve) => {
    const req = http.get(new URL('/api/events', server.url), (res) => {
      res.setEncoding('utf8');
      res.on('data', (d) => { if (/^event: state$/m.test(d)) { req.destroy(); resolve(res.statusCode); } });
    });
    req.on('error', () => resolve(0));
    setTimeout(() => { req.destroy(); resolve(-1); }, 5000);
  });
  assert.equal(got, 200, 'a state event on the newest stream');
  assert.ok(Date.now() - started < 3000, `it came after ${Date.now() - started} ms`);
  for (const s of unread) s.destroy();
});

test('a body that stops halfway, and clients that stall, do not hold the host up', async () => {
  // Event streams that are never read, requests that never finish, a body cut short.
  const { hostname, port } = new URL(server.url);
  const net = await import('node:net');
  const stalled = [];
  for (let i = 0; i < 6; ++i) {
    const s = net.connect(Number(port), hostname);
    s.on('error', () => {});
    s.on('connect', () => {
      s.write(request('GET', '/api/events').replace('Connection: close', 'Connection: keep-alive'));
      s.pause(); // read nothing: the server's writes back up
    });
    stalled.push(s);
  }
  for (let i = 0; i < 6; ++i) {
    const s = net.connect(Number(port), hostname);
    s.on('error', () => {});
    s.on('connect', () => s.write(`POST /api/vars HTTP/1.1\r\nHost: ${host}\r\nX-Workbench: 1\r\nContent-Length: 100\r\n\r\n{"tok`));
    stalled.push(s);
  }
  const t0 = await tick();
  const started = Date.now();
  await sleep(3000);
  const t1 = await tick();
  const seconds = (Date.now() - started) / 1000;
  // Real time is 18 updates a second; allow for a busy machine, not for a stall.
  assert.ok(t1 - t0 >= 18 * seconds * 0.7, `the tick went from ${t0} to ${t1} in ${seconds.toFixed(1)} s`);
  const state = await getJson(server.url, '/api/state');
  assert.equal(state.status, 200);
  for (const s of stalled) s.destroy();
});

test('a hundred clients for ten seconds: every request answered, nothing lost, updates going on', async () => {
  const clients = 100;
  const seconds = 10;
  const agentKeep = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const statuses = new Map();
  const failures = [];
  const latencies = [];
  const lastSent = new Array(clients).fill(null);
  let requests = 0;
  let events = 0;

  function call(i, method, target, body) {
    return new Promise((resolve) => {
      const started = performance.now();
      const req = http.request(new URL(target, server.url), {
        method,
        // Half the clients keep their connection, half open one per request.
        agent: i % 2 === 0 ? agentKeep : false,
        headers: body ? { 'Content-Type': 'application/json', 'X-Workbench': '1', 'Content-Length': Buffer.byteLength(body) } : {},
      }, (res) => {
        res.resume();
        res.on('end', () => {
          statuses.set(res.statusCode, (statuses.get(res.statusCode) || 0) + 1);
          latencies.push(performance.now() - started);
          ++requests;
          resolve(res.statusCode);
        });
      });
      req.on('error', (err) => { failures.push(`${method} ${target}: ${err.message}`); resolve(0); });
      req.end(body);
    });
  }

  // Five readers of the event stream, counting the snapshots they get.
  const streams = [];
  for (let k = 0; k < 5; ++k) {
    streams.push(new Promise((resolve) => {
      const req = http.get(new URL('/api/events', server.url), (res) => {
        res.setEncoding('utf8');
        res.on('data', (d) => { events += (d.match(/^event: state$/gm) || []).length; });
        res.on('close', resolve);
        res.on('error', resolve);
      });
      req.on('error', resolve);
      streams[k] = req;
    }));
  }

  const t0 = await tick();
  const started = Date.now();
  const deadline = started + seconds * 1000;
  await Promise.all([...Array(clients)].map(async (_, i) => {
    let n = 0;
    while (Date.now() < deadline) {
      ++n;
      switch (n % 6) {
        case 0: {
          // Each client owns a data-block word (0 to 99) and counts up in it.
          const status = await call(i, 'POST', '/api/words', JSON.stringify({ index: i, value: n }));
          if (status === 200) lastSent[i] = n;
          break;
        }
        case 1: await call(i, 'GET', '/api/state'); break;
        case 2: await call(i, 'GET', `/api/gauges/hit?gauge=corvane!us&x=${n % 508}&y=${n % 85}`); break;
        case 3: await call(i, 'POST', '/api/vars', JSON.stringify({ token: 5000 + i, value: n })); break;
        case 4: await call(i, 'GET', env.build === 'win32' ? '/api/gauges/frame.png?gauge=corvane!us&scale=1' : '/api/bitmaps/corvane/4096.png'); break;
        default: await call(i, 'GET', '/api/log/rows?from=0'); break;
      }
    }
  }));
  const elapsed = (Date.now() - started) / 1000;
  const t1 = await tick();
  for (const s of streams) s.destroy?.();
  agentKeep.destroy();

  assert.deepEqual(failures, [], 'no request failed');
  assert.deepEqual([...statuses.keys()], [200], `statuses ${JSON.stringify([...statuses])}`);
  // Nothing lost: every client's word holds the last value it sent, or 0 if it sent none (the
  // clients that share one kept connection take turns on it, so on a busy machine one may not
  // come round to its word within the ten seconds).
  for (let i = 0; i < clients; ++i) {
    const { body } = await getJson(server.url, `/api/words?index=${i}`);
    assert.equal(body.value, lastSent[i] ?? 0, `word ${i}`);
  }
  const updates = t1 - t0;
  console.log(`# ${clients} clients, ${elapsed.toFixed(1)} s: ${requests} requests (${(requests / elapsed).toFixed(0)} a second), ` +
    `latency median ${percentile(latencies, 50).toFixed(1)} ms, 99th percentile ${percentile(latencies, 99).toFixed(1)} ms; ` +
    `host updates ${updates} (${(updates / elapsed).toFixed(1)} a second); ${events} snapshots to 5 event streams`);
  assert.ok(updates >= 18 * elapsed * 0.8, `the host kept updating: ${updates} updates in ${elapsed.toFixed(1)} s`);
  assert.ok(events >= 5 * 18 * elapsed * 0.5, `event streams kept up: ${events} snapshots`);
  assert.ok(server.alive());
  await until('the server answers as before', async () => (await getJson(server.url, '/api/state')).status === 200);
});

// A reset answers once the state it made is the one served: a page that reads the state on the
// answer sees the tick and the values back at 0, not the ones before. The host runs at a quarter
// of real time, so that the next update, which would publish the state, is up to 2/9 s away when
// the reset's job ends.
test('a reset answers after the state it made is served', async () => {
  await postJson(server.url, '/api/run', { running: true, speed: 'fast' });
  await until('a tick far from 0', async () => (await tick()) > 20000, 60000);
  await postJson(server.url, '/api/run', { running: true, speed: 'quarter' });
  const { body: info } = await getJson(server.url, '/api/info');
  const altitude = String(info.variables.find((v) => v.name === 'ALTITUDE').token);
  try {
    for (let i = 0; i < 5; ++i) {
      await postJson(server.url, '/api/vars', { name: 'ALTITUDE', value: 1234 });
      const before = await until('the altitude set', async () => {
        const s = (await getJson(server.url, '/api/state')).body;
        return s.vars[altitude] === 1234 && s;
      });
      assert.equal((await postJson(server.url, '/api/reset', {})).status, 200);
      const after_ = (await getJson(server.url, '/api/state')).body;
      assert.ok(after_.sequence > before.sequence, `reset ${i}: a state after the reset`);
      assert.ok(after_.tick < 1000, `reset ${i}: the tick ${after_.tick} is the one before the reset`);
      assert.equal(after_.vars[altitude], 0, `reset ${i}: ALTITUDE`);
      // Run up the tick again for the next try.
      await postJson(server.url, '/api/step', { count: 2000 });
    }
  } finally {
    await postJson(server.url, '/api/run', { running: true, speed: 'realtime' });
  }
});

test('every route of the table was tried by a request here', async () => {
  const { body } = await getJson(server.url, '/api/routes');
  assert.ok(body.routes.length > 0);
  const untried = body.routes.filter((r) => {
    const pattern = new RegExp(`^(?:${r.pattern})$`);
    return !tried.some(([method, target]) => method === r.method && pattern.test(target));
  });
  assert.deepEqual(untried.map((r) => `${r.method} ${r.path}`), [], 'routes no request here tried');
});

test('the live link: started and stopped, its refusals counted by reason in the state', async () => {
  const dgram = await import('node:dgram');
  const started = await postJson(server.url, '/api/live', { listen: '127.0.0.1:0' });
  assert.equal(started.status, 200, JSON.stringify(started.body));
  const { port: live } = started.body;
  assert.ok(live > 0);
  const link = async () => (await getJson(server.url, '/api/state')).body.live;
  assert.deepEqual({ ...(await until('the link in the state', link)), age: undefined }, {
    state: 'waiting', address: '127.0.0.1', port: live, age: undefined, samples_per_second: 0, received: 0, shown: 0, replaced: 0,
    new_flights: 0, new_senders: 0,
    refused: { wrong_columns: 0, not_a_number: 0, not_finite: 0, too_long: 0, other_sender: 0, out_of_order: 0, repeated: 0, total: 0 },
  });
  const socket = dgram.createSocket('udp4');
  try {
    for (const text of ['1,2,3', 'x'.repeat(9000)]) {
      await new Promise((resolve, reject) => socket.send(text, live, '127.0.0.1', (e) => (e ? reject(e) : resolve())));
    }
    const seen = await until('both datagrams counted', async () => { const l = await link(); return l.received === 2 && l; });
    assert.equal(seen.state, 'waiting', 'refused datagrams are no sample');
    assert.deepEqual([seen.refused.wrong_columns, seen.refused.too_long, seen.refused.total], [1, 1, 2]);
  } finally {
    socket.close();
  }
  // Paused, the link still counts what arrives.
  await postJson(server.url, '/api/run', { running: false });
  const paused = dgram.createSocket('udp4');
  try {
    await new Promise((resolve, reject) => paused.send('1,2,3', live, '127.0.0.1', (e) => (e ? reject(e) : resolve())));
    await until('a datagram counted while paused', async () => (await link()).received === 3);
  } finally {
    paused.close();
    await postJson(server.url, '/api/run', { running: true });
  }
  // Started again on the same port: the link is replaced, its counts start anew.
  assert.equal((await postJson(server.url, '/api/live', { listen: `127.0.0.1:${live}` })).status, 200);
  await until('the counts to start anew', async () => (await link())?.received === 0);
  // On every address: the answer and a notice say that other machines may send to it.
  const everywhere = await postJson(server.url, '/api/live', { listen: '0.0.0.0:0' });
  assert.equal(everywhere.status, 200, JSON.stringify(everywhere.body));
  assert.match(everywhere.body.warning, /^live: listening on 0\.0\.0\.0:\d+, beyond this machine/);
  await until('the warning among the notices', async () =>
    (await getJson(server.url, '/api/state')).body.notices.some((n) => n.text === everywhere.body.warning));
  assert.equal((await postJson(server.url, '/api/live', { listen: '127.0.0.1:0' })).body.warning, undefined);
  assert.equal((await postJson(server.url, '/api/live/stop', {})).status, 200);
  await until('the link off', async () => (await link()) === null);
});

// A request of every route that would change something if it were let through; the rest are
// sent with an empty object.
const changingRequests = {
  '/api/modules/reload': '{"module":"corvane"}',
  '/api/gauges/open': '{"gauge":"tessory!tessory"}',
  '/api/gauges/close': '{"gauge":"corvane!us"}',
  '/api/gauges/click': '{"gauge":"corvane!us","x":55,"y":9}', // the play icon: a recording
  '/api/vars': '{"name":"BANK","value":33}',
  '/api/words': '{"index":175,"value":12345}',
  '/api/run': '{"running":true}',
  '/api/step': '{"count":5}',
  '/api/transport': '{"playing":true}',
  '/api/tracks?name=keyless.csv': '73\n1\n',
  '/api/replay': '{"track":1,"playing":true}',
  '/api/live': '{"listen":"127.0.0.1:0"}',
  '/api/panel': '[Window00]\ngauge00=tessory!tessory, 0, 0\n',
  '/api/console': '{"text":"run 5"}',
  '/api/watch': '{"key":"var:BANK"}',
  '/api/breakpoints': '{"on":"crosses","variable":"BANK","value":-20}',
};
// A target of each route of the table.
function targetOf(route) {
  if (route.path === '/assets/NAME') return '/assets/workbench.js';
  if (route.path === '/api/bitmaps/MODULE/ID.png') return '/api/bitmaps/corvane/4096.png';
  if (route.path === '/api/tracks' && route.method === 'POST') return '/api/tracks?name=keyless.csv';
  return route.path;
}

test('beyond loopback every route refuses a missing or wrong key, and the view key the control routes, changing nothing', { skip: !ownAddress() && 'this machine has no address but loopback' }, async () => {
  const folder = workFolder('robustness-keys');
  const s = await startKeyedServer(['--modules', env.modules, '--paused', '--out', folder], { cwd: folder });
  try {
    const control = (method, target, body = '') => keyedRequest(s.url, method, target, { key: s.controlKey, body });
    assert.equal((await control('POST', '/api/gauges/open', '{"gauge":"corvane!us"}')).status, 200);
    const routes = JSON.parse((await control('GET', '/api/routes')).body).routes;
    // What any of the requests would change, read with the control key.
    const fingerprint = async () => {
      const state = JSON.parse((await control('GET', '/api/state')).body);
      const tracks = JSON.parse((await control('GET', '/api/tracks')).body);
      const panel = JSON.parse((await control('GET', '/api/panel')).body);
      const watched = JSON.parse((await control('GET', '/api/watch')).body).series;
      const breakpoints = JSON.parse((await control('GET', '/api/breakpoints')).body).breakpoints;
      return JSON.stringify({
        tick: state.tick, running: state.running, open: state.open, vars: state.vars, words: state.words, live: state.live,
        log: state.log.exists, replay: state.replay, module_files: state.module_files, tracks, panel, watched, breakpoints,
        recorded: fs.existsSync(path.join(folder, 'data_log.txt')),
      });
    };
    const before = await fingerprint();
    // A client of its own for the wrong keys, whose waits hold up no other client.
    const wrongClient = '127.0.0.1';
    const wrongKey = s.viewKey.replace(/^./, (c) => (c === 'a' ? 'b' : 'a'));
    let waited = false;
    for (const route of routes) {
      const target = targetOf(route);
      const body = route.method === 'POST' ? changingRequests[target] ?? '{}' : '';
      const name = `${route.method} ${route.path}`;
      const none = await keyedRequest(s.url, route.method, target, { body });
      assert.equal(none.status, 401, `${name} without a key: ${none.body}`);
      assert.equal(JSON.parse(none.body).key, 'missing', name);
      for (const how of ['query', 'cookie']) {
        const wrong = await keyedRequest(s.url, route.method, target, how === 'query'
          ? { body, key: wrongKey, from: wrongClient }
          : { body, cookie: `gaugehost_key_${new URL(s.url).port}=${wrongKey}`, from: wrongClient });
        // Refused as wrong, or, while its client waits after a wrong key, not looked at.
        assert.ok([401, 429].includes(wrong.status), `${name} with a wrong key in its ${how}: ${wrong.status} ${wrong.body}`);
        assert.doesNotMatch(wrong.body, new RegExp(wrongKey), `${name}: a refusal does not repeat the key`);
        if (wrong.status === 429) assert.ok(Number(wrong.headers['retry-after']) >= 1, `${name}: Retry-After`);
        waited ||= wrong.status === 429;
      }
      if (route.key === 'control') {
        const view = await keyedRequest(s.url, route.method, target, { body, key: s.viewKey });
        assert.equal(view.status, 403, `${name} with the view key: ${view.body}`);
      }
    }
    assert.ok(waited, 'the wrong keys made their client wait');
    assert.equal(await fingerprint(), before, 'nothing changed');
    // What the view key may do, it does: the cockpit's page, the state, and a click that starts
    // the recorder.
    for (const target of ['/cockpit', '/api/state', '/api/panel', '/api/gauges/layout?gauge=corvane!us']) {
      assert.equal((await keyedRequest(s.url, 'GET', target, { key: s.viewKey })).status, 200, target);
    }
    const click = await keyedRequest(s.url, 'POST', '/api/gauges/click', { key: s.viewKey, body: changingRequests['/api/gauges/click'] });
    assert.equal(click.status, 200, click.body);
    // The keys are printed in the two addresses and nowhere else.
    assert.equal(s.output().split(s.viewKey).length - 1, 1, 'the view key printed once');
    assert.equal(s.output().split(s.controlKey).length - 1, 1, 'the control key printed once');
    assert.ok(!s.errors().includes(s.viewKey) && !s.errors().includes(s.controlKey) && !s.errors().includes(wrongKey), 'no key on standard error');
  } finally {
    await s.stop();
  }
});

// The command line of serve: what it prints where, and what it refuses.
test('serve on the command line', async () => {
  const help = await runGaugehost(['serve', '--help']);
  assert.equal(help.code, 0);
  assert.match(help.stdout, /^usage: gaugehost serve/);
  assert.equal(help.stderr, '');

  const routes = await runGaugehost(['serve', '--routes']);
  assert.equal(routes.code, 0);
  assert.match(routes.stdout, /^\| method \| path \|/);

  const refusals = [
    [['--listen', ''], /^gaugehost serve: --listen takes an address/],
    [['--port', '8\x1b[31m'], /^gaugehost serve: --port takes 0 to 65535, not 8\\x1[bB]\[31m$/m],
    [['--live', '127.0.0.1:99999'], /^gaugehost serve: --live 127\.0\.0\.1:99999: /m],
    [['--port', String(port())], new RegExp(`^gaugehost serve: cannot listen on 127\\.0\\.0\\.1 port ${port()}: the port is in use \\(--port 0 takes a free one\\)`, 'm')],
  ];
  for (const [args, message] of refusals) {
    const r = await runGaugehost(['serve', '--modules', env.modules, ...args]);
    assert.notEqual(r.code, 0, args.join(' '));
    assert.match(r.stderr, message, `${args.join(' ')}: ${r.stderr}`);
    assert.doesNotMatch(r.stderr, /\x1b/, 'no raw escape byte');
  }

  if (env.build === 'native') {
    // The address is what a caller waits for: not able to show it, serve stops.
    const full = fs.openSync('/dev/full', 'w');
    const r = await runGaugehost(['serve', '--modules', env.modules, '--port', '0'], { stdout: full });
    fs.closeSync(full);
    assert.equal(r.code, 1, r.stderr);
    assert.match(r.stderr, /^gaugehost serve: cannot show the address served/m);
  }

  // A flight too long to keep, asked for by name, stops serve with the reason.
  const days = workFolder('robustness-day');
  fs.writeFileSync(path.join(days, 'day.csv'), sparseRecording(24));
  const day = await runGaugehost(['serve', '--modules', env.modules, '--port', '0', '--track', path.join(days, 'day.csv')]);
  assert.equal(day.code, 1, day.stderr);
  assert.match(day.stderr, /^gaugehost serve: day\.csv is a flight of 1555199 updates of 41 columns: kept in memory it would take/m);

  // localhost is loopback, and so is 127.0.0.1 however it is written: no warning that other
  // machines may reach it, and the Host check on.
  for (const listen of ['localhost', '127.1', '0x7f000001']) {
    const local = await startServer(['--modules', env.modules, '--listen', listen], { cwd: workFolder('robustness-localhost') });
    try {
      assert.doesNotMatch(local.output(), /other machines/, listen);
      const { port: served } = new URL(local.url);
      const evil = await raw(local.url, `GET /api/state HTTP/1.1\r\nHost: evil.com:${served}\r\nConnection: close\r\n\r\n`);
      assert.equal(evil.status, 403, `${listen}: ${evil.body}`);
      const own = await raw(local.url, `GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:${served}\r\nConnection: close\r\n\r\n`);
      assert.equal(own.status, 200, `${listen}: ${own.body}`);
    } finally {
      await local.stop();
    }
  }

  // --live: the link listens from the start, and says so when it listens beyond this machine.
  for (const [listen, beyond] of [['127.0.0.1:0', false], ['0.0.0.0:0', true]]) {
    const s = await startServer(['--modules', env.modules, '--live', listen], { cwd: workFolder('robustness-live') });
    try {
      const live = (await getJson(s.url, '/api/state')).body.live;
      assert.equal(live.state, 'waiting');
      assert.equal(live.address, listen.split(':')[0]);
      await until('the live link to say where it listens', async () => /live: listening/.test(s.errors()));
      assert.match(s.errors(), new RegExp(`^gaugehost serve: live: listening on ${listen.split(':')[0].replace(/\./g, '\\.')}:${live.port}`, 'm'));
      assert.equal(/beyond this machine/.test(s.errors()), beyond, s.errors());
    } finally {
      await s.stop();
    }
  }
});

// The modules as they come (released ones with no bitmaps folder beside them; a native one needs
// its own) in a folder of their own: a module file written over, or another moved into its
// place, while one of its gauges runs.
test('a module file written over or moved over while its gauge runs: the host runs on, a reload takes the new file', async () => {
  const modules = workFolder('robustness-reload-modules');
  for (const name of ['corvane', 'tessory', 'brindel']) {
    fs.copyFileSync(path.join(env.modules, `${name}.gau`), path.join(modules, `${name}.gau`));
    const bitmaps = path.join(env.modules, `${name}.bitmaps`);
    if (fs.existsSync(bitmaps)) fs.cpSync(bitmaps, path.join(modules, `${name}.bitmaps`), { recursive: true });
  }
  const s = await startServer(['--modules', modules], { cwd: workFolder('robustness-reload') });
  try {
    assert.equal((await postJson(s.url, '/api/gauges/open', { gauge: 'corvane!us' })).status, 200);
    const tick = async () => (await getJson(s.url, '/api/state')).body.tick;
    const gaugesOf = async (name) => (await getJson(s.url, '/api/modules')).body.modules.find((m) => m.name === name).gauges;

    // Written in place, as cp writes: the module loaded runs on, through looks at the file.
    fs.writeFileSync(path.join(modules, 'corvane.gau'), fs.readFileSync(path.join(env.modules, 'tessory.gau')));
    const t0 = await tick();
    await until('two seconds of updates', async () => (await tick()) > t0 + 40);
    const written = await postJson(s.url, '/api/modules/reload', { module: 'corvane' });
    assert.deepEqual([written.status, written.body.reloaded], [200, true], JSON.stringify(written.body));
    assert.deepEqual(await gaugesOf('corvane'), ['tessory']);

    // Moved into its place, and reloaded at once: before any look found the file settled.
    const incoming = path.join(modules, 'incoming.tmp');
    fs.copyFileSync(path.join(env.modules, 'brindel.gau'), incoming);
    fs.renameSync(incoming, path.join(modules, 'corvane.gau'));
    const moved = await postJson(s.url, '/api/modules/reload', { module: 'corvane' });
    assert.deepEqual([moved.status, moved.body.reloaded], [200, true], JSON.stringify(moved.body));
    assert.deepEqual(await gaugesOf('corvane'), ['brindel']);
    assert.equal((await postJson(s.url, '/api/gauges/open', { gauge: 'corvane!brindel' })).status, 200);
    const t1 = await tick();
    await until('the host to update on', async () => (await tick()) > t1 + 18);
    assert.ok(s.alive(), s.errors());
  } finally {
    await s.stop();
  }
});

// The copies a server loads its modules from go with it; those of a server that was killed go
// at the next start. (The native build names the copies' folder after the process.)
test('the private copies go with the server, and the next start removes those of a server killed', { skip: env.build !== 'native' && 'the Windows build names its process by a number of its own' }, async () => {
  const modules = workFolder('robustness-copies-modules');
  fs.copyFileSync(path.join(env.modules, 'tessory.gau'), path.join(modules, 'tessory.gau'));
  const copiesOf = (pid) => fs.readdirSync(os.tmpdir()).filter((n) => n.startsWith(`gaugehost-modules-${pid}-`));
  const killed = await startServer(['--modules', modules], { cwd: workFolder('robustness-copies') });
  try {
    assert.equal(copiesOf(killed.pid).length, 1);
  } finally {
    process.kill(killed.pid, 'SIGKILL');
    await killed.exited;
  }
  assert.equal(copiesOf(killed.pid).length, 1, 'a killed server removes nothing');
  const next = await startServer(['--modules', modules], { cwd: workFolder('robustness-copies') });
  try {
    assert.deepEqual(copiesOf(killed.pid), []);
    assert.equal(copiesOf(next.pid).length, 1);
  } finally {
    assert.deepEqual(await next.stop(), { code: 0, signal: null });
  }
  assert.deepEqual(copiesOf(next.pid), []);
});

test('a .csv under scenarios/ that is not a track is named and left out', async () => {
  const checkout = workFolder('robustness-checkout');
  fs.writeFileSync(path.join(checkout, 'CMakeLists.txt'), '');
  fs.mkdirSync(path.join(checkout, 'scenarios', 'flights'), { recursive: true });
  fs.writeFileSync(path.join(checkout, 'scenarios', 'good.csv'), 'ALTITUDE\n1\n2\n');
  fs.writeFileSync(path.join(checkout, 'scenarios', 'flights', 'bad.csv'), 'ALTITUDE_OF_THE_MOON\n1\n');
  const modules = path.join(checkout, 'modules');
  fs.mkdirSync(modules);
  fs.copyFileSync(path.join(env.modules, 'corvane.gau'), path.join(modules, 'corvane.gau'));
  const s = await startServer(['--modules', modules], { cwd: checkout });
  try {
    const names = (await getJson(s.url, '/api/tracks')).body.tracks.map((t) => t.name);
    assert.deepEqual(names, ['good.csv']);
    assert.match(s.errors(), /^gaugehost serve: left out .*bad\.csv: /m);
  } finally {
    await s.stop();
  }
});
