// Other screens served by the Windows program under Wine. Wine has no WebView2 runtime, so this
// test plays the page over the program's loopback stand-in for the web view (test builds only,
// VANTREO_TEST_WEBVIEW): it answers the page's first request, makes the settings page's bridge
// calls, and publishes the board that the Linux program publishes from the same schedule. A real
// Linux Chromium then opens both programs' screen pages and must read the same board.
//
// Run by scripts/test-windows-program on an X display, with VANTREO_EXE (vantreo.exe),
// VANTREO_BIN (the Linux test build), VANTREO_QR_PICTURE (the Linux build's tests/qr_picture)
// and WINEPREFIX set.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startChromium } from '../lib/chromium.mjs';
import { freePort, startProgram, waitFor } from '../lib/harness.mjs';
import { weekendState } from '../lib/weekend.mjs';
import { configFolderIn, need, startWindowsProgram } from './loopback-page.mjs';

const root = path.resolve(import.meta.dirname, '../..');
const shotDir = process.env.VANTREO_E2E_SHOTS || path.join(os.tmpdir(), 'vantreo-e2e-shots');
// What both screens must read alike; the clock's seconds are left out.
const BOARD = ['.headline', '.mainText', '.future-events', '.orgaText'];

// A request exactly as written.
function raw(port, method, rawPath) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: rawPath, agent: false }, (res) => {
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

// The board as a program's own feed carries it: its first settings and schedule events,
// put back into the form the page publishes.
function boardFromFeed(port, key) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port, path: `/board/${key}/events`, agent: false }, (res) => {
      let text = '';
      const seen = {};
      res.setEncoding('utf8');
      res.on('data', (d) => {
        text += d;
        for (let end = text.indexOf('\n\n'); end >= 0; end = text.indexOf('\n\n')) {
          const block = text.slice(0, end);
          text = text.slice(end + 2);
          const name = /^event: (.*)$/m.exec(block)?.[1];
          const data = /^data: (.*)$/m.exec(block)?.[1];
          if (name === 'settings' || name === 'schedule') seen[name] = JSON.parse(data);
        }
        if (seen.settings && seen.schedule) {
          req.destroy();
          resolve({ settings: seen.settings.settings, schedule: seen.schedule, clockZone: seen.settings.clockZone });
        }
      });
      res.on('error', reject);
    });
    req.on('error', reject);
    setTimeout(() => reject(new Error('the Linux program published no board')), 15000).unref();
  });
}

describe('other screens served by the Windows program under Wine', () => {
  let linux;
  let win;
  let chromium;
  let linuxPort;
  let linuxKey;
  let winPort;
  let winKey;
  let status;
  let configFolder;

  before(async () => {
    configFolder = configFolderIn(need('WINEPREFIX'));
    fs.rmSync(configFolder, { recursive: true, force: true });
    linux = await startProgram({ state: weekendState('Garage Wine'), size: [1280, 720] });
    linuxPort = await freePort();
    const on = await linux.call('SetScreens', true, linuxPort);
    assert.equal(on.error, undefined, on.error);
    assert.equal(on.value.error, '');
    linuxKey = JSON.parse(fs.readFileSync(path.join(linux.configDir, 'vantreo', 'screens.json'), 'utf8')).key;
    win = await startWindowsProgram();
  });

  after(async () => {
    await chromium?.stop();
    win?.kill();
    await linux?.stop();
    if (configFolder) fs.rmSync(configFolder, { recursive: true, force: true });
  });

  test('the page comes from the program, with the same security policy as on Linux', async () => {
    await win.next((l) => l.do === 'settings', 'the settings');
    const script = await win.next((l) => l.do === 'script', 'the bridge script');
    assert.match(script.script, /window\.chrome && window\.chrome\.webview/);
    const filter = await win.next((l) => l.do === 'filter', 'the resource filter');
    const navigate = await win.next((l) => l.do === 'navigate', 'the navigation to the page');
    assert.ok(navigate.uri.startsWith(filter.pattern.replace(/\*$/, '')), `${navigate.uri} is outside ${filter.pattern}`);
    const page = await win.resource(navigate.uri);
    assert.equal(page.status, 200);
    const built = fs.readFileSync(path.join(root, 'frontend/dist/index.html'));
    assert.ok(page.body.equals(built), 'the page is not the built index.html');
    const policy = /^Content-Security-Policy: (.*)$/im.exec(page.headers)?.[1];
    assert.match(policy ?? '', /default-src 'none'; script-src 'self'/);
    assert.match(policy, /connect-src 'none'/);
    // The page's script comes the same way.
    const scriptPath = /<script[^>]* src="\.?\/?([^"]+)"/.exec(built.toString())[1];
    const asset = await win.resource(new URL(scriptPath, navigate.uri).href);
    assert.equal(asset.status, 200);
    assert.ok(asset.body.equals(fs.readFileSync(path.join(root, 'frontend/dist', scriptPath))));
    // Away from the page is refused.
    win.send({ navigation: 'https://example.org/', id: 'away', user: false });
    assert.equal((await win.next((l) => l.do === 'navigation' && l.id === 'away', 'a navigation answer')).allow, false);
  });

  test('the settings page\'s calls switch other screens on; the QR code is the Linux build\'s for the address', async () => {
    winPort = await freePort();
    const on = await win.call('SetScreens', true, winPort);
    assert.equal(on.error, undefined, on.error);
    assert.equal(on.result.error, '', on.result.error);
    assert.equal(on.result.enabled, true);
    status = (await win.call('GetScreens')).result;
    assert.equal(status.port, winPort);
    const address = new URL(status.chosen);
    assert.equal(address.port, String(winPort));
    winKey = /^\/board\/([0-9a-f]+)$/.exec(address.pathname)?.[1];
    assert.ok(winKey, `no key in ${status.chosen}`);
    // Kept in the test's own configuration folder, where the program finds %APPDATA% under Wine.
    const kept = JSON.parse(fs.readFileSync(path.join(configFolder, 'screens.json'), 'utf8'));
    assert.deepEqual([kept.enabled, kept.port, kept.key], [true, winPort, winKey]);
    // The same picture as Debian's library makes on Linux for the same text.
    const [size, qrPath] = execFileSync(need('VANTREO_QR_PICTURE'), [status.chosen], { encoding: 'utf8' }).split('\n');
    assert.equal(status.qrSize, Number(size));
    assert.equal(status.qrPath, qrPath);
  });

  test('Chromium reads the same board from the Windows program as from the Linux program', async () => {
    const board = await boardFromFeed(linuxPort, linuxKey);
    const published = await win.call('PublishBoard', JSON.stringify(board));
    assert.equal(published.error, undefined, published.error);
    chromium = await startChromium({ rect: [0, 0, 1280, 720] });
    const read = async () => {
      const out = {};
      for (const css of BOARD) out[css] = await chromium.text(css);
      return out;
    };
    await chromium.open(`http://127.0.0.1:${winPort}/board/${winKey}/`);
    await waitFor(async () => (await chromium.text('.headline')) === 'Garage Wine', { timeoutMs: 15000, what: 'the Windows-served board' });
    const fromWindows = await read();
    await waitFor(async () => (await win.call('GetScreens')).result.connected === 1, { what: 'the screen counted by the Windows program' });
    fs.mkdirSync(shotDir, { recursive: true });
    fs.writeFileSync(path.join(shotDir, 'windows-served-screen.png'), Buffer.from(await chromium.session.screenshot(), 'base64'));
    await chromium.open(`http://127.0.0.1:${linuxPort}/board/${linuxKey}/`);
    await waitFor(async () => (await chromium.text('.headline')) === 'Garage Wine', { timeoutMs: 15000, what: 'the Linux-served board' });
    const fromLinux = await read();
    assert.deepEqual(fromWindows, fromLinux);
    assert.equal(fromWindows['.mainText'], 'Free Practice 1');
    assert.match(fromWindows['.future-events'], /Free Practice 2/);
  });

  test('a wrong key is 403, an unknown path 404, POST 405, as on Linux', async () => {
    for (const port of [winPort, linuxPort]) {
      const key = port === winPort ? winKey : linuxKey;
      const wrong = await raw(port, 'GET', `/board/${'f'.repeat(key.length)}/`);
      assert.equal(wrong.status, 403, `port ${port}`);
      assert.match(wrong.body, /Ask the operator of the main screen for the new address/);
      assert.equal((await raw(port, 'GET', `/board/${key}/nothing-here`)).status, 404, `port ${port}`);
      assert.equal((await raw(port, 'GET', '/')).status, 404, `port ${port}`);
      assert.equal((await raw(port, 'POST', `/board/${key}/`)).status, 405, `port ${port}`);
    }
  });

  test('closing the window ends the program with status 0 and stops serving', async () => {
    const code = await win.close();
    assert.equal(code, 0, win.stderr());
    await assert.rejects(raw(winPort, 'GET', `/board/${winKey}/`), /ECONNREFUSED/);
  });
});
