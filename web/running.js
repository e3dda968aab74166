// Running the host: run or pause, one update, and the pace; the tick and the updates a second
// it keeps.

import { post } from './server.js';
import { setText } from './dom.js';

export class Running {
  // fields: {run, step, speed, tick, ups} of the page; report(err): where refusals go.
  constructor({ fields, report }) {
    this.fields = fields;
    fields.run.onclick = () => post('/api/run', { running: fields.run.dataset.running !== 'true' }).catch(report);
    fields.step.onclick = () => post('/api/step', { count: 1 }).catch(report);
    fields.speed.onchange = () => post('/api/run', { speed: fields.speed.value }).catch(report);
  }

  sync(state, previous) {
    const { run, speed, tick, ups } = this.fields;
    setText(tick, typeof state.tick === 'number' ? state.tick.toFixed(0) : String(state.tick));
    setText(ups, state.updates_per_second.toFixed(1));
    if (previous && previous.running === state.running && previous.speed === state.speed) return;
    run.textContent = state.running ? 'Pause' : 'Run';
    run.dataset.running = String(state.running);
    if (document.activeElement !== speed) speed.value = state.speed;
  }
}
