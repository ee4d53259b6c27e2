// "Open a config": the menu of the folder's configs, its Open button, and
// the note under them that says what opening one did.
import { entryWords, plural } from './model.mjs';

export class ConfigMenu {
  // el: {open, openButton, openNote}; open(name) is called when Open is
  // pressed on a config.
  constructor(el, open) {
    this.el = el;
    this.configs = [];
    this.up = true;
    this.failure = false;
    el.open.addEventListener('change', () => {
      // What opening another config did is no longer the question.
      if (this.failure) this.hush();
      this.update();
    });
    el.openButton.addEventListener('click', () => open(el.open.value));
  }

  // The configs of a new listing; the one chosen stays chosen while it is
  // among them.
  fill(configs) {
    const { open } = this.el;
    const keep = open.value;
    this.configs = configs;
    open.textContent = '';
    const first = document.createElement('option');
    first.value = '';
    first.textContent = configs.length ? 'Choose a config…' : 'No configs in this folder';
    open.append(first);
    for (const c of configs) {
      const option = document.createElement('option');
      option.value = c;
      option.textContent = c;
      open.append(option);
    }
    if (configs.includes(keep)) open.value = keep;
    this.update();
  }

  // Whether the server runs: configs can be opened only then.
  setUp(up) {
    this.up = up;
    this.update();
  }

  update() {
    const none = !this.up || this.configs.length === 0;
    this.el.open.disabled = none;
    this.el.openButton.disabled = none || !this.el.open.value;
  }

  opening(name) {
    this.failure = false;
    this.el.openNote.textContent = `Opening ${name}…`;
  }

  // The note emptied: what it said has changed.
  hush() {
    this.failure = false;
    this.el.openNote.textContent = '';
  }

  // name could not be opened, for reason (a sentence).
  failed(name, reason) {
    this.failure = true;
    this.el.openNote.textContent = `${name} could not be opened: ${reason}`;
  }

  // name opened into the places: its entries (entriesOfConfig's), of which
  // marked cannot be built from.
  opened(name, items, marked) {
    const shown = items.filter(Boolean).map(entryWords);
    const empty = items.length - shown.length;
    this.el.openNote.textContent = `Opened ${name}: ${shown.length ? shown.join(', ') : 'no entries'}.` +
      (empty ? ` It holds no more: ${plural(empty, 'place is', 'places are')} left empty.` : '') +
      (marked ? ` ${plural(marked, 'place holds', 'places hold')} what cannot be built from; see the place.` : '');
  }
}
