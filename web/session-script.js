// The session kept as a script: everything done in the page that changed the host, as the
// scenario script that does it again, which the host thread keeps as it does each change (it is
// the one place that sees them all, in order). Shown here, copied or downloaded with one click;
// "with expectations" adds a dump of every open gauge at each step, and the dumps the page showed
// are shown beside it, as gaugehost prints them when it replays the script.

import { get } from './server.js';
import { element, setText } from './dom.js';

export class SessionScriptPanel {
  // panel: where it lives; report(err).
  constructor({ panel, report }) {
    this.report = report;
    this.version = -1;
    this.busy = false;
    this.again = false;
    this.text = { script: '', output: '' };
    const bar = element('div', 'row');
    this.expectations = element('input');
    this.expectations.type = 'checkbox';
    const label = element('label', '', ' with expectations (a dump at each step)');
    label.prepend(this.expectations);
    this.expectations.onchange = () => this.refresh(true);
    const copy = element('button', '', 'Copy');
    copy.type = 'button';
    copy.onclick = () => this.copy().catch(report);
    const save = element('button', '', 'Download');
    save.type = 'button';
    save.onclick = () => this.download('session.scn', this.text.script);
    const saveOut = element('button', '', 'Download its output');
    saveOut.type = 'button';
    saveOut.title = 'what gaugehost prints replaying the script: the dumps the page showed';
    saveOut.onclick = () => this.download('session.out', this.text.output);
    this.status = element('span', 'aside');
    bar.append(label, copy, save, saveOut, this.status);
    this.script = element('pre', 'session-script');
    this.script.setAttribute('aria-label', 'the session as a script');
    this.output = element('pre', 'session-output');
    this.output.setAttribute('aria-label', 'what the script prints');
    const outputBox = element('details', 'session-output-box');
    outputBox.append(element('summary', '', 'what it prints: the dumps the page showed'), this.output);
    panel.append(bar, this.script, outputBox);
  }

  // A state says when the record grew: the text is asked for again then, one request at a time.
  sync(state) {
    const version = state.session ?? 0;
    if (version !== this.version) this.refresh(false, version);
  }

  refresh(force, version = this.version) {
    if (this.busy) {
      this.again = true;
      return;
    }
    if (!force && version === this.version) return;
    this.busy = true;
    get('/api/session/script', { expectations: this.expectations.checked ? 1 : 0 })
      .then((t) => {
        this.text = t;
        this.version = t.version;
        setText(this.script, t.script);
        setText(this.output, t.output);
        this.script.dataset.version = String(t.version);
        this.script.dataset.expectations = String(this.expectations.checked);
        setText(this.status, `${t.steps} steps kept${t.full ? ' — the session outgrew what is kept: the script ends early' : ''}`);
      })
      .catch(this.report)
      .finally(() => {
        this.busy = false;
        if (this.again) {
          this.again = false;
          this.refresh(true);
        }
      });
  }

  async copy() {
    await navigator.clipboard.writeText(this.text.script);
    setText(this.status, 'copied');
  }

  download(name, text) {
    const a = element('a');
    a.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
  }
}
