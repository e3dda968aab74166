// Flight tracks: the tracks the server offers and one uploaded, the replay of one of them (play,
// stop), and the timeline that shows the play head and scrubs.

import { get, post, withQuery } from './server.js';
import { setText } from './dom.js';

export class Tracks {
  // fields: {list, load, file, play, row, timeline} of the page; state(): the newest snapshot;
  // report(err): where refusals go.
  constructor({ fields, state, report }) {
    this.fields = fields;
    this.state = state;
    this.report = report;
    this.tracks = [];
    this.scrubbing = false;
    fields.load.onclick = () => {
      const id = Number(fields.list.value);
      if (id) post('/api/replay', { track: id }).catch(report);
    };
    fields.file.onchange = () => this.upload().catch(report).finally(() => { fields.file.value = ''; });
    fields.play.onclick = () => this.playOrStop().catch(report);
    const timeline = fields.timeline;
    timeline.addEventListener('pointerdown', () => { this.scrubbing = true; });
    timeline.addEventListener('pointerup', () => { this.scrubbing = false; });
    timeline.addEventListener('input', () => post('/api/replay', { row: Number(timeline.value) }).catch(report));
  }

  // The server's tracks; select: the one to choose (else the choice stays).
  async load(select) {
    ({ tracks: this.tracks } = await get('/api/tracks'));
    const list = this.fields.list;
    const chosen = select ?? list.value;
    list.replaceChildren(new Option('(no track)', ''));
    for (const t of this.tracks) list.add(new Option(`${t.name} (${t.rows} rows)`, String(t.id)));
    list.value = chosen ? String(chosen) : '';
  }

  // The chosen CSV file goes to the server, which reads it as a track; then it replays.
  async upload() {
    const file = this.fields.file.files[0];
    if (!file) return;
    const t = await post(withQuery('/api/tracks', { name: file.name }), await file.text(), 'text/csv');
    await this.load(t.id);
    await post('/api/replay', { track: t.id });
  }

  // Play runs the host if it is paused, and starts again from the first row at the end.
  async playOrStop() {
    const s = this.state();
    if (!s.replay.playing && !s.running) await post('/api/run', { running: true });
    if (!s.replay.playing && s.replay.row >= s.replay.rows) await post('/api/replay', { row: 0 });
    await post('/api/replay', { playing: !s.replay.playing });
  }

  sync(state) {
    const r = state.replay;
    const { play, row, timeline } = this.fields;
    const loaded = r.track !== 0;
    if (play.disabled === loaded) play.disabled = !loaded;
    setText(play, r.playing ? 'Stop' : 'Play');
    const t = this.tracks.find((x) => x.id === r.track);
    setText(row, loaded ? `${t ? t.name : 'track'}: row ${r.row} of ${r.rows}${r.playing ? ', playing' : ''}` : 'no track loaded');
    if (timeline.disabled === loaded) timeline.disabled = !loaded;
    if (timeline.max !== String(r.rows)) timeline.max = String(r.rows);
    if (!this.scrubbing && timeline.value !== String(r.row)) timeline.value = String(r.row);
  }
}
