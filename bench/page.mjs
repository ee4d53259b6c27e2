// Prints what the studio's page costs in headless chromium with many banks:
//   - the time from opening the page to a pick made (the library shown, a
//     program clicked, its place filled);
//   - the time that the filter takes to answer a keystroke (from the key to
//     the next frame after the list and the count are redrawn);
//   - the studio's cost at rest with the page open and visible (it polls
//     the library's stamp every second): its user and system time over
//     REST seconds, from /proc (Linux only), as a share of one core.
// Two folders of BANKS banks each: every program different, and every bank
// holding the same init programs (so that all programs are twins).
//
// One more opening of each folder is traced (Chrome's trace, through
// puppeteer's page.tracing) and cut into its phases: the navigation to the
// listing asked, the server to its first byte, the body, its parsing, the
// library taken in (and the garbage collection within), and the count and
// rows drawn to the first frame after them. With --trace=FOLDER the traces
// are kept there.
//
//   node bench/page.mjs --studio=PATH [--banks=10000] [--runs=5] [--rest=60] [--work=FOLDER]
//                       [--trace=FOLDER]
//
// Needs puppeteer-core in tests/browser (npm ci there) and chromium. Prints
// figures only; nothing here passes or fails on them.
import { createRequire } from 'node:module';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tests/browser/package.json'));
const puppeteer = require('puppeteer-core');

const opts = Object.fromEntries(process.argv.slice(2).map((a) => {
  const eq = a.indexOf('=');
  return [a.slice(2, eq), a.slice(eq + 1)];
}));
if (!opts.studio) throw new Error('--studio= is missing');
const studioPath = path.resolve(opts.studio);
const count = Number(opts.banks || 10000);
const runs = Number(opts.runs || 5);
const rest = Number(opts.rest ?? 60);
const work = path.resolve(opts.work || path.join(here, '../build-release/bench-page'));
const chromium = opts.chromium || '/usr/bin/chromium';
const traces = opts.trace ? path.resolve(opts.trace) : fs.mkdtempSync('/tmp/fxbank-trace-');
fs.mkdirSync(traces, { recursive: true });

const words = ['Hall', 'Room', 'Plate', 'Spring', 'Echo', 'Tape', 'Chorus', 'Flanger', 'Phaser',
  'Rotary', 'Shimmer', 'Gate', 'Comp', 'Drive', 'Wah', 'Pitch'];
const moods = ['bright', 'dark', 'warm', 'wide', 'short', 'long', 'stereo', 'vintage'];

// Writes count banks into dir: B00000 to B09999, each a bin file and a txt
// file; with init, every program is the same 512 bytes.
function makeBanks(dir, init) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const bin = Buffer.alloc(4096);
  for (let b = 0; b < count; b++) {
    const name = `B${String(b).padStart(5, '0')}`;
    fs.mkdirSync(path.join(dir, name));
    bin.fill(0);
    let txt = '';
    for (let n = 1; n <= 8; n++) {
      if (init) {
        bin.write('INIT', (n - 1) * 512);
        txt += 'Init,init patch\n';
      } else {
        bin.write(`${name}:${n}`, (n - 1) * 512);
        const w = words[(b * 8 + n) % words.length];
        txt += `${w}${(b + n) % 97},${moods[(b + n * 3) % moods.length]} ${w.toLowerCase()} of ${name}\n`;
      }
    }
    fs.writeFileSync(path.join(dir, name, `${name}.bin`), bin);
    fs.writeFileSync(path.join(dir, name, `${name}.txt`), txt);
  }
}

function startStudio(dir) {
  const child = spawn(studioPath, ['--no-browser', '--port', '0'], { cwd: dir, stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let printed = '';
    child.stdout.on('data', (d) => {
      printed += d;
      const m = /http:\/\/127\.0\.0\.1:\d+\/#token=\S+/.exec(printed);
      if (m) resolve({ child, url: m[0] });
    });
    child.on('exit', () => reject(new Error(`fxbank-studio ended: ${printed}`)));
  });
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// One opening of the page: milliseconds to the first pick, and the time of
// each keystroke of the filter.
async function measure(browser, url, queries) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  const t0 = Date.now();
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  const first = await page.waitForSelector('#list .prog', { timeout: 60000 });
  await first.click();
  await page.waitForFunction(() => document.querySelector('#places .place.filled'), { polling: 'raf' });
  const pick = Date.now() - t0;
  // The page's own share: from the end of the answer to the list shown.
  const own = await page.evaluate(() => {
    const answer = performance.getEntriesByType('resource').find((e) => /\/api\/(banks|library)$/.test(e.name));
    const shown = performance.getEntriesByName('library shown')[0];
    return answer && shown ? shown.startTime - answer.responseEnd : NaN;
  });

  // Each keystroke: from its keydown to the frame after the redraw.
  await page.evaluate(() => {
    window.keyTimes = [];
    const field = document.getElementById('filter');
    let start = 0;
    field.addEventListener('keydown', () => { start = performance.now(); }, { capture: true });
    field.addEventListener('input', () => {
      requestAnimationFrame(() => setTimeout(() => window.keyTimes.push(performance.now() - start), 0));
    });
  });
  await page.focus('#filter');
  for (const q of queries) {
    for (const ch of q) {
      await page.keyboard.type(ch);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    }
    for (let i = 0; i < q.length; i++) {
      await page.keyboard.press('Backspace');
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    }
  }
  await page.waitForFunction((n) => window.keyTimes.length >= n, {}, queries.join('').length * 2);
  const keys = await page.evaluate(() => window.keyTimes);
  const inDocument = await page.$$eval('#list > *', (all) => all.length);
  await context.close();
  return { pick, own, keys, inDocument };
}

// The phases of one opening of url, from Chrome's trace of it, in ms.
async function tracePhases(browser, url, file) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.tracing.start({
    path: file, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing', 'v8'],
  });
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  await page.waitForSelector('#list .prog', { timeout: 60000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 100))));
  await page.tracing.stop();
  await context.close();
  const events = JSON.parse(fs.readFileSync(file, 'utf8')).traceEvents;
  const start = events.find((e) => e.name === 'navigationStart' && e.args?.data?.documentLoaderURL === url);
  const mine = events.filter((e) => e.pid === start.pid);
  const mark = (name) => mine.find((e) => e.name === name && e.cat.includes('blink.user_timing'));
  const asked = mine.find((e) => e.name === 'ResourceSendRequest' && /\/api\/(banks|library)$/.test(e.args.data.url));
  const id = asked.args.data.requestId;
  const answered = mine.find((e) => e.name === 'ResourceReceiveResponse' && e.args.data.requestId === id);
  const finished = mine.find((e) => e.name === 'ResourceFinish' && e.args.data.requestId === id);
  const read = mark('listing read');
  const taken = mark('library taken');
  const shown = mark('library shown');
  // The first frame drawn after the list: the compositor's commit of it.
  const frame = events.filter((e) => e.name === 'Commit' && e.ts > shown.ts).sort((a, b) => a.ts - b.ts)[0];
  const gc = (from, to) => mine.filter((e) => (e.name === 'MinorGC' || e.name === 'MajorGC') && e.ts >= from.ts &&
    e.ts < to.ts).reduce((sum, e) => sum + e.dur, 0) / 1000;
  const ms = (from, to) => (to.ts + (to.dur || 0) - from.ts) / 1000;
  return {
    url: asked.args.data.url.replace(/^.*(\/api\/)/, '$1'),
    bytes: finished.args.data.decodedBodyLength,
    phases: [
      ['navigation, modules loaded, listing asked', ms(start, asked)],
      ['server, to the first byte', ms(asked, answered)],
      ['the body', ms(answered, finished)],
      ['JSON.parse', ms(finished, read), gc(finished, read)],
      ['takeLibrary', ms(read, taken), gc(read, taken)],
      ['the count, render and first frame', frame ? ms(taken, frame) : NaN, gc(taken, frame || shown)],
      ['in all', frame ? ms(start, frame) : NaN],
    ],
  };
}

const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${fs.mkdtempSync('/tmp/fxbank-bench-')}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
console.log(`chromium ${await browser.version()}, ${count.toLocaleString('en')} banks ` +
  `(${(count * 8).toLocaleString('en')} programs), ${runs} openings each; medians, and the worst of all`);
for (const [label, init, queries] of [
  ['every program different', false, ['hall', 'b0999', 'dark']],
  ['every bank the same init programs', true, ['init', 'b0999', 'patch']],
]) {
  const dir = path.join(work, init ? 'init' : 'different');
  makeBanks(dir, init);
  const studio = await startStudio(dir);
  // The page's listing, made once for the folder, and the scripts' form
  // of it, made with it.
  const get = async (route) => {
    const started = Date.now();
    const answer = await fetch(studio.url.replace(/\/#token=(.*)$/, route),
      { headers: { 'X-Fxbank-Token': /#token=(.*)$/.exec(studio.url)[1] } });
    return { bytes: (await answer.arrayBuffer()).byteLength, ms: Date.now() - started };
  };
  const library = await get('/api/library');
  const banks = await get('/api/banks');
  const picks = [];
  const owns = [];
  const keys = [];
  let inDocument = 0;
  for (let i = 0; i < runs; i++) {
    const m = await measure(browser, studio.url, queries);
    picks.push(m.pick);
    owns.push(m.own);
    keys.push(...m.keys);
    inDocument = Math.max(inDocument, m.inDocument);
  }
  const traced = await tracePhases(browser, studio.url, path.join(traces, `${init ? 'init' : 'different'}.json`));
  let restText = '';
  if (rest > 0 && !init && fs.existsSync(`/proc/${studio.child.pid}/stat`)) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(studio.url, { waitUntil: 'load' });
    await page.waitForSelector('#list .prog', { timeout: 60000 });
    await new Promise((r) => setTimeout(r, 3000));
    const cpu = () => {
      const f = fs.readFileSync(`/proc/${studio.child.pid}/stat`, 'utf8').split(') ')[1].split(' ');
      return Number(f[11]) + Number(f[12]);  // utime and stime, in clock ticks
    };
    const t0 = Date.now();
    const c0 = cpu();
    await new Promise((r) => setTimeout(r, rest * 1000));
    const ticks = cpu() - c0;
    const seconds = (Date.now() - t0) / 1000;
    const stamps = await page.evaluate(() => performance.getEntriesByType('resource')
      .filter((e) => e.name.endsWith('/api/stamp')).length);
    restText = `  at rest, the page open: ${(ticks / 100 / seconds * 100).toFixed(2)}% of one core ` +
      `(${ticks} ticks of 10 ms in ${seconds.toFixed(0)} s, ${stamps} stamps asked)`;
    await context.close();
  }
  studio.child.kill();
  console.log(`${label}:`);
  if (restText) console.log(restText);
  console.log(`  GET /api/library: ${(library.bytes / 1e6).toFixed(1)} MB in ${library.ms} ms (the first request, ` +
    `before the page); GET /api/banks then: ${(banks.bytes / 1e6).toFixed(1)} MB in ${banks.ms} ms`);
  console.log(`  opening to the first pick: ${median(picks)} ms (worst ${Math.max(...picks)} ms)`);
  console.log(`  of which the page, from the answer's end to the list shown: ${median(owns).toFixed(0)} ms`);
  console.log(`  a keystroke of the filter: ${median(keys).toFixed(1)} ms ` +
    `(worst ${Math.max(...keys).toFixed(1)} ms, ${keys.length} keystrokes)`);
  console.log(`  rows in the document at most: ${inDocument}`);
  console.log(`  one opening traced (GET ${traced.url}, ${(traced.bytes / 1e6).toFixed(1)} MB), ms:`);
  for (const [phase, time, gc] of traced.phases) {
    console.log(`    ${phase}: ${time.toFixed(0)}${gc ? ` (of it, garbage collection ${gc.toFixed(0)})` : ''}`);
  }
}
await browser.close();
