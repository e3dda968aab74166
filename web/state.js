// The host's state as the server sends it: server-sent events, one snapshot after another,
// newest first (a slow tab skips snapshots rather than falling behind). Each snapshot is handed
// to onState together with the one before it, so that the page touches only what changed.

export class StateStream {
  // onState(state, previous): every snapshot; onConnection(connected): the stream opened or dropped.
  constructor({ onState, onConnection }) {
    this.onState = onState;
    this.onConnection = onConnection;
    this.latest = null;
    this.stats = { states: 0, stateMs: 0 }; // snapshots taken in, and the time spent on them
  }

  connect() {
    const events = new EventSource('/api/events');
    events.addEventListener('state', (e) => this.take(JSON.parse(e.data)));
    events.onopen = () => this.onConnection(true);
    events.onerror = () => this.onConnection(false);
  }

  // Resolves with the first snapshot, at once if it has come.
  first() {
    if (this.latest) return Promise.resolve(this.latest);
    return new Promise((resolve) => { this.firstWaiting = [...(this.firstWaiting || []), resolve]; });
  }

  take(state) {
    const t0 = performance.now();
    const previous = this.latest;
    this.latest = state;
    this.onState(state, previous);
    this.stats.states += 1;
    this.stats.stateMs += performance.now() - t0;
    for (const resolve of this.firstWaiting?.splice(0) || []) resolve(state);
  }
}
