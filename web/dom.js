// Small helpers for building and updating the page.

export const $ = (id) => document.getElementById(id);

export function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

// Sets an element's text only when it differs, sparing the page a layout per snapshot.
export function setText(el, text) {
  if (el.textContent !== text) el.textContent = text;
}

// What a person reads is shown at most four times a second, though states come 18 times a second
// or more: all the page's readings change together, on one beat. A reading handed a value shows it
// once the task that handed it ends, or when a quarter of a second has passed since the last beat,
// with the newest value handed in meanwhile; so a paused host's last state is always shown.
const kReadingInterval = 250;

const pendingReadings = new Map(); // show -> the newest value for it
let lastBeat = -Infinity;
let beat = null;

function showReadings() {
  beat = null;
  lastBeat = performance.now();
  const due = [...pendingReadings];
  pendingReadings.clear();
  for (const [show, value] of due) show(value);
}

// A reading: show(value) called on the page's beat with the newest value.
export function paced(show) {
  return (value) => {
    pendingReadings.set(show, value);
    if (beat === null) beat = setTimeout(showReadings, Math.max(0, lastBeat + kReadingInterval - performance.now()));
  };
}
