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
