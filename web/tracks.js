// Flight tracks: the tracks the server offers and one uploaded, the flight loaded into the
// transport (or ejected, so that the host runs on its own values), and the timeline: the play
// head in seconds of the flight from its first row, an axis in seconds, and for a shipped
// recording the phases its provenance file lists, each a band that a click goes to the start of.

import { get, post, withQuery } from './server.js';
import { element, paced, setText } from './dom.js';
import { transport } from './running.js';

// Axis steps in seconds, the smallest that leaves room for its labels is taken.
const kAxisSteps = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600];
const kLabelRoom = 52; // pixels a label of the axis needs

const seconds = (s) => `${s.toFixed(1)} s`;

export class Tracks {
  // fields: {list, load, eject, file, row, box, timeline, axis, bands, phases, phaseRow} of the
  // page; updatesPerSecond: the rows of a second; state(): the newest snapshot; report(err).
  constructor({ fields, updatesPerSecond, state, report }) {
    this.fields = fields;
    this.perSecond = updatesPerSecond;
    this.state = state;
    this.report = report;
    this.tracks = [];
    this.shown = null; // {id, rows} the timeline is drawn for
    this.scrubbing = false;
    this.pending = null; // the row a scrub waits to send
    this.sending = false;
    this.listed = null; // the track loaded when the list last followed it
    // Load loads the track chosen; with none chosen there is nothing to load (Eject ejects).
    fields.load.onclick = () => {
      const id = Number(fields.list.value);
      if (id) post('/api/replay', { track: id }).catch(report);
    };
    fields.list.addEventListener('change', () => this.showLoad());
    fields.eject.onclick = () => post('/api/replay', { playing: false }).catch(report);
    fields.file.onchange = () => this.upload().catch(report).finally(() => { fields.file.value = ''; });
    const timeline = fields.timeline;
    timeline.addEventListener('pointerdown', () => { this.scrubbing = true; });
    window.addEventListener('pointerup', () => { this.scrubbing = false; });
    timeline.addEventListener('input', () => this.scrub(Number(timeline.value)));
    fields.phases.onchange = () => {
      if (fields.phases.value !== '') this.scrub(Number(fields.phases.value));
    };
    new ResizeObserver(() => this.drawTimeline()).observe(fields.box);
    // The play head moves with every update of a replay: it is read, not watched.
    this.showPlayHead = paced((state) => this.playHead(state));
  }

  // The server's tracks; select: the one to choose (else the choice stays).
  async load(select) {
    ({ tracks: this.tracks } = await get('/api/tracks'));
    const list = this.fields.list;
    const chosen = select ?? list.value;
    list.replaceChildren(new Option('(no track)', ''));
    for (const t of this.tracks) list.add(new Option(`${t.name} (${(t.rows / this.perSecond).toFixed(0)} s)`, String(t.id)));
    list.value = chosen ? String(chosen) : '';
    this.showLoad();
  }

  showLoad() {
    const none = this.fields.list.value === '';
    if (this.fields.load.disabled !== none) this.fields.load.disabled = none;
  }

  // The list shows the track loaded whenever that changes (a page opened on a replay, a flight
  // loaded from another tab); in between, what the person chose stays chosen.
  followLoaded(track) {
    if (track === this.listed) return;
    this.listed = track;
    const list = this.fields.list;
    if (track !== 0 && ![...list.options].some((o) => o.value === String(track))) {
      this.load(track).catch(this.report);
      return;
    }
    list.value = track ? String(track) : '';
    this.showLoad();
  }

  // The chosen CSV file goes to the server, which reads it as a track; then it is loaded.
  async upload() {
    const file = this.fields.file.files[0];
    if (!file) return;
    const t = await post(withQuery('/api/tracks', { name: file.name }), await file.text(), 'text/csv');
    await this.load(t.id);
    await post('/api/replay', { track: t.id });
  }

  // One scrub at a time: while one is on its way, only the newest row waits, so that dragging
  // the play head over a long flight never queues the host up.
  scrub(row) {
    this.pending = row;
    if (this.sending) return;
    this.sending = true;
    const next = this.pending;
    this.pending = null;
    transport({ row: next }).catch(this.report).finally(() => {
      this.sending = false;
      if (this.pending !== null) {
        this.scrub(this.pending);
      } else if (this.state()) {
        // The state after the scrub may have come before its answer: show it now.
        this.sync(this.state());
      }
    });
  }

  track() {
    return this.tracks.find((x) => x.id === this.state()?.replay.track);
  }

  // Where a time of the flight lies on the timeline, as a share of its width: the play head
  // after row r shows the flight at row r - 1, 1/18 s a row.
  share(time, rows) {
    return Math.min(1, (time * this.perSecond + 1) / rows);
  }

  drawTimeline() {
    const { axis, bands, phases, phaseRow } = this.fields;
    const t = this.shown && this.track();
    axis.replaceChildren();
    bands.replaceChildren();
    phases.replaceChildren();
    if (!t || t.rows === 0) { phaseRow.hidden = true; return; }
    const length = (t.rows - 1) / this.perSecond;
    const width = axis.clientWidth || 300;
    const step = kAxisSteps.find((s) => (s / Math.max(length, 1e-9)) * width >= kLabelRoom) ?? kAxisSteps.at(-1);
    for (let s = 0; s <= length + 1e-9; s += step) {
      const tick = element('span', 'tick', s === 0 ? '0 s' : String(s));
      tick.style.left = `${this.share(s, t.rows) * 100}%`;
      axis.append(tick);
    }
    phaseRow.hidden = t.phases.length === 0;
    if (t.phases.length) phases.add(new Option('(go to a phase)', ''));
    t.phases.forEach((p, i) => {
      const end = i + 1 < t.phases.length ? t.phases[i + 1].seconds : length;
      const band = element('button', `band${i % 2 ? ' odd' : ''}`);
      band.type = 'button';
      band.title = `${p.name} from ${seconds(p.seconds)}${p.what ? `: ${p.what}` : ''}`;
      band.dataset.phase = p.name;
      band.style.left = `${this.share(p.seconds, t.rows) * 100}%`;
      band.style.width = `${Math.max(0, this.share(end, t.rows) - this.share(p.seconds, t.rows)) * 100}%`;
      // The phase's first row shown: the play head after it.
      band.onclick = () => this.scrub(p.row + 1);
      bands.append(band);
      phases.add(new Option(`${seconds(p.seconds)} ${p.name}`, String(p.row + 1)));
    });
    this.showPhase(this.state()?.replay.row ?? 0);
  }

  // The phase list shows the phase the play head is in; returns it.
  showPhase(row) {
    const { phases } = this.fields;
    const phase = this.phaseAt(this.track(), row);
    const chosen = phase ? String(phase.row + 1) : '';
    if (document.activeElement !== phases && phases.value !== chosen && phases.options.length) phases.value = chosen;
    return phase;
  }

  // The phase the play head is in: the last that starts at or before the row shown.
  phaseAt(t, row) {
    let at = null;
    for (const p of t?.phases ?? []) if (p.row + 1 <= row) at = p;
    return at;
  }

  sync(state) {
    const r = state.replay;
    const { row, timeline, eject, box } = this.fields;
    const loaded = r.track !== 0;
    this.followLoaded(r.track);
    if (eject.disabled === loaded) eject.disabled = !loaded;
    if (box.hidden === loaded) box.hidden = !loaded;
    const t = this.track();
    if (loaded && (this.shown?.id !== r.track || this.shown?.rows !== r.rows || !t !== !this.shown?.known)) {
      this.shown = { id: r.track, rows: r.rows, known: Boolean(t) };
      this.drawTimeline();
    }
    if (loaded && timeline.max !== String(r.rows)) timeline.max = String(r.rows);
    // Handed every state, so that a play head waiting to be shown never outlives its flight.
    this.showPlayHead(state);
    if (!loaded) {
      this.shown = null;
      setText(row, state.live ? 'the live link feeds the host' : 'no flight loaded: the host runs on its own values');
    }
  }

  // Where the replay is, in the row's text and on the timeline, unless a scrub holds the slider.
  playHead(state) {
    const r = state.replay;
    if (r.track === 0) return;
    const { row, timeline } = this.fields;
    const t = this.track();
    const phase = this.showPhase(r.row);
    const how = r.ended ? 'ended' : r.playing ? 'playing' : 'paused';
    setText(row, `${t ? t.name : 'track'}: ${seconds(r.seconds)} of ${seconds(r.length)}${phase ? `, ${phase.name}` : ''} · row ${r.row} of ${r.rows}, ${how}`);
    if (!this.scrubbing && this.pending === null && !this.sending && timeline.value !== String(r.row)) timeline.value = String(r.row);
  }
}
