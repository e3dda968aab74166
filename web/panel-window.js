// One panel window of a panel configuration: its gauges as views at their places and sizes, the
// area sized to hold them and the bitmap behind them, and its gauges shown gone while closed.

import { element } from './dom.js';
import { GaugeView } from './gauge-view.js';

export class PanelWindow {
  constructor(w, { viewContext, layoutOf, background, unreadable }) {
    this.layoutOf = layoutOf;
    this.root = element('div', 'panel-window');
    this.root.dataset.window = w.name;
    this.area = element('div', 'window-area');
    const title = w.title || w.name;
    this.root.append(element('div', 'window-title', w.background ? `${title} (${w.background})` : title), this.area);
    this.placed = w.gauges.filter((g) => !g.problem);
    this.views = this.placed.map((g) => {
      const view = new GaugeView(viewContext, g.id, { width: g.w, height: g.h });
      Object.assign(view.canvas.style, { position: 'absolute', left: `${g.x}px`, top: `${g.y}px` });
      this.area.append(view.canvas);
      return view;
    });
    this.backgroundSize = null;
    if (background) {
      this.area.style.backgroundImage = `url(${background})`;
      const img = new Image();
      img.onload = () => {
        this.backgroundSize = [img.naturalWidth, img.naturalHeight];
        this.refresh();
      };
      img.onerror = () => {
        this.area.style.backgroundImage = '';
        unreadable();
      };
      img.src = background;
    }
  }

  // Each view takes its gauge's newest layout; the area grows to hold every gauge and the bitmap.
  refresh() {
    let [width, height] = this.backgroundSize || [0, 0];
    this.views.forEach((v, i) => {
      const layout = this.layoutOf(v.id);
      if (layout && v.layout !== layout) v.setLayout(layout);
      if (!v.layout) return;
      const d = v.displaySize();
      width = Math.max(width, this.placed[i].x + d.w);
      height = Math.max(height, this.placed[i].y + d.h);
    });
    this.area.style.width = `${width}px`;
    this.area.style.height = `${height}px`;
  }

  // A gauge the host no longer has open is shown gone, and asks for nothing until it is back.
  showOpen(open) {
    for (const v of this.views) {
      const gone = !open.includes(v.id);
      if (gone === v.canvas.classList.contains('gone')) continue;
      v.canvas.classList.toggle('gone', gone);
      v.canvas.title = gone ? `${v.id} is closed` : '';
    }
  }

  close() {
    for (const v of this.views) v.close();
    this.root.remove();
  }
}
