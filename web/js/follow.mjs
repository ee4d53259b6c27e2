// The library followed on disk: its stamp (GET /api/stamp) asked about
// every second while the page is visible, and at once when it is shown
// again; while it is hidden, only whether the server runs (/api/ping).
import { poll } from './api.mjs';

const POLL_MS = 1000;

export class Follower {
  // changed() is called, and waited for, when the stamp has changed,
  // unless busy() (a build, which lists the library after it) says that
  // the change is taken in otherwise.
  constructor({ changed, busy }) {
    this.changed = changed;
    this.busy = busy;
    this.stamp = '';
    this.timer = 0;
    this.asking = false;
    this.stopped = false;
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') this.tick();
    });
  }

  start() {
    this.timer = setInterval(() => this.tick(), POLL_MS);
    this.tick();
  }

  // For good: the server quit, or this page is not its own.
  stop() {
    clearInterval(this.timer);
    this.timer = 0;
    this.stopped = true;
  }

  async tick() {
    if (this.asking || this.stopped) return;
    this.asking = true;
    try {
      if (document.visibilityState !== 'visible') {
        await poll('/api/ping');
        return;
      }
      const body = await poll('/api/stamp');
      const now = body && typeof body.stamp === 'string' ? body.stamp : '';
      if (now && this.stamp && now !== this.stamp && !this.busy()) {
        this.stamp = now;
        await this.changed();
      } else if (now) {
        this.stamp = now;
      }
    } finally {
      this.asking = false;
    }
  }
}
