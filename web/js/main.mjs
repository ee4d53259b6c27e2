// The page of fxbank-studio: the banks of the folder on the left, the new
// bank on the right. Everything it shows comes from the server's API; it
// keeps its work only in its own address (the fragment, beside the token),
// never in the browser's storage.
import { api, poll, problemOf, setup, ServerGone } from './api.mjs';
import {
  PLACES, countText, entriesOfConfig, expandTabs, filterRows, plural, progLabel, readFragment,
  resolve, takeLibrary, writeFragment,
} from './model.mjs';
import { ProgramList } from './list.mjs';
import { Places, entryText } from './places.mjs';
import { NameCheck } from './name.mjs';

const POLL_MS = 1000;  // the library's stamp, while the page is visible

const $ = (id) => document.getElementById(id);
const el = {
  folder: $('folder'), stop: $('stop'), server: $('server'),
  count: $('count'), filter: $('filter'), twinsOnly: $('twins-only'), list: $('list'),
  spacer: $('spacer'), sticky: $('sticky'), detail: $('detail'),
  open: $('open'), openButton: $('open-button'), openNote: $('open-note'),
  name: $('name'), nameCheck: $('name-check'), nameConfig: $('name-config'),
  nameConfigText: $('name-config-text'), nameConfigOpen: $('name-config-open'), next: $('next'),
  places: $('places'), note: $('note'), build: $('build'), buildHint: $('build-hint'),
  outcome: $('outcome'), reportText: $('report-text'), report: $('report'),
};

const saved = readFragment(location.hash);
const token = saved.token;

let lib = takeLibrary({});
let stamp = '';
let server = 'up';
let building = false;
let builtName = '';     // the bank that the last build made, marked in the list
let builtKey = '';      // the places and name of that build
let openedConfig = '';  // the config whose entries fill the places
let pollTimer = 0;
let polling = false;

const serverTexts = {
  stopped: 'fxbank-studio has stopped, so nothing can be built or opened. ' +
    'Start it again and open the address that it prints.',
  restarted: 'fxbank-studio was started again and no longer knows this page. ' +
    'Open the address that it prints now.',
  quit: 'fxbank-studio is stopped. You can close this page.',
  notoken: 'This address lacks its token. Open the address that fxbank-studio printed, ' +
    'with its #token= part.',
};

const list = new ProgramList(el, {
  pick: (p) => places.put(p),
  useBank: (b) => useBank(b),
  up: () => el.filter.focus(),
});
const places = new Places(el, placesChanged);
const check = new NameCheck({
  name: el.name, check: el.nameCheck, config: el.nameConfig, configText: el.nameConfigText,
  configOpen: el.nameConfigOpen, next: el.next,
}, {
  up: () => server === 'up',
  builtName: () => builtName,
  openedConfig: () => openedConfig,
  entries: buildableEntries,
  changed: updateControls,
});

function serverState(state) {
  if (server === state || server === 'quit' || server === 'notoken') return;
  server = state;
  el.server.hidden = state === 'up';
  el.server.textContent = serverTexts[state] || '';
  document.body.classList.toggle('offline', state !== 'up');
  if (state === 'quit' || state === 'restarted' || state === 'notoken') stopPolling();
  updateControls();
  if (state === 'up') check.schedule(0);
  else check.unknown();
}

// ---- The library ----------------------------------------------------------

function showRows({ keepScroll = false } = {}) {
  const top = el.list.scrollTop;
  const text = el.filter.value;
  const rows = filterRows(lib, text, el.twinsOnly.checked);
  list.show(lib, rows);
  el.count.textContent = countText(lib, rows, text.trim() !== '' || el.twinsOnly.checked);
  el.list.scrollTop = keepScroll ? top : 0;
  list.render();
}

// Lists the library again, keeping the filter, the scroll, the cursor and
// the places, which are checked against the new listing.
async function loadLibrary() {
  const answer = await api('GET', '/api/banks');
  if (answer.status !== 200 || !answer.body) {
    el.count.textContent = `The banks could not be listed: ${problemOf(answer)}`;
    return false;
  }
  const hadFocus = el.list.contains(document.activeElement);
  const keep = list.cursor >= 0 && list.lib ? progLabel(list.lib, list.cursor) : '';
  lib = takeLibrary(answer.body);
  places.lib = lib;
  el.folder.textContent = lib.folder;
  el.folder.title = lib.folder;
  list.cursor = -1;
  if (keep) {
    for (let p = 0; p < lib.progs.length; p++) {
      if (progLabel(lib, p) === keep) { list.cursor = p; break; }
    }
  }
  fillConfigs();
  showRows({ keepScroll: true });
  if (hadFocus) list.focusCursor();
  placesChanged();
  return true;
}

// Polls the library's stamp: a change lists it again and checks the name.
async function tick() {
  if (polling || server === 'quit' || server === 'restarted') return;
  polling = true;
  try {
    if (document.visibilityState !== 'visible') {
      await poll('/api/ping');
      return;
    }
    const body = await poll('/api/stamp');
    const now = body && typeof body.stamp === 'string' ? body.stamp : '';
    if (now && stamp && now !== stamp && !building) {
      stamp = now;
      if (await loadLibrary().catch(() => false)) check.schedule(0);
    } else if (now) {
      stamp = now;
    }
  } finally {
    polling = false;
  }
}

function stopPolling() {
  clearInterval(pollTimer);
  pollTimer = 0;
}

// ---- Places and the address --------------------------------------------------

const workKey = () => JSON.stringify([el.name.value, places.items.map((e) => (e ? entryText(e) : ''))]);

// Whether the places hold picks that no build has made.
function unbuilt() {
  return places.items.some(Boolean) && workKey() !== builtKey;
}

function remember() {
  if (!token) return;
  history.replaceState(history.state, '', `#${writeFragment(token, el.name.value, places.items)}`);
}

// The eight places' entries, once every place holds a program that can be
// built from; otherwise null.
function buildableEntries() {
  if (!places.items.every((e) => e) || places.problems().some((p) => p)) return null;
  return places.items.map((e) => ({ bank: e.bank, program: e.program }));
}

function placesChanged() {
  places.render();
  remember();
  updateControls();
  // With eight places full, the check also meets a config of that name
  // that holds other entries.
  if (el.name.value) check.schedule(120);
}

function useBank(b) {
  const bank = lib.banks[b];
  if (unbuilt() && !window.confirm(`Replace what the places hold with the programs of ${bank.name}?`)) return;
  const items = [];
  for (let n = 0; n < PLACES; n++) {
    const prog = lib.progs[bank.first + n];
    items.push(n < bank.count ? { bank: bank.name, program: prog.number, line: prog.line } : null);
  }
  places.set(items, `The places hold the programs of ${bank.name}.`);
}

// ---- Configs ----------------------------------------------------------------------

function fillConfigs() {
  const keep = el.open.value;
  el.open.textContent = '';
  const first = document.createElement('option');
  first.value = '';
  first.textContent = lib.configs.length ? 'Choose a config…' : 'No configs in this folder';
  el.open.append(first);
  for (const c of lib.configs) {
    const option = document.createElement('option');
    option.value = c;
    option.textContent = c;
    el.open.append(option);
  }
  if (lib.configs.includes(keep)) el.open.value = keep;
  updateControls();
}

// Loads every entry of config name that can be read; each one that cannot
// is marked on its place, with its reason.
async function openConfig(name) {
  if (!name) return;
  el.openNote.textContent = `Opening ${name}…`;
  let answer;
  try {
    answer = await api('GET', `/api/config?name=${encodeURIComponent(name)}`);
  } catch {
    el.openNote.textContent = `${name} could not be opened: fxbank-studio does not answer.`;
    return;
  }
  const body = answer.body || {};
  if (answer.status !== 200 || !Array.isArray(body.entries)) {
    el.openNote.textContent = `${name} could not be opened: ${problemOf(answer)}`;
    return;
  }
  const items = entriesOfConfig(body.entries);
  openedConfig = name;
  el.name.value = name;
  places.set(items, '');
  const marked = items.filter((e) => e && resolve(lib, e).problem).length;
  const shown = items.map((e) => (e && e.bank ? entryText(e) : '?'));
  el.openNote.textContent = `Opened ${name}: ${shown.join(', ')}.` +
    (marked ? ` ${plural(marked, 'place holds', 'places hold')} what cannot be built from; see the place.` : '');
  check.schedule(0);
}

// ---- Build ----------------------------------------------------------------------------

function buildBlocker() {
  if (server === 'notoken') return 'Open the address that fxbank-studio printed.';
  if (server === 'restarted') return 'Open the address that fxbank-studio printed now.';
  if (server !== 'up') return 'fxbank-studio is not running.';
  if (building) return 'Building…';
  const empty = places.items.filter((e) => !e).length;
  if (empty) return `Fill ${empty === PLACES ? 'the eight places' : plural(empty, 'more place', 'more places')}.`;
  if (places.problems().some(Boolean)) return 'A place holds what cannot be built from: mend it first.';
  if (check.state === 'empty') return 'Give the new bank a name.';
  if (check.state === 'pending') return 'Checking the name…';
  if (check.state === 'built') return 'Start the next bank, or give this one another name.';
  if (check.state !== 'ok') return 'Choose a name that can be built.';
  return '';
}

function updateControls() {
  const up = server === 'up';
  const blocker = buildBlocker();
  el.build.disabled = blocker !== '';
  el.buildHint.textContent = blocker;
  el.stop.disabled = !up;
  el.open.disabled = !up || lib.configs.length === 0;
  el.openButton.disabled = !up || lib.configs.length === 0 || !el.open.value;
  el.nameConfigOpen.disabled = !up;
}

function showReport(kind, outcome, text) {
  el.report.className = `report ${kind}`;
  el.outcome.textContent = outcome;
  el.reportText.textContent = expandTabs(text);
  el.reportText.hidden = text === '';
  el.report.scrollIntoView({ block: 'nearest' });
}

async function build() {
  if (buildBlocker()) return;
  const name = el.name.value;
  const entries = places.items.map((e) => ({ bank: e.bank, program: e.program }));
  const key = workKey();
  building = true;
  updateControls();
  el.note.textContent = '';
  showReport('busy', `Building ${name}…`, '');
  let answer;
  try {
    answer = await api('POST', '/api/build', { name, entries });
  } catch {
    building = false;
    showReport('failure', `No answer from fxbank-studio about ${name}: look in the folder ` +
      'whether the bank was made.', '');
    updateControls();
    return;
  }
  building = false;
  const body = answer.body || {};
  const report = typeof body.report === 'string' ? body.report : '';
  if (body.created === true) {
    // A bank in place whose config could not be written after it is still
    // a bank made: said as a success, with what went wrong.
    const also = answer.status === 200 ? '' : ` ${problemOf(answer)}`;
    showReport('success', `Success: the bank ${name} was created.${also}`, report);
    builtName = name;
    builtKey = key;
    openedConfig = name;
    list.newBank = name;
    await afterBuild(name);
  } else {
    showReport('failure', `Failure: ${name} was not built. ${problemOf(answer)}`, report);
  }
  check.schedule(0);
  updateControls();
}

async function afterBuild(name) {
  try {
    if (!(await loadLibrary())) return;
  } catch {
    return;
  }
  const b = lib.byName.get(name);
  if (b === undefined || !lib.banks[b].count) return;
  const first = lib.banks[b].first;
  if (list.rows.progRow[first] < 0) {
    el.filter.value = '';
    el.twinsOnly.checked = false;
    showRows();
  }
  list.reveal(first);
}

// The next bank: the places and the name emptied.
function startAnew() {
  places.set(new Array(PLACES).fill(null), 'The places are empty for the next bank.');
  el.name.value = '';
  openedConfig = '';
  check.schedule(0);
  remember();
  el.filter.focus();
}

// ---- Wiring ----------------------------------------------------------------------------------

function wire() {
  el.filter.addEventListener('input', () => {
    list.cursor = -1;
    showRows();
  });
  el.twinsOnly.addEventListener('change', () => {
    list.cursor = -1;
    showRows();
  });
  el.filter.addEventListener('keydown', (e) => {
    if ((e.key === 'ArrowDown' || e.key === 'Enter') && list.cursor >= 0) {
      e.preventDefault();
      list.moveTo(list.rows.progRow[list.cursor], 1);
    }
  });
  el.name.addEventListener('input', remember);
  el.name.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !el.build.disabled) build();
  });
  el.open.addEventListener('change', updateControls);
  el.openButton.addEventListener('click', () => openConfig(el.open.value));
  el.nameConfigOpen.addEventListener('click', () => openConfig(el.nameConfigOpen.dataset.name || ''));
  el.next.addEventListener('click', startAnew);
  el.build.addEventListener('click', build);
  el.stop.addEventListener('click', async () => {
    if (unbuilt() && !window.confirm('The places hold picks that were not built. Stop fxbank-studio all the same?')) return;
    el.stop.disabled = true;
    try {
      const answer = await api('POST', '/api/quit', {});
      if (answer.status === 200) serverState('quit');
      else updateControls();
    } catch (e) {
      if (!(e instanceof ServerGone)) throw e;
    }
  });
  new ResizeObserver(() => {
    if (list.measureRows()) showRows({ keepScroll: true });
    list.queueRender();
  }).observe(el.list);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') tick();
  });
}

async function start() {
  setup(token, serverState);
  wire();
  list.measureRows();
  places.render();
  if (!token) {
    serverState('notoken');
    el.count.textContent = '';
    check.schedule(0);
    return;
  }
  el.name.value = saved.name;
  places.items = saved.places;
  try {
    if (!(await loadLibrary())) return;
  } catch {
    el.count.textContent = 'The banks could not be listed.';
    return;
  }
  performance.mark('library shown');
  el.filter.disabled = false;
  el.twinsOnly.disabled = false;
  el.name.disabled = false;
  check.schedule(0);
  pollTimer = setInterval(tick, POLL_MS);
  tick();
  updateControls();
}

start();
