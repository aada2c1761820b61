// Other screens on the real program: a real Chromium opens the board's address on loopback.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startChromium } from './lib/chromium.mjs';
import { freePort, startProgram, waitFor, writeState } from './lib/harness.mjs';
import { weekendState } from './lib/weekend.mjs';

const MIN = 60_000;
const CTRL = '\uE009';
const RELEASE = '\uE000';
const shotDir = process.env.VANTREO_E2E_SHOTS || path.join(os.tmpdir(), 'vantreo-e2e-shots');
const BOARD = ['.headline', '.dateTime', '.mainText', '.mainTime', '.future-events', '.orgaText'];

// A request exactly as written: no client-side clean-up of the path.
function raw(port, method, rawPath, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: rawPath, headers, agent: false }, (res) => {
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

function mainText(p, css) {
  return p.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null', [css]);
}

// Both boards read alike (read again while a second flips between the two reads).
async function sameBoard(p, screen, parts = BOARD) {
  let last = '';
  await waitFor(
    async () => {
      for (const css of parts) {
        const [a, b] = [await mainText(p, css), await screen.text(css)];
        if (a !== b) {
          last = `${css}: main ${JSON.stringify(a)}, screen ${JSON.stringify(b)}`;
          return false;
        }
      }
      return true;
    },
    { timeoutMs: 8000, intervalMs: 100, what: `the same board (${last})` },
  );
}

// Milliseconds until the screen shows the text in the element.
async function timeUntil(screen, css, expected) {
  const t0 = Date.now();
  await waitFor(async () => (await screen.text(css)) === expected, { timeoutMs: 5000, intervalMs: 20, what: `${css} = ${expected}` });
  return Date.now() - t0;
}

async function clickIn(p, cls, text) {
  const xpath = `//*[contains(concat(' ', normalize-space(@class), ' '), ' ${cls} ')]//button[normalize-space(.)=${JSON.stringify(text)}]`;
  const el = await waitFor(() => p.session.find('xpath', xpath), { what: `"${text}" in .${cls}` });
  await el.click();
}

describe('other screens', () => {
  let p;
  let screen;
  let port;
  let key;
  let url;

  before(async () => {
    p = await startProgram({ state: weekendState(), size: [1280, 720] });
    port = await freePort();
    const answer = await p.call('SetScreens', true, port);
    assert.equal(answer.error, undefined, answer.error);
    assert.equal(answer.value.error, '');
    key = JSON.parse(fs.readFileSync(path.join(p.configDir, 'vantreo', 'screens.json'), 'utf8')).key;
    url = `http://127.0.0.1:${port}/board/${key}`;
    screen = await startChromium({ rect: [0, 0, 1280, 720] });
    await screen.open(url);
  });

  after(async () => {
    await screen?.stop();
    await p?.stop();
  });

  test('Chromium shows the same header, countdown, list and orga bar, and nothing to press', async () => {
    await sameBoard(p, screen);
    assert.equal(await screen.text('.mainText'), 'Free Practice 1');
    assert.equal(await screen.session.executeScript('return document.querySelectorAll("button, input, a").length'), 0);
    assert.equal(await screen.text('.connection-lost'), null);
    const status = await p.call('GetScreens');
    assert.equal(status.value.connected, 1);
  });

  test('a team name typed in the settings panel reaches the screen within a second', async () => {
    await p.click('.floating-icons button[title="Settings"]');
    const field = await waitFor(() => p.find('#s-teamname'), { what: 'the team name field' });
    await field.click();
    await field.sendKeys(CTRL + 'a' + RELEASE);
    await field.sendKeys('Garage Two');
    const ms = await timeUntil(screen, '.headline', 'Garage Two');
    assert.ok(ms < 1000, `took ${ms} ms`);
    await p.executeScript('document.querySelector(".settings-modal .modal-close").click()');
  });

  test('the screen keeps the old schedule until ACTIVATE, which reaches it within a second', async () => {
    const soon = Math.floor((Date.now() + 20 * MIN) / MIN) * MIN;
    const added = await p.call('AddEvent', 'Shakedown', soon, 15 * MIN, 0);
    assert.equal(added.error, undefined, added.error);
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await screen.text('.mainText'), 'Free Practice 1');
    await p.click('.floating-icons button[title="Events"]');
    await clickIn(p, 'event-modal', 'ACTIVATE');
    const ms = await timeUntil(screen, '.mainText', 'Shakedown');
    assert.ok(ms < 1000, `took ${ms} ms`);
    await sameBoard(p, screen);
  });

  test('a wrong key is 403, POST is 405, a path with .. is 404; the page carries the safety headers', async () => {
    const wrong = await raw(port, 'GET', `/board/${'f'.repeat(40)}/`);
    assert.equal(wrong.status, 403);
    assert.match(wrong.body, /Ask the operator of the main screen for the new address/);
    assert.equal((await raw(port, 'POST', `/board/${key}/`)).status, 405);
    assert.equal((await raw(port, 'POST', `/board/${key}/events`)).status, 405);
    // libsoup resolves dot segments (plain or %2e) before the routes see the path, so a ".."
    // that climbs out of /board/KEY/ ends at a path that is not served.
    for (const climb of [`/board/${key}/../../etc/passwd`, `/board/${key}/assets/../../../screen.html`,
      `/board/${key}/%2e%2e/%2E%2E/etc/passwd`, `/board/${key}/assets/..%2f..%2fscreen.html`]) {
      assert.equal((await raw(port, 'GET', climb)).status, 404, climb);
    }
    assert.equal((await raw(port, 'GET', '/')).status, 404);
    // An oversized request head is refused (or the connection closed), never read on and on.
    const big = await raw(port, 'GET', `/board/${key}/time`, { 'X-Filler': 'a'.repeat(300_000) }).catch((e) => ({ status: e.code }));
    assert.notEqual(big.status, 200);
    const page = await raw(port, 'GET', `/board/${key}/`);
    assert.equal(page.status, 200);
    assert.match(page.headers['content-security-policy'], /default-src 'none'; script-src 'self'/);
    assert.equal(page.headers['referrer-policy'], 'no-referrer');
    assert.equal(page.headers['x-content-type-options'], 'nosniff');
    assert.equal(page.headers['access-control-allow-origin'], undefined);
  });

  test('a screen whose clock is five minutes behind shows the same countdown and clock', async () => {
    const late = await startChromium({ clockOffsetSeconds: -300 });
    try {
      const ownClock = await late.session.executeScript('return Date.now()');
      assert.ok(Date.now() - ownClock > 295_000, `the browser clock is only ${Date.now() - ownClock} ms behind`);
      await late.open(url);
      await waitFor(async () => Math.abs((await late.session.executeScript('return window.vantreoScreen && window.vantreoScreen.offset()')) - 300_000) < 2000, {
        what: 'the time sync',
      });
      await sameBoard(p, late, ['.dateTime', '.mainText', '.mainTime', '.future-events', '.orgaText']);
    } finally {
      await late.stop();
    }
  });

  test('killing and restarting the main program: "Connection lost", then the screen catches up', async () => {
    process.kill(p.programPid(), 'SIGKILL');
    await waitFor(async () => (await screen.text('.connection-lost')) === 'Connection lost — retrying', {
      timeoutMs: 20_000,
      what: 'the connection lost line',
    });
    assert.equal(await screen.text('.mainText'), 'Shakedown', 'the screen keeps the last board');
    // While the program is down the operator's files change: a logo now shows instead of the name.
    const state = weekendState('Back Again');
    const icon = fs.readFileSync(new URL('../data/icons/vantreo-128.png', import.meta.url));
    Object.assign(state.settings, { logoData: `data:image/png;base64,${icon.toString('base64')}`, showLogo: true });
    writeState(p.configDir, state);
    p = await p.restart();
    const logo = await waitFor(
      () => screen.session.executeScript('const i = document.querySelector(".headline-logo"); return i && i.complete && i.naturalWidth > 0 ? i.getAttribute("src") : null'),
      { timeoutMs: 20_000, what: 'the logo on the screen' },
    );
    assert.match(logo, /^logo\?v=/, 'the logo comes as a resource of its own, not in the stream');
    await waitFor(async () => (await screen.text('.connection-lost')) === null, { what: 'the line to go' });
    await sameBoard(p, screen);
  });

  test('beyond 64 connections the answer is 503; connections that send nothing are dropped', async () => {
    // The Chromium screen holds one or two connections; these idle ones fill the rest and more.
    const idle = [];
    for (let i = 0; i < 64; i++) {
      idle.push(await new Promise((resolve, reject) => {
        const socket = net.connect(port, '127.0.0.1', () => resolve(socket));
        socket.on('error', reject);
        socket.on('close', () => (socket.closedByServer = true));
      }));
    }
    try {
      await new Promise((r) => setTimeout(r, 500));
      assert.equal((await raw(port, 'GET', `/board/${key}/time`)).status, 503);
      // The idle connections time out (20 s) and close; then requests are served again.
      await waitFor(async () => (await raw(port, 'GET', `/board/${key}/time`)).status === 200, {
        timeoutMs: 40_000, intervalMs: 1000, what: 'a request to be served again',
      });
      assert.ok(idle.filter((s) => s.closedByServer).length >= 60, 'the idle connections were closed');
    } finally {
      idle.forEach((s) => s.destroy());
    }
  });

  test('New address drops the connected screens and the old address is refused', async () => {
    const before = await p.call('GetScreens');
    assert.ok(before.value.connected >= 1);
    const renewed = await p.call('NewScreensAddress');
    const newKey = JSON.parse(fs.readFileSync(path.join(p.configDir, 'vantreo', 'screens.json'), 'utf8')).key;
    assert.notEqual(newKey, key);
    assert.deepEqual(renewed.value.addresses.filter((a) => a.endsWith(`/board/${newKey}`)), renewed.value.addresses);
    await waitFor(async () => (await p.call('GetScreens')).value.connected === 0, { what: 'the screens to be dropped' });
    assert.equal((await raw(port, 'GET', `/board/${key}/`)).status, 403);
    assert.equal((await raw(port, 'GET', `/board/${newKey}/`)).status, 200);
    // The screen shows why in place of the board, tries no more, and follows again at the new address.
    await waitFor(
      async () =>
        (await screen.text('.key-refused')) === 'This board address is no longer valid. Ask the operator for the new address.',
      { timeoutMs: 20_000, what: 'the refused-key notice' },
    );
    assert.equal(await screen.text('.mainTime'), null);
    assert.equal(await screen.text('.connection-lost'), null);
    key = newKey;
    url = `http://127.0.0.1:${port}/board/${key}`;
    await screen.open(url);
    await sameBoard(p, screen);
  });

  test('screenshots: a Chromium screen beside the main window, and the Other screens section', async () => {
    fs.mkdirSync(shotDir, { recursive: true });
    // Both at once, so the two boards show the same second.
    const chromeShot = path.join(shotDir, 'screens-chromium.png');
    const [mainShot, chromePng] = await Promise.all([
      p.screenshot(path.join(shotDir, 'screens-main.png')),
      screen.session.screenshot(),
    ]);
    fs.writeFileSync(chromeShot, Buffer.from(chromePng, 'base64'));
    const both = path.join(shotDir, 'screens-side-by-side.png');
    const r = spawnSync('convert', [mainShot, chromeShot, '-resize', 'x720', '+append', both]);
    assert.equal(r.status, 0, String(r.stderr));
    await p.click('.floating-icons button[title="Settings"]');
    await waitFor(() => p.find('.other-screens .screens-qr'), { what: 'the QR code' });
    await p.executeScript('document.querySelector(".other-screens").scrollIntoView()');
    await p.screenshot(path.join(shotDir, 'screens-section.png'));
  });
});
