// Talking to the server: every request of the page goes through request(), which reads the
// JSON answer and turns a refusal into a RequestError carrying the server's own words.
//
// Commands are POSTs with the X-Workbench header (the server refuses a change without it); the
// host thread runs each between two updates.

export class RequestError extends Error {
  constructor(message, status) {
    super(message);
    this.name = 'RequestError';
    this.status = status; // 0 when the server could not be reached
  }
}

// A page opened beyond loopback with its key in the address (?key=) has it as a cookie from its
// first answer on: the key goes from the address bar, and from the history, at once.
export function dropKeyFromAddress() {
  const url = new URL(window.location.href);
  if (!url.searchParams.has('key')) return;
  url.searchParams.delete('key');
  window.history.replaceState(null, '', url.pathname + url.search + url.hash);
}

// A path with its query, each value encoded: withQuery('/api/vars', { token: 80 }).
export function withQuery(path, params) {
  const query = new URLSearchParams(params).toString();
  return query ? `${path}?${query}` : path;
}

async function request(path, init) {
  let r;
  try {
    r = await fetch(path, init);
  } catch (err) {
    throw new RequestError(`the server cannot be reached (${err.message})`, 0);
  }
  const answer = await r.json().catch(() => null);
  if (!r.ok) throw new RequestError(answer?.error || `HTTP ${r.status}`, r.status);
  if (answer === null) throw new RequestError(`HTTP ${r.status}: the answer is not JSON`, r.status);
  return answer;
}

export function get(path, params = {}) {
  return request(withQuery(path, params), { cache: 'no-store' });
}

// body is sent as JSON unless a type is given (CSV and panel configurations go as text).
export function post(path, body, type = 'application/json') {
  return request(path, {
    method: 'POST',
    headers: { 'Content-Type': type, 'X-Workbench': '1' },
    body: type === 'application/json' ? JSON.stringify(body) : body,
  });
}
