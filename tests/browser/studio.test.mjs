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
import { KEPT_PREFIX, expandTabs, keptKey } from '../../web/js/model.mjs';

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
  const printed = expandTabs(windows ? console.text.replace(/\r\n/g, '\n') : console.text);
  assert.equal(report, printed, 'the report is not what fxbank prints');
  for (const ext of ['bin', 'txt']) {
    const made = fs.readFileSync(path.join(dir, name, `${name}.${ext}`));
    const expected = fs.readFileSync(path.join(ref, name, `${name}.${ext}`));
    assert.ok(made.equals(expected), `${name}.${ext} differs from fxbank's`);
  }
}

// ---- The studio -------------------------------------------------------------

// Starts the studio in dir (on port, or any free one); resolves to {url, origin, token, child, exited}.
// Under a loaded machine Wine's own start can fail before the program runs
// ("wine client error": its server closed the new client's connection):
// that start is made again, twice at most.
async function startStudio(dir, port = '0') {
  for (let tries = 1; ; tries++) {
    try {
      return await startStudioOnce(dir, port);
    } catch (e) {
      if (!launcher || tries === 3 || !/wine client error/.test(e.message)) throw e;
      console.log(`# Wine could not start fxbank-studio (${e.message.trim()}): started again`);
    }
  }
}

function startStudioOnce(dir, port) {
  const args = ['--no-browser', '--port', port];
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

// What a studio that stops leaves in the page's console: requests refused,
// a poll it had taken in closed unanswered or reset, and a connection the
// browser kept from it found closed when the next studio on its port is asked.
const STOPPED = [/ERR_CONNECTION_REFUSED/, /ERR_EMPTY_RESPONSE/, /ERR_CONNECTION_RESET/, /ERR_SOCKET_NOT_CONNECTED/];

async function close(session, { allow = [] } = {}) {
  const unexpected = session.problems.filter((p) => !allow.some((re) => re.test(p)));
  // Of the browser's storage, the page uses only its keys of work not built.
  const storage = await session.page.evaluate(async (prefix) => ({
    local: Object.keys(localStorage).filter((k) => !k.startsWith(prefix)).length,
    session: sessionStorage.length, cookie: document.cookie,
    databases: (await indexedDB.databases()).length,
  }), KEPT_PREFIX);
  await session.context.close();
  await stopStudio(session.studio);
  assert.deepEqual(unexpected, [], 'the console shows errors');
  assert.deepEqual(storage, { local: 0, session: 0, cookie: '', databases: 0 },
    'the page keeps something in the browser');
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(out, `${windows ? 'windows-' : ''}${name}.png`) });
}

// The text that element sel of handle h shows, without the commas that are
// there for a screen reader.
const shownText = (h, sel) => h.$eval(sel, (e) => [...e.childNodes]
  .filter((n) => !n.classList?.contains('comma')).map((n) => n.textContent).join(''));

// Program n of bank's row in the list, once it is shown.
const row = (page, bank, n) => page.waitForSelector(`#list .prog[data-label="${bank} ${n}"]`, { timeout: 10000 });

// Focuses the row of program n of bank, again if a redraw of the list took
// the row focused away before the focus is seen on it.
async function focusRow(page, bank, n) {
  const selector = `#list .prog[data-label="${bank} ${n}"]`;
  for (let tries = 0; tries < 5; tries++) {
    await (await row(page, bank, n)).focus();
    await new Promise((resolve) => setTimeout(resolve, 200));
    if (await page.evaluate((sel) => document.activeElement === document.querySelector(sel), selector)) return;
  }
  throw new Error(`the row ${bank} ${n} could not be focused`);
}

const find = (page, name, role) => page.waitForSelector(
  `aria/${name}${role ? `[role="${role}"]` : ''}`, { timeout: 10000 });

// Clicks the control of that name once it is there: found again when the
// list, listed anew meanwhile (as after a build), drew it afresh between
// the finding and the click.
async function press(page, name, role) {
  for (let tries = 0; ; tries++) {
    try {
      await (await find(page, name, role)).click();
      return;
    } catch (e) {
      if (tries === 4 || !/detached|not clickable/.test(e.message)) throw e;
    }
  }
}

// Types text into the filter as a user does: the field emptied, then key by key.
async function filter(page, text) {
  const field = await find(page, 'Filter');
  await field.click({ count: 3 });
  await page.keyboard.press('Backspace');
  if (text) await field.type(text);
}

// What place n shows, as "BANK N NAMEDESCRIPTION" (the bank and number
// first, though the place shows them last), or "empty".
const placeShown = (body) => {
  const part = (cls) => [...(body.querySelector(`.${cls}`)?.childNodes ?? [])]
    .filter((n) => !n.classList?.contains('comma')).map((n) => n.textContent).join('');
  if (!body.querySelector('.pref')) return body.textContent;
  return `${[part('pref'), part('pname')].filter(Boolean).join(' ')}${part('desc')}`;
};

async function placeText(page, n) {
  return page.$eval(`#places > .place:nth-child(${n}) .pbody`, placeShown);
}

async function placesText(page) {
  return Promise.all((await page.$$('#places .pbody')).map((h) => h.evaluate(placeShown)));
}

// Waits for the name's line to say what want says (a RegExp to match, or
// the whole text), and answers the text that it waited for: the line may
// change again at once (the name is checked anew whenever the library
// changes), so it is not read a second time.
async function waitCheck(page, want) {
  const [src, whole] = want instanceof RegExp ? [want.source, false] : [want, true];
  try {
    const shown = await page.waitForFunction((s, w) => {
      const text = document.getElementById('name-check').textContent;
      return (w ? text === s : new RegExp(s).test(text)) && { text };
    }, { timeout: 10000 }, src, whole);
    return (await shown.jsonValue()).text;
  } catch (e) {
    const text = await page.$eval('#name-check', (el) => el.textContent).catch(() => '?');
    throw new Error(`the name's line never said ${want}: it says "${text}" (${e.message})`);
  }
}

// The name's line once name has been checked and is free.
const free = (name) => `${name} is free to build.`;

async function isDisabled(page, name) {
  return (await find(page, name)).evaluate((e) => e.disabled);
}

// Runs act (a click on Build, a key), which starts a build, and waits for
// that build's report: the first success or failure shown after act, not
// the report of an earlier build, which is still there when act begins.
// Answers the report as it was shown: its outcome and text. A build shows
// "Building…" at once; where act started none (the name was being checked
// again at that moment, after the library changed, and Build was off for
// it, as it is for a user), act is done again once Build is on.
async function reportOf(page, act) {
  for (let tries = 0; tries < 5; tries++) {
    await page.evaluate(() => {
      const report = document.getElementById('report');
      window.fxbankReports?.observer.disconnect();
      const seen = { started: false, final: null };
      // Each report is shown whole at once (its class, outcome and text),
      // so it is whole when the observer hears of it.
      const observer = new MutationObserver(() => {
        seen.started = true;
        const kind = /success|failure/.exec(report.className);
        if (kind && !seen.final) {
          seen.final = {
            success: kind[0] === 'success',
            outcome: report.querySelector('.outcome').textContent,
            report: report.querySelector('pre').textContent,
          };
        }
      });
      observer.observe(report, { attributes: true, attributeFilter: ['class'] });
      window.fxbankReports = { observer, seen };
    });
    await act();
    const started = await page.waitForFunction(() => window.fxbankReports.seen.started, { timeout: 3000 })
      .then(() => true, () => false);
    if (started) {
      const shown = await page.waitForFunction(() => window.fxbankReports.seen.final, { timeout: 30000 });
      const result = await shown.jsonValue();
      await page.evaluate(() => window.fxbankReports.observer.disconnect());
      return result;
    }
    await page.waitForSelector('#build:not([disabled])', { timeout: 10000 });
  }
  throw new Error('Build started no build in 5 tries');
}

// Clicks Build and waits for the report of this build; answers its outcome
// and text.
async function buildAndReport(page) {
  await page.waitForSelector('#build:not([disabled])', { timeout: 10000 });
  const build = await find(page, 'Build', 'button');
  return reportOf(page, () => build.click());
}

// The table of the report: for each position of the bank name built in
// dir, the bank and number of its config and the whole name of its txt
// file's line.
async function assertBuiltTable(page, dir, name) {
  const entries = fs.readFileSync(path.join(dir, `${name}.cfg`), 'utf8').trim().split('\n')
    .map((l) => /^(.*) (\d+)$/.exec(l.trim()).slice(1));
  const lines = fs.readFileSync(path.join(dir, name, `${name}.txt`), 'utf8').split(/\r?\n/);
  const expected = entries.map(([bank, n], i) => [String(i + 1), bank, n, lines[i].split(',')[0]]);
  const shown = await page.$$eval('#report table tbody tr', (all) => all.map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.deepEqual(shown, expected, `the table of ${name}`);
  assert.deepEqual(await page.$$eval('#report table th', (all) => all.map((th) => th.textContent)),
    ['Position', 'Bank', 'Program', 'Name']);
  assert.equal(await page.$eval('#report h3', (e) => e.textContent), 'As fxbank prints it');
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
  assert.deepEqual(heads.slice(0, 3), ['BROKEN', 'DELAYS', 'MODS']);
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
  const twin = await row(page, 'TWINS', 2);
  assert.equal(await twin.$eval('.twin', (e) => e.textContent), 'same as ROOMS 2');
  assert.match(await twin.evaluate((e) => e.title), /The same bytes as ROOMS 2\./);
  // The first copy of a group names another, never itself.
  await filter(page, 'ROOMS');
  const first = await row(page, 'ROOMS', 2);
  assert.equal(await first.$eval('.twin', (e) => e.textContent), 'same as TWINS 2');
  // Its accessible name: "BANK N NAME", the description, the mark.
  await find(page, `${label(dir, 'ROOMS', 2)}, bright hall, same as TWINS 2`, 'button');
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
    await (await row(page, bank, n)).click();
  }
  assert.deepEqual((await placesText(page)).map((t) => t.split(/\s+/).slice(0, 2).join(' ')),
    MIX.map(([b, n]) => `${b} ${n}`));
  // A ninth pick changes nothing and says why.
  await (await row(page, 'DELAYS', 1)).click();
  assert.match(await page.$eval('#note', (e) => e.textContent), /All eight places are full/);
  assert.ok(await isDisabled(page, 'Build'), 'Build is enabled without a name');

  await (await find(page, 'New bank name')).type('MIX');
  await waitCheck(page, free('MIX'));
  assert.equal(await isDisabled(page, 'Build'), false);
  await shot(page, 'ready');
  const result = await buildAndReport(page);
  assert.ok(result.success, result.outcome);
  assertAsConsole(dir, 'MIX', result.report);
  await assertBuiltTable(page, dir, 'MIX');

  // The library is listed again with the new bank; the places stay, and the
  // name is now taken.
  // The page of docs/studio.png: the new bank shown in the library, the
  // new bank's card from its top.
  await page.$eval('section.newbank', (e) => { e.scrollTop = 0; });
  await page.evaluate(() => document.activeElement.blur());
  await shot(page, 'studio');
  await filter(page, 'MIX');
  // A copy's mark names the copy in the oldest bin file, never the bank
  // just built for being first in the list.
  assert.equal(await (await row(page, 'MIX', 1)).$eval('.twin', (e) => e.textContent), 'same as ROOMS 5 and 2 more');
  assert.equal((await placesText(page)).filter((t) => t.startsWith('ROOMS 5')).length, 2);
  // One voice: the name line says that it was just built, not that it exists.
  assert.equal(await waitCheck(page, /just built/), 'MIX was just built.');
  // Beside "Start the next bank", on one line at 1280x800, so that the
  // places do not move down when a bank is built.
  assert.equal(await page.$eval('#name-check', (e) => {
    const text = document.createRange();
    text.selectNodeContents(e);
    return text.getClientRects().length;
  }), 1, 'the line wraps');
  assert.ok(await isDisabled(page, 'Build'));
  assert.doesNotMatch(await page.evaluate(() => document.body.innerText), /already exists/);
  await shot(page, 'built');
  // A variant is one rename away.
  const name = await find(page, 'New bank name');
  await name.click({ count: 3 });
  await name.type('MIX2');
  await waitCheck(page, free('MIX2'));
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
    // A row by its bank, number and name.
    const row = e.classList.contains('prog') &&
      `${e.dataset.label} ${e.querySelector('.pname').firstChild?.textContent ?? ''}`;
    return { label: e.getAttribute('aria-label') || e.id || row || e.textContent, visible: e.matches(':focus-visible') };
  });
  // The filter is the first stop of Tab.
  await page.keyboard.press('Tab');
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
    const now = await focused();
    assert.deepEqual(now, { label: label(dir, bank, n), visible: true });
    await page.keyboard.press('Enter');
    // Back past the switch beside the filter.
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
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
  // Alt+Down twice carries MODS 2 to place 3; Alt+Up brings it back to
  // place 2; each step lands where it says.
  for (const [key, at] of [['ArrowDown', 2], ['ArrowDown', 3], ['ArrowUp', 2]]) {
    await page.keyboard.down('Alt');
    await page.keyboard.press(key);
    await page.keyboard.up('Alt');
    assert.equal((await focused()).label, `Place ${at}`, key);
    assert.match(await placeText(page, at), /^MODS 2/, key);
  }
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
  await waitCheck(page, free('KEYS'));
  for (let i = 0; i < 20 && (await focused()).label !== 'build'; i++) await page.keyboard.press('Tab');
  assert.deepEqual(await focused(), { label: 'build', visible: true });
  await shot(page, 'keyboard');
  const { success, report } = await reportOf(page, () => page.keyboard.press('Enter'));
  assert.ok(success, report);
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
    const source = await row(page, bank, n);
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
  await waitCheck(page, free('DRAGGED'));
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
    ['x3,generated', 2000],
    ['of patch', 16000],  // words in any order
    ['nothing like it', 0],
    // A word bound to one field: a bank's name, a program's name, its description.
    ['bank:g1999', 8],
    ['desc:g1999', 8],
    ['name:g1999', 0],
    ['NAME:P1999x8', 1],
    ['bank:rooms', 8],    // not the lines of TWINS
    ['desc:rooms', 8],    // only those
    ['bank:g19 name:x8', 100],
  ];
  for (const [text, n] of cases) {
    await filter(page, text);
    assert.equal(await count(), `${n.toLocaleString('en')} ${n === 1 ? 'program matches' : 'programs match'}.`, text);
  }
  // A program far down the list is found by the filter and picked.
  await filter(page, 'P1999x8');
  await (await row(page, 'G1999', 8)).click();
  assert.match(await placeText(page, 1), /^G1999 8 P1999x8/);
  await filter(page, 'x3,generated');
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
    await (await row(page, bank, n)).click();
  }
  const name = await find(page, 'New bank name');
  for (const refused of ['CON', 'con.txt', 'TENLETTERS', 'ROOMS', 'A:B', 'END.']) {
    await name.click({ count: 3 });
    await name.type(refused);
    const expected = await apiCheck(studio, refused);
    assert.equal(expected.ok, false, refused);
    await waitCheck(page, expected.problem);
    assert.ok(await isDisabled(page, 'Build'), refused);
    assert.equal(await name.evaluate((e) => e.getAttribute('aria-invalid')), 'true', refused);
    if (refused === 'ROOMS') await shot(page, 'refused');
  }
  // Emptied, it asks for a name; a free name enables Build.
  await name.click({ count: 3 });
  await page.keyboard.press('Backspace');
  await waitCheck(page, /Give the new bank a name/);
  assert.ok(await isDisabled(page, 'Build'));
  assert.equal(await name.evaluate((e) => e.getAttribute('aria-invalid')), null);
  await name.type('OK');
  await waitCheck(page, free('OK'));
  assert.equal(await isDisabled(page, 'Build'), false);
  assert.equal(await name.evaluate((e) => e.getAttribute('aria-invalid')), null);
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
  await waitCheck(page, free('GHOST'));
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
  // The places hold ROOMS's entries, which MYBANK.cfg does not.
  await waitCheck(page, /MYBANK\.cfg exists with other entries/);
  await (await find(page, 'Open the config MYBANK', 'button')).click();
  await page.waitForFunction(() => document.querySelector('#places .pref')?.textContent === 'ROOMS 1');
  const cfg = fs.readFileSync(path.join(dir, 'MYBANK.cfg'), 'utf8').trim().split(/\s+/);
  assert.deepEqual((await placesText(page)).map((t) => t.split(/\s+/).slice(0, 2)).flat(), cfg);
  await waitCheck(page, free('MYBANK'));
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
    await (await row(page, bank, n)).click();
  }
  await (await find(page, 'New bank name')).type('LATE');
  await waitCheck(page, free('LATE'));
  assert.equal(await isDisabled(page, 'Build'), false);
  await (await find(page, 'Open a config', 'combobox')).select('MYBANK');
  assert.equal(await isDisabled(page, 'Open'), false);
  studio.child.kill('SIGKILL');
  await studio.exited;
  const t0 = Date.now();
  await page.waitForSelector('#server:not([hidden])', { timeout: 5000 });
  const seconds = (Date.now() - t0) / 1000;
  assert.match(await page.$eval('#server', (e) => e.textContent), /fxbank-studio has stopped/);
  assert.ok(seconds < 5, `${seconds} s`);
  for (const control of ['Build', 'Stop fxbank-studio', 'Open a config', 'Open']) {
    assert.ok(await isDisabled(page, control), `${control} is still enabled`);
  }
  assert.match(await page.$eval('#build-hint', (e) => e.textContent), /not running/);
  await shot(page, 'stopped');
  // Requests to the stopped server are refused connections in the console,
  // and a poll that was under way when it was killed is reset.
  await close(s, { allow: STOPPED });
});

test('Stop fxbank-studio quits the server', async () => {
  const dir = makeFolder('quit');
  const s = await open(dir);
  const { page, studio } = s;
  await (await find(page, 'Stop fxbank-studio', 'button')).click();
  const timer = setTimeout(() => studio.child.kill('SIGKILL'), 5000);
  const { code, signal } = await studio.exited;
  clearTimeout(timer);
  assert.equal(code, 0, `ended by ${signal}`);
  await page.waitForFunction(() => /is stopped/.test(document.getElementById('server').textContent));
  assert.ok(await isDisabled(page, 'Build'));
  await close(s, { allow: STOPPED });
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
  await (await row(page, 'DELAYS', 1)).click();
  await (await row(page, 'DELAYS', 1)).click();
  await shot(page, 'zoom-dark');
  await page.evaluate(() => document.querySelector('.newbank').scrollIntoView());
  await shot(page, 'zoom-dark-newbank');
  await page.setViewport({ width: 1280, height: 800 });
  await shot(page, 'dark');
  await close(s);
});

// ---- The page as a musician trusts it ------------------------------------------

const axeSource = fs.readFileSync(path.join(here, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

// Runs axe-core on the page as it is: no violation, whatever the rule.
async function noViolations(page, state) {
  if (!(await page.evaluate(() => typeof window.axe !== 'undefined'))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')}`);
  });
  assert.deepEqual(violations, [], `axe-core in the state "${state}"`);
}

const waitText = (page, selector, re, timeout = 10000) => page.waitForFunction(
  (sel, src) => new RegExp(src).test(document.querySelector(sel)?.textContent ?? ''),
  { timeout }, selector, re.source);

// Answers each dialog (confirm) of the page with the next of answers, and
// keeps their texts.
function dialogs(page, answers) {
  const seen = [];
  page.on('dialog', async (d) => {
    seen.push(d.message());
    if (answers.shift()) await d.accept();
    else await d.dismiss();
  });
  return seen;
}

// Picks each program of list by a click on its row, found by the filter;
// again if a new listing of the library (after a build, say) took the row
// away before the click.
async function pickAll(page, dir, list) {
  for (const [bank, n] of list) {
    await filter(page, progName(dir, bank, n));
    for (let tries = 0; ; tries++) {
      try {
        await (await row(page, bank, n)).click();
        break;
      } catch (e) {
        if (tries === 4 || !/detached/.test(e.message)) throw e;
      }
    }
  }
  await filter(page, '');
}

// A bank of names with spaces, markup in its lines, a 200-character name
// and the bytes of ROOMS (so each program has twins).
const LONG = `Long${'x'.repeat(196)}`;
function spacesBank(dir) {
  fs.mkdirSync(path.join(dir, 'SPACES'));
  fs.copyFileSync(path.join(examples, 'ROOMS', 'ROOMS.bin'), path.join(dir, 'SPACES', 'SPACES.bin'));
  fs.writeFileSync(path.join(dir, 'SPACES', 'SPACES.txt'), [
    'Big Hall,dark and long', 'Big Room,bright', 'Big Plate,vocal', `${LONG},${'a long description '.repeat(8)}`,
    '<b id="inj">Bold</b>,<img src="x" id="inj2">', 'Großhall,warm', 'Café Plate,bright', '大ホール 夜,和室',
  ].map((l) => `${l}\n`).join(''));
}

test('names with spaces, whole in rows, places and their names; markup stays text', async () => {
  const dir = makeFolder('spaces', spacesBank);
  const s = await open(dir);
  const { page } = s;
  await filter(page, 'SPACES');
  for (const [n, name, desc] of [[1, 'Big Hall', 'dark and long'], [2, 'Big Room', 'bright'], [3, 'Big Plate', 'vocal']]) {
    const r = await row(page, 'SPACES', n);
    assert.equal(await shownText(r, '.pname'), name);
    assert.equal(await shownText(r, '.desc'), desc);
    assert.equal(await (await find(page, `SPACES ${n} ${name}, ${desc}, same as ROOMS ${n} and 1 more`, 'button'))
      .evaluate((e) => e.dataset.label), `SPACES ${n}`);
    assert.match(await r.evaluate((e) => e.title), new RegExp(`^${name},${desc}\n`));
  }
  // The filter searches the whole line.
  await filter(page, 'hall dark');
  assert.equal(await page.$eval('#count', (e) => e.textContent), '1 program matches.');
  await (await row(page, 'SPACES', 1)).click();
  assert.equal(await placeText(page, 1), 'SPACES 1 Big Halldark and long');
  // The name reads first, in bold; the bank and number stand apart, last.
  const parts = await page.$eval('#places > .place', (e) => ['.pname', '.desc', '.pref'].map((sel) => {
    const part = e.querySelector(sel);
    return { text: part.firstChild.textContent, left: part.getBoundingClientRect().left,
      right: part.getBoundingClientRect().right, weight: Number(getComputedStyle(part).fontWeight) };
  }));
  assert.deepEqual(parts.map((p) => p.text), ['Big Hall', 'dark and long', 'SPACES 1']);
  assert.ok(parts[0].right <= parts[1].left && parts[1].right < parts[2].left, JSON.stringify(parts));
  assert.ok(parts[0].weight >= 600 && parts[2].weight <= 400, JSON.stringify(parts));
  assert.equal(await page.$eval('#note', (e) => e.textContent), 'Place 1: SPACES 1 Big Hall.');
  // A line of markup is shown as its characters, nowhere as elements.
  await filter(page, 'Bold');
  const markup = await row(page, 'SPACES', 5);
  assert.equal(await shownText(markup, '.pname'), '<b id="inj">Bold</b>');
  assert.equal(await shownText(markup, '.desc'), '<img src="x" id="inj2">');
  await markup.click();
  await markup.focus();
  assert.match(await page.$eval('#detail', (e) => e.textContent), /<b id="inj">Bold<\/b>/);
  assert.equal(await page.evaluate(() => document.querySelectorAll('#inj, #inj2, #list b, #list img, #places b, #places img').length), 0);
  // Built, the report's table names each program whole, in any script,
  // where fxbank's text cuts it at its first space.
  const asked = dialogs(page, [true]);
  await (await find(page, 'Use all eight of SPACES', 'button')).click();
  assert.equal(asked.length, 1);
  await (await find(page, 'New bank name')).type('SPCS');
  await waitCheck(page, /free/);
  const result = await buildAndReport(page);
  assert.ok(result.success, result.outcome);
  assertAsConsole(dir, 'SPCS', result.report);
  await assertBuiltTable(page, dir, 'SPCS');
  assert.equal(await page.$eval('#report tbody tr:nth-child(8) td:nth-child(4)', (e) => e.textContent), '大ホール 夜');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#report b, #report img').length), 0);
  await page.$eval('#report', (e) => e.scrollIntoView());
  await shot(page, 'report-whole-names');
  await noViolations(page, 'a report of whole names');
  await close(s);
});

test('long names end in an ellipsis, whole on hover and focus; the duplicate mark stays in view', async () => {
  const dir = makeFolder('long', spacesBank);
  for (const [form, viewport] of [['light', { width: 800, height: 800 }], ['dark', { width: 800, height: 800 }],
    ['zoom', { width: 640, height: 400, deviceScaleFactor: 2 }]]) {
    const s = await open(dir, { viewport });
    const { page } = s;
    if (form !== 'light') await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
    await filter(page, 'Long');
    const r = await row(page, 'SPACES', 4);
    await r.click();
    const inRow = await r.evaluate((e) => {
      const box = e.getBoundingClientRect();
      const name = e.querySelector('.pname');
      const twin = e.querySelector('.twin').getBoundingClientRect();
      return { cut: name.scrollWidth > name.clientWidth, ellipsis: getComputedStyle(name).textOverflow,
        twin: twin.left >= box.left && twin.right <= box.right + 0.5 && twin.width > 0 };
    });
    assert.deepEqual(inRow, { cut: true, ellipsis: 'ellipsis', twin: true }, form);
    await find(page, `SPACES 4 ${LONG}, ${'a long description '.repeat(8)}, same as ROOMS 4 and 1 more`, 'button');
    assert.ok((await r.evaluate((e) => e.title)).startsWith(LONG), form);
    await r.focus();
    assert.ok((await page.$eval('#detail', (e) => e.textContent)).includes(LONG), form);
    const inPlace = () => page.$eval('#places > .place', (li, LONG) => {
      const body = li.querySelector('.pbody').getBoundingClientRect();
      const clear = li.querySelector('.clear').getBoundingClientRect();
      const card = li.closest('section').getBoundingClientRect();
      const label = li.querySelector('.pname');
      return { clear: body.right <= clear.left + 0.5, card: clear.right <= card.right,
        cut: label.scrollWidth > label.clientWidth + 1, title: li.title.includes(LONG) };
    }, LONG);
    assert.deepEqual(await inPlace(), { clear: true, card: true, cut: true, title: true }, form);
    await page.evaluate(() => window.scrollTo(0, 0));
    await shot(page, `long-${form}`);
    // From the keyboard: Tab from the name to place 1.
    await page.focus('#name');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Place 1', form);
    assert.deepEqual(await inPlace(), { clear: true, card: true, cut: false, title: true }, `${form}, focused`);
    await page.$eval('#places > .place', (e) => e.scrollIntoView());
    await shot(page, `long-${form}-focused`);
    const widths = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
    assert.ok(widths[0] <= widths[1], `${form}: the page is ${widths[0]} wide in ${widths[1]}`);
    await close(s);
  }
});

test('dense rows in aligned columns, one line under the list, and Build in view at 1280x800', async () => {
  const dir = makeFolder('dense', (d) => {
    spacesBank(d);
    fs.mkdirSync(path.join(d, 'THIRD'));
    fs.copyFileSync(path.join(examples, 'ROOMS', 'ROOMS.bin'), path.join(d, 'THIRD', 'THIRD.bin'));
    fs.writeFileSync(path.join(d, 'THIRD', 'THIRD.txt'), [1, 2, 3, 4, 5, 6, 7, 8].map((n) => `Third${n},copy\n`).join(''));
  });
  const s = await open(dir);
  const { page } = s;
  // The rows wholly in view, and where their columns are.
  const inView = () => page.evaluate(() => {
    const list = document.getElementById('list').getBoundingClientRect();
    const rows = [...document.querySelectorAll('#list > .prog')].filter((r) => {
      const b = r.getBoundingClientRect();
      return b.top >= list.top - 0.5 && b.bottom <= list.bottom + 0.5;
    });
    return rows.map((r) => {
      const name = r.querySelector('.pname').getBoundingClientRect();
      const desc = r.querySelector('.desc').getBoundingClientRect();
      return { label: r.dataset.label, nameLeft: name.left, nameWidth: name.width, nameRight: name.right, descLeft: desc.left };
    });
  });
  await shot(page, 'dense');
  const rows = await inView();
  assert.ok(rows.length >= 20, `${rows.length} program rows in view`);
  const one = (key) => new Set(rows.map((r) => Math.round(r[key] * 10) / 10)).size === 1;
  assert.ok(one('nameLeft') && one('nameWidth') && one('descLeft'), JSON.stringify(rows.slice(0, 3)));
  assert.ok(rows.every((r) => r.descLeft >= r.nameRight), 'a description starts inside a name');
  // The long name of SPACES 4 ends in an ellipsis inside its column.
  await filter(page, 'spaces');
  const long = await (await row(page, 'SPACES', 4)).evaluate((r) => {
    const name = r.querySelector('.pname');
    return { cut: name.scrollWidth > name.clientWidth, right: name.getBoundingClientRect().right,
      desc: r.querySelector('.desc').getBoundingClientRect().left };
  });
  assert.ok(long.cut && long.right <= long.desc, JSON.stringify(long));
  // The line under the list: one height for a short line, a long
  // description and a list of copies; the list keeps its height.
  const heights = [];
  for (const [bank, n] of [['SPACES', 8], ['SPACES', 4], ['THIRD', 2]]) {
    await filter(page, bank === 'THIRD' ? 'third' : 'spaces');
    await focusRow(page, bank, n);
    heights.push(await page.evaluate(() => [document.getElementById('detail').getBoundingClientRect().height,
      document.getElementById('list').getBoundingClientRect().height, document.getElementById('detail').title]));
  }
  assert.equal(new Set(heights.map((h) => `${h[0]} ${h[1]}`)).size, 1, JSON.stringify(heights));
  assert.match(heights[2][2], /^THIRD 2 Third2: copy\. The same bytes as ROOMS 2, SPACES 2, TWINS 2\.$/);
  // Build in view with every note above the places: a config opened with
  // a place marked, a config of the name pointed out, and a report below.
  await pickAll(page, dir, MIX);
  await (await find(page, 'New bank name')).type('DENSE');
  await waitCheck(page, /free/);
  assert.ok((await buildAndReport(page)).success);
  // The bank built is shown under its heading, which no sticky heading of
  // the bank before it covers (rows are a fraction of a pixel high here),
  // once the library listed after the report holds it.
  await page.waitForFunction(() => [...document.querySelectorAll('#list > .head')]
    .some((e) => e.textContent.startsWith('DENSE')), { timeout: 10000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  const top = await page.evaluate(() => {
    const list = document.getElementById('list').getBoundingClientRect();
    const at = [...document.querySelectorAll('#list > .prog, #list > .head')].find((e) => {
      const b = e.getBoundingClientRect();
      return b.top <= list.top + 1 && b.bottom > list.top + 1;
    });
    const sticky = document.getElementById('sticky');
    return { row: at.classList.contains('head') ? at.textContent : at.dataset.label, sticky: sticky.hidden ? '' : sticky.textContent };
  });
  assert.deepEqual(top, { row: 'DENSEjust builtUse all eight of DENSE', sticky: '' });
  // Build in view with every note above the places that a report stands
  // beside: what opening a config did, the name just built and Start the
  // next bank; and the report read to its end with the wheel.
  await (await find(page, 'Open a config', 'combobox')).select('MYBANK');
  await (await find(page, 'Open', 'button')).click();
  await waitText(page, '#open-note', /^Opened MYBANK/);
  assert.ok((await buildAndReport(page)).success);
  await waitCheck(page, /just built/);
  const buildShown = () => page.$eval('#build', (b) => {
    const box = b.getBoundingClientRect();
    const at = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return { shown: at === b || b.contains(at), bottom: box.bottom <= window.innerHeight };
  });
  assert.deepEqual(await buildShown(), { shown: true, bottom: true });
  assert.match(await page.$eval('#open-note', (e) => e.textContent), /^Opened MYBANK/);
  const box = await page.$eval('#report', (e) => JSON.parse(JSON.stringify(e.getBoundingClientRect())));
  await page.mouse.move(box.left + box.width / 2, Math.min(box.top + 40, 780));
  await page.mouse.wheel({ deltaY: 3000 });
  await page.waitForFunction(() => document.querySelector('#report pre').getBoundingClientRect().bottom <=
    document.querySelector('section.newbank').getBoundingClientRect().bottom);
  await shot(page, 'dense-read');
  assert.deepEqual(await buildShown(), { shown: true, bottom: true }, 'with the report read');
  // And in a lower window, where the card cannot hold it all.
  await page.setViewport({ width: 1280, height: 620 });
  await page.mouse.move(box.left + box.width / 2, 600);
  await page.mouse.wheel({ deltaY: 3000 });
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(await buildShown(), { shown: true, bottom: true }, 'in a lower window');
  await shot(page, 'dense-low');
  await page.setViewport({ width: 1280, height: 800 });
  await shot(page, 'dense-notes');
  await noViolations(page, 'dense, with notes and a report');
  await close(s);
});

test('Clear empties a place at the first click, whatever it holds: nothing moves under the pointer', async () => {
  const dir = makeFolder('clearclick', spacesBank);
  const s = await open(dir);
  const { page } = s;
  // A 200-character name, and a problem of a damaged bank: the longest
  // texts that a place holds.
  await pickAll(page, dir, [['SPACES', 4]]);
  await (await find(page, 'Open a config', 'combobox')).select('BADREF');
  for (const [what, fill] of [['a long name', async () => {}], ['a damaged bank', async () => {
    dialogs(page, [true]);
    await (await find(page, 'Open', 'button')).click();
    await page.waitForFunction(() => document.getElementById('name').value === 'BADREF');
  }]]) {
    await fill();
    const clear = await find(page, 'Clear place 1', 'button');
    await page.evaluate(() => {
      window.boxes = [];
      const at = (e) => window.boxes.push(JSON.stringify(e.target.getBoundingClientRect()));
      document.querySelector('#places .clear').addEventListener('pointerdown', at, { once: true });
      document.addEventListener('pointerup', at, { once: true, capture: true });
    });
    await clear.click();
    assert.equal(await placeText(page, 1), 'empty', what);
    const boxes = await page.evaluate(() => window.boxes);
    assert.equal(boxes.length, 2, what);
    assert.equal(boxes[0], boxes[1], `${what}: Clear moved between press and release`);
  }
  await close(s);
});

test('the filter: words in any order, accents and ß folded, matches marked; Duplicates only', async () => {
  const dir = makeFolder('words', (d) => {
    spacesBank(d);
    fs.mkdirSync(path.join(d, 'THIRD'));
    fs.copyFileSync(path.join(examples, 'ROOMS', 'ROOMS.bin'), path.join(d, 'THIRD', 'THIRD.bin'));
    fs.writeFileSync(path.join(d, 'THIRD', 'THIRD.txt'), [1, 2, 3, 4, 5, 6, 7, 8].map((n) => `Third${n},copy\n`).join(''));
  });
  const s = await open(dir);
  const { page } = s;
  const count = () => page.$eval('#count', (e) => e.textContent);
  for (const [text, n] of [['grosshall', 1], ['GROSSHALL', 1], ['warm großhall', 1], ['cafe', 1],
    ['plate big', 1], ['spaces plate', 2], ['bright spaces', 2], ['hall nothing', 0]]) {
    await filter(page, text);
    assert.equal(await count(), `${n} ${n === 1 ? 'program matches' : 'programs match'}.`, text);
  }
  await filter(page, 'grosshall');
  assert.deepEqual(await (await row(page, 'SPACES', 6)).$$eval('mark', (all) => all.map((m) => m.textContent)), ['Großhall']);
  await filter(page, 'big plate');
  assert.deepEqual(await (await row(page, 'SPACES', 3)).$$eval('mark', (all) => all.map((m) => m.textContent)), ['Big', 'Plate']);
  // A word bound to a field is marked there alone.
  await filter(page, 'bank:spa desc:plate');
  assert.equal(await count(), '0 programs match.');
  await filter(page, 'bank:spa name:plate');
  assert.equal(await count(), '2 programs match.');
  assert.deepEqual(await page.$$eval('#list .head mark', (all) => all.map((m) => m.textContent)), ['SPA']);
  assert.deepEqual(await (await row(page, 'SPACES', 7)).$$eval('mark', (all) => all.map((m) => m.textContent)), ['Plate']);
  await filter(page, 'desc:bright');
  assert.equal(await count(), '3 programs match.');  // ROOMS 2, SPACES 2 and 7
  assert.deepEqual(await (await row(page, 'SPACES', 7)).$$eval('mark', (all) => all.map((m) => m.textContent)), ['bright']);
  assert.match(await page.$eval('#filter-hint', (e) => e.textContent), /bank:amb, name:hall or desc:vocal/);
  await shot(page, 'marks');

  // A group of four: ROOMS 2, SPACES 2, THIRD 2, TWINS 2.
  await filter(page, 'THIRD');
  const third = await row(page, 'THIRD', 2);
  assert.equal(await third.$eval('.twin', (e) => e.textContent), 'same as ROOMS 2 and 2 more');
  await third.focus();
  assert.equal(await page.$eval('#detail', (e) => e.textContent),
    'THIRD 2 Third2: copy. The same bytes as ROOMS 2, SPACES 2, TWINS 2.');
  // Duplicates only, alone and with the filter: every copy of each set of
  // which one matches.
  await filter(page, '');
  await page.click('#twins-only');
  const shown = () => page.$$eval('#list .prog', (all) => all.map((e) => e.dataset.label));
  assert.equal(await count(), '8 sets of the same bytes, 32 copies.');
  assert.ok((await shown()).every((l) => /^(ROOMS|SPACES|THIRD|TWINS) /.test(l)), String(await shown()));
  await filter(page, 'hall');
  assert.deepEqual(await shown(), [1, 2, 6].flatMap((n) => ['ROOMS', 'SPACES', 'THIRD', 'TWINS'].map((b) => `${b} ${n}`)));
  await noViolations(page, 'duplicates only');
  await close(s);
});

test('Duplicates only: each set once, the largest first, its copies by bank and number, picked as from their banks', async () => {
  const dir = makeFolder('sets', (d) => {
    // ZED, last of the banks: the first four programs of ROOMS and the last four of MODS.
    const rooms = fs.readFileSync(path.join(examples, 'ROOMS', 'ROOMS.bin'));
    const mods = fs.readFileSync(path.join(examples, 'MODS', 'MODS.bin'));
    fs.mkdirSync(path.join(d, 'ZED'));
    fs.writeFileSync(path.join(d, 'ZED', 'ZED.bin'), Buffer.concat([rooms.subarray(0, 2048), mods.subarray(2048)]));
    fs.writeFileSync(path.join(d, 'ZED', 'ZED.txt'), [1, 2, 3, 4, 5, 6, 7, 8].map((n) => `Zed${n},half\n`).join(''));
  });
  const s = await open(dir);
  const { page } = s;
  await page.click('#twins-only');
  // ROOMS 1 to 4 in three banks, ROOMS 5 to 8 in two, MODS 5 to 8 in two.
  assert.equal(await page.$eval('#count', (e) => e.textContent), '12 sets of the same bytes, 28 copies.');
  const sets = () => page.$$eval('#list > .head.group, #list > .prog', (all) => all
    .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
    .map((e) => (e.classList.contains('group')
      ? `${[...e.querySelector('.hname').childNodes].filter((n) => !n.classList?.contains('sr'))
        .map((n) => n.textContent).join('')} (${e.querySelector('.tag').textContent})`
      : e.querySelector('.num').textContent)));
  const first = await sets();
  assert.deepEqual(first.slice(0, 9), ['Hall1 (3 copies)', 'ROOMS 1', 'TWINS 1', 'ZED 1', 'Hall2 (3 copies)', 'ROOMS 2', 'TWINS 2',
    'ZED 2', 'Room1 (3 copies)']);
  // The largest first (though MODS comes before ROOMS), then in library order.
  await filter(page, 'desc:half');
  const all = await sets();
  assert.deepEqual(all.filter((t) => t.includes('copies')), ['Hall1 (3 copies)', 'Hall2 (3 copies)', 'Room1 (3 copies)',
    'Room2 (3 copies)', 'Tremolo (2 copies)', 'Vibrato (2 copies)', 'Rotary (2 copies)', 'Detune (2 copies)']);
  assert.deepEqual(all.slice(-3), ['Detune (2 copies)', 'MODS 8', 'ZED 8']);
  await filter(page, 'name:chamber');
  assert.deepEqual(await sets(), ['Chamber (2 copies)', 'ROOMS 7', 'TWINS 7']);
  // A copy picked from its set is picked as from its bank.
  await (await row(page, 'TWINS', 7)).click();
  assert.match(await placeText(page, 1), /^TWINS 7 Copy7/);
  await find(page, `TWINS 7 ${progName(dir, 'TWINS', 7)}, the bytes of ROOMS 7`, 'button');
  await shot(page, 'sets');
  await noViolations(page, 'sets of copies');
  await close(s);
});

test('work is kept in the address: reload, Back and Forward; Stop asks first', async () => {
  const dir = makeFolder('kept');
  const s = await open(dir);
  const { page, studio } = s;
  await pickAll(page, dir, [['ROOMS', 3], ['MODS', 2], ['DELAYS', 8]]);
  await (await find(page, 'New bank name')).type('KEPT');
  await waitCheck(page, free('KEPT'));
  const before = await placesText(page);
  assert.match(page.url(), new RegExp(`#token=${studio.token}&`));
  const same = async (how) => {
    await page.waitForFunction(() => /program/.test(document.getElementById('count').textContent));
    await waitCheck(page, free('KEPT'));
    assert.deepEqual(await placesText(page), before, how);
    assert.equal(await page.$eval('#name', (e) => e.value), 'KEPT', how);
  };
  await page.reload({ waitUntil: 'load' });
  await same('reload');
  await page.goto('about:blank');
  await page.goBack({ waitUntil: 'load' });
  await same('Back');
  await page.goBack();
  await page.goForward({ waitUntil: 'load' });
  await same('Forward');
  // Stop, with picks not built: it asks; dismissed, the studio runs on.
  const asked = dialogs(page, [false]);
  await (await find(page, 'Stop fxbank-studio', 'button')).click();
  assert.equal(asked.length, 1);
  assert.match(asked[0], /not built/);
  assert.equal((await fetch(`${studio.origin}/api/ping`, { headers: { 'X-Fxbank-Token': studio.token } })).status, 204);
  await close(s);
});

test('a studio started again on the folder: the picks not built are offered back, until built or cleared', async () => {
  const dir = makeFolder('again');
  const other = makeFolder('again-other');
  const s = await open(dir);
  const { page } = s;
  const port = new URL(s.studio.origin).port;
  const folder = await page.$eval('#folder', (e) => e.textContent);
  const stored = () => page.evaluate((k) => localStorage.getItem(k), keptKey(folder));
  const picks = MIX.slice(0, 5);
  await pickAll(page, dir, picks);
  await (await find(page, 'New bank name')).type('MYMIX');
  await waitCheck(page, /free/);
  const before = await work(page);
  assert.ok(await stored(), 'nothing kept');
  // The studio stopped and started again on the same port: a new address.
  let studio = s.studio;
  const restart = async (where) => {
    await stopStudio(studio);
    studio = await startStudio(where, port);
    studios.push(studio);
    // Another document: only the fragment of the address differs.
    await page.goto('about:blank');
    await page.goto(studio.url, { waitUntil: 'load' });
    await page.waitForFunction(() => /program/.test(document.getElementById('count').textContent));
  };
  await restart(dir);
  await find(page, 'Bring back the 5 picks from before', 'button');
  assert.deepEqual(await work(page), { places: new Array(8).fill('empty'), name: '' });
  assert.equal(await page.$eval('#kept-text', (e) => e.textContent),
    'Not built: MYMIX, of ROOMS 5, ROOMS 5, DELAYS 3, MODS 1, TWINS 2.');
  await shot(page, 'bring-back');
  await noViolations(page, 'the picks from before offered');
  // Another folder served on that port offers nothing.
  await restart(other);
  assert.equal(await page.$('#kept:not([hidden])'), null, 'offered in another folder');
  await restart(dir);
  await (await find(page, 'Bring back the 5 picks from before', 'button')).click();
  assert.deepEqual(await work(page), before);
  assert.ok(await page.$eval('#kept', (e) => e.hidden));
  await waitCheck(page, /free/);
  // Brought back, it is one step; and the address carries it on.
  await (await find(page, 'Undo', 'button')).click();
  assert.deepEqual(await work(page), { places: new Array(8).fill('empty'), name: '' });
  await (await find(page, 'Redo', 'button')).click();
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => /program/.test(document.getElementById('count').textContent));
  assert.deepEqual(await work(page), before);
  assert.ok(await page.$eval('#kept', (e) => e.hidden), 'offered over the work in the address');
  // Built: nothing to bring back at the next start.
  await pickAll(page, dir, MIX.slice(5));
  assert.ok((await buildAndReport(page)).success);
  // The picks kept go once the page has taken the build in, after its
  // report.
  await page.waitForFunction((k) => localStorage.getItem(k) === null, { timeout: 10000 },
    keptKey(folder)).catch(() => {});
  assert.equal(await stored(), null);
  await restart(dir);
  assert.ok(await page.$eval('#kept', (e) => e.hidden), 'offered after the build');
  // Cleared: nothing either. A pick of the new page's replaces what was kept.
  await pickAll(page, dir, [['ROOMS', 1], ['ROOMS', 2]]);
  await restart(dir);
  await find(page, 'Bring back the 2 picks from before', 'button');
  await pickAll(page, dir, [['MODS', 3]]);
  assert.ok(await page.$eval('#kept', (e) => e.hidden), 'offered after a pick');
  assert.deepEqual(JSON.parse(await stored()).places.filter(Boolean).map((e) => `${e.bank} ${e.program}`), ['MODS 3']);
  await (await find(page, 'Clear place 1', 'button')).click();
  assert.equal(await stored(), null);
  await restart(dir);
  assert.ok(await page.$eval('#kept', (e) => e.hidden), 'offered after a clear');
  s.studio = studio;
  // The page asks the studio that was stopped until the next one answers.
  await close(s, { allow: STOPPED });
});

test('one voice: the name is checked again after another tab builds and when the library changes', async () => {
  const dir = makeFolder('voice');
  const a = await open(dir);
  await pickAll(a.page, dir, MIX);
  await (await find(a.page, 'New bank name')).type('TWICE');
  await waitCheck(a.page, free('TWICE'));
  // Another tab builds TWICE: this one says so within 2 s, and Build is off.
  const b = await open(dir);
  await pickAll(b.page, dir, MIX);
  await (await find(b.page, 'New bank name')).type('TWICE');
  await waitCheck(b.page, free('TWICE'));
  assert.ok((await buildAndReport(b.page)).success);
  const t0 = Date.now();
  await waitCheck(a.page, /already exists/);
  assert.ok(Date.now() - t0 < 2500, `${Date.now() - t0} ms`);
  assert.ok(await isDisabled(a.page, 'Build'));
  // The builder's tab: just built, and one action starts the next bank.
  await waitCheck(b.page, /^TWICE was just built/);
  await (await find(b.page, 'Start the next bank', 'button')).click();
  assert.deepEqual(await placesText(b.page), new Array(8).fill('empty'));
  assert.equal(await b.page.$eval('#name', (e) => e.value), '');
  // A bank made from a shell takes the name that was free.
  const name = await find(a.page, 'New bank name');
  await name.click({ count: 3 });
  await name.type('SHELL');
  await waitCheck(a.page, free('SHELL'));
  fs.mkdirSync(path.join(dir, 'SHELL'));
  fs.writeFileSync(path.join(dir, 'SHELL', 'SHELL.txt'), 'x\n');
  await waitCheck(a.page, /already exists/);
  // A config of that name with other entries: the check says so before
  // Build is pressed, as the build would.
  fs.writeFileSync(path.join(dir, 'OTHER.cfg'), 'ROOMS 1\n'.repeat(8));
  await name.click({ count: 3 });
  await name.type('OTHER');
  await waitCheck(a.page, /OTHER\.cfg exists with other entries/);
  assert.ok(await isDisabled(a.page, 'Build'));
  await close(b);
  await close(a);
});

test('the library follows the disk: banks added, removed and changed, the picks kept and marked', async () => {
  const dir = makeFolder('disk');
  const s = await open(dir);
  const { page } = s;
  await pickAll(page, dir, MIX);
  await (await find(page, 'New bank name')).type('LATER');
  await waitCheck(page, free('LATER'));
  const before = await placesText(page);
  // The row focused stays focused while the library is listed again.
  await focusRow(page, 'DELAYS', 3);
  fs.cpSync(path.join(examples, 'MODS'), path.join(dir, 'ADDED'), { recursive: true });
  fs.renameSync(path.join(dir, 'ADDED', 'MODS.bin'), path.join(dir, 'ADDED', 'ADDED.bin'));
  fs.renameSync(path.join(dir, 'ADDED', 'MODS.txt'), path.join(dir, 'ADDED', 'ADDED.txt'));
  const t0 = Date.now();
  await page.waitForFunction(() => /in 6 banks/.test(document.getElementById('count').textContent), { timeout: 2500 });
  assert.ok(Date.now() - t0 < 2500);
  assert.deepEqual(await placesText(page), before);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.label), 'DELAYS 3');
  // TWINS removed: its place is marked, and Build waits.
  fs.rmSync(path.join(dir, 'TWINS'), { recursive: true });
  await waitText(page, '#places > .place:nth-child(5) .desc', /no bank TWINS/, 2500);
  assert.ok(await isDisabled(page, 'Build'));
  assert.match(await page.$eval('#build-hint', (e) => e.textContent), /mend/);
  await shot(page, 'disk-gone');
  await noViolations(page, 'a place whose bank has gone');
  await (await find(page, 'Clear place 5', 'button')).click();
  await pickAll(page, dir, [['ADDED', 2]]);
  // DELAYS 3 rewritten on disk: marked as changed until it is picked again.
  // Wine tells no change inside a bank folder (Windows does, through the
  // same change notification of the whole tree), so that step is the Linux
  // program's.
  if (windows) {
    await close(s);
    return;
  }
  const txt = path.join(dir, 'DELAYS', 'DELAYS.txt');
  fs.writeFileSync(txt, fs.readFileSync(txt, 'latin1').replace(/^(.*\n.*\n)[^\n]*/, '$1Echo9,rewritten'), 'latin1');
  await waitText(page, '#places > .place:nth-child(3) .desc', /changed on disk/, 2500);
  assert.ok(await isDisabled(page, 'Build'));
  await (await find(page, 'Clear place 3', 'button')).click();
  await pickAll(page, dir, [['DELAYS', 3]]);
  await page.waitForSelector('#build:not([disabled])', { timeout: 2500 });
  await close(s);
});

test('start from a bank: its eight programs into the places, asking first over picks not built', async () => {
  const dir = makeFolder('frombank');
  const s = await open(dir);
  const { page } = s;
  const use = (bank) => find(page, `Use all eight of ${bank}`, 'button');
  await (await use('DELAYS')).click();
  assert.deepEqual((await placesText(page)).map((t) => t.split(' ').slice(0, 2).join(' ')),
    [1, 2, 3, 4, 5, 6, 7, 8].map((n) => `DELAYS ${n}`));
  const asked = dialogs(page, [false, true]);
  await (await use('MODS')).click();
  assert.equal(asked.length, 1);
  assert.match(await placeText(page, 1), /^DELAYS 1/);
  await (await use('MODS')).click();
  assert.equal(asked.length, 2);
  assert.match(await placeText(page, 1), /^MODS 1/);
  await (await find(page, 'Clear place 4', 'button')).click();
  await pickAll(page, dir, [['ROOMS', 7]]);
  await (await find(page, 'New bank name')).type('MODS2');
  await waitCheck(page, free('MODS2'));
  const result = await buildAndReport(page);
  assert.ok(result.success, result.outcome);
  assertAsConsole(dir, 'MODS2', result.report);
  assert.equal(await page.$eval('#report pre', (e) => getComputedStyle(e).whiteSpace), 'pre');
  await shot(page, 'report');
  await noViolations(page, 'a build\'s report');
  // From the keyboard: Shift+Enter on a program; what was built is not asked about.
  await filter(page, 'ROOMS');
  // The library is listed again once the stamp tells of the new bank, which
  // may redraw the rows: the focus is given to the row that is there then.
  await focusRow(page, 'ROOMS', 3);
  await page.keyboard.down('Shift');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Shift');
  assert.deepEqual((await placesText(page)).map((t) => t.split(' ').slice(0, 2).join(' ')),
    [1, 2, 3, 4, 5, 6, 7, 8].map((n) => `ROOMS ${n}`));
  assert.equal(asked.length, 2, 'asked over a bank just built');
  await close(s);
});

// What each place holds, as "BANK N" (or "empty"), and the name.
async function work(page) {
  return {
    places: (await placesText(page)).map((t) => (t === 'empty' ? t : t.split(' ').slice(0, 2).join(' '))),
    name: await page.$eval('#name', (e) => e.value),
  };
}

async function chord(page, ...keys) {
  for (const k of keys) await page.keyboard.down(k);
  for (const k of [...keys].reverse()) await page.keyboard.up(k);
}

test('Undo and Redo: each change of the places is one step; a config opened over picks asks first', async () => {
  const dir = makeFolder('undo');
  const s = await open(dir);
  const { page } = s;
  await page.setDragInterception(true);
  const asked = dialogs(page, [true, false, true, false]);
  const openMenu = async (name) => {
    await (await find(page, 'Open a config', 'combobox')).select(name);
    await (await find(page, 'Open', 'button')).click();
  };
  // Each step, done from where its user would be; the focus is left where
  // the step left it unless it is in a text field.
  const steps = [
    ['a pick', () => pickAll(page, dir, [['ROOMS', 3]])],
    ['a second pick', () => pickAll(page, dir, [['MODS', 2]])],
    ['a drop', async () => {
      await filter(page, progName(dir, 'DELAYS', 6));
      await (await row(page, 'DELAYS', 6)).dragAndDrop(await find(page, 'Place 5', 'group'));
    }],
    ['a swap', async () => (await find(page, 'Place 1', 'group')).dragAndDrop(await find(page, 'Place 5', 'group'))],
    ['a move', async () => {
      await (await find(page, 'Place 2', 'group')).focus();
      await chord(page, 'Alt', 'ArrowDown');
    }],
    ['a clear', async () => (await find(page, 'Clear place 3', 'button')).click()],
    ['Use all eight', () => press(page, 'Use all eight of DELAYS', 'button')],
    ['Open a config', async () => {
      // Asked first, over picks not built: dismissed, nothing changes.
      await openMenu('MYBANK');
      assert.equal(asked.length, 2);
      assert.deepEqual((await work(page)).places.slice(0, 2), ['DELAYS 1', 'DELAYS 2']);
      await openMenu('MYBANK');
      await page.waitForFunction(() => document.getElementById('name').value === 'MYBANK');
    }],
    ['Start the next bank', async () => {
      assert.ok((await buildAndReport(page)).success);
      await (await find(page, 'Start the next bank', 'button')).click();
    }],
  ];
  for (const [what, step] of steps) {
    const before = await work(page);
    await step();
    const after = await work(page);
    assert.notDeepEqual(after, before, what);
    if (await page.evaluate(() => document.activeElement.matches('input'))) {
      await page.evaluate(() => document.activeElement.blur());
    }
    for (const [how, keys, want] of [
      ['Ctrl+Z', ['Control', 'KeyZ'], before], ['Ctrl+Y', ['Control', 'KeyY'], after],
      ['Ctrl+Z again', ['Control', 'KeyZ'], before], ['Ctrl+Shift+Z', ['Control', 'Shift', 'KeyZ'], after],
      ['the Undo button', 'Undo', before], ['the Redo button', 'Redo', after],
    ]) {
      if (typeof keys === 'string') await (await find(page, keys, 'button')).click();
      else await chord(page, ...keys);
      assert.deepEqual(await work(page), want, `${what}, ${how}`);
      assert.match(await page.$eval('#note', (e) => e.textContent), /^(Undone|Redone): /, `${what}, ${how}`);
    }
  }
  assert.equal(asked.length, 3);
  // Undone step by step back to the start: one step each, nine in all.
  // (By the keys: the name's check, slower under Wine, moves the places as
  // it answers.)
  await page.evaluate(() => document.activeElement.blur());
  for (let i = 0; i < steps.length; i++) await chord(page, 'Control', 'KeyZ');
  assert.deepEqual(await work(page), { places: new Array(8).fill('empty'), name: '' });
  assert.ok(await isDisabled(page, 'Undo'));
  // Ctrl+Z in a text field is the field's own.
  await (await find(page, 'Redo', 'button')).click();
  await (await find(page, 'New bank name')).type('AB');
  await chord(page, 'Control', 'KeyZ');
  assert.deepEqual((await work(page)).places.slice(0, 2), ['ROOMS 3', 'empty']);
  // The other way of opening a config, over picks not built, asks too.
  const name = await find(page, 'New bank name');
  await name.click({ count: 3 });
  await name.type('GHOST');
  await (await find(page, 'Open the config GHOST', 'button')).click();
  assert.equal(asked.length, 4);
  assert.deepEqual((await work(page)).places.slice(0, 2), ['ROOMS 3', 'empty']);
  // A name typed after a pick stays when the pick is undone.
  await pickAll(page, dir, [['MODS', 1]]);
  await name.type('2');
  await (await find(page, 'Undo', 'button')).click();
  assert.deepEqual(await work(page), { places: ['ROOMS 3', ...new Array(7).fill('empty')], name: 'GHOST2' });
  await close(s);
});

test('old messages go once what they speak of changes', async () => {
  const dir = makeFolder('old', (d) => {
    fs.writeFileSync(path.join(d, 'BADONE.cfg'), 'NOPE 1\nROOMS 2\nBROKEN 1\nGONE 3\nDELAYS 9\nMODS 3\nNOPE 2\nNOPE 4\n');
  });
  const s = await open(dir);
  const { page } = s;
  const text = (sel) => page.$eval(sel, (e) => e.textContent);
  // A config of six places that cannot be built from: its note goes at
  // the first change of the places, and stays gone while they are mended.
  await (await find(page, 'Open a config', 'combobox')).select('BADONE');
  await (await find(page, 'Open', 'button')).click();
  await waitText(page, '#open-note', /6 places hold what cannot be built from/);
  const mend = [[1, 'ROOMS', 1], [3, 'DELAYS', 3], [4, 'TWINS', 4], [5, 'DELAYS', 5], [7, 'ROOMS', 7], [8, 'MODS', 7]];
  for (const [at, bank, n] of mend) {
    await (await find(page, `Clear place ${at}`, 'button')).click();
    assert.equal(await text('#open-note'), '', `place ${at} cleared`);
    await pickAll(page, dir, [[bank, n]]);
  }
  assert.equal(await text('#note'), `Place 8: ${label(dir, 'MODS', 7)}.`);
  // The note of a pick goes once its place shows something else: the bank
  // gone from the disk.
  fs.renameSync(path.join(dir, 'MODS'), path.join(dir, 'MODSX'));
  await waitText(page, '#places > .place:nth-child(8)', /no bank MODS/, 5000);
  assert.equal(await text('#note'), '');
  fs.renameSync(path.join(dir, 'MODSX'), path.join(dir, 'MODS'));
  await page.waitForFunction(() => !document.querySelector('#places > .place:nth-child(8)').classList.contains('missing'),
    { timeout: 5000 });
  // ... or a config opened over it, which says nothing of place 8.
  await pickAll(page, dir, []);
  await (await find(page, 'Clear place 8', 'button')).click();
  await pickAll(page, dir, [['MODS', 7]]);
  assert.equal(await text('#note'), `Place 8: ${label(dir, 'MODS', 7)}.`);
  const asked = dialogs(page, [true, true]);
  await (await find(page, 'Open a config', 'combobox')).select('ROOMS');
  await (await find(page, 'Open', 'button')).click();
  await page.waitForFunction(() => document.getElementById('name').value === 'ROOMS');
  assert.equal(asked.length, 1);
  assert.equal(await text('#note'), '');
  // The report of a build goes once the next bank is being prepared.
  await (await find(page, 'Undo', 'button')).click();
  assert.equal(await page.$eval('#name', (e) => e.value), 'BADONE');
  const name = await find(page, 'New bank name');
  await name.click({ count: 3 });
  await name.type('MYMIX');
  await waitCheck(page, /free/);
  const built = await buildAndReport(page);
  assert.ok(built.success, built.outcome);
  await waitCheck(page, /^MYMIX was just built/);
  await (await find(page, 'Start the next bank', 'button')).click();
  assert.deepEqual(await page.$eval('#report', (e) => [e.querySelector('.outcome').textContent,
    e.querySelector('table').hidden, e.querySelector('pre').hidden]), ['', true, true]);
  // "Just built", in green, only while the places hold what was built.
  await pickAll(page, dir, MIX);
  await name.type('MYMIX2');
  await waitCheck(page, /free/);
  assert.ok((await buildAndReport(page)).success);
  await waitCheck(page, /^MYMIX2 was just built/);
  // (Checked again whenever the library is listed anew, as after a build.)
  const checkClass = (cls) => page.waitForFunction((c) => document.getElementById('name-check').className === c,
    { timeout: 10000 }, cls);
  await checkClass('check built');
  assert.equal(await page.$eval('#name', (e) => e.getAttribute('aria-invalid')), 'true');
  await filter(page, 'DELAYS');
  await press(page, 'Use all eight of DELAYS', 'button');
  assert.equal(asked.length, 1, 'asked over what was just built');
  await checkClass('check refused');
  assert.equal(await waitCheck(page, /^(?!Checking)./), (await apiCheck(s.studio, 'MYMIX2')).problem);
  assert.ok(await page.$eval('#next', (e) => e.hidden));
  assert.equal(await text('#report .outcome'), '');
  await close(s);
});

test('a bank made whose config could not be written after it: a success that says so', async () => {
  const dir = makeFolder('nocfg', (d) => {
    // Every temporary name of NOCFG.cfg taken, so the config cannot be made.
    fs.writeFileSync(path.join(d, 'NOCFG.cfg.tmp'), '');
    for (let n = 1; n < 100; n++) fs.writeFileSync(path.join(d, `NOCFG.cfg.tmp${n}`), '');
  });
  const s = await open(dir);
  const { page } = s;
  await pickAll(page, dir, MIX);
  await (await find(page, 'New bank name')).type('NOCFG');
  await waitCheck(page, free('NOCFG'));
  const result = await buildAndReport(page);
  assert.ok(result.success, result.outcome);
  assert.match(result.outcome, /^Success: the bank NOCFG was created\. Error: Could not create config file NOCFG\.cfg\.$/);
  assert.ok(fs.existsSync(path.join(dir, 'NOCFG', 'NOCFG.bin')));
  assert.ok(!fs.existsSync(path.join(dir, 'NOCFG.cfg')));
  await close(s, { allow: [/status of 500 \(Internal Server Error\)/] });
});

test('a config loads what it can: a bad number or a bad line marks its own place', async () => {
  const dir = makeFolder('partial', (d) => {
    fs.writeFileSync(path.join(d, 'PARTIAL.cfg'), 'ROOMS 1\nDELAYS 9\nDELAYS 2\nMODS 3\nMODS 4\nROOMS 3\nROOMS 4\nROOMS 5\n');
    fs.writeFileSync(path.join(d, 'BADLINE.cfg'), 'ROOMS 1\nDELAYS 2\nMODS 3\nNOSUCH 2\nROOMS x\nÉcho 1\nMODS 2\nROOMS 8\n');
    fs.writeFileSync(path.join(d, 'THREE.cfg'), 'ROOMS 1\nDELAYS 2\nMODS 3\n');
  });
  const s = await open(dir);
  const { page } = s;
  const openConfig = async (name) => {
    await (await find(page, 'Open a config', 'combobox')).select(name);
    await (await find(page, 'Open', 'button')).click();
    await waitText(page, '#open-note', new RegExp(`^Opened ${name}`), 5000);
    return { places: await placesText(page), note: await page.$eval('#open-note', (e) => e.textContent) };
  };
  const first = await openConfig('PARTIAL');
  assert.match(first.places[0], /^ROOMS 1/);
  assert.match(first.places[1], /^DELAYS 9.*Illegal program number \(9\) at position 2/);
  assert.deepEqual(first.places.slice(2).map((t) => t.split(' ').slice(0, 2).join(' ')),
    ['DELAYS 2', 'MODS 3', 'MODS 4', 'ROOMS 3', 'ROOMS 4', 'ROOMS 5']);
  assert.ok(await isDisabled(page, 'Build'));
  // A line that cannot be read marks its own place, with its words and
  // why; the lines after it load, and the note names each line's words.
  page.on('dialog', (d) => d.accept());
  const bad = await openConfig('BADLINE');
  assert.match(bad.places[4], /^ROOMS x ?Error: line 5, ROOMS x: x is no program number\.$/);
  assert.match(bad.places[5], /^Écho 1(?!\d)/);
  assert.match(bad.places[6], /^MODS 2(?!\d)/);
  assert.match(bad.places[7], /^ROOMS 8(?!\d)/);
  assert.doesNotMatch(bad.places.slice(5).join(' '), /Could not parse/);
  assert.equal(bad.note, 'Opened BADLINE: ROOMS 1, DELAYS 2, MODS 3, NOSUCH 2, ROOMS x, Écho 1, MODS 2, ROOMS 8. ' +
    '3 places hold what cannot be built from; see the place.');
  await shot(page, 'config-bad-line');
  await noViolations(page, 'a config of a bad line opened');
  // A config of fewer entries leaves the rest of the places empty.
  const three = await openConfig('THREE');
  assert.deepEqual(three.places.slice(3), new Array(5).fill('empty'));
  assert.equal(three.note, 'Opened THREE: ROOMS 1, DELAYS 2, MODS 3. It holds no more: 5 places are left empty.');
  assert.ok(await isDisabled(page, 'Build'));
  await close(s);
});

test('drag at any size: the list scrolls near its edge, the page near the window\'s', async () => {
  const dir = makeFolder('dragsize');
  const s = await open(dir, { viewport: { width: 800, height: 600 } });
  const { page } = s;
  const drag = (where) => page.evaluate((w) => {
    const list = document.getElementById('list');
    const box = list.getBoundingClientRect();
    const y = w === 'list' ? box.bottom - 5 : window.innerHeight - 5;
    const x = box.left + 20;
    const data = new DataTransfer();
    for (let i = 0; i < 5; i++) {
      document.elementFromPoint(x, Math.min(y, window.innerHeight - 1))
        ?.dispatchEvent(new DragEvent('dragover', { bubbles: true, clientX: x, clientY: y, dataTransfer: data }));
    }
    return { list: list.scrollTop, page: window.scrollY };
  }, where);
  assert.ok((await drag('list')).list > 0, 'the list did not scroll');
  await page.evaluate(() => window.scrollTo(0, 0));
  assert.ok((await drag('window')).page > 0, 'the page did not scroll');
  await close(s);
});

test('the smaller things: the sticky bank, the detail in view, the disabled Build, no token', async () => {
  const dir = makeFolder('smaller');
  const s = await open(dir);
  const { page, studio } = s;
  // Each bank's header stays in view while its rows scroll.
  // Rows 5 and 6 are DELAYS 3 and 4 (BROKEN's heading and problem, then DELAYS).
  const h = await page.$eval('#list .prog', (e) => e.getBoundingClientRect().height);
  await page.$eval('#list', (l, h) => { l.scrollTop = 5 * h; }, h);
  await page.waitForFunction(() => !document.getElementById('sticky').hidden);
  const sticky = await page.evaluate((h) => {
    const l = document.getElementById('list').getBoundingClientRect();
    const top = document.elementFromPoint(l.left + 30, l.top + h / 2);
    const below = document.elementFromPoint(l.left + 30, l.top + h * 1.5);
    return { top: top.id, bank: document.getElementById('sticky').textContent, row: below.closest('.prog')?.dataset.label };
  }, h);
  assert.deepEqual(sticky, { top: 'sticky', bank: 'DELAYS', row: 'DELAYS 4' });
  // Rows are in the document in the order in which they are shown.
  for (const top of [0, 0.5, 0.2, 1]) {
    await page.$eval('#list', (l, t) => { l.scrollTop = t * l.scrollHeight; }, top);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    const tops = await page.$$eval('#list > .prog, #list > .head, #list > .problem', (all) => all.map((e) => parseFloat(e.style.top)));
    assert.deepEqual(tops, [...tops].sort((x, y) => x - y), `scrolled to ${top}`);
  }
  // The detail line names the focused row, and nothing once it scrolled away.
  await page.$eval('#list', (l) => { l.scrollTop = 0; });
  const first = await row(page, 'DELAYS', 1);
  await first.focus();
  // Drawn with the scroll, at the next frame.
  await waitText(page, '#detail', /^DELAYS 1 /, 2000);
  await page.$eval('#list', (l) => { l.scrollTop = l.scrollHeight; });
  await page.waitForFunction(() => document.getElementById('detail').textContent === '');
  // The disabled Build in the dark form: 3:1 at least.
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  const contrast = await page.$eval('#build', (b) => {
    const rgb = (c) => c.match(/[\d.]+/g).slice(0, 3).map(Number);
    const lum = ([r, g, bl]) => [r, g, bl].map((v) => {
      const x = v / 255;
      return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
    }).reduce((a, v, i) => a + v * [0.2126, 0.7152, 0.0722][i], 0);
    const st = getComputedStyle(b);
    const [a, c] = [lum(rgb(st.color)), lum(rgb(st.backgroundColor))];
    return { disabled: b.disabled, opacity: st.opacity, ratio: (Math.max(a, c) + 0.05) / (Math.min(a, c) + 0.05) };
  });
  assert.ok(contrast.disabled && contrast.opacity === '1' && contrast.ratio >= 3, JSON.stringify(contrast));
  await filter(page, 'hall');
  await noViolations(page, 'dark, matches marked');
  await close(s);
  // The address without its token.
  const s2 = await open(dir);
  await s2.page.goto(`${s2.studio.origin}/`, { waitUntil: 'load' });
  await waitText(s2.page, '#server', /Open the address that fxbank-studio printed/);
  assert.equal(await s2.page.$eval('#build-hint', (e) => e.textContent), 'Open the address that fxbank-studio printed.');
  assert.doesNotMatch(await s2.page.evaluate(() => document.body.innerText), /not running|has stopped/);
  await close(s2);
  void studio;
});

test('a new studio on the same port: the page says it was started again, not stopped', async () => {
  const dir = makeFolder('restarted');
  const s = await open(dir);
  const { page, studio } = s;
  const port = new URL(studio.origin).port;
  studio.child.kill('SIGKILL');
  await studio.exited;
  const again = await startStudio(dir, port);
  studios.push(again);
  await waitText(page, '#server', /was started again/, 5000);
  assert.doesNotMatch(await page.$eval('#server', (e) => e.textContent), /stopped/);
  // Between the two, refused connections, a poll reset that was under way
  // when the first was killed, and the new one's refusal of the old token.
  await close(s, { allow: [...STOPPED, /status of 403/] });
  await stopStudio(again);
});

test('axe-core: light, 200% zoom, a damaged bank, an opened config', async () => {
  const dir = makeFolder('axe');
  const s = await open(dir);
  const { page } = s;
  await noViolations(page, 'light, with a damaged bank');
  await filter(page, 'broken');
  await noViolations(page, 'a damaged bank alone');
  await filter(page, '');
  const select = await find(page, 'Open a config', 'combobox');
  await select.select('GHOST');
  await (await find(page, 'Open', 'button')).click();
  await page.waitForFunction(() => document.getElementById('name').value === 'GHOST');
  await noViolations(page, 'an opened config');
  await page.setViewport({ width: 640, height: 400, deviceScaleFactor: 2 });
  await noViolations(page, '200% zoom');
  await close(s);
});

test('a listing that fails says so, on opening and after a change on disk; the next one is shown', async () => {
  const dir = makeFolder('unlisted');
  const s = await open(dir);
  const { page } = s;
  const problem = 'Error: The banks folder could not be read.';
  let refuse = null;  // how the page's listing (GET /api/library) is refused: 'answer', 'none', or not at all
  await page.setRequestInterception(true);
  page.on('request', (r) => {
    if (!refuse || !r.url().endsWith('/api/library')) return r.continue();
    if (refuse === 'none') return r.abort('connectionrefused');
    return r.respond({ status: 500, contentType: 'application/json', body: JSON.stringify({ problem }) });
  });
  const count = () => page.$eval('#count', (e) => e.textContent);
  let banks = 5;
  for (const [when, how, text] of [
    ['opening', 'answer', `The banks could not be listed: ${problem}`],
    ['opening', 'none', 'The banks could not be listed.'],
    ['change', 'answer', `The banks could not be listed: ${problem}`],
    ['change', 'none', 'The banks could not be listed.'],
  ]) {
    const what = `${when}, ${how}`;
    refuse = how;
    if (when === 'opening') {
      await page.reload({ waitUntil: 'load' });
    } else {
      fs.cpSync(path.join(dir, 'MODS'), path.join(dir, `ADD${banks}`), { recursive: true });
      fs.renameSync(path.join(dir, `ADD${banks}`, 'MODS.bin'), path.join(dir, `ADD${banks}`, `ADD${banks}.bin`));
      fs.renameSync(path.join(dir, `ADD${banks}`, 'MODS.txt'), path.join(dir, `ADD${banks}`, `ADD${banks}.txt`));
      banks++;
    }
    await waitText(page, '#count', /could not be listed/, 5000).catch(() => {});
    assert.equal(await count(), text, what);
    // The next listing that is answered is shown; the places are kept.
    refuse = null;
    if (when === 'opening') {
      await page.reload({ waitUntil: 'load' });
      await pickAll(page, dir, [['ROOMS', 2]]);
    } else {
      fs.rmSync(path.join(dir, `ADD${--banks}`), { recursive: true });
    }
    await waitText(page, '#count', new RegExp(`in ${banks} banks`), 5000);
    assert.match(await placeText(page, 1), /^ROOMS 2/, what);
  }
  await close(s, { allow: [/status of 500 \(Internal Server Error\)/, /ERR_CONNECTION_REFUSED/, /ERR_EMPTY_RESPONSE/] });
});

test('the name\'s check: Build waits for its answer, and an older answer never overrides a newer one', async () => {
  const dir = makeFolder('checks');
  const s = await open(dir);
  const { page } = s;
  const held = [];
  let hold = false;
  await page.setRequestInterception(true);
  page.on('request', (r) => {
    if (hold && r.url().endsWith('/api/check')) held.push(r);
    else r.continue();
  });
  await pickAll(page, dir, MIX);
  const name = await find(page, 'New bank name');
  await name.type('FREE1');
  await waitCheck(page, /free/);
  // No answer yet: Build waits, and says why.
  hold = true;
  await name.type('2');
  await page.waitForFunction(() => document.getElementById('name-check').textContent === 'Checking the name…');
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(held.length, 1);
  assert.ok(await isDisabled(page, 'Build'), 'Build enabled before the check answered');
  assert.equal(await page.$eval('#build-hint', (e) => e.textContent), 'Checking the name…');
  hold = false;
  held.shift().continue();
  await waitCheck(page, /^FREE12 is free/);
  assert.equal(await isDisabled(page, 'Build'), false);
  // The answer about ROOMS (taken) comes after the one about ROOMSX (free).
  await name.click({ count: 3 });
  hold = true;
  await name.type('ROOMS');
  await page.waitForFunction(() => document.getElementById('name-check').textContent === 'Checking the name…');
  while (!held.length) await new Promise((r) => setTimeout(r, 50));
  await new Promise((r) => setTimeout(r, 300));
  hold = false;
  await name.type('X');
  await waitCheck(page, /^ROOMSX is free/);
  for (const r of held.splice(0)) r.continue();
  await new Promise((r) => setTimeout(r, 700));
  assert.equal(await page.$eval('#name-check', (e) => e.textContent), 'ROOMSX is free to build.');
  assert.equal(await isDisabled(page, 'Build'), false);
  await close(s);
});

test('the server\'s state as polls tell it: a refused ping is another studio, a failed stamp no studio', async () => {
  const dir = makeFolder('polls');
  const s = await open(dir);
  const { page } = s;
  await pickAll(page, dir, MIX);
  await (await find(page, 'New bank name')).type('POLL');
  await waitCheck(page, /free/);
  let answer = 0;  // the status that the polls get, or 0 for the studio's own
  await page.setRequestInterception(true);
  page.on('request', (r) => {
    if (answer && /\/api\/(stamp|ping)$/.test(r.url())) {
      r.respond({ status: answer, contentType: 'application/json', body: answer === 500 ? '{"problem": "x"}' : '{}' });
    } else {
      r.continue();
    }
  });
  // A stamp answered 500: no studio that can be worked with.
  answer = 500;
  await waitText(page, '#server', /fxbank-studio has stopped/, 5000);
  assert.ok(await isDisabled(page, 'Build'));
  answer = 0;
  await page.waitForSelector('#server[hidden]', { timeout: 5000 });
  await page.waitForSelector('#build:not([disabled])', { timeout: 5000 });
  // Hidden, the page asks /api/ping: refused, it is another studio's port.
  answer = 403;
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { get: () => 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await waitText(page, '#server', /was started again/, 5000);
  assert.doesNotMatch(await page.$eval('#server', (e) => e.textContent), /stopped/);
  assert.ok(await isDisabled(page, 'Build'));
  await close(s, { allow: [/status of 500 \(Internal Server Error\)/, /status of 403 \(Forbidden\)/] });
});

test('the smaller faults: a config named with & or #, the address\'s history, the keys at the edges', async () => {
  const dir = makeFolder('edges', (d) => {
    fs.writeFileSync(path.join(d, 'R&B.cfg'), 'ROOMS 1\nROOMS 2\nDELAYS 3\nDELAYS 4\nMODS 5\nMODS 6\nTWINS 7\nTWINS 8\n');
    fs.writeFileSync(path.join(d, 'A#1.cfg'), 'MODS 8\nMODS 7\nMODS 6\nMODS 5\nMODS 4\nMODS 3\nMODS 2\nMODS 1\n');
  });
  const s = await open(dir);
  const { page } = s;
  // Configs whose names hold & and #: each opened whole.
  for (const [cfg, first] of [['R&B', 'ROOMS 1'], ['A#1', 'MODS 8']]) {
    await (await find(page, 'Open a config', 'combobox')).select(cfg);
    await (await find(page, 'Open', 'button')).click();
    await page.waitForFunction((n) => document.getElementById('name').value === n, { timeout: 5000 }, cfg);
    assert.equal((await work(page)).places[0], first, cfg);
    assert.match(await page.$eval('#open-note', (e) => e.textContent), new RegExp(`^Opened ${cfg}: ${first},`), cfg);
  }
  // The address follows the work without a step of history for each
  // change: Back leaves the page.
  await page.goto('about:blank');
  await page.goto(s.studio.url, { waitUntil: 'load' });
  await page.waitForFunction(() => /program/.test(document.getElementById('count').textContent));
  const steps = await page.evaluate(() => history.length);
  await pickAll(page, dir, [['ROOMS', 3], ['MODS', 2], ['DELAYS', 8]]);
  await (await find(page, 'New bank name')).type('HIST');
  assert.equal(await page.evaluate(() => history.length), steps);
  await page.goBack();
  assert.equal(page.url(), 'about:blank');
  await page.goForward({ waitUntil: 'load' });
  await page.waitForFunction(() => /program/.test(document.getElementById('count').textContent));
  // Up from the first program goes back to the filter.
  await page.focus('#filter');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.label), 'DELAYS 1');
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'filter');
  // A bank's heading marks the word found in its name.
  await filter(page, 'roo');
  assert.deepEqual(await page.$$eval('#list .head mark', (all) => all.map((m) => m.textContent)), ['ROO']);
  // Alt+Down on place 8 and Alt+Up on place 1: there is no place beyond.
  await filter(page, '');
  const before = await work(page);
  await (await find(page, 'Place 3', 'group')).focus();
  for (let i = 0; i < 5; i++) await chord(page, 'Alt', 'ArrowDown');
  const moved = await work(page);
  assert.equal(moved.places[7], before.places[2]);
  await (await find(page, 'Place 8', 'group')).focus();
  await chord(page, 'Alt', 'ArrowDown');
  assert.deepEqual(await work(page), moved, 'Alt+Down on place 8');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Place 8');
  await (await find(page, 'Place 1', 'group')).focus();
  await chord(page, 'Alt', 'ArrowUp');
  assert.deepEqual(await work(page), moved, 'Alt+Up on place 1');
  // The cursor on a program that a new listing lets the filter hide goes
  // to one that it shows. Wine tells no change inside a bank folder.
  if (!windows) {
    await filter(page, 'desc:tape');
    await focusRow(page, 'DELAYS', 4);
    const txt = path.join(dir, 'DELAYS', 'DELAYS.txt');
    fs.writeFileSync(txt, fs.readFileSync(txt, 'latin1').replace('Tape2,worn tape, wow and flutter', 'Tape2,worn, wow and flutter'), 'latin1');
    await waitText(page, '#count', /^1 program matches/, 5000);
    await page.focus('#filter');
    await page.keyboard.press('Tab');  // Duplicates only
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.label), 'DELAYS 3');
    await page.focus('#filter');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.label), 'DELAYS 3');
  }
  await close(s);
});
