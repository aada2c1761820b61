// The garage window of the real vantreo.exe under Wine on two monitors: the settings page's
// Screen calls played over the loopback web view, and what they do seen from outside the
// program (the X server, the registry, window.json, Wine's own trace of the execution state).
//
// Run by scripts/test-windows-package on its two-monitor Xorg display, with VANTREO_EXE (the
// test build of vantreo.exe), WINEPREFIX (a prefix of the test's own) and
// VANTREO_EXPECT_MONITORS ("x,y,w,h;x,y,w,h": the display's monitors, primary first).

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { waitFor } from '../lib/harness.mjs';
import { configFolderIn, need, startWindowsProgram } from './loopback-page.mjs';

const root = path.resolve(import.meta.dirname, '../..');
const shotDir = process.env.VANTREO_E2E_SHOTS || path.join(os.tmpdir(), 'vantreo-e2e-shots');
const runKey = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';
// SetThreadExecutionState's flags: ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED, and ES_CONTINUOUS alone.
const HELD = '0x80000003';
const RELEASED = '0x80000000';
// Not black, so that the black window stands out in the screenshot.
const ROOT_COLOUR = '#405060';

const run = (command, args) => execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

function expectedMonitors() {
  return need('VANTREO_EXPECT_MONITORS')
    .split(';')
    .map((m) => {
      const [x, y, width, height] = m.split(',').map(Number);
      return { x, y, width, height };
    });
}

// The program's top-level X window by its title, where the X server has it.
function windowRect() {
  const ids = run('xdotool', ['search', '--name', '^Vantreo$']).split('\n').filter(Boolean);
  const shown = [];
  for (const id of ids) {
    const info = run('xwininfo', ['-id', id]);
    if (!/Map State: IsViewable/.test(info)) continue;
    const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
    shown.push({
      x: number('Absolute upper-left X'),
      y: number('Absolute upper-left Y'),
      width: number('Width'),
      height: number('Height'),
    });
  }
  assert.equal(shown.length, 1, `windows titled "Vantreo" on the display: ${JSON.stringify(shown)}`);
  return shown[0];
}

const inside = (inner, outer) =>
  inner.x >= outer.x &&
  inner.y >= outer.y &&
  inner.x + inner.width <= outer.x + outer.width &&
  inner.y + inner.height <= outer.y + outer.height;

// The Run value "Vantreo" as the registry gives it, or null when it is not there.
function runValue() {
  let out;
  try {
    out = run(path.join(root, 'scripts/wine-run'), ['reg', 'query', runKey, '/v', 'Vantreo']);
  } catch {
    return null;
  }
  const value = /^\s*Vantreo\s+REG_SZ\s+(.*)$/m.exec(out.replace(/\r/g, ''));
  assert.ok(value, `reg query gave: ${out}`);
  return value[1];
}

// SetThreadExecutionState as Wine traces it: [thread, flags] in order.
function executionStates(stderr) {
  return [...stderr.matchAll(/^([0-9a-f]+):warn:ntdll:NtSetThreadExecutionState \((0x[0-9a-f]+),/gm)].map((m) => [m[1], m[2]]);
}

describe('the garage window of vantreo.exe under Wine on two monitors', () => {
  let win;
  let configFolder;
  let monitors;
  let second;

  const windowFile = () => JSON.parse(fs.readFileSync(path.join(configFolder, 'window.json'), 'utf8'));

  before(async () => {
    configFolder = configFolderIn(need('WINEPREFIX'));
    fs.rmSync(configFolder, { recursive: true, force: true });
    // A value left by an earlier run that failed half-way.
    try {
      run(path.join(root, 'scripts/wine-run'), ['reg', 'delete', runKey, '/v', 'Vantreo', '/f']);
    } catch {
      // not there
    }
    monitors = expectedMonitors();
    assert.equal(monitors.length, 2, 'VANTREO_EXPECT_MONITORS names two monitors');
    // Wine's trace of the execution state is the one sign of it outside the program.
    win = await startWindowsProgram({ env: { WINEDEBUG: '-all,warn+ntdll' } });
    await win.next((l) => l.do === 'navigate', 'the navigation to the page');
  });

  after(() => {
    win?.kill();
  });

  test('the monitor list the settings page gets names both monitors, the primary first', async () => {
    const screen = (await win.call('GetScreen')).result;
    assert.ok(screen, 'GetScreen gave no result');
    const listed = screen.monitors.filter((m) => m.connected);
    assert.deepEqual(listed.map((m) => m.primary), [true, false]);
    monitors.forEach((area, i) => {
      assert.ok(listed[i].label.startsWith(listed[i].id + ' '), `label ${listed[i].label} names ${listed[i].id}`);
      assert.ok(listed[i].label.endsWith(`${area.width} \u00d7 ${area.height}`), `label ${listed[i].label}`);
    });
    assert.notEqual(listed[0].id, listed[1].id);
    // The window opens on the primary monitor.
    assert.equal(screen.monitor, listed[0].id);
    assert.ok(inside(windowRect(), monitors[0]), 'the window is on the primary monitor');
    second = listed[1];
  });

  test('full screen on the second monitor covers exactly it; window.json records it', async () => {
    const moved = (await win.call('SetMonitor', second.id)).result;
    assert.equal(moved?.monitor, second.id);
    const full = (await win.call('SetFullscreen', true)).result;
    assert.equal(full?.fullscreen, true);
    const area = monitors[1];
    await waitFor(() => JSON.stringify(windowRect()) === JSON.stringify(area), {
      timeoutMs: 15000,
      what: `the window to cover ${JSON.stringify(area)} (it is at ${JSON.stringify(windowRect())})`,
    });
    assert.deepEqual(windowRect(), area);
    const kept = windowFile();
    assert.equal(kept.monitor, second.id);
    assert.equal(kept.fullscreen, true);

    // The whole display as a person would see it: the (black) window over the second monitor only.
    run('xsetroot', ['-solid', ROOT_COLOUR]);
    fs.mkdirSync(shotDir, { recursive: true });
    const shot = path.join(shotDir, 'windows-full-screen-second-monitor.png');
    run('import', ['-window', 'root', shot]);
    const colours = (r) =>
      run('convert', [shot, '-crop', `${r.width}x${r.height}+${r.x}+${r.y}`, '+repage', '-format', '%c', 'histogram:info:-'])
        .trim()
        .split('\n')
        .map((l) => /#[0-9A-F]{6}/i.exec(l)[0].toUpperCase());
    assert.deepEqual(colours(area), ['#000000'], 'the second monitor shows only the black window');
    assert.deepEqual(colours(monitors[0]), [ROOT_COLOUR.toUpperCase()], 'the first monitor shows only the desktop');
  });

  test('leaving full screen gives back a normal window on the second monitor', async () => {
    const left = (await win.call('SetFullscreen', false)).result;
    assert.equal(left?.fullscreen, false);
    const area = monitors[1];
    const normal = await waitFor(
      () => {
        const r = windowRect();
        return r.width < area.width && r.height < area.height && inside(r, area) ? r : null;
      },
      { timeoutMs: 15000, what: 'a normal window on the second monitor' },
    );
    // The rect is written once the window has come to rest.
    const kept = await waitFor(() => (windowFile().geometry ? windowFile() : null), { what: "the window's rect in window.json" });
    assert.equal(kept.fullscreen, false);
    assert.equal(kept.monitor, second.id);
    // The window's own rect, frame included, holds what the X server shows of it.
    assert.ok(inside(kept.geometry, area), `window.json's geometry ${JSON.stringify(kept.geometry)} is on the second monitor`);
    assert.ok(inside(normal, kept.geometry), `${JSON.stringify(normal)} lies in ${JSON.stringify(kept.geometry)}`);
  });

  test('"Start with this computer" sets the Run value to the quoted program path and removes it', async () => {
    assert.equal(runValue(), null, 'no Run value before');
    const on = (await win.call('SetStartWithComputer', true)).result;
    assert.equal(on?.startWithComputer, true);
    const program = 'Z:' + path.resolve(need('VANTREO_EXE')).replaceAll('/', '\\');
    assert.equal(runValue(), `"${program}"`);
    const off = (await win.call('SetStartWithComputer', false)).result;
    assert.equal(off?.startWithComputer, false);
    assert.equal(runValue(), null, 'the Run value is gone');
  });

  test('"Keep the screen on": the execution state is asked at start, released and asked again, always by one thread', async () => {
    // On by default: asked once at start.
    await waitFor(() => executionStates(win.stderr()).length === 1, { what: 'the execution state asked at start' });
    assert.deepEqual(executionStates(win.stderr()).map(([, flags]) => flags), [HELD]);
    const off = (await win.call('SetKeepScreenOn', false)).result;
    assert.equal(off?.keepScreenOn, false);
    await waitFor(() => executionStates(win.stderr()).length === 2, { what: 'the execution state released' });
    const on = (await win.call('SetKeepScreenOn', true)).result;
    assert.equal(on?.keepScreenOn, true);
    await waitFor(() => executionStates(win.stderr()).length === 3, { what: 'the execution state asked again' });
    const states = executionStates(win.stderr());
    assert.deepEqual(states.map(([, flags]) => flags), [HELD, RELEASED, HELD]);
    // The request ends with the thread that made it: the page's calls come on threads that end.
    for (const [thread] of states) assert.equal(thread, states[0][0], `threads: ${JSON.stringify(states)}`);
  });

  test('the harness closing the view ends the program with status 0, the screen released', async () => {
    const code = await win.close();
    assert.equal(code, 0, win.stderr());
    assert.deepEqual(executionStates(win.stderr()).map(([, flags]) => flags), [HELD, RELEASED, HELD, RELEASED]);
    win = undefined;
  });
});
