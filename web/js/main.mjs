// The page of fxbank-studio: the banks of the folder on the left, the new
// bank on the right. Everything it shows comes from the server's API; it
// keeps its work in its own address (the fragment, beside the token), and
// what was not built in the browser's storage under the banks folder's
// name, for a page of the next start. This module is the controller: it holds
// the library and what the page is doing, asks the server, and tells the
// views (one module each) what to show; the views own their elements.
import { api, problemOf, setup, ServerGone } from './api.mjs';
import {
  History, buildBlocker, builtRows, entriesOfConfig, foldPrograms, keptKey, readFragment, readKept, resolve, takeLibrary,
  workKey, writeFragment, writeKept,
} from './model.mjs';
import { ProgramList } from './list.mjs';
import { Places } from './places.mjs';
import { NameCheck } from './name.mjs';
import { ConfigMenu } from './configs.mjs';
import { BuildReport } from './report.mjs';
import { ServerView } from './server.mjs';
import { Follower } from './follow.mjs';

const $ = (id) => document.getElementById(id);

const saved = readFragment(location.hash);
const token = saved.token;

let lib = takeLibrary({});
let server = 'up';
let building = false;
let builtName = '';     // the bank that the last build made, marked in the list
let builtKey = '';      // the places and name of that build
let openedConfig = '';  // the config whose entries fill the places
let openedKey = '';     // the places as that config filled them
let reportKey = '';     // the name and places that the report speaks of
let openNoteKey = '';   // the places that the note of Open a config speaks of
const steps = new History();
// The work after the last step of the places (the name as typed since).
let last = { items: [], name: '', opened: '' };
let kept = null;        // the work from before that the page offers
let keptRead = false;   // whether the storage was asked for it

const status = new ServerView({ server: $('server'), stop: $('stop'), body: document.body }, stop);
const list = new ProgramList({
  folder: $('folder'), count: $('count'), filter: $('filter'), twinsOnly: $('twins-only'),
  list: $('list'), spacer: $('spacer'), sticky: $('sticky'), detail: $('detail'),
}, {
  pick: (p) => places.put(p),
  useBank,
});
const configs = new ConfigMenu({ open: $('open'), openButton: $('open-button'), openNote: $('open-note') },
  openConfig);
const places = new Places({
  places: $('places'), note: $('note'), undo: $('undo'), redo: $('redo'),
  kept: $('kept'), keptButton: $('kept-button'), keptText: $('kept-text'),
}, { changed: placesChanged, undo, redo, bringBack });
const check = new NameCheck({
  name: $('name'), check: $('name-check'), config: $('name-config'), configText: $('name-config-text'),
  configOpen: $('name-config-open'), next: $('next'),
}, {
  up: () => server === 'up',
  builtName: () => builtName,
  built: (name) => name === builtName && workKey(name, places.entries()) === builtKey,
  openedConfig: () => openedConfig,
  entries: () => places.buildable(),
  changed: updateControls,
  typed,
  enter: build,
  openConfig,
  next: startAnew,
});
const report = new BuildReport({
  build: $('build'), buildHint: $('build-hint'), report: $('report'), outcome: $('outcome'),
  built: $('built'), builtCaption: $('built-caption'), builtRows: $('built-rows'),
  printedTitle: $('printed-title'), reportText: $('report-text'),
}, build);
const follower = new Follower({
  changed: async () => {
    if (await loadLibrary()) check.schedule(0);
  },
  busy: () => building,
});

function serverState(state) {
  if (server === state || server === 'quit' || server === 'notoken') return;
  server = state;
  status.show(state);
  if (state === 'quit' || state === 'restarted' || state === 'notoken') follower.stop();
  updateControls();
  if (state === 'up') check.schedule(0);
  else check.unknown();
}

// ---- The library ----------------------------------------------------------

// Lists the library again, keeping the filter, the scroll, the cursor and
// the places, which are checked against the new listing. Answers whether
// it was listed; when it was not, the line above the list says why. The
// first listing marks its steps for the browser's timeline (marked).
async function loadLibrary(marked = false) {
  let answer = null;
  try {
    answer = await api('GET', '/api/library');
  } catch (e) {
    // No answer: the server's state says so too.
    if (!(e instanceof ServerGone)) throw e;
  }
  if (!answer || answer.status !== 200 || !answer.body) {
    list.unlisted(answer ? problemOf(answer) : '');
    return false;
  }
  if (marked) performance.mark('listing read');
  lib = takeLibrary(answer.body);
  if (marked) performance.mark('library taken');
  if (!keptRead) offerKept();
  places.setLibrary(lib);
  configs.fill(lib.configs);
  list.setLibrary(lib, builtName);
  placesChanged();
  const taken = lib;
  requestAnimationFrame(() => setTimeout(() => foldLater(taken), 0));
  return true;
}

// Programs folded for the filter in each task once the list is drawn.
const FOLD_SLICE = 20000;

// Folds the programs of l for the filter a slice at a time, each in a task
// of its own, so that the page answers between them; a newer listing folds
// its own.
function foldLater(l) {
  if (l === lib && !foldPrograms(l, FOLD_SLICE)) setTimeout(() => foldLater(l), 0);
}

// ---- Places and the address --------------------------------------------------

// Whether the places hold picks that no build has made and no config
// holds as they are.
function unbuilt() {
  const items = places.entries();
  return items.some(Boolean) && workKey(check.name(), items) !== builtKey && workKey('', items) !== openedKey;
}

function remember() {
  if (!token) return;
  history.replaceState(history.state, '', `#${writeFragment(token, check.name(), places.entries())}`);
  keep();
}

// ---- The work from before -------------------------------------------------------

function storage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// The work not built, kept for this folder until it is built or cleared;
// while the work from before is offered and nothing is picked, that stays.
function keep() {
  const store = storage();
  if (!store || !lib.folder) return;
  try {
    if (unbuilt()) store.setItem(keptKey(lib.folder), writeKept(check.name(), places.entries()));
    else if (!kept) store.removeItem(keptKey(lib.folder));
  } catch {
    // Storage full or refused: the address still keeps the work.
  }
}

// On the first listing, when the address brought no picks: the work that
// a page on this folder did not build, offered.
function offerKept() {
  keptRead = true;
  if (places.entries().some(Boolean)) return;
  let text = null;
  try {
    text = storage()?.getItem(keptKey(lib.folder)) ?? null;
  } catch {
    text = null;
  }
  kept = text === null ? null : readKept(text);
  places.offer(kept);
}

function withdrawKept() {
  kept = null;
  places.offer(null);
}

function bringBack() {
  const back = kept;
  if (!back) return;
  withdrawKept();
  if (back.name) check.setName(back.name);
  places.bringBack(back.places);
  check.schedule(0);
}

function work() {
  return { items: places.entries(), name: check.name(), opened: openedConfig };
}

function typed() {
  last = { ...last, name: check.name() };
  remember();
  hushOld();
}

// Old messages go once what they speak of has changed: the report of the
// last build, and what opening a config did.
function hushOld() {
  const items = places.entries();
  if (reportKey && workKey(check.name(), items) !== reportKey) {
    reportKey = '';
    report.empty();
  }
  if (openNoteKey && workKey('', items) !== openNoteKey) {
    openNoteKey = '';
    configs.hush();
  }
}

// After every change of the places; what, the user's step, is kept for Undo.
function placesChanged(what) {
  places.render();
  const now = work();
  if (what) steps.push(what, last, now);
  // The first step of this page's own: the work from before is not offered.
  if (what && kept) withdrawKept();
  last = now;
  places.setHistory(steps.nextUndo(), steps.nextRedo());
  remember();
  hushOld();
  updateControls();
  // With eight places full, the check also meets a config of that name
  // that holds other entries.
  if (check.name()) check.schedule(120);
}

// The work as a step undone or redone left it: the name too, where the
// step changed it (a config opened, the next bank started).
function restoreWork(to, from, text) {
  if (to.name !== from.name) {
    check.setName(to.name);
    openedConfig = to.opened;
  }
  places.show(to.items, text);
  check.schedule(0);
}

function undo() {
  const step = steps.undo();
  if (step) restoreWork(step.before, step.after, `Undone: ${step.what}.`);
  else places.say('Nothing to undo.');
}

function redo() {
  const step = steps.redo();
  if (step) restoreWork(step.after, step.before, `Redone: ${step.what}.`);
  else places.say('Nothing to redo.');
}

function useBank(b) {
  if (unbuilt() && !window.confirm(`Replace what the places hold with the programs of ${lib.banks[b].name}?`)) return;
  places.useBank(b);
}

// ---- Configs ----------------------------------------------------------------------

// Loads every entry of config name that can be read; each one that cannot
// is marked on its place, with its reason.
async function openConfig(name) {
  if (!name) return;
  if (unbuilt() && !window.confirm(`Replace what the places hold with the entries of the config ${name}?`)) return;
  configs.opening(name);
  let answer;
  try {
    answer = await api('GET', `/api/config?name=${encodeURIComponent(name)}`);
  } catch {
    configs.failed(name, 'fxbank-studio does not answer.');
    return;
  }
  const body = answer.body || {};
  if (answer.status !== 200 || !Array.isArray(body.entries)) {
    configs.failed(name, problemOf(answer));
    openNoteKey = '';
    return;
  }
  const items = entriesOfConfig(body.entries);
  openedConfig = name;
  check.setName(name);
  places.setConfig(items, name);
  openedKey = workKey('', places.entries());
  openNoteKey = openedKey;
  configs.opened(name, items, items.filter((e) => e && resolve(lib, e).problem).length);
  check.schedule(0);
}

// ---- Build ----------------------------------------------------------------------------

const blocker = () => buildBlocker({ server, building, places: places.blocker(), name: check.blocker() });

function updateControls() {
  const up = server === 'up';
  report.block(blocker());
  status.setUp(up);
  configs.setUp(up);
  check.setUp(up);
}

async function build() {
  if (blocker()) return;
  const name = check.name();
  const entries = places.buildable();
  const key = workKey(name, places.entries());
  const rows = builtRows(lib, places.entries());
  building = true;
  updateControls();
  places.hush();
  reportKey = key;
  report.building(name);
  let answer;
  try {
    answer = await api('POST', '/api/build', { name, entries });
  } catch {
    building = false;
    report.unanswered(name);
    updateControls();
    return;
  }
  building = false;
  const body = answer.body || {};
  const text = typeof body.report === 'string' ? body.report : '';
  if (body.created === true) {
    // A bank in place whose config could not be written after it is still
    // a bank made: said as a success, with what went wrong.
    report.created(name, answer.status === 200 ? '' : problemOf(answer), text, rows);
    builtName = name;
    builtKey = key;
    openedConfig = name;
    if (await loadLibrary()) list.revealBank(name);
  } else {
    report.failed(name, problemOf(answer), text);
  }
  check.schedule(0);
  updateControls();
}

// The next bank: the places and the name emptied.
function startAnew() {
  check.setName('');
  openedConfig = '';
  places.empty();
  check.schedule(0);
  list.focusFilter();
}

async function stop() {
  if (unbuilt() && !window.confirm('The places hold picks that were not built. Stop fxbank-studio all the same?')) return;
  status.stopping();
  try {
    const answer = await api('POST', '/api/quit', {});
    if (answer.status === 200) serverState('quit');
    else updateControls();
  } catch (e) {
    if (!(e instanceof ServerGone)) throw e;
  }
}

async function start() {
  setup(token, serverState);
  if (!token) {
    serverState('notoken');
    list.nothingToList();
    check.schedule(0);
    return;
  }
  check.setName(saved.name);
  places.restore(saved.places);
  last = work();
  if (!(await loadLibrary(true))) return;
  performance.mark('library shown');
  check.enable();
  check.schedule(0);
  follower.start();
  updateControls();
}

start();
