// Build, the line beside it that says what keeps it disabled, and the
// report of the last build: its outcome, the positions of the bank built
// as a table (whole names), and the text that fxbank printed, with its
// tabs set as the console sets them.
import { expandTabs } from './model.mjs';

export class BuildReport {
  // el: {build, buildHint, report, outcome, built, builtCaption, builtRows,
  // printedTitle, reportText}; build() is called when Build is pressed.
  constructor(el, build) {
    this.el = el;
    el.build.addEventListener('click', build);
  }

  // Build disabled while blocker says why ('' enables it).
  block(blocker) {
    this.el.build.disabled = blocker !== '';
    this.el.buildHint.textContent = blocker;
  }

  building(name) {
    this.show('busy', `Building ${name}…`, '');
  }

  // No report: what it spoke of has changed.
  empty() {
    this.show('', '', '');
  }

  // The build of name had no answer.
  unanswered(name) {
    this.show('failure', `No answer from fxbank-studio about ${name}: look in the folder ` +
      'whether the bank was made.', '');
  }

  // The bank name was made of rows (builtRows's); problem says what went
  // wrong after it ('' for nothing), text is fxbank's report.
  created(name, problem, text, rows) {
    this.show('success', `Success: the bank ${name} was created.${problem ? ` ${problem}` : ''}`, text, rows, name);
  }

  // name was not built, for problem.
  failed(name, problem, text) {
    this.show('failure', `Failure: ${name} was not built. ${problem}`, text);
  }

  show(kind, outcome, text, rows = [], name = '') {
    const { el } = this;
    el.report.className = kind ? `report ${kind}` : 'report';
    el.outcome.textContent = outcome;
    el.builtRows.textContent = '';
    for (const r of rows) {
      const tr = document.createElement('tr');
      for (const [cls, value] of [['n', r.position], ['bank', r.bank], ['n', r.program], ['name', r.name]]) {
        const td = document.createElement('td');
        td.className = cls;
        td.textContent = String(value);
        tr.append(td);
      }
      el.builtRows.append(tr);
    }
    el.builtCaption.textContent = name ? `The positions of ${name}` : '';
    el.built.hidden = rows.length === 0;
    el.reportText.textContent = expandTabs(text);
    el.reportText.hidden = text === '';
    el.printedTitle.hidden = text === '';
    if (kind) el.report.scrollIntoView({ block: 'nearest' });
  }
}
