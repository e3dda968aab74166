// The console of the developer's tools: an input line that takes the scenario language and runs
// it on the workbench's host, through the same command table, parser and check as a script, with
// a script's messages. History with the arrow keys; Tab completes commands (the server's command
// table, as /api/info lists it), keywords, variable names and the names of modules and gauges.
// A script file chosen or dropped here runs as `serve SCRIPT` runs one. A dump prints as text;
// a snapshot shows its picture, to open or download (in the native build, which draws none, the
// page's own composed picture of the gauge, said to be one).

import { get, post } from './server.js';
import { element } from './dom.js';

const MOST_ENTRIES = 400;

// The longest start that every word shares.
export function commonStart(words) {
  if (!words.length) return '';
  let start = words[0];
  for (const w of words) while (!w.startsWith(start)) start = start.slice(0, -1);
  return start;
}

// A line split as the console reads it while it is typed: its words, and whether the last one is
// still being written (no blank after it). Quotes are honoured, so "my file" is one word.
export function wordsOf(line) {
  const words = [];
  let word = null;
  let quoted = false;
  for (const c of line) {
    if (c === '"') {
      quoted = !quoted;
      word = word ?? '';
    } else if (!quoted && (c === ' ' || c === '\t')) {
      if (word !== null) words.push(word);
      word = null;
    } else {
      word = (word ?? '') + c;
    }
  }
  const open = word !== null;
  if (open) words.push(word);
  return { words, open };
}

// What may come at the word being typed of a command, from the command's row: the kind and name
// of the argument there, and the keywords of the optional arguments that may come instead.
export function expectedAt(command, before) {
  const out = { rule: null, keywords: [] };
  let w = 0;
  for (const rule of command.args) {
    if (rule.keyword) {
      if (w < before.length && before[w] === rule.keyword) {
        if (w + 1 === before.length) return { rule, keywords: [] };
        w += 2;
      } else if (w === before.length) {
        out.keywords.push(rule.keyword);
      }
      continue;
    }
    if (w === before.length) return { rule, keywords: out.keywords };
    ++w;
  }
  return out;
}

export class DevConsole {
  // panel: where the console lives; info: /api/info; workspace: keeps the history;
  // compose(gauge, size): the page's own picture of a gauge (a promise of a canvas, null for
  // none), for a snapshot in the native build; report(err).
  constructor({ panel, info, workspace, compose, report }) {
    Object.assign(this, { info, workspace, compose, report });
    this.commands = info.commands || [];
    this.history = [...workspace.history()];
    this.at = this.history.length; // where the arrow keys stand in the history
    this.draft = '';
    this.names = null; // modules and gauges, fetched for completion
    this.log = element('ol', 'dev-log');
    this.log.setAttribute('aria-label', 'console output');
    this.input = element('input', 'dev-input');
    Object.assign(this.input, { type: 'text', spellcheck: false, autocomplete: 'off', placeholder: 'a command of the scenario language: set BANK 30, run 18, dump, snapshot us.png … (Tab completes)' });
    this.input.setAttribute('aria-label', 'console input');
    this.hint = element('div', 'dev-hint');
    const file = element('input');
    Object.assign(file, { type: 'file', accept: '.scn,.txt,text/plain' });
    file.onchange = () => this.runFile(file.files[0]).finally(() => { file.value = ''; });
    const fileLabel = element('label', 'file', 'run a script ');
    fileLabel.append(file);
    const prompt = element('div', 'dev-prompt');
    prompt.append(element('span', 'dev-caret', '›'), this.input);
    panel.append(this.log, prompt, this.hint, fileLabel);
    this.input.addEventListener('keydown', (e) => this.key(e));
    panel.addEventListener('dragover', (e) => { e.preventDefault(); panel.classList.add('dropping'); });
    panel.addEventListener('dragleave', () => panel.classList.remove('dropping'));
    panel.addEventListener('drop', (e) => {
      e.preventDefault();
      panel.classList.remove('dropping');
      const f = e.dataTransfer.files[0];
      if (f) this.runFile(f);
    });
  }

  key(e) {
    if (e.key === 'Enter') {
      e.preventDefault();
      const line = this.input.value;
      if (line.trim()) this.runLine(line);
    } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      this.walkHistory(e.key === 'ArrowUp' ? -1 : 1);
    } else if (e.key === 'Tab') {
      e.preventDefault();
      this.complete().catch(this.report);
    } else {
      this.hint.textContent = '';
    }
  }

  walkHistory(step) {
    if (this.at === this.history.length) this.draft = this.input.value;
    this.at = Math.max(0, Math.min(this.history.length, this.at + step));
    this.input.value = this.at === this.history.length ? this.draft : this.history[this.at];
    this.input.setSelectionRange(this.input.value.length, this.input.value.length);
  }

  async runLine(line) {
    this.history = this.history.filter((l) => l !== line);
    this.history.push(line);
    this.at = this.history.length;
    this.workspace.addHistory(line);
    this.input.value = '';
    this.hint.textContent = '';
    const entry = this.entry('command');
    entry.append(element('span', 'dev-echo', line));
    await this.send({ text: line }, entry, line);
  }

  async runFile(f) {
    if (!f) return;
    const entry = this.entry('command');
    entry.append(element('span', 'dev-echo', `the script ${f.name}`));
    await this.send({ text: await f.text(), name: f.name }, entry, null);
  }

  async send(body, entry, line) {
    entry.classList.add('running');
    try {
      const answer = await post('/api/console', body);
      if (answer.line) entry.dataset.line = String(answer.line);
      this.show(answer, entry, line);
    } catch (err) {
      entry.append(element('div', 'dev-error', err.message));
      entry.dataset.outcome = 'refused';
    } finally {
      entry.classList.remove('running');
      this.names = null; // a load, an unload or a gauge may have changed the names
      this.log.scrollTop = this.log.scrollHeight;
    }
  }

  show(answer, entry, line) {
    entry.dataset.outcome = answer.ok ? 'done' : 'failed';
    if (answer.output) entry.append(element('pre', 'dev-output', answer.output));
    for (const p of answer.pictures || []) entry.append(picture(`data:image/png;base64,${p.png}`, p.file, 'snapshot'));
    if (answer.error) entry.append(element('div', 'dev-error', answer.error));
    // This build draws no snapshot: the page's own picture of the gauge, said to be one.
    if (!answer.ok && this.info.render === 'canvas' && line && wordsOf(line).words[0] === 'snapshot' && answer.current) {
      this.showComposed(answer.current, wordsOf(line).words, entry).catch(this.report);
    }
  }

  async showComposed(gauge, words, entry) {
    const canvas = await this.compose(gauge, sizeOf(words));
    if (!canvas) return;
    entry.append(element('div', 'dev-note', `This build has no GDI renderer: below is the page's own composed picture of ${gauge} (canvas text in a monospace face), not the Windows build's snapshot.`));
    entry.append(picture(canvas.toDataURL('image/png'), `${gauge.replace('!', '-')}-composed.png`, 'composed'));
  }

  // Adds an entry to the log; the oldest go beyond MOST_ENTRIES.
  entry(kind) {
    const li = element('li', `dev-entry ${kind}`);
    this.log.append(li);
    while (this.log.children.length > MOST_ENTRIES) this.log.firstElementChild.remove();
    return li;
  }

  // Something the host told that the console should say: a breakpoint hit.
  say(text, kind = 'notice') {
    const li = this.entry(kind);
    li.append(element('span', 'dev-said', text));
    this.log.scrollTop = this.log.scrollHeight;
  }

  async complete() {
    const line = this.input.value;
    const { words, open } = wordsOf(line);
    const typed = open ? words[words.length - 1] : '';
    const before = open ? words.slice(0, -1) : words;
    const candidates = (await this.candidates(before)).filter((c) => c.startsWith(typed));
    if (!candidates.length) {
      this.hint.textContent = 'no completion';
      return;
    }
    const start = commonStart(candidates);
    const head = open ? line.slice(0, line.length - typed.length) : line;
    const blank = candidates.length === 1 ? ' ' : '';
    this.input.value = head + (/[\s#"]/.test(start) ? `"${start}"` : start) + blank;
    this.hint.textContent = candidates.length > 1 ? candidates.slice(0, 40).join('  ') : '';
  }

  async candidates(before) {
    if (before.length === 0) return this.commands.map((c) => c.name);
    const command = this.commands.find((c) => c.name === before[0]);
    if (!command) return [];
    const { rule, keywords } = expectedAt(command, before.slice(1));
    const names = rule ? await this.namesFor(command, rule) : [];
    return [...keywords, ...names];
  }

  async namesFor(command, rule) {
    const variables = () => this.info.variables.map((v) => v.name);
    switch (rule.kind) {
      case 'variable': return variables();
      case 'target': return [...variables(), `w${this.info.word175.index}`];
      case 'switch': return ['on', 'off'];
      case 'path':
        return command.name === 'load' ? (await this.loaded()).files : [];
      case 'name': {
        const n = await this.loaded();
        if (rule.name === 'MODULE') return n.modules;
        if (command.name === 'gauge') return n.gauges;
        if (['install', 'kill', 'dump'].includes(command.name)) return n.open;
        return [];
      }
      default: return [];
    }
  }

  // The modules, their gauges and the open gauges, for completion; asked again after a command.
  async loaded() {
    if (!this.names) {
      const { modules } = await get('/api/modules');
      const state = await get('/api/state');
      this.names = {
        files: modules.map((m) => `${m.name}.gau`),
        modules: modules.filter((m) => m.loaded).map((m) => m.name),
        gauges: [...new Set(modules.flatMap((m) => m.gauges))],
        open: [...new Set((state.open || []).map((id) => id.split('!')[1]))],
      };
    }
    return this.names;
  }
}

// The size a snapshot command asks for: {scale} or {width, height}.
function sizeOf(words) {
  const after = (k) => {
    const i = words.indexOf(k);
    return i > 0 && i + 1 < words.length ? Number(words[i + 1]) : null;
  };
  return { scale: after('scale'), width: after('width'), height: after('height') };
}

// A picture with a link to open it and one to download it.
function picture(url, file, kind) {
  const box = element('div', `dev-picture ${kind}`);
  const img = element('img');
  img.src = url;
  img.alt = file;
  const open = element('a', '', 'open');
  const download = element('a', '', `download ${file.split(/[\\/]/).pop()}`);
  download.download = file.split(/[\\/]/).pop();
  // Opened from a blob: a top-level data: URL is refused by the browser.
  fetch(url).then((r) => r.blob()).then((b) => {
    const blob = URL.createObjectURL(b);
    open.href = blob;
    download.href = blob;
  });
  open.target = '_blank';
  open.rel = 'noopener';
  box.append(img, element('div', 'dev-links'));
  box.lastChild.append(open, ' · ', download);
  return box;
}
