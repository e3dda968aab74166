// Breakpoints of the developer's tools: the host stops its updates when a readout's text or
// colour changes, a variable crosses a value, an icon shows another image, or a replay reaches a
// row or a time. The host thread looks after every update it runs, so the stop is never an
// update late at any pace; the console says which breakpoint stopped it and where, and the
// transport steps on from there (❙▶, or ▶ Play).

import { get, post } from './server.js';
import { element } from './dom.js';

export class BreakpointList {
  // panel: where the list lives; info: /api/info (the variables); say(text): the console;
  // report(err).
  constructor({ panel, info, say, report }) {
    Object.assign(this, { say, report });
    this.list = element('ul', 'break-list');
    this.seenHit = 0; // the number of the newest hit told
    const crosses = element('div', 'row');
    this.variable = element('select');
    this.variable.setAttribute('aria-label', 'the variable of a breakpoint');
    for (const v of info.variables) this.variable.add(new Option(v.name, v.name));
    this.variable.add(new Option(`w${info.word175.index}`, `w${info.word175.index}`));
    this.value = element('input', 'number');
    Object.assign(this.value, { type: 'text', value: '0' });
    this.value.setAttribute('aria-label', 'the value it crosses');
    const addCrossing = element('button', '', 'Stop when it crosses');
    addCrossing.type = 'button';
    addCrossing.onclick = () => this.add({ on: 'crosses', variable: this.variable.value, value: Number(this.value.value) });
    crosses.append(this.variable, addCrossing, this.value);
    const replay = element('div', 'row');
    this.where = element('input', 'number');
    Object.assign(this.where, { type: 'text', value: '0' });
    this.where.setAttribute('aria-label', 'a row or a time of the replay');
    const atRow = element('button', '', 'at row');
    atRow.type = 'button';
    atRow.onclick = () => this.add({ on: 'row', value: Number(this.where.value) });
    const atTime = element('button', '', 'at seconds');
    atTime.type = 'button';
    atTime.onclick = () => this.add({ on: 'seconds', value: Number(this.where.value) });
    replay.append(element('span', '', 'Stop the replay'), atRow, atTime, this.where);
    panel.append(this.list, crosses, replay, element('p', 'hint', 'A readout\u2019s text or colour, or an icon\u2019s image: ⏸ on its row in the element tree.'));
  }

  async load() {
    const { breakpoints } = await get('/api/breakpoints');
    this.show(breakpoints);
  }

  async add(body) {
    try {
      const { breakpoints } = await post('/api/breakpoints', body);
      this.show(breakpoints);
    } catch (err) {
      this.report(err);
    }
  }

  async remove(id) {
    try {
      const { breakpoints } = await post('/api/breakpoints/remove', { id });
      this.show(breakpoints);
    } catch (err) {
      this.report(err);
    }
  }

  show(breakpoints) {
    this.list.replaceChildren(...breakpoints.map((b) => {
      const li = element('li', 'break');
      li.dataset.id = String(b.id);
      const remove = element('button', '', '×');
      remove.type = 'button';
      remove.title = 'remove the breakpoint';
      remove.onclick = () => this.remove(b.id);
      li.append(element('span', '', `${b.id}: ${b.text}`), remove);
      return li;
    }));
    if (!breakpoints.length) this.list.append(element('li', 'hint', 'No breakpoint: the host runs on.'));
  }

  // The buttons a row of the element tree offers for an element of gauge.
  toolsFor(gauge, e) {
    const kinds = e.kind === 'string' ? [['text', 'stop when its text changes'], ['colour', 'stop when its colour changes']]
      : e.kind === 'icon' ? [['image', 'stop when it shows another image']] : [];
    return kinds.map(([on, title]) => {
      const b = element('button', `break-on ${on}`, `⏸ ${on}`);
      b.type = 'button';
      b.title = title;
      b.dataset.on = on;
      b.onclick = () => this.add({ on, gauge, element: e.index });
      return b;
    });
  }

  // The hits the state tells, each said once in the console and marked in the list.
  sync(state) {
    for (const hit of state.breaks || []) {
      if (hit.number <= this.seenHit) continue;
      this.seenHit = hit.number;
      this.say(`breakpoint ${hit.id} stopped the host: ${hit.what}, at ${hit.where}`, 'break');
      const li = this.list.querySelector(`[data-id="${hit.id}"]`);
      li?.classList.add('hit');
      setTimeout(() => li?.classList.remove('hit'), 3000);
    }
  }
}
