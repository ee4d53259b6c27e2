// The library's side of the page: the folder's name, the line that counts
// the programs, the filter and Duplicates only, and the list of programs.
// Only the rows in view (and the cursor's row) are in the document, each
// at its own offset over a spacer as tall as all rows, and in the
// document's order as on the screen. One program, the cursor, is the
// list's tab stop; the arrow keys move it.
import {
  GROUP, HEAD, PROG, copiesText, countText, filterRows, matchRanges, progLabel, thousands, twinGroups, twinMark,
} from './model.mjs';
import { DRAG_TYPE, span } from './dom.mjs';

const EDGE_PX = 40;    // a drag this near the list's edge scrolls it

// text into parent, the ranges marked.
function appendMarked(parent, text, ranges) {
  let at = 0;
  for (const [start, end] of ranges) {
    if (start > at) parent.append(text.slice(at, start));
    const mark = document.createElement('mark');
    mark.textContent = text.slice(start, end);
    parent.append(mark);
    at = end;
  }
  if (at < text.length) parent.append(text.slice(at));
}

export class ProgramList {
  // el: {folder, count, filter, twinsOnly, list, spacer, sticky, detail};
  // on: {pick(p), useBank(b)}: a program picked, a bank's eight asked for.
  constructor(el, on) {
    this.el = el;
    this.on = on;
    this.lib = null;
    this.rows = null;
    this.cursor = -1;
    this.newBank = '';
    this.rowHeight = 32;
    this.nodes = new Map();
    this.queued = false;
    this.wire();
    this.measureRows();
  }

  // A new listing of the library, in which newBank is the bank just built
  // (or ''): the filter, the scroll, the focus and the cursor (by its
  // program's label) are kept. The filter is usable from the first one on.
  setLibrary(lib, newBank) {
    const { el } = this;
    const hadFocus = el.list.contains(document.activeElement);
    const keep = this.cursor >= 0 && this.lib ? progLabel(this.lib, this.cursor) : '';
    this.lib = lib;
    this.newBank = newBank;
    el.folder.textContent = lib.folder;
    el.folder.title = lib.folder;
    this.cursor = -1;
    if (keep) {
      for (let p = 0; p < lib.progs.length; p++) {
        if (progLabel(lib, p) === keep) { this.cursor = p; break; }
      }
    }
    this.showRows({ keepScroll: true });
    if (hadFocus) this.focusCursor();
    el.filter.disabled = false;
    el.twinsOnly.disabled = false;
  }

  // The library could not be listed: the line above the list says why
  // (problem, the server's answer; '' when there was none).
  unlisted(problem) {
    this.el.count.textContent = problem ? `The banks could not be listed: ${problem}` : 'The banks could not be listed.';
  }

  // There is no library to list (the address lacks its token, which the
  // server's state says): the line above the list says nothing.
  nothingToList() {
    this.el.count.textContent = '';
  }

  // The rows that the filter and Duplicates only let through, made anew,
  // scrolled to the top unless keepScroll.
  showRows({ keepScroll = false } = {}) {
    const { el, lib } = this;
    const top = el.list.scrollTop;
    const text = el.filter.value;
    const rows = filterRows(lib, text, el.twinsOnly.checked);
    this.rows = rows;
    for (const node of this.nodes.values()) node.remove();
    this.nodes.clear();
    if (this.cursor >= lib.progs.length || (this.cursor >= 0 && rows.progRow[this.cursor] < 0)) this.cursor = -1;
    if (this.cursor < 0) this.cursor = this.firstProgram();
    el.spacer.style.height = `${rows.count * this.rowHeight}px`;
    el.count.textContent = countText(lib, rows, text.trim() !== '' || el.twinsOnly.checked);
    el.list.scrollTop = keepScroll ? top : 0;
    this.render();
  }

  // Another filter: the cursor goes to the first program that it lets through.
  refilter() {
    this.cursor = -1;
    this.showRows();
  }

  focusFilter() {
    this.el.filter.focus();
  }

  firstProgram() {
    const { rows } = this;
    for (let r = 0; r < rows.count; r++) if (rows.kind[r] === PROG) return rows.ref[r];
    return -1;
  }

  key(r) {
    return `${this.rows.kind[r]}:${this.rows.ref[r]}`;
  }

  makeRow(kind, ref) {
    const { lib, rows } = this;
    if (kind === PROG) {
      const prog = lib.progs[ref];
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'prog';
      button.draggable = true;
      button.tabIndex = -1;
      button.dataset.p = String(ref);
      button.dataset.label = `${lib.banks[prog.bank].name} ${prog.number}`;
      // Its name is what it shows, as "BANK N NAME, DESCRIPTION, MARK": the
      // bank (but under a set of copies, where it is shown) and the commas
      // are there for a screen reader only (the browser puts a space
      // between the parts).
      const num = span('num', '');
      if (rows.grouped) {
        button.classList.add('copy');
        num.append(button.dataset.label);
      } else {
        num.append(span('sr', `${lib.banks[prog.bank].name} `), String(prog.number));
      }
      const name = span('pname', '');
      appendMarked(name, prog.name, matchRanges(prog.name, rows.marks.name));
      const desc = span('desc', '');
      appendMarked(desc, prog.desc, matchRanges(prog.desc, rows.marks.desc));
      // Under a set of copies, its heading says what the mark would.
      const mark = rows.grouped ? null : twinMark(lib, ref);
      if (prog.desc) (prog.name ? name : num).append(span('comma', ','));
      if (mark) (prog.desc ? desc : prog.name ? name : num).append(span('comma', ','));
      button.append(num, name, desc);
      if (mark) button.append(span('twin', mark.text));
      button.title = mark || rows.grouped ? `${prog.line}\n${copiesText(lib, ref)}` : prog.line;
      return button;
    }
    if (kind === GROUP) {
      // A set of copies: the name of its first, and how many there are.
      const group = twinGroups(lib)[ref];
      const first = lib.progs[group[0]];
      const row = document.createElement('div');
      row.className = 'head group';
      const title = span('hname', '');
      title.setAttribute('role', 'heading');
      title.setAttribute('aria-level', '3');
      appendMarked(title, first.name, matchRanges(first.name, rows.marks.name));
      title.append(span('sr', `, ${thousands(group.length)} copies`));
      row.append(title, span('tag', `${thousands(group.length)} copies`));
      row.title = `${first.name}: ${thousands(group.length)} programs of the same bytes`;
      return row;
    }
    const bank = lib.banks[ref];
    const row = document.createElement('div');
    if (kind === HEAD) {
      row.className = 'head';
      const title = span('hname', '');
      title.setAttribute('role', 'heading');
      title.setAttribute('aria-level', '3');
      appendMarked(title, bank.name, matchRanges(bank.name, rows.marks.bank));
      row.append(title);
      row.title = bank.name;
      if (bank.problem) {
        row.classList.add('damaged');
        row.append(span('tag', 'damaged: cannot be picked from'));
      } else {
        if (bank.name === this.newBank) {
          row.classList.add('new');
          row.append(span('tag', 'just built'));
        }
        if (bank.count) {
          const use = document.createElement('button');
          use.type = 'button';
          use.className = 'use';
          use.tabIndex = -1;
          use.dataset.b = String(ref);
          use.title = `Put the programs of ${bank.name} into the places`;
          use.append('Use all eight', span('sr', ` of ${bank.name}`));
          row.append(use);
        }
      }
    } else {
      row.className = 'problem';
      row.textContent = bank.problem;
      row.title = bank.problem;
    }
    return row;
  }

  // Renders the rows in view, and the cursor's row wherever it is, so that
  // the focus stays on it while the list scrolls.
  render() {
    const { rows, el } = this;
    if (!rows) return;
    const top = el.list.scrollTop;
    const height = el.list.clientHeight || 600;
    const first = Math.max(0, Math.floor(top / this.rowHeight) - 4);
    const last = Math.min(rows.count, Math.ceil((top + height) / this.rowHeight) + 4);
    const want = new Map();
    for (let r = first; r < last; r++) want.set(this.key(r), r);
    const cursorRow = this.cursor >= 0 ? rows.progRow[this.cursor] : -1;
    if (cursorRow >= 0) want.set(`${PROG}:${this.cursor}`, cursorRow);
    for (const [key, node] of this.nodes) {
      if (!want.has(key)) {
        node.remove();
        this.nodes.delete(key);
      }
    }
    // In row order: a new row goes before the first kept row below it.
    const order = [...want.entries()].sort((a, b) => a[1] - b[1]);
    let next = null;
    for (let i = order.length - 1; i >= 0; i--) {
      const [key, r] = order[i];
      let node = this.nodes.get(key);
      if (!node) {
        node = this.makeRow(rows.kind[r], rows.ref[r]);
        this.nodes.set(key, node);
        el.list.insertBefore(node, next);
      }
      node.style.top = `${r * this.rowHeight}px`;
      if (rows.kind[r] === PROG) node.tabIndex = rows.ref[r] === this.cursor ? 0 : -1;
      next = node;
    }
    el.list.tabIndex = this.cursor >= 0 ? -1 : 0;
    this.showSticky(top);
    this.showDetail(cursorRow, top, height);
  }

  queueRender() {
    if (this.queued) return;
    this.queued = true;
    requestAnimationFrame(() => {
      this.queued = false;
      this.render();
    });
  }

  // The heading of the bank whose rows are at the top, kept in view.
  showSticky(top) {
    const { rows, lib } = this;
    // The browser keeps the scroll in whole device pixels, and a row may
    // be a fraction of a pixel high: a scroll a little short of a row's top
    // is at that row.
    const r = Math.floor(top / this.rowHeight + 0.05);
    let text = '';
    // Over a heading in view, the heading itself says it.
    if (top > 0 && r < rows.count && rows.kind[r] !== HEAD && rows.kind[r] !== GROUP) {
      const head = rows.head[r];
      text = rows.kind[head] === GROUP ? lib.progs[twinGroups(lib)[rows.ref[head]][0]].name
        : lib.banks[rows.ref[head]].name;
    }
    this.el.sticky.textContent = text;
    this.el.sticky.hidden = text === '';
  }

  // The line under the list: the cursor's program, whole, while it is in view.
  showDetail(cursorRow, top, height) {
    const { lib, rows, el } = this;
    const inView = cursorRow >= 0 && (cursorRow + 1) * this.rowHeight > top + 1 &&
      cursorRow * this.rowHeight < top + height - 1;
    if (!inView) {
      el.detail.textContent = rows.count === 0 && lib.banks.length ? 'No program matches the filter.' : '';
      el.detail.title = '';
      return;
    }
    const prog = lib.progs[this.cursor];
    let text = progLabel(lib, this.cursor);
    if (prog.desc) text += `: ${prog.desc}`;
    const copies = copiesText(lib, this.cursor);
    if (copies) text += `. ${copies}`;
    el.detail.textContent = text;
    el.detail.title = text;
  }

  measureRows() {
    const probe = document.createElement('button');
    probe.className = 'prog';
    probe.textContent = 'M';
    probe.style.visibility = 'hidden';
    this.el.list.append(probe);
    const h = probe.getBoundingClientRect().height;
    probe.remove();
    if (h > 0 && Math.abs(h - this.rowHeight) > 0.01) {
      this.rowHeight = h;
      if (this.rows) this.el.spacer.style.height = `${this.rows.count * h}px`;
      return true;
    }
    return false;
  }

  focusCursor() {
    if (this.cursor < 0) {
      this.el.list.focus();
      return;
    }
    const node = this.nodes.get(`${PROG}:${this.cursor}`);
    if (node) node.focus();
  }

  // Shows the first program of the bank named name (as a build made it),
  // scrolled into view, as the cursor: without the filter and Duplicates
  // only if they hide it.
  revealBank(name) {
    const b = this.lib.byName.get(name);
    if (b === undefined || !this.lib.banks[b].count) return;
    const p = this.lib.banks[b].first;
    if (this.rows.progRow[p] < 0) {
      this.el.filter.value = '';
      this.el.twinsOnly.checked = false;
      this.showRows();
    }
    const r = this.rows.progRow[p];
    if (r < 0) return;
    this.cursor = p;
    // Whole pixels up, as the browser keeps them: never the row above in view.
    this.el.list.scrollTop = Math.max(0, Math.ceil((r - 1) * this.rowHeight));
    this.render();
  }

  // Moves the cursor to the program row at or next to row r in direction
  // dir (+1 or -1), scrolls it into view and focuses it.
  moveTo(r, dir) {
    const { rows, el } = this;
    const isProg = (x) => x >= 0 && x < rows.count && rows.kind[x] === PROG;
    r = Math.max(0, Math.min(rows.count - 1, r));
    while (r >= 0 && r < rows.count && !isProg(r)) r += dir;
    if (!isProg(r)) {
      r = Math.max(0, Math.min(rows.count - 1, r));
      while (r >= 0 && r < rows.count && !isProg(r)) r -= dir;
      if (!isProg(r)) return;
    }
    this.cursor = rows.ref[r];
    const top = r * this.rowHeight;
    const view = el.list.clientHeight;
    if (top < el.list.scrollTop + this.rowHeight) {
      // The bank's heading above its first program in view too.
      el.list.scrollTop = Math.max(0, Math.ceil(top - this.rowHeight));
    } else if (top + this.rowHeight > el.list.scrollTop + view) {
      el.list.scrollTop = Math.ceil(top + this.rowHeight - view);
    }
    this.render();
    this.focusCursor();
  }

  key_(e) {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    const { rows } = this;
    // Shift+Enter: the eight programs of the cursor's bank, as its
    // heading's button gives them.
    if (e.key === 'Enter' && e.shiftKey) {
      e.preventDefault();
      if (this.cursor >= 0) this.on.useBank(this.lib.progs[this.cursor].bank);
      return;
    }
    const r = this.cursor >= 0 ? rows.progRow[this.cursor] : -1;
    const page = Math.max(1, Math.floor(this.el.list.clientHeight / this.rowHeight) - 1);
    const first = this.firstProgram();
    switch (e.key) {
      case 'ArrowDown': this.moveTo(r + 1, 1); break;
      case 'ArrowUp':
        if (first < 0 || r <= rows.progRow[first]) { this.focusFilter(); break; }
        this.moveTo(r - 1, -1);
        break;
      case 'PageDown': this.moveTo(r + page, 1); break;
      case 'PageUp': this.moveTo(r - page, -1); break;
      case 'Home': this.moveTo(0, 1); break;
      case 'End': this.moveTo(rows.count - 1, -1); break;
      default: return;
    }
    e.preventDefault();
  }

  wire() {
    const { list, filter, twinsOnly } = this.el;
    filter.addEventListener('input', () => this.refilter());
    twinsOnly.addEventListener('change', () => this.refilter());
    filter.addEventListener('keydown', (e) => {
      if ((e.key === 'ArrowDown' || e.key === 'Enter') && this.cursor >= 0) {
        e.preventDefault();
        this.moveTo(this.rows.progRow[this.cursor], 1);
      }
    });
    new ResizeObserver(() => {
      if (this.lib && this.measureRows()) this.showRows({ keepScroll: true });
      this.queueRender();
    }).observe(list);
    const programOf = (target) => {
      const button = target.closest && target.closest('.prog');
      return button ? Number(button.dataset.p) : -1;
    };
    list.addEventListener('scroll', () => this.queueRender(), { passive: true });
    list.addEventListener('click', (e) => {
      const use = e.target.closest && e.target.closest('.use');
      if (use) {
        this.on.useBank(Number(use.dataset.b));
        return;
      }
      const p = programOf(e.target);
      if (p < 0) return;
      this.cursor = p;
      this.render();
      this.on.pick(p);
    });
    list.addEventListener('keydown', (e) => this.key_(e));
    list.addEventListener('focusin', (e) => {
      const p = programOf(e.target);
      if (p >= 0 && p !== this.cursor) {
        this.cursor = p;
        this.render();
      }
    });
    list.addEventListener('dragstart', (e) => {
      const p = programOf(e.target);
      if (p < 0) return;
      const prog = this.lib.progs[p];
      const data = { kind: 'program', bank: this.lib.banks[prog.bank].name, program: prog.number };
      e.dataTransfer.setData(DRAG_TYPE, JSON.stringify(data));
      e.dataTransfer.setData('text/plain', progLabel(this.lib, p));
      e.dataTransfer.effectAllowed = 'copy';
    });
    // A drag near the list's top or bottom edge scrolls it; near the
    // window's, the page.
    document.addEventListener('dragover', (e) => {
      const box = list.getBoundingClientRect();
      if (e.clientX >= box.left && e.clientX <= box.right && e.clientY >= box.top && e.clientY <= box.bottom) {
        if (e.clientY < box.top + EDGE_PX) list.scrollTop -= this.rowHeight;
        else if (e.clientY > box.bottom - EDGE_PX) list.scrollTop += this.rowHeight;
      }
      if (e.clientY < EDGE_PX) window.scrollBy(0, -this.rowHeight);
      else if (e.clientY > window.innerHeight - EDGE_PX) window.scrollBy(0, this.rowHeight);
    });
  }
}
