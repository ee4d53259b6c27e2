// The page of fxbank-studio in a real browser: the system's chromium, driven
// by puppeteer-core, against the real server started on a scratch folder of
// banks. Every bank built through the page is compared byte for byte with
// what fxbank makes from the config that the studio wrote.
//
//   node studio.test.mjs --studio=PATH --fxbank=PATH --fxbank-list=PATH
//       --out=FOLDER [--launcher=wine] [--chromium=/usr/bin/chromium]
//
// FOLDER receives a scratch folder per case and the screenshots of the
// main states (*.png). With --launcher, the three programs are Windows
// programs run under it, and the browser stays on this side.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const opts = Object.fromEntries(process.argv.slice(2)
  .filter((a) => a.startsWith('--'))
  .map((a) => { const eq = a.indexOf('='); return [a.slice(2, eq), a.slice(eq + 1)]; }));
for (const need of ['studio', 'fxbank', 'fxbank-list', 'out']) {
  if (!opts[need]) throw new Error(`--${need}= is missing`);
  opts[need] = path.resolve(opts[need]);
}
const examples = path.resolve(here, '../../examples');
const out = path.resolve(opts.out);
const launcher = opts.launcher || '';
const chromium = opts.chromium || '/usr/bin/chromium';
const windows = launcher !== '';
const sep = windows ? '\\' : '/';

fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });

// ---- Fixtures and programs ------------------------------------------------

// A banks folder: the three example banks and their config, TWINS (whose bin
// file is ROOMS's, so every program has a twin), BROKEN (a bin file too short
// to serve), and configs that name a missing bank (GHOST), the damaged one
// (BADREF) and an existing bank (ROOMS).
function makeFolder(name, extra = () => {}) {
  const dir = path.join(out, name);
  fs.mkdirSync(dir, { recursive: true });
  for (const bank of ['ROOMS', 'DELAYS', 'MODS']) {
    fs.cpSync(path.join(examples, bank), path.join(dir, bank), { recursive: true });
  }
  fs.copyFileSync(path.join(examples, 'MYBANK.cfg'), path.join(dir, 'MYBANK.cfg'));
  fs.mkdirSync(path.join(dir, 'TWINS'));
  fs.copyFileSync(path.join(examples, 'ROOMS', 'ROOMS.bin'), path.join(dir, 'TWINS', 'TWINS.bin'));
  fs.writeFileSync(path.join(dir, 'TWINS', 'TWINS.txt'),
    [1, 2, 3, 4, 5, 6, 7, 8].map((n) => `Copy${n},the bytes of ROOMS ${n}\n`).join(''));
  fs.mkdirSync(path.join(dir, 'BROKEN'));
  fs.writeFileSync(path.join(dir, 'BROKEN', 'BROKEN.bin'), Buffer.alloc(1000, 7));
  fs.writeFileSync(path.join(dir, 'BROKEN', 'BROKEN.txt'), 'Lost1,half a bank\n');
  const rest = 'ROOMS 2\nDELAYS 1\nDELAYS 2\nMODS 3\nMODS 4\nROOMS 3\nROOMS 4\n';
  fs.writeFileSync(path.join(dir, 'GHOST.cfg'), `NOPE 1\n${rest}`);
  fs.writeFileSync(path.join(dir, 'BADREF.cfg'), `BROKEN 2\n${rest}`);
  fs.writeFileSync(path.join(dir, 'ROOMS.cfg'), `MODS 8\n${rest}`);
  fs.writeFileSync(path.join(dir, 'WIDE.cfg'), Buffer.from(`\ufeffROOMS 1\n${rest}`, 'utf16le'));
  extra(dir);
  return dir;
}

// Program n's name in bank of folder dir, as its txt file has it.
function progName(dir, bank, n) {
  const lines = fs.readFileSync(path.join(dir, bank, `${bank}.txt`), 'latin1').split('\n');
  return lines[n - 1].replace(/\r$/, '').split(',')[0];
}
const label = (dir, bank, n) => `${bank} ${n} ${progName(dir, bank, n)}`;

// Runs program (a Windows one under the launcher) in cwd; both streams in
// one file, so that their order is kept.
function run(program, args, cwd, streams = 'both') {
  const log = path.join(out, `run-${process.pid}.log`);
  const fd = fs.openSync(log, 'w');
  const devnull = fs.openSync('/dev/null', 'w');
  const stdio = ['ignore', streams === 'stderr' ? devnull : fd, fd];
  const r = launcher
    ? spawnSync(launcher, [program, ...args], { cwd, stdio })
    : spawnSync(program, args, { cwd, stdio });
  fs.closeSync(fd);
  fs.closeSync(devnull);
  const text = fs.readFileSync(log, 'utf8');
  fs.rmSync(log);
  return { status: r.status, text };
}

// Builds the bank name with fxbank from the config that the studio wrote in
// dir, in a copy of dir's banks, and checks that the page's report and the
// studio's files are those of the console.
function assertAsConsole(dir, name, report) {
  const ref = `${dir}-ref-${name}`;
  fs.rmSync(ref, { recursive: true, force: true });
  fs.mkdirSync(ref);
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.isDirectory() && entry.name !== name) {
      fs.cpSync(path.join(dir, entry.name), path.join(ref, entry.name), { recursive: true });
    }
  }
  fs.copyFileSync(path.join(dir, `${name}.cfg`), path.join(ref, `${name}.cfg`));
  const console = run(opts.fxbank, [name], ref);
  assert.equal(console.status, 0, console.text);
  // On Windows the console's standard streams are in text mode, which writes
  // each line end as CR LF; the page's text has the line ends of the text.
  const printed = windows ? console.text.replace(/\r\n/g, '\n') : console.text;
  assert.equal(report, printed, 'the report is not what fxbank prints');
  for (const ext of ['bin', 'txt']) {
    const made = fs.readFileSync(path.join(dir, name, `${name}.${ext}`));
    const expected = fs.readFileSync(path.join(ref, name, `${name}.${ext}`));
    assert.ok(made.equals(expected), `${name}.${ext} differs from fxbank's`);
  }
}

// ---- The studio -------------------------------------------------------------

// Starts the studio in dir; resolves to {url, origin, token, child, exited}.
function startStudio(dir) {
  const args = ['--no-browser', '--port', '0'];
  const child = launcher
    ? spawn(launcher, [opts.studio, ...args], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] })
    : spawn(opts.studio, args, { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let printed = '';
  let errors = '';
  child.stderr.on('data', (d) => { errors += d; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`fxbank-studio printed no address in 60 s: ${printed} ${errors}`));
    }, 60000);
    child.stdout.on('data', (d) => {
      printed += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9A-Za-z_-]+)/.exec(printed);
      if (m) {
        clearTimeout(timer);
        child.stdout.removeAllListeners('data');
        child.stdout.resume();
        resolve({ url: m[0], origin: `http://127.0.0.1:${m[1]}`, token: m[2], child, exited });
      }
    });
    child.on('exit', () => reject(new Error(`fxbank-studio ended: ${printed} ${errors}`)));
  });
}

async function stopStudio(studio) {
  if (studio.child.exitCode !== null || studio.child.signalCode !== null) return;
  try {
    await fetch(`${studio.origin}/api/quit`, {
      method: 'POST', headers: { 'X-Fxbank-Token': studio.token, 'Content-Type': 'application/json' },
      body: '{}',
    });
  } catch {
    // Already on its way out.
  }
  const timer = setTimeout(() => studio.child.kill('SIGKILL'), 10000);
  await studio.exited;
  clearTimeout(timer);
}

async function apiCheck(studio, name) {
  const r = await fetch(`${studio.origin}/api/check`, {
    method: 'POST', headers: { 'X-Fxbank-Token': studio.token, 'Content-Type': 'application/json' },
    body: JSON.stringify({ name }),
  });
  return r.json();
}

// ---- The browser ---------------------------------------------------------------

let browser;
const studios = [];

before(async () => {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-default-apps',
    `--user-data-dir=${fs.mkdtempSync(path.join(out, 'profile-'))}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
});

after(async () => {
  await Promise.all(studios.map(stopStudio));
  await browser?.close();
});

// Opens a new page on a new studio in dir. The page's console is recorded
// at the level of the browser's own log, so that failed loads (a missing
// icon, say) and refused scripts count too.
async function open(dir, { viewport = { width: 1280, height: 800 } } = {}) {
  const studio = await startStudio(dir);
  studios.push(studio);
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const problems = [];
  const cdp = await page.createCDPSession();
  await cdp.send('Log.enable');
  cdp.on('Log.entryAdded', ({ entry }) => {
    if (entry.level === 'error' || entry.level === 'warning') problems.push(`${entry.source}: ${entry.text} ${entry.url || ''}`);
  });
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn') problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  await page.setViewport(viewport);
  await page.goto(studio.url, { waitUntil: 'load' });
  await page.waitForFunction(() => /program/.test(document.getElementById('count').textContent));
  return { studio, page, context, problems, dir };
}

async function close(session, { allow = [] } = {}) {
  const unexpected = session.problems.filter((p) => !allow.some((re) => re.test(p)));
  const storage = await session.page.evaluate(async () => ({
    local: localStorage.length, session: sessionStorage.length, cookie: document.cookie,
    databases: (await indexedDB.databases()).length,
  }));
  await session.context.close();
  await stopStudio(session.studio);
  assert.deepEqual(unexpected, [], 'the console shows errors');
  assert.deepEqual(storage, { local: 0, session: 0, cookie: '', databases: 0 },
    'the page keeps something in the browser');
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(out, `${windows ? 'windows-' : ''}${name}.png`) });
}

const find = (page, name, role) => page.waitForSelector(
  `aria/${name}${role ? `[role="${role}"]` : ''}`, { timeout: 10000 });

// Types text into the filter as a user does: the field emptied, then key by key.
async function filter(page, text) {
  const field = await find(page, 'Filter');
  await field.click({ count: 3 });
  await page.keyboard.press('Backspace');
  if (text) await field.type(text);
}

async function placeText(page, n) {
  return page.$eval(`#places > li:nth-child(${n}) .pbody`, (e) => e.textContent);
}

async function placesText(page) {
  return page.$$eval('#places .pbody', (all) => all.map((e) => e.textContent));
}

async function waitCheck(page, re) {
  await page.waitForFunction((src) => new RegExp(src).test(document.getElementById('name-check').textContent),
    { timeout: 10000 }, re.source);
  return page.$eval('#name-check', (e) => e.textContent);
}

async function isDisabled(page, name) {
  return (await find(page, name)).evaluate((e) => e.disabled);
}

// Clicks Build and waits for the report; answers its outcome and text.
async function buildAndReport(page) {
  await page.waitForSelector('#build:not([disabled])', { timeout: 10000 });
  await (await find(page, 'Build', 'button')).click();
  await page.waitForFunction(() => /success|failure/.test(document.getElementById('report').className),
    { timeout: 30000 });
  const status = await find(page, 'Report', 'status');
  return status.evaluate((e) => ({
    success: e.classList.contains('success'),
    outcome: e.querySelector('.outcome').textContent,
    report: e.querySelector('pre').textContent,
  }));
}

// The entries that a bank's files must hold, as labels.
const MIX = [['ROOMS', 5], ['ROOMS', 5], ['DELAYS', 3], ['MODS', 1], ['TWINS', 2], ['ROOMS', 8],
  ['MODS', 7], ['DELAYS', 1]];

// ---- Cases ----------------------------------------------------------------------

test('the library: every bank in order, a damaged one greyed with its problem, twins marked', async () => {
  const dir = makeFolder('library');
  const s = await open(dir);
  const { page } = s;
  const heads = await page.$$eval('#list .head', (all) => all.map((e) => e.firstChild.textContent));
  assert.deepEqual(heads.slice(0, 4), ['BROKEN', 'DELAYS', 'MODS', 'ROOMS']);
  assert.match(await page.$eval('#count', (e) => e.textContent), /^32 programs in 5 banks, 1 of them damaged\.$/);

  // The damaged bank: its problem as fxbank-list tells it, and no program to pick.
  const listed = run(opts['fxbank-list'], [], dir, 'stderr');
  const problem = listed.text.split(/\r?\n/).find((l) => l.includes(`BROKEN${sep}BROKEN.bin`));
  assert.ok(problem, listed.text);
  assert.equal(await page.$eval('#list .problem', (e) => e.textContent), problem);
  assert.equal(await page.$('aria/BROKEN 1[role="button"]'), null);
  await filter(page, 'lost');
  assert.match(await page.$eval('#count', (e) => e.textContent), /^0 programs match\.$/);

  // Twins: ROOMS 2 and TWINS 2 hold the same bytes; each says where the other is.
  await filter(page, 'TWINS');
  const twin = await find(page, label(dir, 'TWINS', 2), 'button');
  assert.equal(await twin.$eval('.twin', (e) => e.textContent), '= ROOMS 2');
  assert.match(await twin.evaluate((e) => e.title), /The same bytes as ROOMS 2\./);
  await filter(page, 'DELAYS');
  assert.equal(await page.$('#list .prog .twin'), null, 'DELAYS has no twins');
  await filter(page, '');
  await shot(page, 'library');
  await close(s);
});

test('build by clicks: the same program twice, a note when all places are full, the report', async () => {
  const dir = makeFolder('clicks');
  const s = await open(dir);
  const { page } = s;
  for (const [bank, n] of MIX) {
    await filter(page, progName(dir, bank, n));
    await (await find(page, label(dir, bank, n), 'button')).click();
  }
  assert.deepEqual((await placesText(page)).map((t) => t.split(/\s+/).slice(0, 2).join(' ')),
    MIX.map(([b, n]) => `${b} ${n}`));
  // A ninth pick changes nothing and says why.
  await (await find(page, label(dir, 'DELAYS', 1), 'button')).click();
  assert.match(await page.$eval('#note', (e) => e.textContent), /All eight places are full/);
  assert.ok(await isDisabled(page, 'Build'), 'Build is enabled without a name');

  await (await find(page, 'New bank name')).type('MIX');
  await waitCheck(page, /free/);
  assert.equal(await isDisabled(page, 'Build'), false);
  await shot(page, 'ready');
  const result = await buildAndReport(page);
  assert.ok(result.success, result.outcome);
  assertAsConsole(dir, 'MIX', result.report);

  // The library is listed again with the new bank; the places stay, and the
  // name is now taken.
  await filter(page, 'MIX');
  await find(page, label(dir, 'MIX', 1), 'button');
  assert.equal((await placesText(page)).filter((t) => t.startsWith('ROOMS 5')).length, 2);
  await waitCheck(page, /exist/);
  assert.ok(await isDisabled(page, 'Build'));
  await shot(page, 'built');
  // A variant is one rename away.
  const name = await find(page, 'New bank name');
  await name.click({ count: 3 });
  await name.type('MIX2');
  await waitCheck(page, /free/);
  const again = await buildAndReport(page);
  assert.ok(again.success, again.outcome);
  assertAsConsole(dir, 'MIX2', again.report);
  await close(s);
});

test('build by keyboard alone, with the focus always visible', async () => {
  const dir = makeFolder('keyboard');
  const s = await open(dir);
  const { page } = s;
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    return { label: e.getAttribute('aria-label') || e.id || e.textContent, visible: e.matches(':focus-visible') };
  });
  // Tab from the start of the page to the filter.
  for (let i = 0; i < 5 && (await focused()).label !== 'filter'; i++) await page.keyboard.press('Tab');
  assert.deepEqual(await focused(), { label: 'filter', visible: true });

  // Each pick: the filter's text, Down to the first match, Enter; Shift+Tab back.
  const picks = [['MODS', 2], ['ROOMS', 1], ['DELAYS', 4], ['ROOMS', 7], ['MODS', 8], ['DELAYS', 2],
    ['ROOMS', 3], ['MODS', 5], ['DELAYS', 8]];
  for (const [bank, n] of picks) {
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyA');
    await page.keyboard.up('Control');
    await page.keyboard.type(progName(dir, bank, n));
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await focused(), { label: label(dir, bank, n), visible: true });
    await page.keyboard.press('Enter');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.equal((await focused()).label, 'filter');
  }
  // The ninth did not fit.
  assert.match(await page.$eval('#note', (e) => e.textContent), /All eight places are full/);

  // On to the places: Tab until Place 1 has the focus.
  for (let i = 0; i < 12 && (await focused()).label !== 'Place 1'; i++) {
    await page.keyboard.press('Tab');
    assert.ok((await focused()).visible, `focus not visible on ${(await focused()).label}`);
  }
  assert.equal((await focused()).label, 'Place 1');
  // Alt+Down twice carries MODS 2 to place 3; Alt+Up brings it back to place 2.
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowUp']) {
    await page.keyboard.down('Alt');
    await page.keyboard.press(key);
    await page.keyboard.up('Alt');
  }
  assert.equal((await focused()).label, 'Place 2');
  assert.match(await placeText(page, 1), /^ROOMS 1/);
  assert.match(await placeText(page, 2), /^MODS 2/);
  // Delete clears place 8; Backspace on place 5 too; then both are refilled.
  for (let i = 0; i < 6; i++) await page.keyboard.press('Tab'); // clear 2, place 3, clear 3, ... place 5
  assert.equal((await focused()).label, 'Place 5');
  await page.keyboard.press('Backspace');
  assert.match(await placeText(page, 5), /^empty$/);
  // Focus visible on a Clear button, and Enter on it clears its place.
  for (let i = 0; i < 6; i++) await page.keyboard.press('Tab');
  assert.deepEqual(await focused(), { label: 'Clear place 8', visible: true });
  await page.keyboard.press('Enter');
  assert.match(await placeText(page, 8), /^empty$/);
  assert.equal((await focused()).label, 'Place 8');
  // The filter again (Shift+Tab back through the form is long: the filter
  // is reached from the list, which Shift+Tab from the first form field leaves).
  await page.focus('#filter');
  for (const [bank, n] of [['DELAYS', 8], ['MODS', 5]]) {
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyA');
    await page.keyboard.up('Control');
    await page.keyboard.type(progName(dir, bank, n));
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
  }
  const expected = [['ROOMS', 1], ['MODS', 2], ['DELAYS', 4], ['ROOMS', 7], ['DELAYS', 8], ['DELAYS', 2],
    ['ROOMS', 3], ['MODS', 5]];
  assert.deepEqual((await placesText(page)).map((t) => t.split(/\s+/).slice(0, 2).join(' ')),
    expected.map(([b, n]) => `${b} ${n}`));
  // The name field, then Tab to Build and Enter.
  for (let i = 0; i < 8 && (await focused()).label !== 'name'; i++) await page.keyboard.press('Tab');
  assert.equal((await focused()).label, 'name');
  await page.keyboard.type('KEYS');
  await waitCheck(page, /free/);
  for (let i = 0; i < 20 && (await focused()).label !== 'build'; i++) await page.keyboard.press('Tab');
  assert.deepEqual(await focused(), { label: 'build', visible: true });
  await shot(page, 'keyboard');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /success|failure/.test(document.getElementById('report').className));
  const report = await page.$eval('#report pre', (e) => e.textContent);
  assert.ok(await page.$eval('#report', (e) => e.classList.contains('success')), report);
  assertAsConsole(dir, 'KEYS', report);
  const cfg = fs.readFileSync(path.join(dir, 'KEYS.cfg'), 'utf8');
  assert.deepEqual(cfg.trim().split(/\s+/), expected.flat().map(String));
  await close(s);
});

test('build by drag and drop, and a place dragged onto another swaps them', async () => {
  const dir = makeFolder('drag');
  const s = await open(dir);
  const { page } = s;
  await page.setDragInterception(true);
  const order = [['DELAYS', 7], ['ROOMS', 6], ['MODS', 4], ['TWINS', 8], ['ROOMS', 2], ['DELAYS', 5],
    ['MODS', 6], ['ROOMS', 6]];
  // Dropped in an order of its own, to show that a drop fills the place it lands on.
  for (const i of [7, 0, 3, 1, 6, 2, 5, 4]) {
    const [bank, n] = order[i];
    await filter(page, progName(dir, bank, n));
    const source = await find(page, label(dir, bank, n), 'button');
    const place = await find(page, `Place ${i + 1}`, 'group');
    await source.dragAndDrop(place);
  }
  assert.deepEqual((await placesText(page)).map((t) => t.split(/\s+/).slice(0, 2).join(' ')),
    order.map(([b, n]) => `${b} ${n}`));
  // Place 1 onto place 4: the two swap.
  await (await find(page, 'Place 1', 'group')).dragAndDrop(await find(page, 'Place 4', 'group'));
  [order[0], order[3]] = [order[3], order[0]];
  assert.deepEqual((await placesText(page)).map((t) => t.split(/\s+/).slice(0, 2).join(' ')),
    order.map(([b, n]) => `${b} ${n}`));
  await (await find(page, 'New bank name')).type('DRAGGED');
  await waitCheck(page, /free/);
  const result = await buildAndReport(page);
  assert.ok(result.success, result.outcome);
  assertAsConsole(dir, 'DRAGGED', result.report);
  const cfg = fs.readFileSync(path.join(dir, 'DRAGGED.cfg'), 'utf8');
  assert.deepEqual(cfg.trim().split(/\s+/), order.flat().map(String));
  await close(s);
});

test('the filter: bank names, program names and lines, any letter case, among 2,000 banks', async () => {
  const dir = makeFolder('filter', (d) => {
    const bin = fs.readFileSync(path.join(examples, 'MODS', 'MODS.bin'));
    for (let b = 0; b < 2000; b++) {
      const name = `G${String(b).padStart(4, '0')}`;
      fs.mkdirSync(path.join(d, name));
      const own = Buffer.from(bin);
      own.write(name, 0);
      fs.writeFileSync(path.join(d, name, `${name}.bin`), own);
      fs.writeFileSync(path.join(d, name, `${name}.txt`),
        [1, 2, 3, 4, 5, 6, 7, 8].map((n) => `P${b}x${n},generated patch ${n} of ${name}\n`).join(''));
    }
  });
  const s = await open(dir);
  const { page } = s;
  const count = () => page.$eval('#count', (e) => e.textContent);
  assert.equal(await count(), '16,032 programs in 2,005 banks, 1 of them damaged.');
  // Only what is in view is in the document.
  assert.ok((await page.$$('#list .prog')).length < 100);
  const cases = [
    ['hall', 2],          // Hall1, Hall2 of ROOMS
    ['HALL', 2],          // letter case ignored
    ['Delays', 8],        // a bank's name gives all its programs
    ['large', 1],         // a word of the line
    ['cathedral, very', 1],
    ['rooms', 16],        // ROOMS, and the lines of TWINS, which say "ROOMS" 
    ['G1999', 8],
    ['P1999x8', 1],
    ['patch 3 of', 2000],
    ['nothing like it', 0],
  ];
  for (const [text, n] of cases) {
    await filter(page, text);
    assert.equal(await count(), `${n.toLocaleString('en')} ${n === 1 ? 'program matches' : 'programs match'}.`, text);
  }
  // A program far down the list is found by the filter and picked.
  await filter(page, 'P1999x8');
  await (await find(page, 'G1999 8 P1999x8', 'button')).click();
  assert.match(await placeText(page, 1), /^G1999 8 P1999x8/);
  await filter(page, 'patch 3 of');
  assert.ok((await page.$$('#list .prog')).length < 100);
  await shot(page, 'filter');
  await close(s);
});

test('a refused name: CON, one too long, an existing bank; Build stays disabled', async () => {
  const dir = makeFolder('names');
  const s = await open(dir);
  const { page, studio } = s;
  for (const [bank, n] of MIX) {
    await filter(page, progName(dir, bank, n));
    await (await find(page, label(dir, bank, n), 'button')).click();
  }
  const name = await find(page, 'New bank name');
  for (const refused of ['CON', 'con.txt', 'TENLETTERS', 'ROOMS', 'A:B', 'END.']) {
    await name.click({ count: 3 });
    await name.type(refused);
    const expected = await apiCheck(studio, refused);
    assert.equal(expected.ok, false, refused);
    assert.equal(await waitCheck(page, /^(?!Checking)./), expected.problem, refused);
    assert.ok(await isDisabled(page, 'Build'), refused);
    if (refused === 'ROOMS') await shot(page, 'refused');
  }
  // Emptied, it asks for a name; a free name enables Build.
  await name.click({ count: 3 });
  await page.keyboard.press('Backspace');
  await waitCheck(page, /Give the new bank a name/);
  assert.ok(await isDisabled(page, 'Build'));
  await name.type('OK');
  await waitCheck(page, /free/);
  assert.equal(await isDisabled(page, 'Build'), false);
  await close(s);
});

test('open a config: its name and places; a missing or damaged bank keeps Build disabled', async () => {
  const dir = makeFolder('configs');
  const s = await open(dir);
  const { page } = s;
  const select = await find(page, 'Open a config', 'combobox');
  const options = await select.$$eval('option', (all) => all.map((o) => o.value).filter(Boolean));
  assert.deepEqual(options, ['BADREF', 'GHOST', 'MYBANK', 'ROOMS', 'WIDE']);

  const openIt = async (name) => {
    await select.select(name);
    await (await find(page, 'Open', 'button')).click();
    await page.waitForFunction((n) => document.getElementById('name').value === n, {}, name);
  };
  // A config that cannot be read: the reason is shown, and nothing changes.
  await select.select('WIDE');
  await (await find(page, 'Open', 'button')).click();
  await page.waitForFunction(() => /could not be opened/.test(document.getElementById('open-note').textContent));
  assert.match(await page.$eval('#open-note', (e) => e.textContent), /^WIDE could not be opened: Error: WIDE\.cfg is saved as UTF-16; save it as UTF-8\.$/);
  assert.equal(await page.$eval('#name', (e) => e.value), '');
  assert.match(await placeText(page, 1), /^empty$/);
  // A config whose bank is not in the library, and one whose bank is damaged.
  await openIt('GHOST');
  assert.match(await placeText(page, 1), /^NOPE 1.*not in the library/);
  await waitCheck(page, /free/);
  assert.ok(await isDisabled(page, 'Build'));
  await shot(page, 'config-missing');
  await openIt('BADREF');
  assert.match(await placeText(page, 1), /^BROKEN 2.*cannot be used/);
  assert.ok(await isDisabled(page, 'Build'));
  // A config for a bank that exists: the name check says so.
  await openIt('ROOMS');
  assert.match(await placeText(page, 1), /^MODS 8/);
  await waitCheck(page, /exist/);
  assert.ok(await isDisabled(page, 'Build'));

  // A name typed for which a config exists: pointed out, and opened from there.
  const name = await find(page, 'New bank name');
  await name.click({ count: 3 });
  await name.type('MYBANK');
  await waitCheck(page, /free/);
  await (await find(page, 'Open the config MYBANK', 'button')).click();
  await page.waitForFunction(() => /^ROOMS 1/.test(document.querySelector('#places .pbody').textContent));
  const cfg = fs.readFileSync(path.join(dir, 'MYBANK.cfg'), 'utf8').trim().split(/\s+/);
  assert.deepEqual((await placesText(page)).map((t) => t.split(/\s+/).slice(0, 2)).flat(), cfg);
  await waitCheck(page, /free/);
  // Built from the config as it is.
  const result = await buildAndReport(page);
  assert.ok(result.success, result.outcome);
  assertAsConsole(dir, 'MYBANK', result.report);
  // The one refusal of the case: the config in UTF-16.
  await close(s, { allow: [/status of 400 \(Bad Request\)/] });
});

test('the server stopped: the page says so within seconds, and Build and Open are off', async () => {
  const dir = makeFolder('stopped');
  const s = await open(dir);
  const { page, studio } = s;
  for (const [bank, n] of MIX) {
    await filter(page, progName(dir, bank, n));
    await (await find(page, label(dir, bank, n), 'button')).click();
  }
  await (await find(page, 'New bank name')).type('LATE');
  await waitCheck(page, /free/);
  assert.equal(await isDisabled(page, 'Build'), false);
  studio.child.kill('SIGKILL');
  await studio.exited;
  const t0 = Date.now();
  await page.waitForSelector('#server:not([hidden])', { timeout: 5000 });
  const seconds = (Date.now() - t0) / 1000;
  assert.match(await page.$eval('#server', (e) => e.textContent), /fxbank-studio has stopped/);
  assert.ok(seconds < 5, `${seconds} s`);
  for (const control of ['Build', 'Stop fxbank-studio', 'Open']) {
    assert.ok(await isDisabled(page, control), `${control} is still enabled`);
  }
  assert.match(await page.$eval('#build-hint', (e) => e.textContent), /not running/);
  await shot(page, 'stopped');
  // Requests to the stopped server are refused connections in the console.
  await close(s, { allow: [/ERR_CONNECTION_REFUSED/] });
});

test('Stop fxbank-studio quits the server', async () => {
  const dir = makeFolder('quit');
  const s = await open(dir);
  const { page, studio } = s;
  await (await find(page, 'Stop fxbank-studio', 'button')).click();
  const timer = setTimeout(() => studio.child.kill('SIGKILL'), 5000);
  const { code } = await studio.exited;
  clearTimeout(timer);
  assert.equal(code, 0);
  await page.waitForFunction(() => /is stopped/.test(document.getElementById('server').textContent));
  assert.ok(await isDisabled(page, 'Build'));
  await close(s, { allow: [/ERR_CONNECTION_REFUSED/] });
});

test('dark, and at 200% zoom: one column, nothing wider than the window', async () => {
  const dir = makeFolder('looks');
  // 1280x800 at 200% zoom is a window of 640x400 CSS pixels.
  const s = await open(dir, { viewport: { width: 640, height: 400, deviceScaleFactor: 2 } });
  const { page } = s;
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  const [r, g, b] = background.match(/\d+/g).map(Number);
  assert.ok(r + g + b < 150, `a light background in the dark form: ${background}`);
  const widths = await page.evaluate(() => ({
    scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth,
  }));
  assert.ok(widths.scroll <= widths.client, `the page is ${widths.scroll} wide in ${widths.client}`);
  await (await find(page, label(dir, 'DELAYS', 1), 'button')).click();
  await (await find(page, label(dir, 'DELAYS', 1), 'button')).click();
  await shot(page, 'zoom-dark');
  await page.evaluate(() => document.querySelector('.newbank').scrollIntoView());
  await shot(page, 'zoom-dark-newbank');
  await page.setViewport({ width: 1280, height: 800 });
  await shot(page, 'dark');
  await close(s);
});
