// What lies under a point of a gauge, found in the page from the gauge's layout and its present
// state, the way the host finds it for a click or a tooltip:
//  - the tooltip is that of the innermost parent area with a help identifier that holds the
//    point (parents nest, so the last in the list that holds it is innermost);
//  - the cursor is that of the first child area a left click would reach;
//  - the element is the topmost drawn there: elements are drawn in tree order, so the last that
//    covers the point. An icon covers the box of the bitmap it shows.
// An area whose box is all zeros is the whole gauge. Pure functions: no page, no server.

const CURSOR_HAND = 5;

function holds(box, x, y, gauge) {
  if (box.x === 0 && box.y === 0 && box.w === 0 && box.h === 0) {
    return x >= 0 && y >= 0 && x < gauge.w && y < gauge.h;
  }
  return x >= box.x && y >= box.y && x < box.x + box.w && y < box.y + box.h;
}

// The box an element covers now. The layout gives a readout's box and an image's bitmap; an
// icon showing one of its further bitmaps covers that bitmap's size (none if the module has none).
export function coveredSize(element, state, sizeOf) {
  if (element.kind === 'icon' && state && state.s > 0) {
    return sizeOf(element.resource + state.s) || { w: 0, h: 0 };
  }
  return { w: element.w, h: element.h };
}

// layout: as /api/gauges/layout gives it; states: the gauge's element states of a snapshot;
// sizeOf(resource): {w, h} of one of the module's bitmaps, or null.
export function hitTest(layout, states, sizeOf, x, y) {
  const hit = { help: 0, cursor: -1, clickable: false, element: -1 };
  for (const area of layout.mouse_areas) {
    if (area.kind === 'parent' && area.help !== 0 && holds(area, x, y, layout)) hit.help = area.help;
  }
  const click = layout.mouse_areas.find((area) => area.clickable && holds(area, x, y, layout));
  if (click) {
    hit.cursor = click.cursor;
    hit.clickable = true;
  }
  layout.elements.forEach((element, i) => {
    const { w, h } = coveredSize(element, states?.[i], sizeOf);
    if (x >= element.x && y >= element.y && x < element.x + w && y < element.y + h) hit.element = i;
  });
  return hit;
}

export function helpIdText(help) {
  return `0x${help.toString(16).toUpperCase().padStart(4, '0')}`;
}

// A hit in the words of the server's /api/gauges/hit; helpTexts as /api/info names them.
export function describeHit(hit, helpTexts) {
  const id = hit.help ? helpIdText(hit.help) : null;
  return {
    cursor: hit.cursor === CURSOR_HAND ? 'hand' : hit.cursor < 0 ? 'none' : 'other',
    cursor_id: hit.cursor,
    clickable: hit.clickable,
    element: hit.element,
    tooltip: id ? { id, text: helpTexts[id] ?? '(no stand-in text for this identifier)' } : null,
  };
}
