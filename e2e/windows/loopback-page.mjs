// The page's side of vantreo.exe under Wine. Wine has no WebView2 runtime, so the tests start
// the real program with its loopback stand-in for the web view (test builds only,
// VANTREO_TEST_WEBVIEW) and play the page here: resource requests, navigations and bridge
// calls framed as the injected script frames them.
//
// Needs VANTREO_EXE (vantreo.exe) and WINEPREFIX in the environment.

import { spawn } from 'node:child_process';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '../..');

export function need(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
}

// Where the program keeps its files under Wine (%APPDATA%\vantreo in the prefix).
export function configFolderIn(prefix) {
  return path.join(prefix, 'drive_c/users', os.userInfo().username, 'AppData/Roaming/vantreo');
}

// Starts vantreo.exe with the harness as its web view. env adds to the program's environment.
export async function startWindowsProgram({ env = {} } = {}) {
  const listener = net.createServer();
  await new Promise((r) => listener.listen(0, '127.0.0.1', r));
  const port = listener.address().port;
  const child = spawn(path.join(root, 'scripts/wine-run'), [need('VANTREO_EXE')], {
    env: { ...process.env, ...env, VANTREO_TEST_WEBVIEW: `127.0.0.1:${port}` },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((r) => child.on('exit', (code) => r(code)));
  const socket = await Promise.race([
    new Promise((r) => listener.once('connection', r)),
    new Promise((_, reject) => setTimeout(() => reject(new Error(`vantreo.exe did not connect: ${stderr}`)), 60000).unref()),
    exited.then((code) => Promise.reject(new Error(`vantreo.exe ended (${code}) before it connected: ${stderr}`))),
  ]);
  listener.close();
  const lines = [];
  const waiters = [];
  let pending = '';
  socket.setEncoding('utf8');
  socket.on('data', (d) => {
    pending += d;
    for (let end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      lines.push(JSON.parse(pending.slice(0, end)));
      pending = pending.slice(end + 1);
    }
    for (const w of [...waiters]) w();
  });
  // The first line from the program that matches, taken out of the list.
  const next = (match, what, timeoutMs = 20000) =>
    new Promise((resolve, reject) => {
      const look = () => {
        const at = lines.findIndex(match);
        if (at < 0) return;
        waiters.splice(waiters.indexOf(look), 1);
        clearTimeout(timer);
        resolve(lines.splice(at, 1)[0]);
      };
      const timer = setTimeout(() => {
        waiters.splice(waiters.indexOf(look), 1);
        reject(new Error(`no ${what} from vantreo.exe; standard error: ${stderr}`));
      }, timeoutMs);
      waiters.push(look);
      look();
    });
  const send = (line) => socket.write(JSON.stringify(line) + '\n');
  let lastId = 0;
  return {
    next,
    send,
    stderr: () => stderr,
    // A bridge call framed exactly as the injected script frames it; gives the answer frame.
    async call(name, ...args) {
      const id = ++lastId;
      send({ message: JSON.stringify({ id, call: name, args }) });
      const answer = await next((l) => l.do === 'post' && JSON.parse(l.json).id === id, `an answer to ${name}`);
      return JSON.parse(answer.json);
    },
    async resource(uri) {
      const id = ++lastId;
      send({ resource: uri, id });
      const answer = await next((l) => l.do === 'resource' && l.id === id, `an answer for ${uri}`);
      return { ...answer, body: Buffer.from(answer.body, 'hex') };
    },
    // Hangs up as the web view's end would: the window closes and the program ends.
    async close() {
      socket.end();
      const code = await Promise.race([exited, new Promise((r) => setTimeout(() => r('still running'), 30000).unref())]);
      if (code === 'still running') child.kill('SIGKILL');
      return code;
    },
    kill() {
      socket.destroy();
      child.kill('SIGKILL');
    },
  };
}
