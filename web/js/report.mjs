// Build, the line beside it that says what keeps it disabled, and the
// report of the last build: its outcome, and the text that fxbank printed
// with its tabs set as the console sets them.
import { expandTabs } from './model.mjs';

export class BuildReport {
  // el: {build, buildHint, report, outcome, reportText}; build() is called
  // when Build is pressed.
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

  // The build of name had no answer.
  unanswered(name) {
    this.show('failure', `No answer from fxbank-studio about ${name}: look in the folder ` +
      'whether the bank was made.', '');
  }

  // The bank name was made; problem says what went wrong after it ('' for
  // nothing), text is fxbank's report.
  created(name, problem, text) {
    this.show('success', `Success: the bank ${name} was created.${problem ? ` ${problem}` : ''}`, text);
  }

  // name was not built, for problem.
  failed(name, problem, text) {
    this.show('failure', `Failure: ${name} was not built. ${problem}`, text);
  }

  show(kind, outcome, text) {
    const { el } = this;
    el.report.className = `report ${kind}`;
    el.outcome.textContent = outcome;
    el.reportText.textContent = expandTabs(text);
    el.reportText.hidden = text === '';
    el.report.scrollIntoView({ block: 'nearest' });
  }
}
