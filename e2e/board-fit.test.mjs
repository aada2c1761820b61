// Every line of the board fits the screen: the served board in a real Chromium from a phone held
// upright to a 4K television, and the main window from its smallest size, panels closed and open.
// Screenshots of each land in a temporary folder, named on standard error; with
// VANTREO_UPDATE_SCREENSHOTS=1 they replace the kept ones in data/screenshots/fit/ (look at them
// after a layout change). A test run thus never changes the work tree.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startChromium } from './lib/chromium.mjs';
import { BOARD_LINES, OUTSIDE_SCRIPT } from './lib/fit.mjs';
import { freePort, startProgram, waitFor } from './lib/harness.mjs';

const MIN = 60_000;
const DAY = 24 * 60 * MIN;
const keptShots = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'data', 'screenshots', 'fit');
const shotDir = process.env.VANTREO_UPDATE_SCREENSHOTS === '1'
  ? keptShots
  : fs.mkdtempSync(path.join(os.tmpdir(), 'vantreo-fit-shots-'));
console.error(`# board-fit screenshots in ${shotDir}`);

const TEAM = 'Scuderia Automobilistica Nordschleife Endurance';
const LONG_EVENT = 'Qualifying 2 for the 24 Hours of the Nürburgring Nordschleife';
const BRIEFING = 'Drivers briefing and track walk with the stewards';
const SIZES = [
  [320, 568],
  [390, 844],
  [768, 1024],
  [1024, 600],
  [1920, 1080],
  [3840, 2160],
];

// Two boards: a running session (PITLANE OPEN, the long name in the list, "2 Days" there) and a
// long-named session two days ahead (the widest countdown, "2 Days 04:xx"). In both an orga event
// a few minutes ahead makes the orga bar flash.
function boardState(kind) {
  const now = Math.floor(Date.now() / MIN) * MIN;
  const track = (name, at, minutes) => ({ name, startTime: now + at, duration: minutes * MIN, type: 0 });
  const events =
    kind === 'running'
      ? [track('Free Practice 1', -10 * MIN, 60), track('Free Practice 2', 3 * 60 * MIN, 60), track(LONG_EVENT, 2 * DAY + 4 * 60 * MIN, 45)]
      : [track(LONG_EVENT, 2 * DAY + 5 * 60 * MIN, 45), track('Warm-up', 3 * DAY, 20)];
  events.push({ name: BRIEFING, startTime: now + 5 * MIN, duration: 30 * MIN, type: 1 });
  events.forEach((e, i) => (e.id = `f17${i}0000`));
  return { settings: { offset: 0, teamname: TEAM, logoData: '', showLogo: false }, events, timezone: 'UTC+1' };
}

// Two frames: every fit asked for has run.
function framesPassed(session) {
  return session.executeAsync(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
  );
}

async function outside(session, panelLeft = null, clear = null) {
  const { outside: bad, seen } = await session.executeScript(OUTSIDE_SCRIPT, [BOARD_LINES, panelLeft, clear]);
  assert.ok(seen >= 8, `only ${seen} text boxes found on the board`);
  return bad;
}

// The texts the board must show whole (read from the page, squeezed or not).
async function boardTexts(session) {
  return session.executeScript(
    'return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.replace(/\\s+/g, " ").trim())',
    [BOARD_LINES],
  );
}

// The spaces of "2 Days 04:52" are shown: each takes room between its neighbours (a bare
// space between the flex cells of a countdown is dropped by the layout).
const COUNTDOWN_SPACES_SCRIPT = `
const row = document.querySelector('.mainTime .cells');
if (!row) return [];
const range = document.createRange();
return [...row.childNodes].filter((n) => n.textContent === ' ').map((n) => {
  range.selectNode(n);
  return range.getBoundingClientRect().width;
});
`;

async function expectDaysSpaces(session) {
  const spaces = await session.executeScript(COUNTDOWN_SPACES_SCRIPT);
  assert.equal(spaces.length, 2, `spaces in the countdown: ${JSON.stringify(spaces)}`);
  for (const width of spaces) assert.ok(width > 2, `a space of the countdown takes ${width} px`);
}

function expectTexts(texts, kind) {
  const all = texts.join(' | ');
  for (const want of [TEAM, BRIEFING]) assert.ok(all.includes(want), `${want} missing from ${all}`);
  if (kind === 'running') {
    assert.ok(all.includes('PITLANE OPEN'), all);
    assert.ok(all.includes(LONG_EVENT) && /2 Days/.test(all), all);
  } else {
    assert.ok(all.includes(LONG_EVENT), all);
    assert.match(all, /2 Days \d\d:\d\d/);
  }
}

for (const kind of ['running', 'days']) {
  describe(`the served board fits every screen (${kind})`, () => {
    let p;
    let screen;

    before(async () => {
      p = await startProgram({ state: boardState(kind), size: [1024, 768] });
      const port = await freePort();
      const answer = await p.call('SetScreens', true, port);
      assert.equal(answer.error, undefined, answer.error);
      const key = JSON.parse(fs.readFileSync(path.join(p.configDir, 'vantreo', 'screens.json'), 'utf8')).key;
      screen = await startChromium();
      await screen.open(`http://127.0.0.1:${port}/board/${key}/`);
      await waitFor(async () => (await screen.text('.orgaText')) !== null, { timeoutMs: 15_000, what: 'the board on the screen' });
    });

    after(async () => {
      await screen?.stop();
      await p?.stop();
    });

    for (const [w, h] of SIZES) {
      test(`${w} × ${h}`, async () => {
        await screen.session.cmd('POST', '/goog/cdp/execute', {
          cmd: 'Emulation.setDeviceMetricsOverride',
          params: { width: w, height: h, deviceScaleFactor: 1, mobile: w < 800 },
        });
        await waitFor(async () => (await screen.session.executeScript('return innerWidth')) === w, { what: `width ${w}` });
        // The fit runs in the next frame after the resize; give the flashing bar a cycle too.
        await new Promise((r) => setTimeout(r, 600));
        expectTexts(await boardTexts(screen.session), kind);
        if (kind === 'days') await expectDaysSpaces(screen.session);
        await framesPassed(screen.session);
        const flashing = await screen.session.executeScript('return !!document.querySelector(".orgaText.hl-flash")');
        assert.ok(flashing, 'the orga bar flashes');
        fs.mkdirSync(shotDir, { recursive: true });
        fs.writeFileSync(path.join(shotDir, `screen-${kind}-${w}x${h}.png`), Buffer.from(await screen.session.screenshot(), 'base64'));
        const bad = await outside(screen.session);
        assert.deepEqual(bad, [], `texts outside the page at ${w} × ${h}:\n${bad.join('\n')}`);
      });
    }
  });
}

describe('the main window fits its board from its smallest size, panels closed and open', () => {
  for (const [w, h] of [
    [800, 600],
    [1024, 768],
  ]) {
    test(`${w} × ${h}`, async () => {
      const p = await startProgram({ state: boardState('days'), size: [w, h], screen: [1280, 1024] });
      try {
        const inner = await p.executeScript('return [innerWidth, innerHeight]');
        fs.mkdirSync(shotDir, { recursive: true });
        const panels = [
          ['closed', null],
          ['settings', '.floating-icons button[title="Settings"]'],
          ['events', '.floating-icons button[title="Events"]'],
        ];
        const failures = [];
        for (const [name, button] of panels) {
          if (button) await p.click(button);
          await new Promise((r) => setTimeout(r, 700));
          expectTexts(await boardTexts(p.session), 'days');
          await expectDaysSpaces(p.session);
          await framesPassed(p.session);
          await p.screenshot(path.join(shotDir, `main-${w}x${h}-${name}.png`));
          // The settings panel stands beside the board: nothing of the board under it.
          const panelLeft =
            name === 'settings'
              ? await p.executeScript('return document.querySelector(".settings-modal").getBoundingClientRect().left')
              : null;
          // With no panel open the floating buttons stand over the board: no text under them.
          const bad = await outside(p.session, panelLeft, name === 'closed' ? '.floating-icons' : null);
          if (bad.length) failures.push(`${name} (${inner.join(' × ')}):\n${bad.join('\n')}`);
          if (button) await p.executeScript('document.querySelector(".modal-close")?.click()');
          await waitFor(async () => (await p.executeScript('return document.querySelectorAll(".modal-close").length')) === 0, {
            what: `the ${name} panel to close`,
          });
        }
        assert.deepEqual(failures, []);
      } finally {
        await p.stop();
      }
    });
  }
});
