// Running late on the real program: a shift from a session on, a red flag and its resume, and a
// message, each on the main window and on a real Chromium showing the board as another screen.
// The race weekend is the shared fixture script's.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startChromium } from './lib/chromium.mjs';
import { freePort, startProgram, waitFor } from './lib/harness.mjs';

const MIN = 60_000;
const FIXTURE = process.env.VANTREO_RACE_WEEKEND || '/work/shared/fixtures/race-weekend.py';
const shotDir = process.env.VANTREO_E2E_SHOTS || path.join(os.tmpdir(), 'vantreo-e2e-shots');

// The race weekend with its first track session that many minutes from now (negative: running).
function raceWeekend(firstIn) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantreo-weekend-'));
  try {
    const file = execFileSync('python3', [FIXTURE, home, '--first-in', String(firstIn), '--zone', 'UTC'], {
      encoding: 'utf8',
    }).trim();
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
}

function text(p, css) {
  return p.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null', [css]);
}

async function clickButton(p, scope, label) {
  const xpath = `//*[contains(concat(' ', normalize-space(@class), ' '), ' ${scope} ')]//button[normalize-space(.)=${JSON.stringify(label)}]`;
  const el = await waitFor(() => p.session.find('xpath', xpath), { what: `"${label}" in .${scope}` });
  await el.click();
}

async function pressKey(p, key) {
  await p.session.cmd('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
  });
}

// The press is timed in the page itself (same machine, same clock), so the figures leave out
// how long the driver takes to deliver it.
function watchPress(p, type) {
  return p.executeScript(
    `window.__pressAt = 0;
     document.addEventListener(arguments[0], () => { window.__pressAt = Date.now(); }, { capture: true, once: true });`,
    [type],
  );
}

// Milliseconds from the watched press until every board shows what check wants.
async function untilAll(p, boards, css, check, what) {
  const seen = [];
  for (const read of boards) {
    await waitFor(async () => check(await read(css)), { timeoutMs: 5000, intervalMs: 20, what: `${what} (${css})` });
    seen.push(Date.now());
  }
  const pressedAt = await p.executeScript('return window.__pressAt');
  assert.ok(pressedAt > 0, 'the press reached the page');
  return seen.map((t) => t - pressedAt);
}

const figures = [];
function note(what, times) {
  figures.push(`${what}: main ${times[0]} ms${times.length > 1 ? `, Chromium ${times[1]} ms` : ''}`);
  for (const ms of times) assert.ok(ms < 1000, `${what} took ${ms} ms`);
}

// Runs body({ p }, screen, boards) with the program and a Chromium showing its board; body may
// put a restarted program into ctx.p. boards read an element's text on the main window and the screen.
async function withScreen(state, size, body) {
  const ctx = { p: await startProgram({ state, size, screen: size }) };
  let screen;
  try {
    const port = await freePort();
    const answer = await ctx.p.call('SetScreens', true, port);
    assert.equal(answer.error, undefined, answer.error);
    const key = JSON.parse(fs.readFileSync(path.join(ctx.p.configDir, 'vantreo', 'screens.json'), 'utf8')).key;
    screen = await startChromium({ rect: [0, 0, ...size] });
    await screen.open(`http://127.0.0.1:${port}/board/${key}`);
    await waitFor(async () => (await screen.text('.mainText')) === (await text(ctx.p, '.mainText')), {
      timeoutMs: 8000,
      what: 'the screen showing the board',
    });
    await body(ctx, screen, [(css) => text(ctx.p, css), (css) => screen.text(css)]);
  } finally {
    await screen?.stop();
    await ctx.p.stop();
  }
}

describe('running late', () => {
  before(() => fs.mkdirSync(shotDir, { recursive: true }));
  after(() => {
    if (figures.length) console.log(`# press to every board:\n#   ${figures.join('\n#   ')}`);
  });

  test('a shift from the second session by +20 min shows on the main line, the list and the screen', async () => {
    // Free Practice 1 ended ten minutes ago; Free Practice 2 is next.
    const weekend = raceWeekend(-70);
    await withScreen(weekend, [1280, 720], async ({ p }, screen, boards) => {
      assert.equal(await text(p, '.mainText'), 'Free Practice 2');
      await p.click('.floating-icons button[title="Events"]');
      const rows = await p.findAll('.event-column:first-child .event-item');
      assert.match(await rows[1].text(), /Free Practice 2/);
      const shiftButtons = await p.findAll('.event-column:first-child .event-item-actions button:nth-child(3)');
      assert.equal(await shiftButtons[1].text(), 'Shift from here');
      await shiftButtons[1].click();
      await p.sendKeys('#shift-minutes', '20');
      await watchPress(p, 'click');
      await clickButton(p, 'shift-popup', 'Shift');
      note('shift +20 min', await untilAll(p, boards, '.mainText', (t) => t === 'Free Practice 2+20 min', 'delay on the main line'));
      for (const read of boards) {
        assert.match(await read('.future-events'), /\+20 min/);
        // The team debrief after it moved too.
        assert.match(await read('.orgaText'), /\+20 min/);
      }
      const state = p.readState();
      const fp2After = state.events.find((e) => e.name === 'Free Practice 2');
      const fp2Before = weekend.events.find((e) => e.name === 'Free Practice 2');
      assert.equal(fp2After.startTime, fp2Before.startTime + 20 * MIN);
      assert.equal(fp2After.plannedStart, fp2Before.startTime);
      // The panel lists it with its delay too, and Undo shift takes it back everywhere.
      assert.match(await text(p, '.event-modal'), /\+20 min/);
      await watchPress(p, 'click');
      await clickButton(p, 'late-controls', 'Undo shift');
      note('undo shift', await untilAll(p, boards, '.mainText', (t) => t === 'Free Practice 2', 'the undone shift'));
      assert.equal(p.readState().events.find((e) => e.name === 'Free Practice 2').plannedStart, undefined);
      await clickButton(p, 'late-controls', 'Undo shift');
      assert.equal(await waitFor(() => text(p, '.late-error')), 'nothing to undo');
    });
  });

  test('a red flag freezes the countdown on both boards; resume lengthens the session', async () => {
    // Free Practice 1 runs, with about 50 minutes to go.
    await withScreen(raceWeekend(-10), [1280, 720], async (ctx, screen, boards) => {
      let p = ctx.p;
      assert.equal(await text(p, '.mainText'), 'PITLANE OPEN');
      const fp1 = p.readState().events.find((e) => e.name === 'Free Practice 1');
      // The key R asks for a second press before it stops the session.
      await p.click('.page-root');
      await pressKey(p, 'r');
      assert.equal(await waitFor(() => text(p, '.key-hint')), 'Press R again for a red flag');
      assert.equal(await text(p, '.mainText'), 'PITLANE OPEN');
      await watchPress(p, 'keydown');
      await pressKey(p, 'r');
      note('red flag (second R)', await untilAll(p, boards, '.mainText', (t) => t === 'RED FLAG', 'RED FLAG'));
      const frozen = await text(p, '.mainTime');
      await waitFor(async () => (await screen.text('.mainTime')) === frozen, { what: 'the frozen countdown on the screen' });
      await new Promise((r) => setTimeout(r, 2500));
      for (const read of boards) assert.equal(await read('.mainTime'), frozen);
      const band = await p.executeScript('return getComputedStyle(document.querySelector(".mainTime")).backgroundColor');
      assert.equal(band, 'rgb(255, 0, 0)');
      const since = p.readState().redFlagSince;
      assert.ok(since > 0);

      // The flag survives a restart of the program.
      p = ctx.p = await p.restart();
      assert.equal(await waitFor(async () => ((await text(p, '.mainText')) === 'RED FLAG' ? 'RED FLAG' : null)), 'RED FLAG');
      assert.equal(await text(p, '.mainTime'), frozen);
      // The screen comes back to the restarted program and shows the same standing board.
      await waitFor(async () => (await screen.text('.mainTime')) === frozen && (await screen.text('.mainText')) === 'RED FLAG', {
        timeoutMs: 15000,
        what: 'the screen back on the red flag',
      });

      await p.click('.floating-icons button[title="Events"]');
      await watchPress(p, 'click');
      await clickButton(p, 'late-controls', 'Resume');
      note('resume (after a restart)', await untilAll(p, boards, '.mainText', (t) => t === 'PITLANE OPEN', 'the resumed session'));
      const state = p.readState();
      const fp1After = state.events.find((e) => e.name === 'Free Practice 1');
      const stood = fp1After.duration - fp1.duration;
      assert.ok(stood >= 2500, `the session grew by ${stood} ms`);
      const fp2 = state.events.find((e) => e.name === 'Free Practice 2');
      assert.equal(fp2.startTime - fp2.plannedStart, stood);
      assert.equal(state.redFlagSince, undefined);
      // The countdown goes on from where it stood, not from where the clock is.
      const [m, s] = frozen.split(':').map(Number);
      const [m2, s2] = (await text(p, '.mainTime')).split(':').map(Number);
      assert.ok(m * 60 + s - (m2 * 60 + s2) <= 3, `${frozen} then ${m2}:${s2}`);
    });
  });

  test('a message reaches both boards within a second, flashes, and clears', async () => {
    await withScreen(raceWeekend(12), [1280, 720], async ({ p }, screen, boards) => {
      await p.click('.floating-icons button[title="Events"]');
      await p.sendKeys('#late-message', 'Q2 delayed — restart 14:20');
      await (await p.findByText('Flash', { css: 'label' })).click();
      await watchPress(p, 'click');
      await clickButton(p, 'late-controls', 'Show');
      note('message', await untilAll(p, boards, '.message-band', (t) => t === 'Q2 delayed — restart 14:20', 'the message'));
      const flashing = await screen.session.executeScript(
        'return document.querySelector(".message-band").classList.contains("message-flash")',
      );
      assert.equal(flashing, true);
      // Steady after its first ten seconds.
      await waitFor(
        () => screen.session.executeScript('return !document.querySelector(".message-band").classList.contains("message-flash")'),
        { timeoutMs: 13000, what: 'a steady message' },
      );
      await watchPress(p, 'click');
      await clickButton(p, 'late-controls', 'Clear');
      note('message cleared', await untilAll(p, boards, '.message-band', (t) => t === null, 'no message'));
    });
  });

  for (const size of [
    [1920, 1080],
    [1024, 768],
  ]) {
    test(`at ${size[0]} × ${size[1]} the countdown stays readable with a message and a red flag`, async () => {
      const weekend = raceWeekend(-10);
      const p = await startProgram({ state: weekend, size, screen: size });
      try {
        const fp2 = weekend.events.find((e) => e.name === 'Free Practice 2');
        await p.call('ShiftEvents', fp2.startTime, 20 * MIN, false);
        await p.call('SetMessage', 'Red flag in FP1 — everything after moves by about 20 min', false);
        await p.call('RedFlag');
        await p.executeScript('location.reload()');
        await waitFor(async () => (await text(p, '.mainText')) === 'RED FLAG', { what: 'the red flag' });
        await waitFor(() => text(p, '.message-band'), { what: 'the message' });
        assert.match(await text(p, '.future-events'), /\+20 min/);
        await new Promise((r) => setTimeout(r, 500));
        await p.screenshot(path.join(shotDir, `running-late-${size[0]}x${size[1]}.png`));
        // Countdown and message lie fully inside the window, and do not overlap.
        const boxes = await p.executeScript(
          `const r = (s) => { const b = document.querySelector(s).getBoundingClientRect(); return [b.top, b.bottom, b.left, b.right]; };
           return { time: r('.mainTime'), band: r('.message-band'), height: innerHeight, width: innerWidth };`,
        );
        assert.ok(boxes.time[1] <= boxes.band[0] + 1, JSON.stringify(boxes));
        assert.ok(boxes.band[1] <= boxes.height, JSON.stringify(boxes));
        assert.ok(boxes.band[2] >= -1 && boxes.band[3] <= boxes.width + 1, JSON.stringify(boxes));
      } finally {
        await p.stop();
      }
    });
  }
});
