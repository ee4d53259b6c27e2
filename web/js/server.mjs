// The server's state as the page shows it: the line at the top when it is
// not up, the page greyed then (the body's offline class), and Stop
// fxbank-studio in the footer.
const TEXTS = {
  stopped: 'fxbank-studio has stopped, so nothing can be built or opened. ' +
    'Start it again and open the address that it prints.',
  restarted: 'fxbank-studio was started again and no longer knows this page. ' +
    'Open the address that it prints now.',
  quit: 'fxbank-studio is stopped. You can close this page.',
  notoken: 'This address lacks its token. Open the address that fxbank-studio printed, ' +
    'with its #token= part.',
};

export class ServerView {
  // el: {server, stop, body}; stop() is called when Stop is pressed.
  constructor(el, stop) {
    this.el = el;
    el.stop.addEventListener('click', stop);
  }

  // state: up, stopped, restarted, quit or notoken.
  show(state) {
    const { el } = this;
    el.server.hidden = state === 'up';
    el.server.textContent = TEXTS[state] || '';
    el.body.classList.toggle('offline', state !== 'up');
  }

  // Whether the server runs: Stop can be pressed only then.
  setUp(up) {
    this.el.stop.disabled = !up;
  }

  // Stop pressed: not again while the server is asked to quit.
  stopping() {
    this.el.stop.disabled = true;
  }
}
