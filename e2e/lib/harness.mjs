// Runs the real program in a real window: its own Xvfb display, its own
// WebKitWebDriver and its own temporary configuration directory per start.

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { driverReady, newSession } from './webdriver.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const BROWSER_NAME = 'vantreo';

export function programPath() {
  const bin = process.env.VANTREO_BIN || path.join(repoRoot, 'build', 'test', 'src', 'shell', 'vantreo');
  if (!fs.existsSync(bin)) throw new Error(`program not found at ${bin} (set VANTREO_BIN)`);
  return path.resolve(bin);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Process groups we started; killed on exit even when a test fails half-way.
const groups = new Set();
const tempDirs = new Set();
function cleanUp() {
  for (const pid of groups) killGroup(pid, 'SIGKILL');
  for (const dir of tempDirs) fs.rmSync(dir, { recursive: true, force: true });
}
process.on('exit', cleanUp);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => {
    cleanUp();
    process.exit(128 + os.constants.signals[signal]);
  });
}

function killGroup(pid, signal = 'SIGTERM') {
  try {
    process.kill(-pid, signal);
  } catch {
    /* already gone */
  }
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

export async function stopGroup(child, graceMs = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) {
    if (child) groups.delete(child.pid);
    return;
  }
  const exited = new Promise((resolve) => child.once('exit', resolve));
  killGroup(child.pid, 'SIGTERM');
  const done = await Promise.race([exited.then(() => true), sleep(graceMs).then(() => false)]);
  if (!done) {
    killGroup(child.pid, 'SIGKILL');
    await exited;
  }
  groups.delete(child.pid);
}

export function startGroup(command, args, options) {
  const child = spawn(command, args, { ...options, detached: true });
  groups.add(child.pid);
  return child;
}

export async function waitFor(check, { timeoutMs = 10000, intervalMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    }
    await sleep(intervalMs);
  }
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Xvfb picks a free display number itself and tells us through -displayfd.
export async function startDisplay({ size = [1920, 1080] } = {}) {
  const child = startGroup('Xvfb', ['-displayfd', '3', '-screen', '0', `${size[0]}x${size[1]}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const number = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${stderr}`)), 10000);
    child.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(out.trim());
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb exited with ${code}: ${stderr}`));
    });
  });
  return { display: `:${number}`, stop: () => stopGroup(child) };
}

// A fresh directory tree for one test: configuration, home and caches.
export function makeTempRoot() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vantreo-e2e-'));
  tempDirs.add(root);
  for (const sub of ['config', 'home', 'cache', 'data']) fs.mkdirSync(path.join(root, sub));
  return {
    root,
    configDir: path.join(root, 'config'),
    remove() {
      fs.rmSync(root, { recursive: true, force: true });
      tempDirs.delete(root);
    },
  };
}

// The environment the program sees: nothing of the developer's own files.
export function programEnv(display, temp, extra = {}) {
  const env = {
    PATH: process.env.PATH,
    LANG: process.env.LANG || 'C.UTF-8',
    DISPLAY: display,
    HOME: path.join(temp.root, 'home'),
    XDG_CONFIG_HOME: temp.configDir,
    XDG_CACHE_HOME: path.join(temp.root, 'cache'),
    XDG_DATA_HOME: path.join(temp.root, 'data'),
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
  };
  for (const [key, value] of Object.entries(extra)) {
    if (value === undefined || value === null) delete env[key];
    else env[key] = String(value);
  }
  return env;
}

export function stateFile(configDir) {
  return path.join(configDir, 'vantreo', 'state.json');
}

export function writeState(configDir, state) {
  fs.mkdirSync(path.join(configDir, 'vantreo'), { recursive: true });
  fs.writeFileSync(stateFile(configDir), typeof state === 'string' ? state : JSON.stringify(state, null, 2));
}

function childrenOf(pid) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) found.push(Number(entry));
    } catch {
      /* gone */
    }
  }
  return found;
}

// The program and all processes below it (the web and network processes).
export function processTree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...childrenOf(all[i]));
  return all.filter(alive);
}

class Program {
  constructor(fields) {
    Object.assign(this, fields);
  }

  get configDir() {
    return this.temp.configDir;
  }

  get statePath() {
    return stateFile(this.temp.configDir);
  }

  readStateText() {
    return fs.readFileSync(this.statePath, 'utf8');
  }

  readState() {
    return JSON.parse(this.readStateText());
  }

  executeScript(script, args) {
    return this.session.executeScript(script, args);
  }

  executeAsync(script, args) {
    return this.session.executeAsync(script, args);
  }

  // Calls a bridge operation from the page; gives { value } or { error, isError } (the rejection's
  // message and whether the reason is an Error).
  call(name, ...args) {
    return this.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.vantreo.App[arguments[0]](...arguments[1]).then(
         (value) => done({ value: value === undefined ? '<undefined>' : value }),
         (e) => done({ error: e instanceof Error ? e.message : String(e), isError: e instanceof Error }));`,
      [name, args],
    ).then((r) => (r && r.value === '<undefined>' ? { value: undefined } : r));
  }

  find(css) {
    return this.session.find('css selector', css);
  }

  findAll(css) {
    return this.session.findAll('css selector', css);
  }

  // The element whose own visible text equals (or contains, with exact: false) the text.
  async findByText(text, { exact = true, css = '*' } = {}) {
    const literal = JSON.stringify(text);
    const xpath = exact
      ? `//${css === '*' ? '*' : css}[normalize-space(.)=${literal} and not(*[normalize-space(.)=${literal}])]`
      : `//${css === '*' ? '*' : css}[contains(., ${literal}) and not(*[contains(., ${literal})])]`;
    return this.session.find('xpath', xpath);
  }

  async click(css) {
    return (await this.find(css)).click();
  }

  async sendKeys(css, text) {
    return (await this.find(css)).sendKeys(text);
  }

  // Gives a date, time, number or select field its value the way the browser sets it after
  // typing (typing into WebKit's date field depends on the locale's field order).
  setValue(css, value) {
    return this.session.executeScript(
      `const el = document.querySelector(arguments[0]);
       const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
       Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]);
       el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));`,
      [css, value],
    );
  }

  title() {
    return this.session.title();
  }

  // Saves a PNG of the program's window to the given file. Taken from the X server:
  // WebKitWebDriver's own screenshot command does not answer on this platform.
  async screenshot(file) {
    const { x, y, width, height } = await this.session.windowRect();
    fs.mkdirSync(path.dirname(file), { recursive: true });
    const r = spawnSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', file], {
      env: { ...process.env, DISPLAY: this.display },
    });
    if (r.status !== 0) throw new Error(`import failed: ${r.stderr}`);
    return file;
  }

  // Saves a PNG of the whole X screen (window frame and all) to the given file.
  screenshotScreen(file) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    const r = spawnSync('import', ['-window', 'root', file], { env: { ...process.env, DISPLAY: this.display } });
    if (r.status !== 0) throw new Error(`import failed: ${r.stderr}`);
    return file;
  }

  // The program's own process (a child of the driver).
  programPid() {
    const exe = programPath();
    return childrenOf(this.driver.pid).find((pid) => {
      try {
        return fs.readlinkSync(`/proc/${pid}/exe`) === exe;
      } catch {
        return false;
      }
    });
  }

  // Ends the session the way an operator closes the window, and waits for the program to end.
  async closeWindow() {
    const pid = this.programPid();
    await this.session.delete().catch(() => {});
    if (pid) await waitFor(() => hasEnded(pid), { timeoutMs: 10000, what: 'the program to end' });
    await stopGroup(this.driver);
  }

  // Closes the window and starts the program again on the same configuration and display.
  async restart(options = {}) {
    await this.closeWindow();
    this.stopped = true;  // the new start owns the display and the directory now
    return launch(this.display, this.temp, { ...this.options, ...options, state: undefined }, this.ownDisplay);
  }

  async stop() {
    if (this.stopped) return;
    this.stopped = true;
    await this.session.delete().catch(() => {});
    await stopGroup(this.driver);
    if (this.ownDisplay) await this.ownDisplay.stop();
    if (!this.options.keepConfig) this.temp.remove();
  }
}

// Whether a process has ended (gone, or a zombie its parent has not reaped yet).
export function hasEnded(pid) {
  return !alive(pid) || isZombie(pid);
}

function isZombie(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] === 'Z';
  } catch {
    return true;
  }
}

async function launch(display, temp, options, ownDisplay) {
  const port = await freePort();
  let driverLog = '';
  const driver = startGroup('WebKitWebDriver', [`--port=${port}`, '--host=local'], {
    env: programEnv(display, temp, options.env),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  driver.stdout.on('data', (d) => (driverLog += d));
  driver.stderr.on('data', (d) => (driverLog += d));
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitFor(() => driverReady(base), { timeoutMs: 10000, what: 'WebKitWebDriver' });
    const session = await newSession(base, {
      browserName: BROWSER_NAME,
      'webkitgtk:browserOptions': { binary: programPath(), args: ['--automation'] },
    });
    const program = new Program({ display, temp, options, ownDisplay, driver, session, base, driverLog: () => driverLog });
    if (options.size) {
      await session.setWindowRect({ width: options.size[0], height: options.size[1] });
    }
    // The page is ready when the bridge is installed and the document (and its modules) loaded.
    await waitFor(
      () => session.executeScript('return document.readyState === "complete" && !!(window.vantreo && window.vantreo.App)'),
      { timeoutMs: 15000, what: 'the page to load' },
    );
    return program;
  } catch (e) {
    await stopGroup(driver);
    e.message += `\n--- driver and program output ---\n${driverLog}`;
    throw e;
  }
}

/**
 * Starts the program under its own Xvfb display and WebKitWebDriver.
 * options.state: an object (or text) written as state.json before the start;
 * options.env: extra environment for the program (undefined/null removes a variable);
 * options.size: [width, height] of the window; options.screen: [w, h] of the display;
 * options.display: a display already running ({ display, stop }), stopped with the program;
 * options.configFiles: { 'vantreo/window.json': text, ... } written below XDG_CONFIG_HOME first.
 */
export async function startProgram(options = {}) {
  const temp = makeTempRoot();
  let display;
  try {
    if (options.state !== undefined) writeState(temp.configDir, options.state);
    for (const [name, text] of Object.entries(options.configFiles ?? {})) {
      fs.mkdirSync(path.dirname(path.join(temp.configDir, name)), { recursive: true });
      fs.writeFileSync(path.join(temp.configDir, name), text);
    }
    display = options.display ?? (await startDisplay({ size: options.screen }));
    return await launch(display.display, temp, options, display);
  } catch (e) {
    if (display) await display.stop();
    temp.remove();
    throw e;
  }
}

/** Runs the program directly (no driver) on its own display; gives its exit code and output. */
export async function runPlain({ env = {}, timeoutMs = 10000, args = [] } = {}) {
  const temp = makeTempRoot();
  const display = await startDisplay();
  try {
    const child = startGroup(programPath(), args, {
      env: programEnv(display.display, temp, env),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const result = await Promise.race([
      new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal, timedOut: false }))),
      sleep(timeoutMs).then(() => ({ timedOut: true })),
    ]);
    await stopGroup(child);
    return { ...result, stdout, stderr, display: display.display };
  } finally {
    await display.stop();
    temp.remove();
  }
}
