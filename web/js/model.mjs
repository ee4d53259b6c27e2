// The library as the page holds it: the listing taken from GET /api/library,
// the filter, the duplicates, and the places' entries checked against it.
// Pure: no document, no requests, so that node's test runner can run it.

// The programs of a bank, numbered from 1, and the places of the new one.
export const PLACES = 8;
export const HEAD = 0;
export const PROG = 1;
export const PROBLEM = 2;
export const GROUP = 3;
// Copies listed in a duplicate's description; the rest are counted.
export const COPIES_LISTED = 200;

// A program's name and description in the page: its txt line before the
// first comma, whole, and the rest after that comma.
export function splitLine(line) {
  const comma = line.indexOf(',');
  return comma < 0 ? { name: line, desc: '' } : { name: line.slice(0, comma), desc: line.slice(comma + 1) };
}

// Text as the filter compares it: letter case ignored, accents dropped,
// ß as ss. Text of ASCII alone has neither accents nor ß.
const ASCII = /^[\0-\x7f]*$/;
export function fold(text) {
  if (ASCII.test(text)) return text.toLowerCase();
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase().replace(/ß/g, 'ss');
}

// text folded, with the offset in text of each folded character's source,
// so that a match in the folded text can be marked in the original.
function foldMapped(text) {
  let folded = '';
  const from = [];
  const to = [];
  let i = 0;
  for (const ch of text) {
    const f = fold(ch);
    for (let k = 0; k < f.length; k++) {
      from.push(i);
      to.push(i + ch.length);
    }
    folded += f;
    i += ch.length;
  }
  return { folded, from, to };
}

// The words of a filter's text, folded.
export function queryWords(text) {
  return fold(text).split(/\s+/).filter(Boolean);
}

// The fields that a word of the filter can be bound to, as "bank:amb".
export const FIELDS = ['bank', 'name', 'desc'];

// A filter's text as its words: bare ones (any), each to be in the bank's
// name or the program's line, and those bound to one field ("bank:amb",
// "name:hall", "desc:vocal"). A field with nothing after it binds nothing;
// any other word with a colon is a bare word.
export function parseFilter(text) {
  const query = { any: [], bank: [], name: [], desc: [] };
  for (const w of queryWords(text)) {
    const colon = w.indexOf(':');
    const field = colon > 0 ? w.slice(0, colon) : '';
    if (FIELDS.includes(field)) {
      if (colon < w.length - 1) query[field].push(w.slice(colon + 1));
    } else {
      query.any.push(w);
    }
  }
  return query;
}

// The ranges [start, end) of text that the words match, merged and in order.
export function matchRanges(text, words) {
  if (!words.length || !text) return [];
  const { folded, from, to } = foldMapped(text);
  const ranges = [];
  for (const w of words) {
    for (let at = folded.indexOf(w); at >= 0; at = folded.indexOf(w, at + 1)) {
      ranges.push([from[at], to[at + w.length - 1]]);
    }
  }
  ranges.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const merged = [];
  for (const r of ranges) {
    const last = merged[merged.length - 1];
    if (last && r[0] <= last[1]) last[1] = Math.max(last[1], r[1]);
    else merged.push([r[0], r[1]]);
  }
  return merged;
}

// A program of the library: its bank (an index of lib.banks), its number,
// its txt line and that line folded for the filter (hay: '' until
// foldPrograms has come to it), and its group of programs of the same
// bytes (twin; 0 for none). Its name and description are cut from the line
// when they are asked for.
class Program {
  constructor(bank, number, line, twin) {
    this.bank = bank;
    this.number = number;
    this.line = line;
    this.twin = twin;
    this.hay = '';
  }

  get name() {
    return splitLine(this.line).name;
  }

  get desc() {
    return splitLine(this.line).desc;
  }
}

// Takes the answer of GET /api/library: banks in their order, each with
// its programs' lines and twins, the groups of programs of the same bytes,
// and the configs.
export function takeLibrary(answer) {
  const list = Array.isArray(answer?.banks) ? answer.banks : [];
  const ages = Array.isArray(answer?.ages) ? answer.ages : [];
  const lib = {
    folder: typeof answer?.folder === 'string' ? answer.folder : '',
    banks: [], progs: [], folded: 0, byName: new Map(), twins: new Map(),
    configs: Array.isArray(answer?.configs) ? answer.configs.map(String) : [],
  };
  for (const b of list) {
    const index = lib.banks.length;
    const bank = {
      name: String(b.name), problem: b.problem ? String(b.problem).trimEnd() : '',
      first: lib.progs.length, count: 0, hay: '',
      // The rank of its bin file's age among the banks that hold twins (0:
      // the oldest); Infinity where it is not known.
      age: Number.isInteger(ages[index]) && ages[index] >= 0 ? ages[index] : Infinity,
    };
    bank.hay = fold(bank.name);
    const lines = bank.problem || !Array.isArray(b.lines) ? [] : b.lines;
    const twins = Array.isArray(b.twins) ? b.twins : [];
    for (let n = 0; n < lines.length; n++) {
      const line = typeof lines[n] === 'string' ? lines[n] : '';
      const twin = Number.isInteger(twins[n]) && twins[n] > 0 ? twins[n] : 0;
      const at = lib.progs.length;
      lib.progs.push(new Program(index, n + 1, line, twin));
      if (twin) {
        const group = lib.twins.get(twin);
        if (group) group.push(at);
        else lib.twins.set(twin, [at]);
      }
    }
    bank.count = lib.progs.length - bank.first;
    lib.banks.push(bank);
    lib.byName.set(bank.name, index);
  }
  return lib;
}

// Folds the lines of up to count more programs of lib for the filter, in
// their order, so that the page can do it a part at a time once the list
// is shown; a filter of any word does the rest first. Answers whether
// every program is folded.
export function foldPrograms(lib, count = Infinity) {
  const end = Math.min(lib.progs.length, lib.folded + count);
  for (let p = lib.folded; p < end; p++) lib.progs[p].hay = fold(lib.progs[p].line);
  lib.folded = end;
  return end === lib.progs.length;
}

// "BANK N NAME", as rows and places are named.
export function progLabel(lib, p) {
  const prog = lib.progs[p];
  const label = `${lib.banks[prog.bank].name} ${prog.number}`;
  return prog.name ? `${label} ${prog.name}` : label;
}

// The programs of the same bytes as p, itself among them in library
// order, or null when it has no twin.
export function twinsOf(lib, p) {
  const twin = lib.progs[p].twin;
  if (!twin) return null;
  const group = lib.twins.get(twin);
  return group && group.length > 1 ? group : null;
}

const place = (lib, q) => `${lib.banks[lib.progs[q].bank].name} ${lib.progs[q].number}`;

// The two copies of a set of twins in the oldest bin files, of copies of
// one age the first in the library: found once for each set, as a set may
// hold a copy in every bank and each row shown asks.
function oldestTwo(lib, p, group) {
  lib.oldest ??= new Map();
  let two = lib.oldest.get(lib.progs[p].twin);
  if (!two) {
    const age = (q) => lib.banks[lib.progs[q].bank].age;
    let first = -1;
    let second = -1;
    for (const q of group) {
      if (first < 0 || age(q) < age(first)) {
        second = first;
        first = q;
      } else if (second < 0 || age(q) < age(second)) {
        second = q;
      }
    }
    two = { first, second };
    lib.oldest.set(lib.progs[p].twin, two);
  }
  return two;
}

// The mark of a program that has twins: the other copy that is likely the
// original, and how many more there are. Null without twins.
export function twinMark(lib, p) {
  const group = twinsOf(lib, p);
  if (!group) return null;
  // The copy in the oldest bin file, the likely original; of copies of one
  // age, the first in the library.
  const two = oldestTwo(lib, p, group);
  const other = two.first === p ? two.second : two.first;
  const more = group.length - 2;
  return { other, more, text: `same as ${place(lib, other)}${more ? ` and ${thousands(more)} more` : ''}` };
}

// Every other copy of p, named (up to COPIES_LISTED of them, then counted).
export function copiesText(lib, p) {
  const group = twinsOf(lib, p);
  if (!group) return '';
  const named = [];
  for (const q of group) {
    if (q === p) continue;
    if (named.length === COPIES_LISTED) break;
    named.push(place(lib, q));
  }
  const rest = group.length - 1 - named.length;
  return `The same bytes as ${named.join(', ')}${rest ? `, and ${thousands(rest)} more` : ''}.`;
}

// The sets of programs of the same bytes, each in library order, the
// largest first (then in the order of their first copies); made once.
export function twinGroups(lib) {
  if (!lib.groups) {
    lib.groups = [...lib.twins.values()].filter((g) => g.length > 1).sort((a, b) => b.length - a.length || a[0] - b[0]);
  }
  return lib.groups;
}

// Whether program p (of bank) meets the filter's words: every bare word
// not in its bank's name (bankWords) in its line, and every bound one in
// its field.
function meets(prog, bankWords, query, bound) {
  if (!bankWords.every((w) => prog.hay.includes(w))) return false;
  if (!bound) return true;
  // The line folded holds the name folded, up to its first comma.
  const comma = prog.hay.indexOf(',');
  const name = comma < 0 ? prog.hay : prog.hay.slice(0, comma);
  const desc = comma < 0 ? '' : prog.hay.slice(comma + 1);
  return query.name.every((w) => name.includes(w)) && query.desc.every((w) => desc.includes(w));
}

// The rows shown for a filter: a bank's heading, its programs that match,
// and the problem of a damaged bank whose name matches. A program matches
// when every bare word is in its bank's name or its line, and every bound
// word in its field. With twinsOnly, the sets of programs of the same bytes
// instead, each once, the largest first: its heading, then every copy of a
// set of which one matches (grouped is then true, and sets counts them).
// marks holds the words to mark in each field; head, each row's heading.
export function filterRows(lib, text, twinsOnly = false) {
  const query = parseFilter(text);
  const size = lib.banks.length * 2 + lib.progs.length;
  const rows = {
    kind: new Uint8Array(size), ref: new Int32Array(size), head: new Int32Array(size), count: 0,
    progRow: new Int32Array(lib.progs.length).fill(-1), matched: 0, grouped: twinsOnly, sets: 0,
    marks: { bank: [...query.any, ...query.bank], name: [...query.any, ...query.name], desc: [...query.any, ...query.desc] },
  };
  const bound = query.name.length + query.desc.length > 0;
  if (query.any.length || bound) foldPrograms(lib);
  let n = 0;
  if (twinsOnly) {
    const groups = twinGroups(lib);
    for (let g = 0; g < groups.length; g++) {
      const found = groups[g].some((p) => {
        const bank = lib.banks[lib.progs[p].bank];
        return query.bank.every((w) => bank.hay.includes(w)) &&
          meets(lib.progs[p], query.any.filter((w) => !bank.hay.includes(w)), query, bound);
      });
      if (!found) continue;
      const head = n;
      rows.kind[n] = GROUP; rows.ref[n] = g; rows.head[n++] = head;
      for (const p of groups[g]) {
        rows.kind[n] = PROG; rows.ref[n] = p; rows.head[n] = head; rows.progRow[p] = n++;
        rows.matched++;
      }
      rows.sets++;
    }
    rows.count = n;
    return rows;
  }
  for (let b = 0; b < lib.banks.length; b++) {
    const bank = lib.banks[b];
    if (!query.bank.every((w) => bank.hay.includes(w))) continue;
    const bankWords = query.any.filter((w) => !bank.hay.includes(w));
    if (bank.problem) {
      if (!bankWords.length && !bound) {
        rows.kind[n] = HEAD; rows.ref[n] = b; rows.head[n] = n; n++;
        rows.kind[n] = PROBLEM; rows.ref[n] = b; rows.head[n] = n - 1; n++;
      }
      continue;
    }
    const head = n++;
    for (let p = bank.first, end = bank.first + bank.count; p < end; p++) {
      if (!meets(lib.progs[p], bankWords, query, bound)) continue;
      rows.kind[n] = PROG; rows.ref[n] = p; rows.head[n] = head; rows.progRow[p] = n++;
      rows.matched++;
    }
    if (n === head + 1) n = head;
    else { rows.kind[head] = HEAD; rows.ref[head] = b; rows.head[head] = head; }
  }
  rows.count = n;
  return rows;
}

// A count as the page writes it: in groups of three digits, with commas
// (as toLocaleString('en') writes one, whose first call costs a fresh page
// some 40 ms).
export function thousands(n) {
  return String(n).replace(/\B(?=(\d{3})+$)/g, ',');
}

export function plural(n, one, many) {
  return `${thousands(n)} ${n === 1 ? one : many}`;
}

// The line above the list: what the library holds, or how much matches.
export function countText(lib, rows, filtering) {
  if (lib.banks.length === 0) return 'There are no banks in this folder.';
  if (rows.grouped) {
    return `${plural(rows.sets, 'set', 'sets')} of the same bytes, ${plural(rows.matched, 'copy', 'copies')}.`;
  }
  if (filtering) return `${plural(rows.matched, 'program matches', 'programs match')}.`;
  const damaged = lib.banks.filter((b) => b.problem).length;
  let text = `${plural(lib.progs.length, 'program', 'programs')} in ${plural(lib.banks.length, 'bank', 'banks')}`;
  if (damaged) text += `, ${thousands(damaged)} of them damaged`;
  return `${text}.`;
}

// Whether n is the number of a program in a bank of count programs: 1 to
// 8 in a whole bank.
export function isProgramNumber(n, count = PLACES) {
  return Number.isInteger(n) && n >= 1 && n <= count;
}

// A place's entry as the page names it: "BANK N".
export const entryText = (e) => `${e.bank} ${e.program}`;

// What place entry e shows as its own words: the words of its line where
// the config's line could not be read, otherwise its bank and number.
export const entryWords = (e) => (typeof e.words === 'string' ? e.words : entryText(e));

// What place entry e ({bank, program, line?, problem?}) stands for in the
// library: {p} for a program that can be used, or {problem} saying why it
// cannot. A line kept with the entry must still be the program's.
export function resolve(lib, e) {
  if (e.problem) return { problem: e.problem };
  const b = lib.byName.get(e.bank);
  if (b === undefined) return { problem: `not in the library: there is no bank ${e.bank}` };
  const bank = lib.banks[b];
  if (bank.problem) return { problem: `${e.bank} cannot be used: ${bank.problem}` };
  if (!isProgramNumber(e.program, bank.count)) {
    return { problem: `not in the library: ${e.bank} has no program ${e.program}` };
  }
  const p = bank.first + e.program - 1;
  if (e.line !== undefined && e.line !== lib.progs[p].line) {
    return { problem: `changed on disk since it was picked: it was "${e.line}"; pick it again` };
  }
  return { p };
}

// The places filled with the programs of bank b, in their order.
export function bankEntries(lib, b) {
  const bank = lib.banks[b];
  const items = [];
  for (let n = 0; n < PLACES; n++) {
    const prog = lib.progs[bank.first + n];
    items.push(n < bank.count ? { bank: bank.name, program: prog.number, line: prog.line } : null);
  }
  return items;
}

// The positions of a bank built from the places (items, each a program
// of lib): position, bank, program number and the program's whole name.
export function builtRows(lib, items) {
  return items.map((e, i) => {
    const found = resolve(lib, e);
    const name = found.p === undefined ? '' : lib.progs[found.p].name;
    return { position: i + 1, bank: e.bank, program: e.program, name };
  });
}

// What keeps the places from being built, as the line beside Build says
// it, or '' once each holds a program of the library (lib; none yet
// listed checks none).
export function placesBlocker(lib, items) {
  const empty = items.filter((e) => !e).length;
  if (empty) return `Fill ${empty === PLACES ? 'the eight places' : plural(empty, 'more place', 'more places')}.`;
  if (lib && items.some((e) => resolve(lib, e).problem)) return 'A place holds what cannot be built from: mend it first.';
  return '';
}

// What keeps Build disabled, as the line beside it says it, or '' when
// nothing does: the server's state first (up, stopped, restarted, quit,
// notoken), then a build under way, then what blocks the places, then what
// blocks the name.
export function buildBlocker({ server, building, places, name }) {
  if (server === 'notoken') return 'Open the address that fxbank-studio printed.';
  if (server === 'restarted') return 'Open the address that fxbank-studio printed now.';
  if (server !== 'up') return 'fxbank-studio is not running.';
  if (building) return 'Building…';
  return places || name;
}

// The name and the places as a build takes them, to tell whether they have
// changed since.
export function workKey(name, items) {
  return JSON.stringify([name, items.map((e) => (e ? entryText(e) : ''))]);
}

// The places from a config's entries (GET /api/config): an entry that
// cannot be read keeps its problem.
export function entriesOfConfig(entries) {
  const out = new Array(PLACES).fill(null);
  for (let i = 0; i < PLACES; i++) {
    const e = Array.isArray(entries) ? entries[i] : undefined;
    if (!e) continue;
    const bank = typeof e.bank === 'string' ? e.bank : '';
    const program = Number.isInteger(e.program) ? e.program : 0;
    const problem = typeof e.problem === 'string' && e.problem ? e.problem : '';
    if (!bank && !problem) continue;
    // A line that could not be read: its words, and why.
    const words = !bank && typeof e.words === 'string' ? { words: e.words } : {};
    out[i] = problem ? { bank, program, ...words, problem } : { bank, program };
  }
  return out;
}

// The fragment of the page's address: the token, the name and the eight
// places, so that reload, Back and Forward keep the work.
export function writeFragment(token, name, places) {
  const q = new URLSearchParams();
  q.set('token', token);
  if (name) q.set('name', name);
  if (places.some(Boolean)) {
    for (const e of places) q.append('p', e && !e.problem ? entryText(e) : '');
  }
  return q.toString();
}

export function readFragment(hash) {
  const q = new URLSearchParams(hash.replace(/^#/, ''));
  const places = new Array(PLACES).fill(null);
  q.getAll('p').slice(0, PLACES).forEach((v, i) => {
    const m = /^(.+) ([1-9]\d*)$/.exec(v);
    if (m && isProgramNumber(Number(m[2]))) places[i] = { bank: m[1], program: Number(m[2]) };
  });
  return { token: q.get('token') || '', name: q.get('name') || '', places };
}

// The work that was not built, kept in the browser's storage under the
// banks folder's name, so that a page of a studio started again on that
// folder can bring it back: the name and the places, each with the line
// that it was picked with.
export const KEPT_PREFIX = 'fxbank-studio picks in ';
export const keptKey = (folder) => `${KEPT_PREFIX}${folder}`;

export function writeKept(name, places) {
  return JSON.stringify({
    name,
    places: places.map((e) => (e && !e.problem
      ? { bank: e.bank, program: e.program, ...(e.line === undefined ? {} : { line: e.line }) }
      : null)),
  });
}

// The work kept by writeKept, or null when text holds no pick that could
// be a program (a value of another version, or changed by hand).
export function readKept(text) {
  let kept;
  try {
    kept = JSON.parse(text);
  } catch {
    return null;
  }
  if (!kept || typeof kept !== 'object' || !Array.isArray(kept.places)) return null;
  const places = new Array(PLACES).fill(null);
  kept.places.slice(0, PLACES).forEach((e, i) => {
    if (!e || typeof e.bank !== 'string' || !e.bank || !isProgramNumber(e.program)) return;
    places[i] = typeof e.line === 'string' ? { bank: e.bank, program: e.program, line: e.line }
      : { bank: e.bank, program: e.program };
  });
  if (!places.some(Boolean)) return null;
  return { name: typeof kept.name === 'string' ? kept.name : '', places };
}

// A console text with its tabs set at stops of 8 characters.
export function expandTabs(text) {
  return text.split('\n').map((line) => {
    let out = '';
    let column = 0;
    for (const ch of line) {
      const n = ch === '\t' ? 8 - (column % 8) : 1;
      out += ch === '\t' ? ' '.repeat(n) : ch;
      column += n;
    }
    return out;
  }).join('\n');
}

// Steps kept for Undo.
export const UNDO_STEPS = 100;

// Whether two states of the work ({items, name, opened}) are the same.
const sameWork = (a, b) => JSON.stringify([a.items, a.name]) === JSON.stringify([b.items, b.name]);

// The places' Undo and Redo. A step is one change of the places (a pick,
// a drop, a swap, a move, a clear, a bank's eight, a config opened, the
// next bank started), with the work before and after it ({items, name,
// opened}) and what it was, in a few words. A step that changes nothing
// is not kept; a new step drops what was undone; past limit steps, the
// oldest goes.
export class History {
  constructor(limit = UNDO_STEPS) {
    this.limit = limit;
    this.done = [];
    this.undone = [];
  }

  // Keeps the step; answers whether it changed anything.
  push(what, before, after) {
    if (sameWork(before, after)) return false;
    this.done.push({ what, before, after });
    if (this.done.length > this.limit) this.done.shift();
    this.undone = [];
    return true;
  }

  // The step to undo next (null for none), taken off the steps done.
  undo() {
    const step = this.done.pop() || null;
    if (step) this.undone.push(step);
    return step;
  }

  // The step to redo next (null for none), done again.
  redo() {
    const step = this.undone.pop() || null;
    if (step) this.done.push(step);
    return step;
  }

  // What Undo and Redo would undo and redo ('' for nothing).
  nextUndo() {
    return this.done.length ? this.done[this.done.length - 1].what : '';
  }

  nextRedo() {
    return this.undone.length ? this.undone[this.undone.length - 1].what : '';
  }
}
