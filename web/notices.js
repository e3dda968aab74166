// The connection badge in the header: live, reconnecting, or for a few seconds the last
// refusal or failure, then back to the connection's own state.

const SHOW_PROBLEM_MS = 4000;

export class Notices {
  constructor(badge) {
    this.badge = badge;
    this.connected = false;
    this.everConnected = false;
    this.timer = null;
  }

  // The event stream opened (true) or dropped (false).
  connection(connected) {
    this.connected = connected;
    this.everConnected ||= connected;
    if (this.timer === null) this.showConnection();
  }

  // Bound, so that it can be handed to .catch() as it is.
  report = (err) => {
    this.show(String(err?.message || err), 'badge warn');
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.showConnection();
    }, SHOW_PROBLEM_MS);
  };

  showConnection() {
    if (this.connected) this.show('live', 'badge on');
    else this.show(this.everConnected ? 'reconnecting' : 'connecting', 'badge off');
  }

  show(text, className) {
    this.badge.textContent = text;
    this.badge.className = className;
  }
}
