// Colours as the modules give them, Windows colour values 0x00BBGGRR, written for the page: as
// CSS to draw with, and as #RRGGBB to show.

export function cssColour(c) {
  return `rgb(${c & 255}, ${(c >> 8) & 255}, ${(c >> 16) & 255})`;
}
export function hexColour(c) {
  const h = (v) => v.toString(16).padStart(2, '0').toUpperCase();
  return `#${h(c & 255)}${h((c >> 8) & 255)}${h((c >> 16) & 255)}`;
}
