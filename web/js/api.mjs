// Talking to fxbank-studio: every request carries the page's token. The
// server's state ('up', 'stopped': no answer, 'restarted': a studio that
// refuses the token, 'quit', 'notoken') is told to the one listener.

export class ServerGone extends Error {}

const TIMEOUT_MS = 2000;
let token = '';
let listener = () => {};

export function setup(pageToken, onState) {
  token = pageToken;
  listener = onState;
}

// Sends one request; answers {status, body}. No answer marks the server as
// stopped, a 403 as another studio's: both throw ServerGone.
export async function api(method, path, body) {
  const init = { method, headers: { 'X-Fxbank-Token': token }, cache: 'no-store' };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path, init);
  } catch {
    listener('stopped');
    throw new ServerGone('no answer');
  }
  if (response.status === 403) {
    listener('restarted');
    throw new ServerGone('refused');
  }
  let json = null;
  if (response.status !== 204) {
    try {
      json = await response.json();
    } catch {
      json = null;
    }
  }
  return { status: response.status, body: json };
}

// Asks path (GET) whether the server runs, within a deadline; tells the
// state and answers the body of a 200, or null.
export async function poll(path) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), TIMEOUT_MS);
  try {
    const r = await fetch(path, { headers: { 'X-Fxbank-Token': token }, cache: 'no-store', signal: abort.signal });
    if (r.status === 403) {
      listener('restarted');
      return null;
    }
    // A studio without the request asked for still runs.
    if (r.status !== 200 && r.status !== 204 && r.status !== 404) {
      listener('stopped');
      return null;
    }
    listener('up');
    return r.status === 200 ? await r.json().catch(() => null) : null;
  } catch {
    listener('stopped');
    return null;
  } finally {
    clearTimeout(timer);
  }
}

export function problemOf(answer) {
  const p = answer.body && answer.body.problem;
  return typeof p === 'string' && p ? p : `fxbank-studio answered ${answer.status}.`;
}
