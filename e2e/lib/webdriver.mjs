// A small W3C WebDriver client over fetch: just what the end-to-end tests need.

export const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(status, error, message) {
    super(`${error}: ${message}`);
    this.status = status;
    this.error = error;
  }
}

async function request(base, method, path, body, timeoutMs = 30000) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await response.text();
  let payload;
  try {
    payload = JSON.parse(text);
  } catch {
    throw new WebDriverError(response.status, 'invalid response', text.slice(0, 500));
  }
  if (!response.ok) {
    const v = payload.value || {};
    throw new WebDriverError(response.status, v.error || 'unknown error', v.message || text.slice(0, 500));
  }
  return payload.value;
}

export async function driverReady(base) {
  try {
    const status = await request(base, 'GET', '/status', undefined, 2000);
    return !!(status && status.ready !== false);
  } catch {
    return false;
  }
}

export async function newSession(base, capabilities, timeoutMs = 30000) {
  const value = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } }, timeoutMs);
  return new Session(base, value.sessionId);
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }
  cmd(method, path, body) {
    return this.session.cmd(method, `/element/${this.id}${path}`, body);
  }
  click() {
    return this.cmd('POST', '/click', {});
  }
  clear() {
    return this.cmd('POST', '/clear', {});
  }
  sendKeys(text) {
    return this.cmd('POST', '/value', { text: String(text) });
  }
  text() {
    return this.cmd('GET', '/text');
  }
  attribute(name) {
    return this.cmd('GET', `/attribute/${encodeURIComponent(name)}`);
  }
  property(name) {
    return this.cmd('GET', `/property/${encodeURIComponent(name)}`);
  }
  css(name) {
    return this.cmd('GET', `/css/${encodeURIComponent(name)}`);
  }
  displayed() {
    return this.cmd('GET', '/displayed');
  }
  rect() {
    return this.cmd('GET', '/rect');
  }
  toJSON() {
    return { [ELEMENT_KEY]: this.id };
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }
  cmd(method, path, body, timeoutMs) {
    return request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }
  wrap(value) {
    if (Array.isArray(value)) return value.map((v) => this.wrap(v));
    if (value && typeof value === 'object') {
      if (ELEMENT_KEY in value) return new Element(this, value[ELEMENT_KEY]);
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, this.wrap(v)]));
    }
    return value;
  }
  async executeScript(script, args = []) {
    return this.wrap(await this.cmd('POST', '/execute/sync', { script, args }));
  }
  // The script's last argument is the callback; the answer is what it is called with.
  async executeAsync(script, args = []) {
    return this.wrap(await this.cmd('POST', '/execute/async', { script, args }));
  }
  title() {
    return this.cmd('GET', '/title');
  }
  url() {
    return this.cmd('GET', '/url');
  }
  async find(using, value) {
    return new Element(this, (await this.cmd('POST', '/element', { using, value }))[ELEMENT_KEY]);
  }
  async findAll(using, value) {
    const found = await this.cmd('POST', '/elements', { using, value });
    return found.map((e) => new Element(this, e[ELEMENT_KEY]));
  }
  windowRect() {
    return this.cmd('GET', '/window/rect');
  }
  setWindowRect(rect) {
    return this.cmd('POST', '/window/rect', rect);
  }
  setTimeouts(timeouts) {
    return this.cmd('POST', '/timeouts', timeouts);
  }
  screenshot() {
    return this.cmd('GET', '/screenshot');
  }
  acceptAlert() {
    return this.cmd('POST', '/alert/accept', {});
  }
  dismissAlert() {
    return this.cmd('POST', '/alert/dismiss', {});
  }
  alertText() {
    return this.cmd('GET', '/alert/text');
  }
  delete() {
    return request(this.base, 'DELETE', `/session/${this.id}`, undefined, 15000);
  }
}
