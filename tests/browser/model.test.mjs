// The page's library model under node, without a browser: the listing
// taken in, the filter, the duplicates, the places' entries, what keeps
// Build disabled and the address that keeps the work.
//   node --test tests/browser/model.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  GROUP, HEAD, History, PROG, UNDO_STEPS, bankEntries, builtRows, buildBlocker, copiesText, countText, entriesOfConfig, entryWords,
  expandTabs, filterRows, fold, foldPrograms, keptKey, matchRanges, parseFilter, placesBlocker, progLabel, readFragment,
  readKept, resolve, splitLine, takeLibrary, thousands, twinGroups, twinMark, workKey, writeFragment, writeKept,
} from '../../web/js/model.mjs';

// A bank as GET /api/library gives it: its lines, and each program's group
// of the same bytes (0 for none).
const bank = (name, lines, twins = []) => ({ name, lines, twins: lines.map((_, i) => twins[i] ?? 0), problem: null });
const eight = (f) => [1, 2, 3, 4, 5, 6, 7, 8].map(f);

const answer = {
  folder: '/banks',
  banks: [
    { name: 'BROKEN', lines: [], twins: [], problem: 'Error: BROKEN/BROKEN.bin is too short.\n' },
    bank('CAFÉ', eight((n) => (n === 1 ? 'Großhall,dark and long' : `Café${n},bright`)), [1]),
    bank('ROOMS', eight((n) => (n === 1 ? 'Big Hall,dark and long, very' : `Room${n}`)), [1, 2]),
    bank('TWINS', eight((n) => `Copy${n},the bytes of ROOMS ${n}`), [1, 2]),
  ],
  configs: ['MYBANK'],
};
const lib = takeLibrary(answer);
const shown = (rows) => Array.from({ length: rows.count }, (_, r) => {
  const ref = rows.ref[r];
  if (rows.kind[r] === PROG) return progLabel(lib, ref);
  if (rows.kind[r] === GROUP) return `group of ${twinGroups(lib)[ref].length}`;
  return `${rows.kind[r] === HEAD ? 'head' : 'problem'} ${lib.banks[ref].name}`;
});

test('a name is the line before the first comma, whole; the rest is its description', () => {
  for (const [line, name, desc] of [
    ['Big Hall,dark and long', 'Big Hall', 'dark and long'],
    ['Big Room,bright, wide', 'Big Room', 'bright, wide'],
    ['No comma here', 'No comma here', ''],
    [',only a description', '', 'only a description'],
    ['', '', ''],
  ]) assert.deepEqual(splitLine(line), { name, desc }, line);
  assert.equal(progLabel(lib, lib.banks[2].first), 'ROOMS 1 Big Hall');
});

test('the listing: banks in order, a damaged one without programs, its problem trimmed', () => {
  assert.deepEqual(lib.banks.map((b) => [b.name, b.count]), [['BROKEN', 0], ['CAFÉ', 8], ['ROOMS', 8], ['TWINS', 8]]);
  assert.equal(lib.banks[0].problem, 'Error: BROKEN/BROKEN.bin is too short.');
  assert.equal(countText(lib, filterRows(lib, ''), false), '24 programs in 4 banks, 1 of them damaged.');
  assert.equal(countText(takeLibrary({ banks: [] }), filterRows(takeLibrary({}), ''), false),
    'There are no banks in this folder.');
});

test('counts in groups of three digits, as toLocaleString(\'en\') writes them', () => {
  for (const n of [0, 7, 10, 999, 1000, 1001, 9999, 10000, 80000, 100000, 999999, 1000000, 8000000, 1234567890]) {
    assert.equal(thousands(n), n.toLocaleString('en'), String(n));
  }
  const big = { banks: Array.from({ length: 100000 }, (_, i) => ({ problem: i < 1234 ? 'damaged' : '' })), progs: { length: 790128 } };
  assert.equal(countText(big, { grouped: false }, false), '790,128 programs in 100,000 banks, 1,234 of them damaged.');
});

// The page asks for every module at once: index.html preloads each module
// that main.mjs imports, whatever the depth, and names no other file.
test('the page preloads its modules, each there and each imported', () => {
  const web = new URL('../../web/', import.meta.url);
  const html = fs.readFileSync(new URL('index.html', web), 'utf8');
  const preloaded = [...html.matchAll(/<link rel="modulepreload" href="js\/([^"]+)">/g)].map((m) => m[1]).sort();
  const imported = new Set();
  const walk = (file) => {
    const text = fs.readFileSync(new URL(`js/${file}`, web), 'utf8');
    for (const m of text.matchAll(/from '\.\/([^']+)'/g)) {
      if (!imported.has(m[1])) {
        imported.add(m[1]);
        walk(m[1]);
      }
    }
  };
  walk('main.mjs');
  assert.deepEqual(preloaded, [...imported].sort());
});

test('the filter: words in any order, each in the bank name or the line; accents and ß fold', () => {
  const cases = [
    ['', 24],
    ['hall', 2],                 // Big Hall, and Großhall
    ['long dark', 2],            // both words, in any order
    ['dark rooms', 1],           // one word from the bank's name, one from the line
    ['grosshall', 1],            // ß as ss
    ['cafe', 8],                 // é as e: the bank's name
    ['CAFE3', 1],
    ['ROOMS 2', 2],              // ROOMS's and TWINS's lines hold "rooms" and "2"
    ['very big hall', 1],
    ['nothing', 0],
  ];
  for (const [text, n] of cases) assert.equal(filterRows(lib, text).matched, n, text);
  // A damaged bank shows, with its problem, when its name matches.
  assert.deepEqual(shown(filterRows(lib, 'brok')), ['head BROKEN', 'problem BROKEN']);
  assert.deepEqual(shown(filterRows(lib, 'big hall')), ['head ROOMS', 'ROOMS 1 Big Hall']);
  assert.equal(countText(lib, filterRows(lib, 'big hall'), true), '1 program matches.');
});

// The page folds the programs' lines for the filter a slice at a time
// once the list is shown; a filter that comes first folds the rest.
test('the filter on a library folded in part, or not yet at all, is the filter on one folded whole', () => {
  const rowsOf = (rows) => [rows.count, rows.matched, [...rows.kind.slice(0, rows.count)], [...rows.ref.slice(0, rows.count)]];
  for (const [text, twinsOnly] of [
    ['hall', false], ['grosshall', false], ['cafe bright', false], ['name:big', false], ['desc:long', false],
    ['bank:rooms', false], ['', false], ['copy', true], ['name:chamber', true], ['', true],
  ]) {
    const whole = takeLibrary(answer);
    assert.equal(foldPrograms(whole), true);
    for (const ahead of [0, 1, 9, 23]) {
      const part = takeLibrary(answer);
      assert.equal(foldPrograms(part, ahead), false);
      assert.deepEqual(rowsOf(filterRows(part, text, twinsOnly)), rowsOf(filterRows(whole, text, twinsOnly)),
        `${text}, ${twinsOnly}, ${ahead} folded ahead`);
    }
  }
  const sliced = takeLibrary(answer);
  let slices = 1;
  while (!foldPrograms(sliced, 5)) slices++;
  assert.equal(slices, 5);  // 24 programs
  assert.deepEqual(sliced.progs.map((p) => p.hay), takeLibrary(answer).progs.map((p) => fold(p.line)));
});

test('matches are marked in the original text, folded or not', () => {
  const words = (t) => t.split(' ');
  assert.deepEqual(matchRanges('Großhall', words('grossh')), [[0, 5]]);
  assert.deepEqual(matchRanges('Café Hall', words('cafe hall')), [[0, 4], [5, 9]]);
  assert.deepEqual(matchRanges('hallhall', words('hal all')), [[0, 8]]);
  assert.deepEqual(matchRanges('Hall', []), []);
});

test('duplicates: the mark names another copy, never the program itself; Duplicates only', () => {
  const rooms2 = lib.banks[2].first + 1;
  const twins2 = lib.banks[3].first + 1;
  const rooms1 = lib.banks[2].first;
  const cafe1 = lib.banks[1].first;
  assert.equal(twinMark(lib, rooms2).text, 'same as TWINS 2');
  assert.equal(twinMark(lib, twins2).text, 'same as ROOMS 2');
  // A group of three: the first names the second; the others the first.
  assert.equal(twinMark(lib, cafe1).text, 'same as ROOMS 1 and 1 more');
  assert.equal(twinMark(lib, rooms1).text, 'same as CAFÉ 1 and 1 more');
  assert.equal(copiesText(lib, cafe1), 'The same bytes as ROOMS 1, TWINS 1.');
  assert.equal(twinMark(lib, rooms1 + 3), null);
  // The mark names the copy in the oldest bin file, the likely original;
  // of one age, the first in the library; without ages, the first.
  const aged = (ages) => takeLibrary({ ...answer, ages });
  assert.equal(twinMark(aged([-1, 2, 1, 0]), cafe1).text, 'same as TWINS 1 and 1 more');
  assert.equal(twinMark(aged([-1, 2, 1, 0]), rooms1).text, 'same as TWINS 1 and 1 more');
  // The oldest copy itself names the next oldest, in a library that asks
  // for every copy in turn.
  const oldFirst = aged([-1, 2, 1, 0]);
  assert.deepEqual([cafe1, rooms1, lib.banks[3].first].map((p) => twinMark(oldFirst, p).text),
    ['same as TWINS 1 and 1 more', 'same as TWINS 1 and 1 more', 'same as ROOMS 1 and 1 more']);
  assert.equal(twinMark(aged([-1, 0, 1, 1]), rooms1).text, 'same as CAFÉ 1 and 1 more');
  assert.equal(twinMark(aged([-1, 1, 0, 0]), cafe1).text, 'same as ROOMS 1 and 1 more');
  assert.equal(twinMark(aged([-1, 1, 0, 0]), twins2).text, 'same as ROOMS 2');
  assert.equal(twinMark(aged([-1, 1, 0, 'x']), twins2).text, 'same as ROOMS 2');
  // Duplicates only: each set once, the largest first, every copy of a set
  // of which one matches the filter, each in library order.
  const sets = ['group of 3', 'CAFÉ 1 Großhall', 'ROOMS 1 Big Hall', 'TWINS 1 Copy1',
    'group of 2', 'ROOMS 2 Room2', 'TWINS 2 Copy2'];
  for (const [text, want] of [['', sets], ['copy', sets], ['big', sets.slice(0, 4)], ['bank:twins name:copy2', sets.slice(4)],
    ['grosshall rooms', []], ['grosshall cafe', sets.slice(0, 4)], ['brok', []], ['bank:café name:room', []]]) {
    assert.deepEqual(shown(filterRows(lib, text, true)), want, text);
  }
  assert.equal(countText(lib, filterRows(lib, '', true), false), '2 sets of the same bytes, 5 copies.');
  assert.equal(countText(lib, filterRows(lib, 'big', true), true), '1 set of the same bytes, 3 copies.');
  // The largest first, then in the order of their first copies.
  const order = takeLibrary({ banks: [bank('A', eight((n) => `A${n}`), [1, 2, 3]), bank('B', eight((n) => `B${n}`), [3, 2]),
    bank('C', eight((n) => `C${n}`), [2])] });
  assert.deepEqual(twinGroups(order).map((g) => g.map((p) => progLabel(order, p))),
    [['A 2 A2', 'B 2 B2', 'C 1 C1'], ['A 3 A3', 'B 1 B1']]);
});

test('a place: usable, not in the library, damaged, changed on disk, or a config entry problem', () => {
  assert.deepEqual(resolve(lib, { bank: 'ROOMS', program: 2 }), { p: lib.banks[2].first + 1 });
  assert.deepEqual(resolve(lib, { bank: 'ROOMS', program: 2, line: 'Room2' }), { p: lib.banks[2].first + 1 });
  assert.match(resolve(lib, { bank: 'ROOMS', program: 2, line: 'Old' }).problem, /^changed on disk/);
  assert.match(resolve(lib, { bank: 'NOPE', program: 1 }).problem, /no bank NOPE/);
  assert.match(resolve(lib, { bank: 'BROKEN', program: 1 }).problem, /^BROKEN cannot be used: Error/);
  for (const program of [0, 9, 1.5, NaN]) {
    assert.match(resolve(lib, { bank: 'ROOMS', program }).problem, new RegExp(`no program ${program}`), String(program));
  }
  assert.deepEqual(resolve(lib, { bank: 'ROOMS', program: 8 }), { p: lib.banks[2].first + 7 });
  // A bank of fewer programs has no program past its last.
  const short = takeLibrary({ banks: [bank('SHORT', ['One', 'Two', 'Three'])] });
  assert.deepEqual(resolve(short, { bank: 'SHORT', program: 3 }), { p: 2 });
  assert.match(resolve(short, { bank: 'SHORT', program: 4 }).problem, /SHORT has no program 4/);
  assert.deepEqual(resolve(lib, { bank: 'ROOMS', program: 9, problem: 'Error: Illegal program number (9) at position 2.' }),
    { problem: 'Error: Illegal program number (9) at position 2.' });
});

test('a config: every entry that can be read, each other one with its problem', () => {
  const entries = [
    { bank: 'ROOMS', program: 1, problem: null },
    { bank: 'DELAYS', program: 9, problem: 'Error: Illegal program number (9) at position 2.' },
    { bank: null, program: null, line: 3, words: 'ROOMS x', problem: 'Error: line 3, ROOMS x: x is no program number.' },
    { bank: 'MODS', program: 4 },  // an answer without problem members
    null,  // past the config's last entry
  ];
  const got = entriesOfConfig(entries);
  assert.deepEqual(got, [
    { bank: 'ROOMS', program: 1 },
    { bank: 'DELAYS', program: 9, problem: 'Error: Illegal program number (9) at position 2.' },
    { bank: '', program: 0, words: 'ROOMS x', problem: 'Error: line 3, ROOMS x: x is no program number.' },
    { bank: 'MODS', program: 4 },
    null, null, null, null,
  ]);
  assert.deepEqual(got.slice(0, 4).map(entryWords), ['ROOMS 1', 'DELAYS 9', 'ROOMS x', 'MODS 4']);
});

test('the address keeps the token, the name and the places, whatever they hold', () => {
  const places = [{ bank: 'ROOMS', program: 2 }, null, { bank: 'A&B=#?', program: 8 }, null, null, null, null,
    { bank: 'CAFÉ 2', program: 1 }];
  const fragment = writeFragment('tok', 'NEW & ÜBER', places);
  assert.deepEqual(readFragment(`#${fragment}`), { token: 'tok', name: 'NEW & ÜBER', places });
  assert.equal(writeFragment('tok', '', new Array(8).fill(null)), 'token=tok');
  // Only a program number of a bank: 1 to 8, written as a number is.
  const places1 = (p) => readFragment(`#token=t&p=${encodeURIComponent(p)}`).places[0];
  for (const p of ['ROOMS 9', 'ROOMS 0', 'ROOMS 01', 'ROOMS 12', 'ROOMS 1.5', 'ROOMS', ' 1', 'x']) {
    assert.equal(places1(p), null, p);
  }
  assert.deepEqual(places1('BIG ROOM 8'), { bank: 'BIG ROOM', program: 8 });
  assert.deepEqual(places1('ROOMS 1'), { bank: 'ROOMS', program: 1 });
});

test('a bank\'s programs into the places, each with its line', () => {
  const rooms = bankEntries(lib, 2);
  assert.equal(rooms.length, 8);
  assert.deepEqual(rooms[0], { bank: 'ROOMS', program: 1, line: 'Big Hall,dark and long, very' });
  assert.deepEqual(rooms[7], { bank: 'ROOMS', program: 8, line: 'Room8' });
  const short = takeLibrary({ banks: [bank('SHORT', ['One', 'Two', 'Three'])] });
  assert.deepEqual(bankEntries(short, 0).map((e) => e && e.program), [1, 2, 3, null, null, null, null, null]);
});

test('what keeps Build disabled: the server, a build, the places, then the name', () => {
  const rooms = bankEntries(lib, 2);
  const gone = [...rooms.slice(0, 7), { bank: 'NOPE', program: 1 }];
  const cases = [
    // places: the eight entries; the first reason found is said
    [new Array(8).fill(null), 'Fill the eight places.'],
    [[...rooms.slice(0, 7), null], 'Fill 1 more place.'],
    [[null, ...rooms.slice(0, 4), null, null, rooms[7]], 'Fill 3 more places.'],
    [gone, 'A place holds what cannot be built from: mend it first.'],
    [[...rooms.slice(0, 7), { bank: 'ROOMS', program: 8, problem: 'Error: Could not parse line 8.' }],
      'A place holds what cannot be built from: mend it first.'],
    [[...rooms.slice(0, 7), { bank: 'ROOMS', program: 8, line: 'Changed' }],
      'A place holds what cannot be built from: mend it first.'],
    [rooms, ''],
  ];
  for (const [items, text] of cases) assert.equal(placesBlocker(lib, items), text, text);
  // Before the first listing the places are not checked against a library.
  assert.equal(placesBlocker(null, gone), '');

  const up = { server: 'up', building: false, places: '', name: '' };
  for (const [state, text] of [
    [{}, ''],
    [{ name: 'Checking the name…' }, 'Checking the name…'],
    [{ places: 'Fill 1 more place.', name: 'Give the new bank a name.' }, 'Fill 1 more place.'],
    [{ building: true, places: 'Fill 1 more place.' }, 'Building…'],
    [{ server: 'stopped', building: true }, 'fxbank-studio is not running.'],
    [{ server: 'quit' }, 'fxbank-studio is not running.'],
    [{ server: 'restarted' }, 'Open the address that fxbank-studio printed now.'],
    [{ server: 'notoken', places: 'Fill the eight places.' }, 'Open the address that fxbank-studio printed.'],
  ]) assert.equal(buildBlocker({ ...up, ...state }), text, JSON.stringify(state));
});

test('the work as a build takes it: the name and each place, whatever else an entry keeps', () => {
  const rooms = bankEntries(lib, 2);
  const plain = rooms.map(({ bank: b, program }) => ({ bank: b, program }));
  assert.equal(workKey('NEW', rooms), workKey('NEW', plain));
  assert.notEqual(workKey('NEW', rooms), workKey('NEW2', rooms));
  assert.notEqual(workKey('NEW', rooms), workKey('NEW', [rooms[1], rooms[0], ...rooms.slice(2)]));
  assert.notEqual(workKey('NEW', rooms), workKey('NEW', [null, ...rooms.slice(1)]));
  // A name and places that run into each other are still told apart.
  assert.notEqual(workKey('A', [{ bank: 'B', program: 1 }, null]), workKey('A B', [null, { bank: 'B', program: 1 }]));
});

test('the report: tabs at stops of 8 characters, as the console sets them', () => {
  assert.equal(expandTabs('Position 1 = Program: Hall1 \tfrom Bank: ROOMS\nab\tc'),
    'Position 1 = Program: Hall1     from Bank: ROOMS\nab      c');
  assert.equal(expandTabs('Größe\tx'), 'Größe   x');
});

test('Undo and Redo: each step back and forth, in order; a new step drops what was undone', () => {
  const work = (n, name = '') => ({ items: [n ? { bank: 'ROOMS', program: n } : null], name, opened: '' });
  const h = new History();
  assert.equal(h.undo(), null);
  assert.equal(h.redo(), null);
  assert.ok(h.push('pick 1', work(0), work(1)));
  assert.ok(h.push('pick 2', work(1), work(2)));
  // A change of the name alone is a step (a config opened over the same places).
  assert.ok(h.push('open', work(2), work(2, 'CFG')));
  // A step that changes nothing is none.
  assert.ok(!h.push('swap of two empty places', work(2, 'CFG'), work(2, 'CFG')));
  assert.equal(h.nextUndo(), 'open');
  assert.deepEqual([h.undo(), h.undo()].map((s) => [s.what, s.before.items[0]?.program]), [['open', 2], ['pick 2', 1]]);
  assert.equal(h.nextRedo(), 'pick 2');
  assert.deepEqual(h.redo().after, work(2));
  assert.equal(h.nextRedo(), 'open');
  // A new step: what was undone cannot be redone.
  assert.ok(h.push('clear', work(2), work(0)));
  assert.equal(h.redo(), null);
  assert.equal(h.nextRedo(), '');
  assert.deepEqual([h.undo().what, h.undo().what, h.undo().what, h.undo()], ['clear', 'pick 2', 'pick 1', null]);
  // Redo after Undo comes back in the order of the steps.
  assert.deepEqual([h.redo().what, h.redo().what], ['pick 1', 'pick 2']);
});

test('Undo keeps its last steps, the oldest dropped first', () => {
  assert.ok(UNDO_STEPS >= 50);
  const h = new History();
  const work = (n) => ({ items: [{ bank: 'B', program: n }], name: '', opened: '' });
  for (let n = 0; n < UNDO_STEPS + 20; n++) h.push(`step ${n}`, work(n), work(n + 1));
  const undone = [];
  for (let s = h.undo(); s; s = h.undo()) undone.push(s.what);
  assert.equal(undone.length, UNDO_STEPS);
  assert.equal(undone[0], `step ${UNDO_STEPS + 19}`);
  assert.equal(undone[UNDO_STEPS - 1], 'step 20');
});

test('the positions of a bank built: each place\'s bank, number and whole name, in order', () => {
  const items = [...bankEntries(lib, 2).slice(0, 6), { bank: 'CAFÉ', program: 1 }, { bank: 'TWINS', program: 8 }];
  const rows = builtRows(lib, items);
  assert.deepEqual(rows[0], { position: 1, bank: 'ROOMS', program: 1, name: 'Big Hall' });
  assert.deepEqual(rows.slice(6), [{ position: 7, bank: 'CAFÉ', program: 1, name: 'Großhall' },
    { position: 8, bank: 'TWINS', program: 8, name: 'Copy8' }]);
  assert.deepEqual(rows.map((r) => r.position), [1, 2, 3, 4, 5, 6, 7, 8]);
});

test('the work kept for a studio started again: its name and picks, each with its line', () => {
  const rooms = bankEntries(lib, 2);
  const items = [rooms[0], null, { bank: 'A&B "Ü"', program: 8 }, null, null, null, null,
    { bank: 'NOPE', program: 2, problem: 'Error: Could not parse line 8.' }];
  const back = readKept(writeKept('NEW', items));
  assert.deepEqual(back, { name: 'NEW', places: [rooms[0], null, { bank: 'A&B "Ü"', program: 8 }, null, null, null, null, null] });
  assert.notEqual(keptKey('/banks'), keptKey('/banks2'));
  // Nothing to bring back: no pick, or a value that is not the page's.
  for (const text of [writeKept('NAME', new Array(8).fill(null)), '', 'nonsense', 'null', '[]', '{"places": 3}',
    '{"places": [{"bank": "ROOMS", "program": 9}, {"bank": "", "program": 1}, {"bank": 5, "program": 1}]}']) {
    assert.equal(readKept(text), null, text);
  }
  // What can be read is; the rest is left empty.
  assert.deepEqual(readKept('{"places": [null, {"bank": "ROOMS", "program": 2, "line": 7}, {"bank": "X", "program": "1"}]}'),
    { name: '', places: [null, { bank: 'ROOMS', program: 2 }, null, null, null, null, null, null] });
});

test('the filter by field: bank:, name: and desc: bind a word to one field; bare words as ever', () => {
  assert.deepEqual(parseFilter('Bank:Caf  NAME:Groß desc:dark hall foo:bar bank:'),
    { any: ['hall', 'foo:bar'], bank: ['caf'], name: ['gross'], desc: ['dark'] });
  const cases = [
    ['bank:rooms', 8],           // ROOMS alone; the lines of TWINS say "ROOMS" too
    ['rooms', 16],
    ['desc:rooms', 8],           // TWINS's descriptions
    ['name:rooms', 0],
    ['name:hall', 2],            // Big Hall, Großhall
    ['desc:hall', 0],
    ['desc:dark', 2],
    ['name:dark', 0],
    ['bank:cafe name:cafe', 7],  // Café2 to Café8; CAFÉ 1 is Großhall
    ['bank:cafe hall', 1],
    ['name:big desc:very', 1],
    ['bank:rooms desc:rooms', 0],
    ['name:', 24],               // a field with no word binds nothing
    ['foo:bar', 0],              // a word with another colon is a bare word
  ];
  for (const [text, n] of cases) assert.equal(filterRows(lib, text).matched, n, text);
  // A damaged bank shows by its name, bare or bound, but never for a word
  // bound to a program's name or description.
  assert.deepEqual(shown(filterRows(lib, 'bank:brok')), ['head BROKEN', 'problem BROKEN']);
  assert.deepEqual(shown(filterRows(lib, 'bank:brok name:x')), []);
  assert.deepEqual(shown(filterRows(lib, 'name:big hall')), ['head ROOMS', 'ROOMS 1 Big Hall']);
  // Each field marks its own words and the bare ones.
  assert.deepEqual(filterRows(lib, 'bank:roo name:big desc:dark long').marks,
    { bank: ['long', 'roo'], name: ['long', 'big'], desc: ['long', 'dark'] });
});
