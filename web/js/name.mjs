// The new bank's name and its one check (POST /api/check): asked once
// typing pauses, and again whenever the page is told to (after a build, a
// failed build, a change of the library). The line under the name and
// Build always follow the latest answer; the check says what it keeps
// Build from.
import { api, problemOf } from './api.mjs';

const DELAY_MS = 120;

const EMPTY = 'Give the new bank a name.';
const PENDING = 'Checking the name…';
const UNKNOWN = 'The name cannot be checked now.';
const CHOOSE = 'Choose a name that can be built.';

// What each state of the check keeps Build from, as the line beside Build
// says it ('' for nothing).
const BLOCKS = {
  empty: EMPTY,
  pending: PENDING,
  ok: '',
  built: 'Start the next bank, or give this one another name.',
  refused: CHOOSE,
  unknown: CHOOSE,
};

export class NameCheck {
  // el: {name, check, config, configText, configOpen, next}; page: {up(),
  // builtName(), built(name) (whether the places and name are those of the
  // bank just built), openedConfig(), entries() (the eight places' entries, or
  // null while one cannot be built from), changed() (after every change of
  // the check), typed() (after every change of the name by the user),
  // enter() (Enter in the name), openConfig(name) (the config named as the
  // name is asked for), next() (the next bank asked for)}.
  constructor(el, page) {
    this.el = el;
    this.page = page;
    this.state = 'empty';   // empty, pending, ok, built, refused, unknown
    this.seq = 0;
    this.timer = 0;
    this.offeredFor = '';   // the name for which next or config is shown
    el.name.addEventListener('input', () => {
      this.schedule(DELAY_MS);
      page.typed();
    });
    el.name.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') page.enter();
    });
    el.configOpen.addEventListener('click', () => page.openConfig(el.configOpen.dataset.name || ''));
    el.next.addEventListener('click', () => page.next());
  }

  name() {
    return this.el.name.value;
  }

  // The name set as the page's (not checked until schedule() is called).
  setName(name) {
    this.el.name.value = name;
  }

  // The name can be typed, from the first listing of the library on.
  enable() {
    this.el.name.disabled = false;
  }

  // Whether the server runs: the config pointed out can be opened.
  setUp(up) {
    this.el.configOpen.disabled = !up;
  }

  // What the latest answer keeps Build from ('' for nothing).
  blocker() {
    return BLOCKS[this.state];
  }

  set(state, text) {
    this.state = state;
    this.el.check.textContent = text;
    this.el.check.className = `check ${state}`;
    // Invalid while the check refuses the name (a bank just built of it too).
    if (state === 'refused' || state === 'built') this.el.name.setAttribute('aria-invalid', 'true');
    else this.el.name.removeAttribute('aria-invalid');
    this.page.changed();
  }

  // Checks the name after delay ms; every answer to an earlier check is
  // thrown away.
  schedule(delay = 0) {
    clearTimeout(this.timer);
    const name = this.el.name.value;
    this.seq++;
    // Start the next bank and the config pointed out stay while the same
    // name is checked again (after a change of the places, say), so that
    // nothing comes and goes under the pointer; the answer settles them.
    if (name !== this.offeredFor) this.offer(false, false);
    if (!name) {
      this.set('empty', EMPTY);
      return;
    }
    this.set('pending', PENDING);
    this.timer = setTimeout(() => this.run(), delay);
  }

  unknown() {
    if (this.state === 'pending') this.set('unknown', UNKNOWN);
    this.offer(false, false);
  }

  // Start the next bank (next) and the config of the name (config) shown or not.
  offer(next, config) {
    this.el.next.hidden = !next;
    this.el.config.hidden = !config;
    this.offeredFor = next || config ? this.el.name.value : '';
  }

  async run() {
    if (!this.page.up()) {
      this.set('unknown', UNKNOWN);
      this.offer(false, false);
      return;
    }
    const seq = ++this.seq;
    const name = this.el.name.value;
    let answer;
    try {
      const entries = this.page.entries();
      answer = await api('POST', '/api/check', entries ? { name, entries } : { name });
    } catch {
      if (seq === this.seq) {
        this.set('unknown', UNKNOWN);
        this.offer(false, false);
      }
      return;
    }
    if (seq !== this.seq || name !== this.el.name.value) return;
    const body = answer.body || {};
    if (answer.status !== 200 || typeof body.ok !== 'boolean') {
      this.set('unknown', `The name could not be checked: ${problemOf(answer)}`);
      this.offer(false, false);
      return;
    }
    const built = !body.ok && this.page.built(name);
    if (body.ok) {
      this.set('ok', `${name} is free to build.`);
    } else if (built) {
      this.set('built', `${name} was just built.`);
    } else {
      this.set('refused', body.problem ? String(body.problem) : 'This name cannot be used.');
    }
    const config = body.config_exists === true && name !== this.page.openedConfig() && name !== this.page.builtName();
    if (config) {
      this.el.configText.textContent = `A config named ${name} exists.`;
      this.el.configOpen.textContent = `Open the config ${name}`;
      this.el.configOpen.dataset.name = name;
    }
    this.offer(built, config);
  }
}
