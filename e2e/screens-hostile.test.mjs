// Other screens against clients that mean harm, on the real program over loopback: bounded in
// count (at most a few hundred sockets) and in time (each wait has its limit).

import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';
import { freePort, startProgram, waitFor } from './lib/harness.mjs';
import { weekendState } from './lib/weekend.mjs';

function rssKb(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
}

function openDescriptors(pid) {
  return fs.readdirSync(`/proc/${pid}/fd`).length;
}

function cpuTicks(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function connect(port) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => resolve(socket));
    socket.on('error', () => {});
    socket.on('close', () => (socket.closedByServer = true));
    setTimeout(() => reject(new Error('no connection within 5 s')), 5000);
  });
}

// Sends the head, then pushes body bytes as fast as the server takes them until it answers or
// closes (at most `bodyBytes`); gives the answer and how much of the body went out. The server
// reads what is in flight after its answer into one small buffer and forgets it.
function sendWithBody(port, head, bodyBytes) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    let answer = '';
    let sent = 0;
    let done = false;
    let stopped = false;
    const chunk = Buffer.alloc(1 << 20, 0x61);
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      socket.destroy();
      resolve({ answer, sent });
    };
    const timer = setTimeout(finish, 10_000);
    const pump = () => {
      while (!done && !stopped && !socket.destroyed && sent < bodyBytes) {
        sent += chunk.length;
        if (!socket.write(chunk)) {
          socket.once('drain', pump);
          return;
        }
      }
    };
    socket.on('connect', () => {
      socket.write(head);
      pump();
    });
    // As a browser does: an answer that comes early ends the upload.
    socket.on('data', (d) => {
      answer += d.toString('latin1');
      stopped = true;
    });
    socket.on('error', finish);
    socket.on('close', finish);
  });
}

function get(port, path) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(`GET ${path} HTTP/1.1\r\nHost: x\r\n\r\n`));
    let answer = '';
    const timer = setTimeout(() => socket.destroy(), 5000);
    socket.on('data', (d) => (answer += d));
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      resolve(answer);
    });
  });
}

describe('other screens against hostile clients', () => {
  let p;
  let port;
  let key;
  let pid;

  before(async () => {
    p = await startProgram({ state: weekendState(), size: [1024, 700] });
    port = await freePort();
    const answer = await p.call('SetScreens', true, port);
    assert.equal(answer.error, undefined, answer.error);
    key = JSON.parse(fs.readFileSync(`${p.configDir}/vantreo/screens.json`, 'utf8')).key;
    pid = p.programPid();
  });

  after(async () => {
    await p?.stop();
  });

  test('a request body is refused from its head and never reaches memory', async () => {
    const before = rssKb(pid);
    const cases = [
      [`POST /board/${key}/ HTTP/1.1\r\nHost: x\r\nContent-Length: 268435456\r\n\r\n`, /^HTTP\/1\.1 405 /],
      [`GET /board/${key}/ HTTP/1.1\r\nHost: x\r\nContent-Length: 268435456\r\n\r\n`, /^HTTP\/1\.1 413 /],
      [`PUT /board/${key}/events HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n`, /^HTTP\/1\.1 405 /],
    ];
    for (const [head, status] of cases) {
      const { answer, sent } = await sendWithBody(port, head, 64 << 20);
      assert.match(answer, status, head);
      assert.match(answer, /\r\nConnection: close\r\n/i);
      // The connection is closed long before the body is through.
      assert.ok(sent < 64 << 20, `${sent} bytes of body went out`);
    }
    const grown = rssKb(pid) - before;
    assert.ok(grown < 16 * 1024, `the program grew by ${grown} KB`);
  });

  test('1,000 idle sockets: 64 held at most, the state is still saved, no spinning', async () => {
    const baseline = openDescriptors(pid);
    const sockets = [];
    try {
      for (let i = 0; i < 1000; i++) sockets.push(await connect(port).catch(() => null));
      await sleep(500);
      const held = openDescriptors(pid) - baseline;
      assert.ok(held <= 64, `${held} more descriptors open in the program`);
      const ticks = cpuTicks(pid);
      await sleep(2000);
      const used = cpuTicks(pid) - ticks;
      assert.ok(used < 100, `the program used ${used} ticks in 2 s while the sockets were idle`);
      // The operator's change reaches the file meanwhile.
      const saved = await p.call('SetTeamname', 'Under Siege');
      assert.equal(saved.error, undefined, saved.error);
      assert.equal(p.readState().settings.teamname, 'Under Siege');
    } finally {
      sockets.forEach((s) => s?.destroy());
    }
  });

  test('64 sockets trickling a head hold no slot for long: a new screen is served within seconds', async () => {
    const slow = [];
    for (let i = 0; i < 64; i++) slow.push(await connect(port));
    const trickle = setInterval(() => slow.forEach((s) => !s.destroyed && s.write('G')), 1000);
    try {
      const t0 = Date.now();
      await waitFor(async () => /^HTTP\/1\.1 200 /.test(await get(port, `/board/${key}/time`)), {
        timeoutMs: 12_000,
        intervalMs: 500,
        what: 'a request served beside the trickling sockets',
      });
      assert.ok(Date.now() - t0 < 10_000);
      await waitFor(() => slow.every((s) => s.closedByServer), { timeoutMs: 10_000, what: 'the trickling sockets to be dropped' });
    } finally {
      clearInterval(trickle);
      slow.forEach((s) => s.destroy());
    }
  });

  test('40 screens that stop reading are dropped and their memory given back', async () => {
    const before = rssKb(pid);
    const readers = [];
    for (let i = 0; i < 40; i++) {
      const s = await connect(port);
      s.write(`GET /board/${key}/events HTTP/1.1\r\nHost: x\r\n\r\n`);
      s.pause();
      readers.push(s);
    }
    try {
      await waitFor(async () => (await p.call('GetScreens')).value.connected >= 40, { what: '40 screens connected' });
      // A large board that changes: every change goes to every reader, more than the system's
      // socket buffers take for a reader that reads nothing.
      const big = 'x'.repeat(600_000);
      for (let i = 0; i < 30; i++) {
        const board = { settings: { teamname: `Team ${i} ${big}` }, schedule: { events: [], timezone: 'UTC' }, clockZone: 0 };
        await p.call('PublishBoard', JSON.stringify(board));
        await sleep(100);
      }
      await waitFor(async () => (await p.call('GetScreens')).value.connected === 0, {
        timeoutMs: 40_000,
        intervalMs: 1000,
        what: 'the stalled screens to be dropped',
      });
      await sleep(1000);
      const grown = rssKb(pid) - before;
      assert.ok(grown < 40 * 1024, `the program kept ${grown} KB after the readers were dropped`);
    } finally {
      readers.forEach((s) => s.destroy());
    }
  });
});

describe('a port in use at start', () => {
  test('shown as the error, and served once the port frees', async () => {
    const port = await freePort();
    const squatter = net.createServer((s) => s.destroy());
    await new Promise((r) => squatter.listen(port, '0.0.0.0', r));
    const key = '0123456789abcdef0123456789abcdef01234567';
    let p;
    try {
      p = await startProgram({
        state: weekendState(),
        configFiles: { 'vantreo/screens.json': JSON.stringify({ enabled: true, port, key }) },
      });
      const status = (await p.call('GetScreens')).value;
      assert.equal(status.error, `Port ${port} is in use`);
      await new Promise((r) => squatter.close(r));
      await waitFor(async () => /^HTTP\/1\.1 200 /.test(await get(port, `/board/${key}/time`)), {
        timeoutMs: 15_000,
        intervalMs: 500,
        what: 'the program to take the freed port',
      });
      assert.equal((await p.call('GetScreens')).value.error, '');
    } finally {
      squatter.close();
      await p?.stop();
    }
  });
});
