// The program as the Debian package installs it: a release build without test hooks, started
// from VANTREO_BIN (/usr/bin/vantreo). scripts/test-package runs this file after installing the
// package, with VANTREO_VERSION set to the version it packaged and VANTREO_PACKAGE_SHOT naming
// the screenshots to keep (the board, and the help beside it as NAME-help.png).

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { startProgram, waitFor } from '../lib/harness.mjs';

const MIN = 60_000;
const version = process.env.VANTREO_VERSION;
const shot = process.env.VANTREO_PACKAGE_SHOT;

function weekendState() {
  const first = Math.floor(Date.now() / MIN + 12) * MIN;
  const sessions = [
    [-45, 30, 1, 'Drivers briefing'],
    [0, 60, 0, 'Free Practice 1'],
    [150, 60, 0, 'Free Practice 2'],
    [270, 30, 1, 'Team debrief'],
    [1440, 60, 0, 'Qualifying'],
  ];
  return {
    settings: { offset: 0, teamname: 'Scuderia Nord', logoData: '', showLogo: false },
    events: sessions.map(([at, length, type, name], i) => ({
      id: (0x20000000 + i).toString(16),
      name,
      startTime: first + at * MIN,
      duration: length * MIN,
      type,
    })),
    timezone: 'UTC+1',
  };
}

const text = (p, css) =>
  p.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null', [css]);

test('the installed program shows the board, and its help names the packaged version', async () => {
  assert.ok(version, 'VANTREO_VERSION must name the packaged version');
  const p = await startProgram({ state: weekendState(), size: [1920, 1080] });
  try {
    assert.ok(p.programPid(), 'the driver started the installed program');
    await waitFor(async () => (await text(p, '.headline')) === 'Scuderia Nord', { what: 'the team name' });
    assert.equal(await text(p, '.mainText'), 'Free Practice 1');
    assert.match(await text(p, '.mainTime'), /^\d\d:\d\d$/);
    assert.equal(await p.title(), 'Vantreo');
    if (shot) await p.screenshot(shot);

    await p.click('[aria-label="Help"]');
    const shown = await waitFor(() => text(p, '.help-modal .help-version'), { what: 'the help dialog' });
    assert.equal(shown, `Version ${version}`);
    if (shot) {
      // Two animation frames: the dialog is painted, not only in the document.
      await p.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));');
      await p.screenshot(shot.replace(/\.png$/, '-help.png'));
    }
  } finally {
    await p.stop();
  }
});
