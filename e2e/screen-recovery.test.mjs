// Another screen finds its way back: a stream that stays open without news is replaced, and a
// main machine that answers "too many screens" is asked again after longer and longer waits.
// A proxy on loopback between Chromium and the real program plays the network's part.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startChromium } from './lib/chromium.mjs';
import { freePort, startProgram, waitFor } from './lib/harness.mjs';
import { weekendState } from './lib/weekend.mjs';

const LOST = 'Connection lost — retrying';

// Passes everything through, or stalls the board's stream (open, silent), or answers 503.
function startProxy(target) {
  const proxy = { mode: 'pass', streams: [], current: null };
  proxy.server = http.createServer((req, res) => {
    const isStream = req.url.endsWith('/events');
    if (isStream) proxy.streams.push(Date.now());
    if (proxy.mode === 'busy' && (isStream || req.url.endsWith('/time'))) {
      res.writeHead(503, { 'content-type': 'text/plain; charset=utf-8', connection: 'close' });
      res.end('too many screens\n');
      return;
    }
    const up = http.request(
      { host: '127.0.0.1', port: target, method: req.method, path: req.url, headers: req.headers, agent: false },
      (answer) => {
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
        if (isStream) proxy.current = { answer, res };
      },
    );
    up.on('error', () => res.destroy());
    req.pipe(up);
  });
  // The access point falls asleep: the stream stays open, nothing more comes through.
  proxy.stall = () => {
    const { answer, res } = proxy.current;
    answer.unpipe(res);
    answer.pause();
  };
  // The stream ends (the main machine dropped it).
  proxy.drop = () => {
    proxy.current.answer.destroy();
    proxy.current.res.end();
  };
  return new Promise((resolve) => proxy.server.listen(0, '127.0.0.1', () => resolve(proxy)));
}

describe('another screen recovers', () => {
  let p;
  let proxy;
  let screen;

  before(async () => {
    p = await startProgram({ state: weekendState(), size: [1024, 768] });
    const port = await freePort();
    const answer = await p.call('SetScreens', true, port);
    assert.equal(answer.error, undefined, answer.error);
    const key = JSON.parse(fs.readFileSync(path.join(p.configDir, 'vantreo', 'screens.json'), 'utf8')).key;
    proxy = await startProxy(port);
    screen = await startChromium();
    await screen.open(`http://127.0.0.1:${proxy.server.address().port}/board/${key}/`);
    await waitFor(async () => (await screen.text('.mainText')) === 'Free Practice 1', { timeoutMs: 15_000, what: 'the board' });
  });

  after(async () => {
    await screen?.stop();
    proxy?.server.closeAllConnections();
    proxy?.server.close();
    await p?.stop();
  });

  test('a stream that stays open without news is closed and a new one opened', async () => {
    const opened = proxy.streams.length;
    // The line may show only for the moment the new stream takes to bring news, shorter than a
    // poll: the page itself notes that it appeared.
    await screen.session.executeScript(
      `window.lostShown = false;
       new MutationObserver(() => {
         const line = document.querySelector('.connection-lost');
         if (line && line.textContent.trim() === arguments[0]) window.lostShown = true;
       }).observe(document.body, { childList: true, subtree: true, characterData: true });`,
      [LOST],
    );
    const stalledAt = Date.now();
    proxy.stall();
    await waitFor(() => screen.session.executeScript('return window.lostShown', []), { timeoutMs: 15_000, what: 'the lost line' });
    await waitFor(() => proxy.streams.length > opened, { timeoutMs: 15_000, what: 'a new stream' });
    const after = (proxy.streams.at(-1) - stalledAt) / 1000;
    assert.ok(after >= 9 && after < 14, `the new stream came ${after} s after the silence began`);
    await waitFor(async () => (await screen.text('.connection-lost')) === null, { timeoutMs: 5000, what: 'the board back' });
    assert.equal(await screen.text('.mainText'), 'Free Practice 1');
  });

  test('"too many screens" is asked again after longer and longer waits, and the board comes back', async () => {
    proxy.mode = 'busy';
    const from = proxy.streams.length;
    proxy.drop();
    await waitFor(() => proxy.streams.length >= from + 4, { timeoutMs: 40_000, intervalMs: 200, what: 'four tries' });
    const tries = proxy.streams.slice(from);
    const gaps = tries.slice(1).map((t, i) => (t - tries[i]) / 1000);
    assert.ok(gaps[1] > gaps[0] && gaps[2] > 1.8 * gaps[0], `waits between tries: ${gaps.join(', ')} s`);
    assert.equal(await screen.text('.key-refused'), null);
    proxy.mode = 'pass';
    await waitFor(async () => (await screen.text('.connection-lost')) === null, { timeoutMs: 40_000, intervalMs: 200, what: 'the board back' });
    assert.equal(await screen.text('.mainText'), 'Free Practice 1');
  });
});
