// The cockpit's link to the server: the newest state as a stream of snapshots, kept up however
// the network behaves. A stream that drops is said at once; the link tries again after a wait
// that grows with each failure (and at once when the browser says it is online again), asking
// first for the newest state, so that the screen comes back to it without a reload. The
// server's refusal of the key (a server started again with new keys) is told apart from a
// server that cannot be reached.

const FIRST_WAIT_MS = 500;
const LONGEST_WAIT_MS = 8000;
const KEY_REFUSED_WAIT_MS = 30000;

export class CockpitLink {
  // onState(state): every snapshot, newest only; onStatus(status): the link's status changed;
  // onReconnected(): the link is back after a drop (what the server holds may have changed).
  constructor({ onState, onStatus, onReconnected }) {
    this.onState = onState;
    this.onStatus = onStatus;
    this.onReconnected = onReconnected;
    this.latest = null;
    this.latestAt = 0; // Date.now() of the newest snapshot
    this.failures = 0;
    this.everLive = false;
    this.events = null;
    this.timer = null;
    // connecting, live, reconnecting, key (refused: missing or wrong), wait (told to wait)
    this.status = { state: 'connecting', since: Date.now(), retryAt: 0, key: null, reconnects: 0 };
    window.addEventListener('online', () => {
      if (this.status.state !== 'live') this.connect();
    });
    // A stream the browser knows is cut may stay silent for long before it errors: the drop is
    // shown at once.
    window.addEventListener('offline', () => {
      if (!this.events) return;
      this.closeStream();
      this.retry();
    });
  }

  start() {
    this.connect();
  }

  setStatus(state, extra = {}) {
    const same = this.status.state === state;
    this.status = { ...this.status, state, since: same ? this.status.since : Date.now(), ...extra };
    this.onStatus(this.status);
  }

  take(state) {
    this.latest = state;
    this.latestAt = Date.now();
    this.onState(state);
  }

  // Asks for the newest state, then opens the stream; or waits and tries again.
  async connect() {
    clearTimeout(this.timer);
    this.timer = null;
    this.closeStream();
    let answer;
    try {
      answer = await fetch('/api/state', { cache: 'no-store' });
    } catch {
      this.retry();
      return;
    }
    if (answer.status === 401) {
      const body = await answer.json().catch(() => ({}));
      this.retry(KEY_REFUSED_WAIT_MS, 'key', { key: body.key || 'wrong' });
      return;
    }
    if (answer.status === 429) {
      const seconds = Number(answer.headers.get('Retry-After')) || 1;
      this.retry(seconds * 1000, 'wait');
      return;
    }
    const state = answer.ok ? await answer.json().catch(() => null) : null;
    if (!state) {
      this.retry();
      return;
    }
    const back = this.everLive;
    this.take(state);
    if (back) this.onReconnected();
    this.openStream(back);
  }

  openStream(back) {
    const events = new EventSource('/api/events');
    this.events = events;
    events.addEventListener('state', (e) => {
      if (this.events === events) this.take(JSON.parse(e.data));
    });
    events.onopen = () => {
      if (this.events !== events) return;
      this.failures = 0;
      this.everLive = true;
      this.setStatus('live', { retryAt: 0, key: null, reconnects: this.status.reconnects + (back ? 1 : 0) });
    };
    events.onerror = () => {
      if (this.events !== events) return;
      this.closeStream();
      this.retry();
    };
  }

  closeStream() {
    if (!this.events) return;
    this.events.close();
    this.events = null;
  }

  // Tries again after `wait` ms (by default one that doubles with each failure in a row).
  retry(wait, state = this.everLive ? 'reconnecting' : 'connecting', extra = {}) {
    this.failures += 1;
    const ms = wait ?? Math.min(LONGEST_WAIT_MS, FIRST_WAIT_MS * 2 ** (this.failures - 1));
    this.setStatus(state, { retryAt: Date.now() + ms, key: null, ...extra });
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.connect(), ms);
  }
}
