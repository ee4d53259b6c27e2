// The eight places of the new bank: what each holds, checked against the
// library; Clear, Delete, Alt+Up and Alt+Down, and drag and drop; Undo and
// Redo (their buttons, and Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y outside a text
// field); the note under them that says what a change did.
import { PLACES, bankEntries, entryText, entryWords, placesBlocker, progLabel, resolve } from './model.mjs';
import { DRAG_TYPE, announce, span } from './dom.mjs';

// A field whose Ctrl+Z is its own.
const TEXT_FIELD = 'textarea, [contenteditable]:not([contenteditable="false"]), ' +
  'input:not([type="checkbox"], [type="radio"], [type="button"], [type="submit"], [type="reset"])';

export class Places {
  // el: {places, note, undo, redo, kept, keptButton, keptText}; on:
  // {changed(what) (after every change: what the user did, in a few words
  // for Undo, or '' for a change that is no step of the user's), undo(),
  // redo(), bringBack() (the work from before asked for)}.
  constructor(el, on) {
    this.el = el;
    this.on = on;
    this.lib = null;
    this.items = new Array(PLACES).fill(null); // {bank, program, line?, problem?}
    this.els = [];
    this.noteKey = '';  // what the places showed when the note was said
    this.make();
    this.wire();
    this.render();
  }

  // A new listing of the library, which the places are checked against
  // when they are rendered next.
  setLibrary(lib) {
    this.lib = lib;
  }

  // The places that the address kept, shown once the library is listed.
  restore(items) {
    this.items = items.slice(0, PLACES);
  }

  // What each place holds: {bank, program, line?, problem?} or null.
  entries() {
    return this.items.slice();
  }

  // What keeps the places from being built ('' for nothing).
  blocker() {
    return placesBlocker(this.lib, this.items);
  }

  // The eight places' entries as a build takes them, once each holds a
  // program that can be built from; otherwise null.
  buildable() {
    return this.blocker() ? null : this.items.map((e) => ({ bank: e.bank, program: e.program }));
  }

  make() {
    for (let i = 0; i < PLACES; i++) {
      const li = document.createElement('div');
      li.className = 'place';
      li.tabIndex = 0;
      li.setAttribute('role', 'group');
      li.setAttribute('aria-label', `Place ${i + 1}`);
      li.dataset.i = String(i);
      const num = span('pnum', String(i + 1));
      num.setAttribute('aria-hidden', 'true');
      const body = span('pbody', '');
      body.id = `place-${i + 1}-text`;
      const clear = document.createElement('button');
      clear.type = 'button';
      clear.className = 'clear';
      clear.textContent = 'Clear';
      clear.setAttribute('aria-label', `Clear place ${i + 1}`);
      li.setAttribute('aria-describedby', body.id);
      li.append(num, body, clear);
      this.el.places.append(li);
      this.els.push(li);
    }
  }

  // What the places show, to tell when the note no longer speaks of it.
  shownKey() {
    return JSON.stringify(this.items.map((e) => {
      if (!e) return null;
      const found = this.lib ? resolve(this.lib, e) : {};
      return [entryWords(e), found.p === undefined ? found.problem ?? '' : this.lib.progs[found.p].line];
    }));
  }

  render() {
    // The note speaks of what a change did, until the places show
    // something else.
    if (this.el.note.textContent && this.shownKey() !== this.noteKey) this.hush();
    for (let i = 0; i < PLACES; i++) {
      const li = this.els[i];
      const body = li.querySelector('.pbody');
      const clear = li.querySelector('.clear');
      const e = this.items[i];
      body.textContent = '';
      li.classList.remove('filled', 'missing');
      li.removeAttribute('title');
      if (!e) {
        body.append(span('empty', 'empty'));
        clear.disabled = true;
        li.draggable = false;
        continue;
      }
      clear.disabled = false;
      li.draggable = true;
      const found = this.lib ? resolve(this.lib, e) : { problem: 'the library is not listed yet' };
      // The name first, then the description, then the bank and number
      // apart; the commas are there for a screen reader only.
      const parts = [];
      if (found.p !== undefined) {
        li.classList.add('filled');
        const prog = this.lib.progs[found.p];
        if (prog.name) parts.push(span('pname', prog.name));
        if (prog.desc) parts.push(span('desc', prog.desc));
        li.title = prog.desc ? `${progLabel(this.lib, found.p)}, ${prog.desc}` : progLabel(this.lib, found.p);
      } else {
        li.classList.add('missing');
        parts.push(span('desc', found.problem));
        li.title = `${entryWords(e)}: ${found.problem}`;
      }
      parts.push(span('pref', entryWords(e)));
      parts.forEach((part, k) => {
        if (k) parts[k - 1].append(span('comma', ','));
        body.append(part);
      });
    }
  }

  say(text) {
    announce(this.el.note, text);
    this.noteKey = this.shownKey();
  }

  // The note emptied, as a build starts.
  hush() {
    this.el.note.textContent = '';
  }

  set(items, text, what) {
    this.items = items.slice(0, PLACES);
    while (this.items.length < PLACES) this.items.push(null);
    if (text) this.say(text);
    this.on.changed(what);
  }

  // The entries of config name, each that cannot be built from with its
  // problem.
  setConfig(items, name) {
    this.set(items, '', `the opening of ${name}`);
  }

  // The eight programs of bank b of the library.
  useBank(b) {
    const { name } = this.lib.banks[b];
    this.set(bankEntries(this.lib, b), `The places hold the programs of ${name}.`, `Use all eight of ${name}`);
  }

  // Every place emptied, for the next bank.
  empty() {
    this.set(new Array(PLACES).fill(null), 'The places are empty for the next bank.', 'Start the next bank');
  }

  // The picks (and name) of an earlier page on this folder, not built.
  bringBack(items) {
    this.set(items, 'The picks from before are back in the places.', 'the picks brought back from before');
  }

  // The work from before offered ({name, places}), or no longer (null).
  offer(kept) {
    const { el } = this;
    el.kept.hidden = !kept;
    if (!kept) return;
    const picks = kept.places.filter(Boolean);
    el.keptButton.textContent = picks.length === 1 ? 'Bring back the pick from before'
      : `Bring back the ${picks.length} picks from before`;
    el.keptText.textContent = `Not built: ${kept.name ? `${kept.name}, of ` : ''}${picks.map(entryText).join(', ')}.`;
  }

  // The places as a step undone or redone left them; text says which.
  show(items, text) {
    this.set(items, text, '');
  }

  // Undo and Redo offered for what they would undo and redo ('' for nothing).
  setHistory(undo, redo) {
    const { el } = this;
    el.undo.disabled = !undo;
    el.undo.title = undo ? `Undo ${undo} (Ctrl+Z)` : 'Nothing to undo';
    el.redo.disabled = !redo;
    el.redo.title = redo ? `Redo ${redo} (Ctrl+Shift+Z or Ctrl+Y)` : 'Nothing to redo';
  }

  // Program p of the library in place i (the first empty one by default).
  put(p, i = this.items.indexOf(null)) {
    if (i < 0) {
      this.say('All eight places are full. Clear a place first: its Clear button, or Delete on the place.');
      return;
    }
    const prog = this.lib.progs[p];
    this.items[i] = { bank: this.lib.banks[prog.bank].name, program: prog.number, line: prog.line };
    this.say(`Place ${i + 1}: ${progLabel(this.lib, p)}.`);
    this.on.changed(`the pick of ${progLabel(this.lib, p)} into place ${i + 1}`);
  }

  clear(i) {
    if (!this.items[i]) return;
    this.items[i] = null;
    this.say(`Place ${i + 1} cleared.`);
    this.on.changed(`the clearing of place ${i + 1}`);
  }

  // Places i and j swapped: by a drag of one onto the other, or as a move
  // of place i (Alt+Up, Alt+Down) to j.
  swap(i, j, move = false) {
    if (i === j || j < 0 || j >= PLACES) return false;
    [this.items[i], this.items[j]] = [this.items[j], this.items[i]];
    const [a, b] = [Math.min(i, j) + 1, Math.max(i, j) + 1];
    this.say(`Places ${a} and ${b} swapped.`);
    this.on.changed(move ? `the move of place ${i + 1} to place ${j + 1}` : `the swap of places ${a} and ${b}`);
    return true;
  }

  wire() {
    const { el } = this;
    const { places } = el;
    places.addEventListener('click', (e) => {
      const clear = e.target.closest('.clear');
      if (!clear) return;
      const li = clear.closest('.place');
      this.clear(Number(li.dataset.i));
      li.focus();
    });
    places.addEventListener('keydown', (e) => {
      const li = e.target.closest('.place');
      if (!li) return;
      const i = Number(li.dataset.i);
      if ((e.key === 'Delete' || e.key === 'Backspace') && !e.altKey && !e.ctrlKey) {
        e.preventDefault();
        this.clear(i);
        if (e.target.classList.contains('clear')) li.focus();
      } else if (e.altKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
        e.preventDefault();
        const j = e.key === 'ArrowUp' ? i - 1 : i + 1;
        if (this.swap(i, j, true)) this.els[j].focus();
      }
    });
    el.keptButton.addEventListener('click', () => this.on.bringBack());
    el.undo.addEventListener('click', () => this.on.undo());
    el.redo.addEventListener('click', () => this.on.redo());
    // Outside a text field, whose own Undo is the browser's.
    document.addEventListener('keydown', (e) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || e.defaultPrevented) return;
      const key = e.key.toLowerCase();
      if (key !== 'z' && key !== 'y') return;
      if (e.target.closest && e.target.closest(TEXT_FIELD)) return;
      e.preventDefault();
      if (key === 'z' && !e.shiftKey) this.on.undo();
      else this.on.redo();
    });
    places.addEventListener('dragstart', (e) => {
      const li = e.target.closest && e.target.closest('.place');
      if (!li || !this.items[Number(li.dataset.i)]) return;
      e.dataTransfer.setData(DRAG_TYPE, JSON.stringify({ kind: 'place', index: Number(li.dataset.i) }));
      e.dataTransfer.setData('text/plain', entryText(this.items[Number(li.dataset.i)]));
      e.dataTransfer.effectAllowed = 'copyMove';
    });
    const target = (e) => {
      const li = e.target.closest && e.target.closest('.place');
      return li && e.dataTransfer && Array.from(e.dataTransfer.types).includes(DRAG_TYPE) ? li : null;
    };
    places.addEventListener('dragover', (e) => {
      const li = target(e);
      if (!li) return;
      e.preventDefault();
      for (const other of this.els) other.classList.toggle('over', other === li);
    });
    places.addEventListener('dragleave', (e) => {
      const li = target(e);
      if (li && !li.contains(e.relatedTarget)) li.classList.remove('over');
    });
    places.addEventListener('drop', (e) => {
      const li = target(e);
      for (const other of this.els) other.classList.remove('over');
      if (!li) return;
      e.preventDefault();
      let data;
      try {
        data = JSON.parse(e.dataTransfer.getData(DRAG_TYPE));
      } catch {
        return;
      }
      const i = Number(li.dataset.i);
      if (data.kind === 'program') {
        const found = resolve(this.lib, { bank: String(data.bank), program: Number(data.program) });
        if (found.p !== undefined) this.put(found.p, i);
      } else if (data.kind === 'place') {
        this.swap(Number(data.index), i);
      }
    });
    document.addEventListener('dragend', () => {
      for (const other of this.els) other.classList.remove('over');
    });
  }
}
