// The transport: the one play state of the host and of a replay, which the server owns. Play and
// pause, a step either way (back only through a replay), back to the flight's start, and the
// pace; the tick and the updates a second it keeps. While a flight is loaded the host plays it,
// one row an update; the timeline and the flight itself are in tracks.js.

import { post } from './server.js';
import { paced, setText } from './dom.js';

export const transport = (body) => post('/api/transport', body);

// Play from the end of a replay starts it again from its first row.
function playOrPause(state) {
  if (state.running) return { playing: false };
  return state.replay.ended ? { row: 0, playing: true } : { playing: true };
}

function sourceOf(state) {
  if (state.live) return 'live link';
  if (state.replay.track) return state.replay.ended ? 'replay, ended' : 'replay';
  return 'host alone';
}

export class Running {
  // fields: {run, step, back, start, speed, tick, ups, source} of the page; speeds: the server's
  // paces ({name, label}); state(): the newest snapshot; report(err): where refusals go.
  constructor({ fields, speeds, state, report }) {
    this.fields = fields;
    fields.speed.replaceChildren(...speeds.map((s) => new Option(s.label, s.name)));
    const send = (body) => transport(body).catch(report);
    fields.run.onclick = () => send(playOrPause(state()));
    // A step is for looking at one update: it pauses first.
    fields.step.onclick = () => send({ playing: false, step: 1 });
    fields.back.onclick = () => send({ playing: false, step: -1 });
    fields.start.onclick = () => send({ row: 0 });
    fields.speed.onchange = () => send({ speed: fields.speed.value });
    // The tick and the rate change with every update: they are read, not watched.
    this.showCounts = paced((state) => {
      setText(fields.tick, typeof state.tick === 'number' ? state.tick.toFixed(0) : String(state.tick));
      setText(fields.ups, state.updates_per_second.toFixed(1));
    });
  }

  sync(state) {
    const { run, back, start, speed, source } = this.fields;
    this.showCounts(state);
    setText(run, state.running ? '❚❚ Pause' : '▶ Play');
    if (run.dataset.running !== String(state.running)) run.dataset.running = String(state.running);
    setText(source, sourceOf(state));
    const replay = state.replay.track !== 0;
    if (start.disabled === replay) start.disabled = !replay;
    const canGoBack = replay && state.replay.row > 0;
    if (back.disabled === canGoBack) back.disabled = !canGoBack;
    if (document.activeElement !== speed && speed.value !== state.speed) speed.value = state.speed;
  }
}
