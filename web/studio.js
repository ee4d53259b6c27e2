// The page of fxbank-studio: the banks of the folder on the left, the new
// bank on the right. Everything it shows comes from the server's API; it
// keeps nothing in the browser's storage.
'use strict';

(() => {
  const PLACES = 8;
  const TWINS_NAMED = 6;       // twins named in a mark's description
  const PING_MS = 1500;        // how often the server is asked whether it runs
  const PING_TIMEOUT_MS = 2000;
  const CHECK_DELAY_MS = 120;  // the name is checked once typing pauses this long

  const $ = (id) => document.getElementById(id);
  const el = {
    folder: $('folder'), stop: $('stop'), server: $('server'),
    count: $('count'), filter: $('filter'), list: $('list'), spacer: $('spacer'),
    detail: $('detail'),
    open: $('open'), openButton: $('open-button'), openNote: $('open-note'),
    name: $('name'), nameCheck: $('name-check'),
    nameConfig: $('name-config'), nameConfigText: $('name-config-text'),
    nameConfigOpen: $('name-config-open'),
    places: $('places'), note: $('note'),
    build: $('build'), buildHint: $('build-hint'),
    outcome: $('outcome'), reportText: $('report-text'), report: $('report'),
  };

  const token = new URLSearchParams(location.hash.slice(1)).get('token') || '';

  // The library, as the last GET /api/banks gave it.
  let banks = [];        // {name, problem, first: index of its first program, count}
  let progs = [];        // {bank, number, name, desc, twin, hay}
  let bankHay = [];      // lower-case bank names, for the filter
  let byName = new Map();     // bank name -> bank index
  let twinGroups = new Map(); // twin group -> program indexes, in library order
  let configs = [];

  // The rows of the list under the current filter. A row is a bank's
  // heading, a program, or the problem of a bank that cannot serve.
  const HEAD = 0, PROG = 1, PROBLEM = 2;
  let rowKind = new Uint8Array(0);
  let rowRef = new Int32Array(0);
  let rowCount = 0;
  let progRow = new Int32Array(0); // program -> its row, or -1 when filtered out
  let rowHeight = 32;
  let cursor = -1;        // the program that is the list's one tab stop
  let newBank = '';       // the bank that the last build made, marked in the list
  const nodes = new Map(); // rendered rows by key

  // The new bank.
  const places = new Array(PLACES).fill(null); // {bank, program} or null
  const placeEls = [];
  let check = { name: '', state: 'empty', problem: '', configExists: false };
  let checkSeq = 0;
  let checkTimer = 0;
  let openedConfig = '';  // the config whose entries fill the places
  let building = false;

  // The server: 'up', 'stopped' (no answer), 'restarted' (the token is no
  // longer its own), 'quit' (stopped from this page), 'notoken'.
  let server = 'up';
  let pingTimer = 0;
  let pinging = false;

  // ---- Talking to the server ------------------------------------------

  class ServerGone extends Error {}

  // Sends one request; answers {status, body}. A request that gets no answer
  // marks the server as stopped and throws ServerGone.
  async function api(method, path, body) {
    const init = { method, headers: { 'X-Fxbank-Token': token }, cache: 'no-store' };
    if (body !== undefined) {
      init.headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify(body);
    }
    let response;
    try {
      response = await fetch(path, init);
    } catch (e) {
      serverState('stopped');
      throw new ServerGone('no answer');
    }
    if (response.status === 403) {
      serverState('restarted');
      throw new ServerGone('refused');
    }
    let json = null;
    if (response.status !== 204) {
      try {
        json = await response.json();
      } catch (e) {
        json = null;
      }
    }
    return { status: response.status, body: json };
  }

  function problemOf(answer) {
    if (answer.body && typeof answer.body.problem === 'string' && answer.body.problem) {
      return answer.body.problem;
    }
    return `fxbank-studio answered ${answer.status}.`;
  }

  const serverTexts = {
    stopped: 'fxbank-studio has stopped, so nothing can be built or opened. ' +
      'Start it again and open the address that it prints.',
    restarted: 'fxbank-studio was started again and no longer knows this page. ' +
      'Open the address that it prints now.',
    quit: 'fxbank-studio is stopped. You can close this page.',
    notoken: 'This address lacks its token. Open the address that fxbank-studio printed, ' +
      'with its #token= part.',
  };

  function serverState(state) {
    if (server === state || server === 'quit' || server === 'notoken') return;
    server = state;
    el.server.hidden = state === 'up';
    el.server.textContent = serverTexts[state] || '';
    document.body.classList.toggle('offline', state !== 'up');
    if (state === 'quit' || state === 'restarted') stopPinging();
    updateControls();
    if (state === 'up') scheduleCheck(0);
    else if (check.state === 'pending') setCheck('unknown', 'The name cannot be checked now.');
  }

  async function ping() {
    if (pinging || server === 'quit' || server === 'restarted') return;
    pinging = true;
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), PING_TIMEOUT_MS);
    try {
      const r = await fetch('/api/ping', {
        headers: { 'X-Fxbank-Token': token }, cache: 'no-store', signal: abort.signal,
      });
      if (r.status === 204) serverState('up');
      else if (r.status === 403) serverState('restarted');
      else serverState('stopped');
    } catch (e) {
      serverState('stopped');
    } finally {
      clearTimeout(timer);
      pinging = false;
    }
  }

  function stopPinging() {
    clearInterval(pingTimer);
    pingTimer = 0;
  }

  // ---- The library ------------------------------------------------------

  function description(line) {
    const comma = line.indexOf(',');
    return comma < 0 ? '' : line.slice(comma + 1);
  }

  function progLabel(p) {
    const prog = progs[p];
    const label = `${banks[prog.bank].name} ${prog.number}`;
    return prog.name ? `${label} ${prog.name}` : label;
  }

  function takeLibrary(answer) {
    const list = Array.isArray(answer.banks) ? answer.banks : [];
    banks = [];
    progs = [];
    bankHay = [];
    byName = new Map();
    twinGroups = new Map();
    for (const b of list) {
      const index = banks.length;
      const bank = {
        name: String(b.name),
        problem: b.problem ? String(b.problem).trimEnd() : '',
        first: progs.length,
        count: 0,
      };
      const programs = bank.problem || !Array.isArray(b.programs) ? [] : b.programs;
      for (const p of programs) {
        const line = typeof p.line === 'string' ? p.line : '';
        const name = typeof p.name === 'string' ? p.name : '';
        const twin = p.twin === null || p.twin === undefined ? null : p.twin;
        const at = progs.length;
        progs.push({
          bank: index, number: Number(p.number), name, desc: description(line), twin,
          hay: line.toLowerCase(),
        });
        if (twin !== null) {
          const group = twinGroups.get(twin);
          if (group) group.push(at);
          else twinGroups.set(twin, [at]);
        }
      }
      bank.count = progs.length - bank.first;
      banks.push(bank);
      bankHay.push(bank.name.toLowerCase());
      byName.set(bank.name, index);
    }
    configs = Array.isArray(answer.configs) ? answer.configs.map(String) : [];
    el.folder.textContent = typeof answer.folder === 'string' ? answer.folder : '';
    el.folder.title = el.folder.textContent;

    const rows = banks.length * 2 + progs.length;
    rowKind = new Uint8Array(rows);
    rowRef = new Int32Array(rows);
    progRow = new Int32Array(progs.length);
    for (const node of nodes.values()) node.remove();
    nodes.clear();
    fillConfigs();
    applyFilter();
    renderPlaces();
  }

  async function loadLibrary() {
    const answer = await api('GET', '/api/banks');
    if (answer.status !== 200 || !answer.body) {
      el.count.textContent = `The banks could not be listed: ${problemOf(answer)}`;
      return false;
    }
    const hadFocus = el.list.contains(document.activeElement);
    const keep = cursor >= 0 ? progLabel(cursor) : '';
    cursor = -1;
    takeLibrary(answer.body);
    if (keep) {
      for (let p = 0; p < progs.length; p++) {
        if (progLabel(p) === keep && progRow[p] >= 0) { cursor = p; break; }
      }
    }
    if (cursor < 0) cursor = firstProgram();
    render();
    if (hadFocus) focusCursor();
    return true;
  }

  function firstProgram() {
    for (let r = 0; r < rowCount; r++) if (rowKind[r] === PROG) return rowRef[r];
    return -1;
  }

  // Rebuilds the rows from the filter: a program is shown when its bank's
  // name or its line holds the filter's text, letter case ignored.
  function applyFilter() {
    const q = el.filter.value.trim().toLowerCase();
    let n = 0;
    let matched = 0;
    progRow.fill(-1);
    for (let b = 0; b < banks.length; b++) {
      const bank = banks[b];
      const bankHit = q === '' || bankHay[b].includes(q);
      if (bank.problem) {
        if (bankHit) {
          rowKind[n] = HEAD; rowRef[n++] = b;
          rowKind[n] = PROBLEM; rowRef[n++] = b;
        }
        continue;
      }
      const head = n++;
      for (let p = bank.first, end = bank.first + bank.count; p < end; p++) {
        if (bankHit || progs[p].hay.includes(q)) {
          rowKind[n] = PROG; rowRef[n] = p; progRow[p] = n++;
          matched++;
        }
      }
      if (n === head + 1) n = head;
      else { rowKind[head] = HEAD; rowRef[head] = b; }
    }
    rowCount = n;
    if (cursor < 0 || progRow[cursor] < 0) cursor = firstProgram();
    el.count.textContent = countText(q, matched);
    el.spacer.style.height = `${rowCount * rowHeight}px`;
  }

  function plural(n, one, many) {
    return `${n.toLocaleString('en')} ${n === 1 ? one : many}`;
  }

  function countText(q, matched) {
    if (banks.length === 0) return 'There are no banks in this folder.';
    const damaged = banks.filter((b) => b.problem).length;
    if (!q) {
      let text = `${plural(progs.length, 'program', 'programs')} in ${plural(banks.length, 'bank', 'banks')}`;
      if (damaged) text += `, ${damaged.toLocaleString('en')} of them damaged`;
      return `${text}.`;
    }
    return `${plural(matched, 'program matches', 'programs match')}.`;
  }

  // The twins of program p, other than itself.
  function twinsOf(p) {
    const twin = progs[p].twin;
    if (twin === null) return null;
    const group = twinGroups.get(twin);
    return group && group.length > 1 ? group : null;
  }

  function twinText(p, group) {
    const named = [];
    for (const q of group) {
      if (q === p) continue;
      if (named.length === TWINS_NAMED) break;
      named.push(`${banks[progs[q].bank].name} ${progs[q].number}`);
    }
    const more = group.length - 1 - named.length;
    let text = `The same bytes as ${named.join(', ')}`;
    if (more > 0) text += `, and ${plural(more, 'more', 'more')}`;
    return `${text}.`;
  }

  function twinMark(p, group) {
    let other = group[0] === p ? group[1] : group[0];
    const mark = document.createElement('span');
    mark.className = 'twin';
    mark.textContent = `= ${banks[progs[other].bank].name} ${progs[other].number}` +
      (group.length > 2 ? ` +${(group.length - 2).toLocaleString('en')}` : '');
    return mark;
  }

  function makeRow(kind, ref) {
    if (kind === PROG) {
      const prog = progs[ref];
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'prog';
      button.draggable = true;
      button.tabIndex = -1;
      button.dataset.p = String(ref);
      button.setAttribute('aria-label', progLabel(ref));
      const num = document.createElement('span');
      num.className = 'num';
      num.textContent = String(prog.number);
      const name = document.createElement('span');
      name.className = 'pname';
      name.textContent = prog.name;
      const desc = document.createElement('span');
      desc.className = 'desc';
      desc.textContent = prog.desc;
      button.append(num, name, desc);
      const group = twinsOf(ref);
      let title = prog.desc;
      if (group) {
        button.append(twinMark(ref, group));
        title = title ? `${title}. ${twinText(ref, group)}` : twinText(ref, group);
      }
      if (title) button.title = title;
      return button;
    }
    const bank = banks[ref];
    const row = document.createElement('div');
    if (kind === HEAD) {
      row.className = 'head';
      row.setAttribute('role', 'heading');
      row.setAttribute('aria-level', '3');
      row.textContent = bank.name;
      if (bank.problem) {
        row.classList.add('damaged');
        const tag = document.createElement('span');
        tag.className = 'tag';
        tag.textContent = 'damaged: cannot be picked from';
        row.append(' ', tag);
      } else if (bank.name === newBank) {
        row.classList.add('new');
        const tag = document.createElement('span');
        tag.className = 'tag';
        tag.textContent = 'just built';
        row.append(' ', tag);
      }
    } else {
      row.className = 'problem';
      row.textContent = bank.problem;
      row.title = bank.problem;
    }
    return row;
  }

  function rowKey(r) {
    return `${rowKind[r]}:${rowRef[r]}`;
  }

  // Renders the rows in view, and the cursor's row wherever it is, so that
  // the focus stays on it while the list scrolls.
  function render() {
    const top = el.list.scrollTop;
    const height = el.list.clientHeight || 600;
    const first = Math.max(0, Math.floor(top / rowHeight) - 4);
    const last = Math.min(rowCount, Math.ceil((top + height) / rowHeight) + 4);
    const want = new Map();
    for (let r = first; r < last; r++) want.set(rowKey(r), r);
    if (cursor >= 0 && progRow[cursor] >= 0) want.set(`${PROG}:${cursor}`, progRow[cursor]);
    for (const [key, node] of nodes) {
      if (!want.has(key)) {
        node.remove();
        nodes.delete(key);
      }
    }
    for (const [key, r] of want) {
      let node = nodes.get(key);
      if (!node) {
        node = makeRow(rowKind[r], rowRef[r]);
        nodes.set(key, node);
        el.list.append(node);
      }
      node.style.top = `${r * rowHeight}px`;
      if (rowKind[r] === PROG) node.tabIndex = rowRef[r] === cursor ? 0 : -1;
    }
    el.list.tabIndex = cursor >= 0 ? -1 : 0;
    showDetail();
  }

  let renderQueued = false;
  function queueRender() {
    if (renderQueued) return;
    renderQueued = true;
    requestAnimationFrame(() => {
      renderQueued = false;
      render();
    });
  }

  function measureRows() {
    const probe = document.createElement('button');
    probe.className = 'prog';
    probe.textContent = 'M';
    probe.style.visibility = 'hidden';
    el.list.append(probe);
    const h = probe.getBoundingClientRect().height;
    probe.remove();
    if (h > 0 && Math.abs(h - rowHeight) > 0.01) {
      rowHeight = h;
      el.spacer.style.height = `${rowCount * rowHeight}px`;
      return true;
    }
    return false;
  }

  function showDetail() {
    if (cursor < 0) {
      el.detail.textContent = rowCount === 0 && banks.length ? 'No program matches the filter.' : '';
      return;
    }
    const prog = progs[cursor];
    let text = progLabel(cursor);
    if (prog.desc) text += `: ${prog.desc}`;
    const group = twinsOf(cursor);
    if (group) text += `. ${twinText(cursor, group)}`;
    el.detail.textContent = text;
  }

  function focusCursor() {
    if (cursor < 0) {
      el.list.focus();
      return;
    }
    const node = nodes.get(`${PROG}:${cursor}`);
    if (node) node.focus();
  }

  // Moves the cursor to the program row at or next to row r in direction
  // dir (+1 or -1), scrolls it into view and focuses it.
  function moveTo(r, dir) {
    r = Math.max(0, Math.min(rowCount - 1, r));
    while (r >= 0 && r < rowCount && rowKind[r] !== PROG) r += dir;
    if (r < 0 || r >= rowCount) {
      // Nothing that way: try the other.
      r = Math.max(0, Math.min(rowCount - 1, r));
      while (r >= 0 && r < rowCount && rowKind[r] !== PROG) r -= dir;
      if (r < 0 || r >= rowCount) return;
    }
    cursor = rowRef[r];
    const top = r * rowHeight;
    const view = el.list.clientHeight;
    if (top < el.list.scrollTop + rowHeight) {
      // Show the bank's heading above its first program too.
      el.list.scrollTop = Math.max(0, top - rowHeight);
    } else if (top + rowHeight > el.list.scrollTop + view) {
      el.list.scrollTop = top + rowHeight - view;
    }
    render();
    focusCursor();
  }

  function listKey(e) {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    const r = cursor >= 0 ? progRow[cursor] : -1;
    const page = Math.max(1, Math.floor(el.list.clientHeight / rowHeight) - 1);
    switch (e.key) {
      case 'ArrowDown': moveTo(r + 1, 1); break;
      case 'ArrowUp':
        if (r <= firstProgRow()) { el.filter.focus(); break; }
        moveTo(r - 1, -1);
        break;
      case 'PageDown': moveTo(r + page, 1); break;
      case 'PageUp': moveTo(r - page, -1); break;
      case 'Home': moveTo(0, 1); break;
      case 'End': moveTo(rowCount - 1, -1); break;
      default: return;
    }
    e.preventDefault();
  }

  function firstProgRow() {
    const p = firstProgram();
    return p < 0 ? -1 : progRow[p];
  }

  // ---- Places -------------------------------------------------------------

  // What place entry e stands for in the library: {p} for a program that can
  // be used, or {problem} saying why it cannot.
  function resolve(e) {
    const b = byName.get(e.bank);
    if (b === undefined) return { problem: `not in the library: there is no bank ${e.bank}` };
    const bank = banks[b];
    if (bank.problem) return { problem: `${e.bank} cannot be used: ${bank.problem}` };
    if (!(e.program >= 1 && e.program <= bank.count)) {
      return { problem: `not in the library: ${e.bank} has no program ${e.program}` };
    }
    return { p: bank.first + e.program - 1 };
  }

  function makePlaces() {
    for (let i = 0; i < PLACES; i++) {
      const li = document.createElement('li');
      li.className = 'place';
      li.tabIndex = 0;
      li.setAttribute('role', 'group');
      li.setAttribute('aria-label', `Place ${i + 1}`);
      li.dataset.i = String(i);
      const num = document.createElement('span');
      num.className = 'pnum';
      num.textContent = String(i + 1);
      num.setAttribute('aria-hidden', 'true');
      const body = document.createElement('span');
      body.className = 'pbody';
      body.id = `place-${i + 1}-text`;
      const clear = document.createElement('button');
      clear.type = 'button';
      clear.className = 'clear';
      clear.textContent = 'Clear';
      clear.setAttribute('aria-label', `Clear place ${i + 1}`);
      li.setAttribute('aria-describedby', body.id);
      li.append(num, body, clear);
      el.places.append(li);
      placeEls.push(li);
    }
  }

  function renderPlaces() {
    for (let i = 0; i < PLACES; i++) {
      const li = placeEls[i];
      const body = li.querySelector('.pbody');
      const clear = li.querySelector('.clear');
      const e = places[i];
      body.textContent = '';
      li.classList.remove('filled', 'missing');
      if (!e) {
        body.append(span('empty', 'empty'));
        clear.disabled = true;
        li.draggable = false;
        continue;
      }
      clear.disabled = false;
      li.draggable = true;
      const found = resolve(e);
      if (found.p !== undefined) {
        li.classList.add('filled');
        const prog = progs[found.p];
        body.append(span('plabel', `${e.bank} ${e.program}${prog.name ? ` ${prog.name}` : ''}`));
        if (prog.desc) body.append(span('desc', prog.desc));
      } else {
        li.classList.add('missing');
        body.append(span('plabel', `${e.bank} ${e.program}`), span('desc', found.problem));
      }
    }
    updateControls();
  }

  function span(cls, text) {
    const s = document.createElement('span');
    s.className = cls;
    s.textContent = text;
    return s;
  }

  function entryText(e) {
    return `${e.bank} ${e.program}`;
  }

  function pick(p) {
    const prog = progs[p];
    const i = places.indexOf(null);
    if (i < 0) {
      say('All eight places are full. Clear a place first: its Clear button, or Delete on the place.');
      return;
    }
    places[i] = { bank: banks[prog.bank].name, program: prog.number };
    say(`Place ${i + 1}: ${progLabel(p)}.`);
    placesChanged();
  }

  function say(text) {
    // The same text twice is still announced.
    el.note.textContent = '';
    el.note.textContent = text;
  }

  function clearPlace(i) {
    if (!places[i]) return;
    places[i] = null;
    say(`Place ${i + 1} cleared.`);
    placesChanged();
  }

  function swapPlaces(i, j) {
    if (i === j || j < 0 || j >= PLACES) return false;
    [places[i], places[j]] = [places[j], places[i]];
    say(`Places ${Math.min(i, j) + 1} and ${Math.max(i, j) + 1} swapped.`);
    placesChanged();
    return true;
  }

  function placesChanged() {
    renderPlaces();
  }

  // ---- The name and its check -------------------------------------------

  function setCheck(state, text) {
    check.state = state;
    el.nameCheck.textContent = text;
    el.nameCheck.className = `check ${state}`;
    updateControls();
  }

  function scheduleCheck(delay) {
    clearTimeout(checkTimer);
    const name = el.name.value;
    check = { name, state: name ? 'pending' : 'empty', problem: '', configExists: false };
    el.nameConfig.hidden = true;
    if (!name) {
      checkSeq++;
      setCheck('empty', 'Give the new bank a name.');
      return;
    }
    setCheck('pending', 'Checking the name…');
    checkTimer = setTimeout(runCheck, delay);
  }

  async function runCheck() {
    if (server !== 'up') {
      setCheck('unknown', 'The name cannot be checked now.');
      return;
    }
    const seq = ++checkSeq;
    const name = el.name.value;
    let answer;
    try {
      answer = await api('POST', '/api/check', { name });
    } catch (e) {
      if (seq === checkSeq) setCheck('unknown', 'The name cannot be checked now.');
      return;
    }
    if (seq !== checkSeq || name !== el.name.value) return;
    const body = answer.body || {};
    if (answer.status !== 200 || typeof body.ok !== 'boolean') {
      setCheck('unknown', `The name could not be checked: ${problemOf(answer)}`);
      return;
    }
    check.configExists = body.config_exists === true;
    if (body.ok) setCheck('ok', `${name} is free to build.`);
    else setCheck('refused', body.problem ? String(body.problem) : 'This name cannot be used.');
    if (check.configExists && name !== openedConfig) {
      el.nameConfigText.textContent = `A config named ${name} exists.`;
      el.nameConfigOpen.textContent = `Open the config ${name}`;
      el.nameConfigOpen.dataset.name = name;
      el.nameConfig.hidden = false;
    }
  }

  // ---- Configs --------------------------------------------------------------

  function fillConfigs() {
    const keep = el.open.value;
    el.open.textContent = '';
    const first = document.createElement('option');
    first.value = '';
    first.textContent = configs.length ? 'Choose a config…' : 'No configs in this folder';
    el.open.append(first);
    for (const c of configs) {
      const option = document.createElement('option');
      option.value = c;
      option.textContent = c;
      el.open.append(option);
    }
    if (configs.includes(keep)) el.open.value = keep;
    updateControls();
  }

  async function openConfig(name) {
    if (!name) return;
    el.openNote.textContent = `Opening ${name}…`;
    let answer;
    try {
      answer = await api('GET', `/api/config?name=${encodeURIComponent(name)}`);
    } catch (e) {
      el.openNote.textContent = `${name} could not be opened: fxbank-studio does not answer.`;
      return;
    }
    const body = answer.body || {};
    if (answer.status !== 200 || !Array.isArray(body.entries)) {
      el.openNote.textContent = `${name} could not be opened: ${problemOf(answer)}`;
      return;
    }
    for (let i = 0; i < PLACES; i++) {
      const e = body.entries[i];
      places[i] = e ? { bank: String(e.bank), program: Number(e.program) } : null;
    }
    openedConfig = name;
    el.name.value = name;
    const missing = places.filter((e) => e && resolve(e).problem).length;
    el.openNote.textContent = `Opened ${name}: ${body.entries.map(entryText).join(', ')}.` +
      (missing ? ` ${plural(missing, 'place holds', 'places hold')} a program not in the library.` : '');
    placesChanged();
    scheduleCheck(0);
  }

  // ---- Build ------------------------------------------------------------------

  function buildBlocker() {
    if (server !== 'up') return 'fxbank-studio is not running.';
    if (building) return 'Building…';
    const empty = places.filter((e) => !e).length;
    if (empty) return `Fill ${empty === PLACES ? 'the eight places' : plural(empty, 'more place', 'more places')}.`;
    if (places.some((e) => resolve(e).problem)) return 'A place holds a program that is not in the library.';
    if (check.state === 'empty') return 'Give the new bank a name.';
    if (check.state === 'pending') return 'Checking the name…';
    if (check.state !== 'ok') return 'Choose a name that can be built.';
    return '';
  }

  function updateControls() {
    const up = server === 'up';
    const blocker = buildBlocker();
    el.build.disabled = blocker !== '';
    el.buildHint.textContent = blocker;
    el.stop.disabled = !up;
    el.open.disabled = !up || configs.length === 0;
    el.openButton.disabled = !up || configs.length === 0 || !el.open.value;
    el.nameConfigOpen.disabled = !up;
  }

  async function build() {
    if (buildBlocker()) return;
    const name = el.name.value;
    const entries = places.map((e) => ({ bank: e.bank, program: e.program }));
    building = true;
    updateControls();
    el.note.textContent = '';
    showReport('busy', `Building ${name}…`, '');
    let answer;
    try {
      answer = await api('POST', '/api/build', { name, entries });
    } catch (e) {
      building = false;
      showReport('failure', `No answer from fxbank-studio about ${name}: look in the folder ` +
        'whether the bank was made.', '');
      updateControls();
      return;
    }
    building = false;
    const body = answer.body || {};
    const report = typeof body.report === 'string' ? body.report : '';
    if (answer.status === 200 && body.created === true) {
      showReport('success', `Success: the bank ${name} was created.`, report);
      newBank = name;
      openedConfig = name;
      await refreshAfterBuild(name);
    } else {
      showReport('failure', `Failure: ${name} was not built. ${problemOf(answer)}`, report);
      updateControls();
    }
  }

  function showReport(kind, outcome, text) {
    el.report.className = `report ${kind}`;
    el.outcome.textContent = outcome;
    el.reportText.textContent = text;
    el.reportText.hidden = text === '';
    el.report.scrollIntoView({ block: 'nearest' });
  }

  async function refreshAfterBuild(name) {
    try {
      if (!(await loadLibrary())) return;
    } catch (e) {
      return;
    }
    let b = byName.get(name);
    if (b === undefined) return;
    const first = banks[b].first;
    if (banks[b].count && progRow[first] < 0) {
      el.filter.value = '';
      applyFilter();
    }
    if (banks[b].count) {
      cursor = first;
      const r = progRow[first];
      el.list.scrollTop = Math.max(0, (r - 1) * rowHeight);
    }
    render();
    scheduleCheck(0);
  }

  // ---- Wiring -------------------------------------------------------------------

  function programOf(target) {
    const button = target.closest && target.closest('.prog');
    return button ? Number(button.dataset.p) : -1;
  }

  const DRAG_TYPE = 'application/x-fxbank';

  function wire() {
    el.filter.addEventListener('input', () => {
      cursor = -1;
      applyFilter();
      el.list.scrollTop = 0;
      render();
    });
    el.filter.addEventListener('keydown', (e) => {
      if (e.key === 'ArrowDown' && cursor >= 0) {
        e.preventDefault();
        moveTo(progRow[cursor], 1);
      } else if (e.key === 'Enter' && cursor >= 0) {
        e.preventDefault();
        moveTo(progRow[cursor], 1);
      }
    });
    el.list.addEventListener('scroll', queueRender, { passive: true });
    el.list.addEventListener('click', (e) => {
      const p = programOf(e.target);
      if (p < 0) return;
      cursor = p;
      render();
      pick(p);
    });
    el.list.addEventListener('keydown', listKey);
    el.list.addEventListener('focusin', (e) => {
      const p = programOf(e.target);
      if (p >= 0 && p !== cursor) {
        cursor = p;
        render();
      }
    });
    el.list.addEventListener('dragstart', (e) => {
      const p = programOf(e.target);
      if (p < 0) return;
      const prog = progs[p];
      const data = { kind: 'program', bank: banks[prog.bank].name, program: prog.number };
      e.dataTransfer.setData(DRAG_TYPE, JSON.stringify(data));
      e.dataTransfer.setData('text/plain', progLabel(p));
      e.dataTransfer.effectAllowed = 'copy';
    });

    el.places.addEventListener('click', (e) => {
      const clear = e.target.closest('.clear');
      if (!clear) return;
      const li = clear.closest('.place');
      clearPlace(Number(li.dataset.i));
      li.focus();
    });
    el.places.addEventListener('keydown', (e) => {
      const li = e.target.closest('.place');
      if (!li) return;
      const i = Number(li.dataset.i);
      if ((e.key === 'Delete' || e.key === 'Backspace') && !e.altKey && !e.ctrlKey) {
        e.preventDefault();
        clearPlace(i);
        if (e.target.classList.contains('clear')) li.focus();
      } else if (e.altKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
        e.preventDefault();
        const j = e.key === 'ArrowUp' ? i - 1 : i + 1;
        if (swapPlaces(i, j)) placeEls[j].focus();
      }
    });
    el.places.addEventListener('dragstart', (e) => {
      const li = e.target.closest && e.target.closest('.place');
      if (!li || !places[Number(li.dataset.i)]) return;
      e.dataTransfer.setData(DRAG_TYPE, JSON.stringify({ kind: 'place', index: Number(li.dataset.i) }));
      e.dataTransfer.setData('text/plain', entryText(places[Number(li.dataset.i)]));
      e.dataTransfer.effectAllowed = 'copyMove';
    });
    const target = (e) => {
      const li = e.target.closest && e.target.closest('.place');
      return li && e.dataTransfer && Array.from(e.dataTransfer.types).includes(DRAG_TYPE) ? li : null;
    };
    el.places.addEventListener('dragover', (e) => {
      const li = target(e);
      if (!li) return;
      e.preventDefault();
      for (const other of placeEls) other.classList.toggle('over', other === li);
    });
    el.places.addEventListener('dragleave', (e) => {
      const li = target(e);
      if (li && !li.contains(e.relatedTarget)) li.classList.remove('over');
    });
    el.places.addEventListener('drop', (e) => {
      const li = target(e);
      for (const other of placeEls) other.classList.remove('over');
      if (!li) return;
      e.preventDefault();
      let data;
      try {
        data = JSON.parse(e.dataTransfer.getData(DRAG_TYPE));
      } catch (err) {
        return;
      }
      const i = Number(li.dataset.i);
      if (data.kind === 'program') {
        places[i] = { bank: String(data.bank), program: Number(data.program) };
        say(`Place ${i + 1}: ${entryText(places[i])}.`);
        placesChanged();
      } else if (data.kind === 'place') {
        swapPlaces(Number(data.index), i);
      }
    });
    document.addEventListener('dragend', () => {
      for (const other of placeEls) other.classList.remove('over');
    });

    el.name.addEventListener('input', () => scheduleCheck(CHECK_DELAY_MS));
    el.name.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && !el.build.disabled) build();
    });
    el.open.addEventListener('change', updateControls);
    el.openButton.addEventListener('click', () => openConfig(el.open.value));
    el.nameConfigOpen.addEventListener('click', () => openConfig(el.nameConfigOpen.dataset.name || ''));
    el.build.addEventListener('click', build);
    el.stop.addEventListener('click', async () => {
      el.stop.disabled = true;
      try {
        const answer = await api('POST', '/api/quit', {});
        if (answer.status === 200) serverState('quit');
        else updateControls();
      } catch (e) {
        // serverState has said that it does not answer.
      }
    });

    const resized = new ResizeObserver(() => {
      if (measureRows()) {
        applyFilterKeepingScroll();
      }
      queueRender();
    });
    resized.observe(el.list);
  }

  function applyFilterKeepingScroll() {
    const top = el.list.scrollTop;
    applyFilter();
    el.list.scrollTop = top;
  }

  async function start() {
    makePlaces();
    renderPlaces();
    wire();
    measureRows();
    scheduleCheck(0);
    if (!token) {
      serverState('notoken');
      el.count.textContent = '';
      return;
    }
    try {
      if (!(await loadLibrary())) return;
    } catch (e) {
      el.count.textContent = 'The banks could not be listed.';
      return;
    }
    performance.mark('library shown');
    el.filter.disabled = false;
    el.name.disabled = false;
    pingTimer = setInterval(ping, PING_MS);
    updateControls();
  }

  start();
})();
