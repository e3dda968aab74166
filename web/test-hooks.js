// What the browser tests read of the page, installed as window.__workbenchTest only when the
// page is opened with ?test: read-only accessors, and promises for pictures drawn and changes
// answered. The page's own objects carry nothing for the tests.

export function testHooksWanted() {
  return new URLSearchParams(window.location.search).has('test');
}

export class TestHooks {
  constructor() {
    this.waiters = []; // {id, picture, resolve}
    this.drawnCount = 0;
    this.lastChange = null;
    this.chartRows = 0; // the rows counted when the log's chart was last drawn
    this.pointer = null; // what the pointer panel describes: {gauge, element, cursor}
  }

  // The page calls these: a view of gauge id drew picture, or showed it with what it had drawn
  // (the gauge unchanged); a change of a control was sent; the log's chart was drawn; the pointer
  // panel describes what lies under the pointer.
  drawn(id, picture) {
    ++this.drawnCount;
    this.shows(id, picture);
  }

  shows(id, picture) {
    this.waiters = this.waiters.filter((w) => {
      if (w.id !== id || picture < w.picture) return true;
      w.resolve({ picture, at: performance.now() });
      return false;
    });
  }

  sent(request) {
    this.lastChange = request;
  }

  chartDrawn(rows) {
    this.chartRows = rows;
  }

  pointed(described) {
    this.pointer = described;
  }

  // page: {ready(), render, stream, gauges, windows, log, pinned, hitAt(id, x, y)} of the started
  // page.
  install(page) {
    const viewPicture = (views, id) => views.find((v) => v.id === id)?.picture ?? 0;
    window.__workbenchTest = Object.freeze({
      ready: () => page.ready(),
      // 'gdi' or 'canvas': how this build draws its gauges.
      render: () => page.render,
      state: () => page.stream.latest,
      layout: (id) => page.gauges.layouts.get(id),
      // The picture the card (or the panel window's view) of gauge id shows, 0 for none yet.
      cardPicture: (id) => viewPicture([...page.gauges.cards.values()].map((c) => c.view), id),
      windowPicture: (id) => viewPicture(page.windows.views(), id),
      hit: (id, x, y) => page.hitAt(id, x, y),
      drawnCount: () => this.drawnCount,
      // The rows of the data log the page counts, and those it counted when it last drew the chart.
      logRows: () => page.log.total ?? 0,
      chartRows: () => this.chartRows,
      // What the pointer panel describes ({gauge, element, cursor}, null before the pointer came
      // over a gauge), and the index of the pinned element (null for none).
      pointer: () => this.pointer,
      pinnedElement: () => page.pinned.pinned?.index ?? null,
      // The server's answer to the newest change of a control.
      lastChange: () => this.lastChange,
      // Resolves when a view of gauge id has drawn a picture at least as new as `picture`, at
      // once if one shows it already (a view draws only when its gauge's picture changes, so the
      // draw may have come before the question).
      pictureDrawn: (id, picture) => new Promise((resolve) => {
        const views = [...page.gauges.cards.values()].map((c) => c.view).concat(page.windows.views());
        if (views.some((v) => v.id === id && v.picture >= picture)) resolve({ picture, at: performance.now() });
        else this.waiters.push({ id, picture, resolve });
      }),
    });
  }
}
