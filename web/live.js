// The live link: a simulator's samples on a UDP port, applied before each update in place of a
// replay. A field for [ADDR:]PORT with a start and stop button, and what the link has seen: its
// state, where it listens, samples a second, samples shown and replaced, datagrams refused (by
// reason) and the age of the newest sample.

import { post } from './server.js';
import { setText } from './dom.js';

const kReasons = {
  wrong_columns: 'wrong columns',
  not_a_number: 'not a number',
  not_finite: 'not finite',
  too_long: 'too long',
  other_sender: 'second sender',
  out_of_order: 'out of order',
  repeated: 'repeated',
};

// "live", "waiting" or "silent for 3 s", as the state and the newest sample's age tell it.
export function describeLink(live) {
  if (live.state === 'silent') return `silent for ${Math.floor(Number(live.age))} s`;
  return live.state;
}

function refusedText(refused) {
  const reasons = Object.entries(kReasons)
    .filter(([key]) => refused[key] > 0)
    .map(([key, name]) => `${refused[key]} ${name}`);
  return reasons.length ? `${refused.total} (${reasons.join(', ')})` : '0';
}

export class Live {
  // fields: {endpoint, toggle, state, where, rate, shown, replaced, refused, age} of the page.
  constructor({ fields, report }) {
    this.fields = fields;
    fields.toggle.onclick = () => {
      const request = fields.toggle.dataset.on === 'true'
        ? post('/api/live/stop', {})
        : post('/api/live', { listen: fields.endpoint.value.trim() });
      request.catch(report);
    };
  }

  sync(state) {
    const f = this.fields;
    const live = state.live;
    const on = live !== null && live !== undefined;
    if (f.toggle.dataset.on !== String(on)) {
      f.toggle.dataset.on = String(on);
      f.toggle.textContent = on ? 'Stop' : 'Listen';
    }
    f.endpoint.disabled = on;
    // While the link is on, the field says where it listens (port 0 took a free one).
    if (on && f.endpoint.value !== `${live.address}:${live.port}`) f.endpoint.value = `${live.address}:${live.port}`;
    f.state.dataset.state = on ? live.state : 'off';
    setText(f.state, on ? describeLink(live) : 'off');
    setText(f.where, on ? `${live.address}:${live.port}` : '—');
    setText(f.rate, on ? String(live.samples_per_second) : '0');
    setText(f.shown, on ? String(live.shown) : '0');
    setText(f.replaced, on ? String(live.replaced) : '0');
    setText(f.refused, on ? refusedText(live.refused) : '0');
    setText(f.age, on && Number(live.age) >= 0 ? `${(Number(live.age) * 1000).toFixed(0)} ms` : '—');
  }
}
