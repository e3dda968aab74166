// The connection badge in the header (live, reconnecting, host stopped, or for a few seconds the
// last refusal or failure) and the console: every error and notice of the page kept in a list with
// its time.

const SHOW_PROBLEM_MS = 4000;
const CONSOLE_ENTRIES = 500; // the oldest go beyond this

function timeOfDay(date) {
  return date.toTimeString().slice(0, 8);
}

export class Notices {
  // badge: the header's connection badge; list: the console's list.
  constructor(badge, list) {
    this.badge = badge;
    this.list = list;
    this.connected = false;
    this.everConnected = false;
    this.timer = null;
    this.hostStopped = null; // why the host thread stopped, while it is stopped
  }

  // The state's word on the host thread: stopped by a fault, the badge says so for as long as it
  // is, and the console says why once.
  host(host) {
    const stopped = host?.state === 'stopped' ? host.reason || 'the host thread stopped' : null;
    if (stopped === this.hostStopped) return;
    this.hostStopped = stopped;
    if (stopped) this.add('error', stopped);
    if (this.timer === null) this.showConnection();
  }

  // The event stream opened (true) or dropped (false).
  connection(connected) {
    this.connected = connected;
    this.everConnected ||= connected;
    if (this.timer === null) this.showConnection();
  }

  // Bound, so that it can be handed to .catch() as it is.
  report = (err) => {
    this.add('error', String(err?.message || err));
    this.show(String(err?.message || err), 'badge warn');
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.showConnection();
    }, SHOW_PROBLEM_MS);
  };

  // Something worth knowing that is not a failure of the page's request: a panel configuration
  // problem, a module that did not load.
  notice(text) {
    this.add('notice', text);
  }

  // What the host told along the way (a click on the play icon that started no recording, a
  // recording that stopped without one), numbered by the host: each is added once.
  hostNotices(list) {
    for (const n of list || []) {
      if (n.number <= (this.lastHostNotice || 0)) continue;
      this.notice(n.text);
      this.lastHostNotice = n.number;
    }
  }

  add(kind, text) {
    const entry = document.createElement('li');
    entry.className = kind;
    entry.dataset.kind = kind;
    const time = document.createElement('time');
    const now = new Date();
    time.dateTime = now.toISOString();
    time.textContent = timeOfDay(now);
    entry.append(time, ` ${text}`);
    this.list.querySelector('.hint')?.remove();
    this.list.prepend(entry);
    while (this.list.children.length > CONSOLE_ENTRIES) this.list.lastElementChild.remove();
  }

  showConnection() {
    if (this.connected && this.hostStopped) this.show('host stopped', 'badge warn');
    else if (this.connected) this.show('live', 'badge on');
    else this.show(this.everConnected ? 'reconnecting' : 'connecting', 'badge off');
  }

  show(text, className) {
    this.badge.textContent = text;
    this.badge.className = className;
  }
}
