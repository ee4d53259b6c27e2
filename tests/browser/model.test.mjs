// The page's library model under node, without a browser: the listing
// taken in, the filter, the duplicates, the places' entries and the
// address that keeps the work.
//   node --test tests/browser/model.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  HEAD, PROG, copiesText, countText, entriesOfConfig, expandTabs, filterRows,
  matchRanges, progLabel, readFragment, resolve, splitLine, takeLibrary, twinMark, writeFragment,
} from '../../web/js/model.mjs';

const bank = (name, lines, twins = []) => ({
  name, problem: null,
  programs: lines.map((line, i) => ({ number: i + 1, name: line.split(/[ ,]/)[0], line, twin: twins[i] ?? null })),
});
const eight = (f) => [1, 2, 3, 4, 5, 6, 7, 8].map(f);

const answer = {
  folder: '/banks',
  banks: [
    { name: 'BROKEN', problem: 'Error: BROKEN/BROKEN.bin is too short.\n', programs: [] },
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
  // Only programs with a twin; combined with the filter.
  assert.deepEqual(shown(filterRows(lib, '', true)).filter((r) => !r.startsWith('head')),
    ['CAFÉ 1 Großhall', 'ROOMS 1 Big Hall', 'ROOMS 2 Room2', 'TWINS 1 Copy1', 'TWINS 2 Copy2']);
  assert.deepEqual(shown(filterRows(lib, 'copy', true)), ['head TWINS', 'TWINS 1 Copy1', 'TWINS 2 Copy2']);
  assert.ok(!shown(filterRows(lib, 'brok', true)).length, 'a damaged bank has no twins');
});

test('a place: usable, not in the library, damaged, changed on disk, or a config entry problem', () => {
  assert.deepEqual(resolve(lib, { bank: 'ROOMS', program: 2 }), { p: lib.banks[2].first + 1 });
  assert.deepEqual(resolve(lib, { bank: 'ROOMS', program: 2, line: 'Room2' }), { p: lib.banks[2].first + 1 });
  assert.match(resolve(lib, { bank: 'ROOMS', program: 2, line: 'Old' }).problem, /^changed on disk/);
  assert.match(resolve(lib, { bank: 'NOPE', program: 1 }).problem, /no bank NOPE/);
  assert.match(resolve(lib, { bank: 'BROKEN', program: 1 }).problem, /^BROKEN cannot be used: Error/);
  assert.match(resolve(lib, { bank: 'ROOMS', program: 9 }).problem, /no program 9/);
  assert.deepEqual(resolve(lib, { bank: 'ROOMS', program: 9, problem: 'Error: Illegal program number (9) at position 2.' }),
    { problem: 'Error: Illegal program number (9) at position 2.' });
});

test('a config: every entry that can be read, each other one with its problem', () => {
  const entries = [
    { bank: 'ROOMS', program: 1, problem: null },
    { bank: 'DELAYS', program: 9, problem: 'Error: Illegal program number (9) at position 2.' },
    { bank: null, program: null, problem: 'Error: Could not parse line 3.' },
    { bank: 'MODS', program: 4 },  // an answer without problem members
  ];
  assert.deepEqual(entriesOfConfig(entries), [
    { bank: 'ROOMS', program: 1 },
    { bank: 'DELAYS', program: 9, problem: 'Error: Illegal program number (9) at position 2.' },
    { bank: '', program: 0, problem: 'Error: Could not parse line 3.' },
    { bank: 'MODS', program: 4 },
    null, null, null, null,
  ]);
});

test('the address keeps the token, the name and the places, whatever they hold', () => {
  const places = [{ bank: 'ROOMS', program: 2 }, null, { bank: 'A&B=#?', program: 8 }, null, null, null, null,
    { bank: 'CAFÉ 2', program: 1 }];
  const fragment = writeFragment('tok', 'NEW & ÜBER', places);
  assert.deepEqual(readFragment(`#${fragment}`), { token: 'tok', name: 'NEW & ÜBER', places });
  assert.equal(writeFragment('tok', '', new Array(8).fill(null)), 'token=tok');
  assert.deepEqual(readFragment('#token=t&p=ROOMS%209&p=x'),
    { token: 't', name: '', places: new Array(8).fill(null) });
});

test('the report: tabs at stops of 8 characters, as the console sets them', () => {
  assert.equal(expandTabs('Position 1 = Program: Hall1 \tfrom Bank: ROOMS\nab\tc'),
    'Position 1 = Program: Hall1     from Bank: ROOMS\nab      c');
  assert.equal(expandTabs('Größe\tx'), 'Größe   x');
});
