// The garage screen on the real program: full screen (F11, the switch, the page's own request),
// window.json kept and restored, keeping the screen on through the desktop's services, starting
// with the computer, and the chosen monitor on Xorg with two heads.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { programPath, startProgram, waitFor } from './lib/harness.mjs';
import { weekendState } from './lib/weekend.mjs';
import {
  SERVICES,
  displayWithWindowManager,
  haveDummyXorg,
  startMock,
  startSessionBus,
  twoMonitorDisplay,
} from './lib/desktop.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const shotDir = process.env.VANTREO_E2E_SHOTS || path.join(os.tmpdir(), 'vantreo-e2e-shots');

const pageSize = (p) => p.executeScript('return [window.innerWidth, window.innerHeight]');

async function waitForPageSize(p, size, what) {
  let last;
  try {
    await waitFor(async () => {
      last = await pageSize(p);
      return last[0] === size[0] && last[1] === size[1];
    }, { timeoutMs: 10000, what });
  } catch (e) {
    e.message += ` (last ${JSON.stringify(last)})`;
    throw e;
  }
}

function windowFile(p) {
  return path.join(p.configDir, 'vantreo', 'window.json');
}

function readWindowFile(p) {
  return JSON.parse(fs.readFileSync(windowFile(p), 'utf8'));
}

async function waitForWindowFile(p, check, what) {
  return waitFor(() => {
    try {
      const kept = readWindowFile(p);
      return check(kept) && kept;
    } catch {
      return false;
    }
  }, { timeoutMs: 10000, what });
}

// A real key press into the program's window, as a person types it.
async function pressKey(p, key) {
  const env = { ...process.env, DISPLAY: p.display };
  const found = await waitFor(() => {
    const r = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(p.programPid())], { env, encoding: 'utf8' });
    return r.status === 0 && r.stdout.trim().split('\n')[0];
  }, { what: 'the program window' });
  spawnSync('xdotool', ['windowactivate', '--sync', found], { env });
  // Through XTEST to the focused window: GTK does not take a key sent to the window with --window.
  const r = spawnSync('xdotool', ['key', '--clearmodifiers', key], { env, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
}

async function openSettings(p) {
  await p.click('.floating-icons button[title="Settings"]');
  await waitFor(() => p.executeScript('return !!document.querySelector(".screen-section [role=switch]")'), {
    what: 'the Screen section',
  });
}

const switchSelector = (label) => `.screen-section [role="switch"][aria-label="${label}"]`;

async function switchState(p, label) {
  return p.executeScript('return document.querySelector(arguments[0]).getAttribute("aria-checked")', [switchSelector(label)]);
}

async function flip(p, label, expected) {
  await p.click(switchSelector(label));
  await waitFor(async () => (await switchState(p, label)) === String(expected), { what: `${label} to be ${expected}` });
}

describe('full screen', () => {
  test('F11 fills the screen and brings the window back; the choice is kept and restored', async () => {
    const display = await displayWithWindowManager();
    let p = await startProgram({ state: weekendState(), display });
    try {
      await waitForPageSize(p, [1024, 768], 'the first window size');
      await pressKey(p, 'F11');
      await waitForPageSize(p, [1920, 1080], 'full screen after F11');
      await waitForWindowFile(p, (w) => w.fullscreen === true, 'window.json to hold full screen');
      await sleep(500);
      p.screenshotScreen(path.join(shotDir, 'fullscreen-board-1920x1080.png'));
      // No frame: the page's own buttons sit in the screen's corners and still work.
      const events = await (await p.find('.floating-icons button[title="Events"]')).rect();
      assert.ok(events.x + events.width > 1920 - 40 && events.y < 40, JSON.stringify(events));
      await p.click('button[aria-label="Help"]');
      await waitFor(() => p.executeScript('return !!document.querySelector(".help-modal")'), { what: 'the help' });
      await p.click('.help-modal .modal-close');

      await pressKey(p, 'F11');
      await waitForPageSize(p, [1024, 768], 'the window again after a second F11');
      await waitForWindowFile(p, (w) => w.fullscreen === false, 'window.json to hold the window');

      await pressKey(p, 'F11');
      await waitForWindowFile(p, (w) => w.fullscreen === true, 'window.json to hold full screen');
      p = await p.restart();
      await waitForPageSize(p, [1920, 1080], 'full screen at the next start');
    } finally {
      await p.stop();
    }
  });

  test('the Full screen switch does the same, and follows F11', async () => {
    const display = await displayWithWindowManager();
    const p = await startProgram({ state: weekendState(), display });
    try {
      await openSettings(p);
      assert.equal(await switchState(p, 'Full screen'), 'false');
      await flip(p, 'Full screen', true);
      await waitForPageSize(p, [1920, 1080], 'full screen from the switch');
      assert.equal(readWindowFile(p).fullscreen, true);
      await sleep(500);
      p.screenshotScreen(path.join(shotDir, 'screen-section-fullscreen.png'));
      await flip(p, 'Full screen', false);
      await waitForPageSize(p, [1024, 768], 'the window from the switch');
      assert.equal(readWindowFile(p).fullscreen, false);

      // F11 while the panel is open: the switch follows.
      await pressKey(p, 'F11');
      await waitForPageSize(p, [1920, 1080], 'full screen after F11');
      await waitFor(async () => (await switchState(p, 'Full screen')) === 'true', { what: 'the switch to follow F11' });
    } finally {
      await p.stop();
    }
  });

  test("the page's own full-screen request goes to the window", async () => {
    const display = await displayWithWindowManager();
    const p = await startProgram({ state: weekendState(), display });
    try {
      await p.executeScript(
        `const b = document.createElement('button'); b.id = 'fs-probe'; b.textContent = 'go';
         b.style = 'position:fixed;left:0;top:0;z-index:99999';
         b.onclick = () => document.documentElement.requestFullscreen().catch((e) => (window.fsError = String(e)));
         document.body.append(b);`,
      );
      await p.click('#fs-probe');
      await waitForPageSize(p, [1920, 1080], 'full screen from the Fullscreen API');
      await waitForWindowFile(p, (w) => w.fullscreen === true, 'window.json to hold full screen');
      await p.executeScript('return document.exitFullscreen()');
      await waitForPageSize(p, [1024, 768], 'the window after exitFullscreen');
      await waitForWindowFile(p, (w) => w.fullscreen === false, 'window.json to hold the window');
    } finally {
      await p.stop();
    }
  });
});

describe('window.json', () => {
  test("the window's size and place come back at the next start", async () => {
    const display = await displayWithWindowManager();
    let p = await startProgram({ state: weekendState(), display });
    try {
      await p.session.setWindowRect({ x: 300, y: 140, width: 1200, height: 820 });
      const kept = await waitForWindowFile(p, (w) => w.geometry && w.geometry.width === 1200 && w.geometry.height === 820,
        'window.json to hold the new size');
      assert.equal(kept.fullscreen, false);
      assert.equal(kept.maximized, false);
      const before = await p.session.windowRect();
      p = await p.restart();
      await waitForPageSize(p, [1200, 820], 'the remembered size');
      const after = await p.session.windowRect();
      assert.deepEqual([after.x, after.y], [before.x, before.y]);
    } finally {
      await p.stop();
    }
  });

  test('a drag is written once, when the window comes to rest', async () => {
    const display = await displayWithWindowManager();
    const p = await startProgram({ state: weekendState(), display });
    try {
      const first = await waitForWindowFile(p, (w) => !!w.geometry, 'the first window.json');
      const env = { ...process.env, DISPLAY: p.display };
      const id = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(p.programPid())], { env, encoding: 'utf8' })
        .stdout.trim().split('\n')[0];
      const inode = () => {
        try {
          return fs.statSync(windowFile(p)).ino;
        } catch {
          return null;
        }
      };
      // Each write replaces the file, so each write is a new inode.
      const seen = new Set([inode()]);
      const moves = Array.from({ length: 30 }, (_, i) => `xdotool windowmove ${id} ${100 + 10 * i} ${80 + 5 * i}`).join('; ');
      const drag = spawnSync('sh', ['-c', moves], { env });
      assert.equal(drag.status, 0);
      const until = Date.now() + 2500;
      while (Date.now() < until) {
        seen.add(inode());
        await sleep(10);
      }
      assert.equal(seen.size, 2, 'one write after the drag');
      const kept = readWindowFile(p);
      assert.notDeepEqual(kept.geometry, first.geometry);
      const rect = await p.session.windowRect();
      assert.deepEqual([kept.geometry.width, kept.geometry.height], [first.geometry.width, first.geometry.height]);
      assert.ok(Math.abs(kept.geometry.x - rect.x) <= 50 && Math.abs(kept.geometry.y - rect.y) <= 50, JSON.stringify([kept, rect]));
    } finally {
      await p.stop();
    }
  });

  test('an unreadable window.json is ignored with one line and replaced at the next change', async () => {
    const display = await displayWithWindowManager();
    const p = await startProgram({ state: weekendState(), display, configFiles: { 'vantreo/window.json': '{"fullscreen": "yes"' } });
    try {
      await waitForPageSize(p, [1024, 768], 'the first window size');
      const lines = p.driverLog().split('\n').filter((l) => l.includes('window.json'));
      assert.equal(lines.length, 1, p.driverLog());
      assert.match(lines[0], /^vantreo: window\.json ignored: .*window\.json: parse error/);
      await openSettings(p);
      await flip(p, 'Full screen', true);
      await waitForPageSize(p, [1920, 1080], 'full screen');
      assert.equal(readWindowFile(p).fullscreen, true);
    } finally {
      await p.stop();
    }
  });
});

describe('keep the screen on', () => {
  // Each case puts some of the three services on the bus; the program must use the first of them.
  const cases = [
    { name: 'the portal first', present: ['portal', 'screenSaver', 'gnomeSession'], used: 'portal' },
    { name: 'else the ScreenSaver service', present: ['screenSaver', 'gnomeSession'], used: 'screenSaver' },
    { name: 'else the GNOME session manager', present: ['gnomeSession'], used: 'gnomeSession' },
  ];
  for (const c of cases) {
    test(`asks ${c.name} at the start and lets go at the end`, async () => {
      const bus = await startSessionBus();
      const mocks = {};
      let p;
      try {
        for (const name of c.present) mocks[name] = await startMock(bus.address, SERVICES[name]);
        p = await startProgram({ state: weekendState(), env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
        const used = SERVICES[c.used];
        await waitFor(() => mocks[c.used].calls().includes(used.hold), { what: `${c.used} to be asked` });
        assert.doesNotMatch(mocks[c.used].calls(), new RegExp(`\\b${used.release}\\b`));
        if (c.used === 'portal') assert.match(mocks.portal.calls(), /Inhibit "" 8 /);
        if (c.used === 'gnomeSession') assert.match(mocks.gnomeSession.calls(), /Inhibit "vantreo" 0 "[^"]+" 8/);
        await p.closeWindow();
        assert.match(mocks[c.used].calls(), new RegExp(`\\b${used.release}\\b`));
        // Others may read a service's properties (GTK does), but nothing is inhibited there.
        for (const other of c.present.filter((n) => n !== c.used)) {
          assert.doesNotMatch(mocks[other].calls(), /\b(Inhibit|UnInhibit|Uninhibit|Close)\b/, other);
        }
        assert.doesNotMatch(p.driverLog(), /keep the screen on/);
      } finally {
        await p?.stop();
        for (const mock of Object.values(mocks)) await mock.stop();
        await bus.stop();
      }
    });
  }

  test('with the switch off nothing is asked; the switch holds and releases at once', async () => {
    const bus = await startSessionBus();
    const mock = await startMock(bus.address, SERVICES.screenSaver);
    let p;
    try {
      p = await startProgram({
        state: weekendState(),
        env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
        configFiles: { 'vantreo/window.json': JSON.stringify({ keepScreenOn: false }) },
      });
      await openSettings(p);
      assert.equal(await switchState(p, 'Keep the screen on'), 'false');
      await sleep(1500);
      assert.doesNotMatch(mock.calls(), /Inhibit/);
      await flip(p, 'Keep the screen on', true);
      await waitFor(() => mock.calls().includes('Inhibit'), { what: 'Inhibit after the switch' });
      await flip(p, 'Keep the screen on', false);
      await waitFor(() => mock.calls().includes('UnInhibit'), { what: 'UnInhibit after the switch' });
      assert.equal(readWindowFile(p).keepScreenOn, false);
      const inhibitCalls = () => mock.calls().split('\n').filter((l) => /Inhibit/.test(l));
      const calls = inhibitCalls();
      await p.closeWindow();
      assert.deepEqual(inhibitCalls(), calls, 'nothing more at the end');
    } finally {
      await p?.stop();
      await mock.stop();
      await bus.stop();
    }
  });

  test('with no service on the bus the program runs and says so in one line', async () => {
    const bus = await startSessionBus();
    let p;
    try {
      p = await startProgram({ state: weekendState(), env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
      await waitFor(
        () => p.executeScript('const e = document.querySelector(".headline"); return e && e.textContent === "Scuderia Nord"'),
        { what: 'the board' },
      );
      const lines = await waitFor(() => {
        const found = p.driverLog().split('\n').filter((l) => l.includes('keep the screen on'));
        return found.length > 0 && found;
      }, { what: 'the notice' });
      assert.deepEqual(lines, ['vantreo: keep the screen on: no desktop service answered; the X screen saver is suspended instead']);
    } finally {
      await p?.stop();
      await bus.stop();
    }
  });
});

describe('start with this computer', () => {
  test('the switch writes and removes the autostart entry', async () => {
    const p = await startProgram({ state: weekendState() });
    const entry = path.join(p.configDir, 'autostart', 'vantreo.desktop');
    try {
      await openSettings(p);
      assert.equal(await switchState(p, 'Start with this computer'), 'false');
      await flip(p, 'Start with this computer', true);
      const text = fs.readFileSync(entry, 'utf8');
      assert.match(text, /^\[Desktop Entry\]\n/);
      // The installed program when there is one, else this build.
      const installed = fs.existsSync('/usr/bin/vantreo');
      const program = installed ? '/usr/bin/vantreo' : programPath();
      assert.ok(text.split('\n').includes(`Exec=${program}`), text);
      assert.ok(text.split('\n').includes(`TryExec=${program}`), text);
      const note = await p.executeScript('return (document.querySelector(".screen-note")?.textContent ?? "").replace(/\\s+/g, " ").trim()');
      assert.equal(
        note,
        installed ? '' : `Starts the program in a build folder (${program}): install Vantreo so that it still starts when that folder is gone.`,
      );
      await p.executeScript('document.querySelector(".screen-note, .screen-section")?.scrollIntoView({ block: "end" })');
      await p.screenshot(path.join(shotDir, 'start-with-computer.png'));
      assert.ok(text.split('\n').includes('Type=Application'), text);
      const v = spawnSync('desktop-file-validate', [entry], { encoding: 'utf8' });
      assert.equal(v.status, 0, v.stdout + v.stderr);
      await flip(p, 'Start with this computer', false);
      assert.equal(fs.existsSync(entry), false);
    } finally {
      await p.stop();
    }
  });
});

describe('the chosen monitor', { skip: !haveDummyXorg() && 'Xorg with the dummy driver is not installed' }, () => {
  test('goes to the chosen monitor, full screen; waits on the primary while it is unplugged', async () => {
    const display = await twoMonitorDisplay();
    display.plugTv();
    let p = await startProgram({ state: weekendState(), display });
    try {
      await openSettings(p);
      const options = await p.executeScript('return [...document.querySelectorAll("#s-monitor option")].map((o) => o.textContent)');
      assert.deepEqual(options, ['DUMMY0 1920 × 1080 (primary)', 'DUMMY1 1280 × 800']);
      await p.executeScript(
        `const s = document.querySelector('#s-monitor'); s.value = 'DUMMY1'; s.dispatchEvent(new Event('change', { bubbles: true }));`,
      );
      await waitForWindowFile(p, (w) => w.monitor === 'DUMMY1', 'window.json to hold the monitor');
      await flip(p, 'Full screen', true);
      await waitForPageSize(p, [1280, 800], 'full screen on the second monitor');
      await waitFor(async () => (await p.session.windowRect()).x === 1920, { what: 'the window on DUMMY1' });

      // Unplugged: the window goes to the primary monitor; the choice stays.
      display.unplugTv();
      await waitFor(async () => (await p.session.windowRect()).x < 1920, { what: 'the window back on DUMMY0' });
      assert.equal(readWindowFile(p).monitor, 'DUMMY1');

      // Plugged back in: the window goes there again, full screen.
      display.plugTv();
      await waitFor(async () => (await p.session.windowRect()).x === 1920, { what: 'the window on DUMMY1 again' });
      await waitForPageSize(p, [1280, 800], 'full screen on the second monitor again');

      // Started while the TV is unplugged: on the primary monitor; when it appears, there.
      display.unplugTv();
      p = await p.restart();
      const rect = await p.session.windowRect();
      assert.ok(rect.x >= 0 && rect.x < 1920, JSON.stringify(rect));
      await waitForPageSize(p, [1920, 1080], 'full screen on the primary monitor');
      display.plugTv();
      await waitForPageSize(p, [1280, 800], 'full screen on the second monitor once it appears');
    } finally {
      await p.stop();
    }
  });
});
