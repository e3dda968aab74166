// The page's one queue of gauge frames (Windows build, where the server draws them): each view
// asks for its newest picture only, and frames are fetched two at a time for the whole page, for
// the browser keeps six connections to a server and the event stream and the commands need
// theirs. Only gauges the newest state has open are asked for, and none that is being closed, so
// that no frame is refused.

export class FrameQueue {
  // state(): the newest snapshot of the host.
  constructor(state, limit = 2) {
    this.state = state;
    this.limit = limit;
    this.busy = 0;
    this.waiting = new Set();
    this.fetching = new Map(); // view -> its frame on the way
    this.closing = new Set(); // gauge ids held back until a snapshot shows them closed
  }

  want(view) {
    const open = this.state().open.includes(view.id);
    if (!open) this.closing.delete(view.id);
    if (!open || this.closing.has(view.id)) return;
    this.waiting.add(view);
    this.pump();
  }

  // Before gauge id is closed: resolves when no frame of it is on the way, and none is asked
  // for until the host shows it closed, or until release(id) if the host refuses.
  async hold(id) {
    this.closing.add(id);
    for (const view of this.waiting) if (view.id === id) this.waiting.delete(view);
    await Promise.all([...this.fetching].filter(([view]) => view.id === id).map(([, frame]) => frame));
  }

  release(id) {
    this.closing.delete(id);
  }

  forget(view) {
    this.waiting.delete(view);
  }

  pump() {
    while (this.busy < this.limit && this.waiting.size) {
      const view = this.waiting.values().next().value;
      this.waiting.delete(view);
      ++this.busy;
      this.fetching.set(view, view.fetchFrame().finally(() => {
        this.fetching.delete(view);
        --this.busy;
        this.pump();
      }));
    }
  }
}
