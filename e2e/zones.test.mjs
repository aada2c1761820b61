// Zones with minutes on the real program: a computer at UTC+5:30 (India, no daylight saving)
// gets its own zone at the first start, and the board's clock can show the schedule's time.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { startProgram, waitFor } from './lib/harness.mjs';

const shotDir = process.env.VANTREO_E2E_SHOTS || path.join(os.tmpdir(), 'vantreo-e2e-shots');
const MIN = 60_000;
const HOUR = 60 * MIN;
const IST = 330 * MIN; // Asia/Kolkata, east of UTC
const two = (n) => String(n).padStart(2, '0');

async function clickIn(p, cls, text) {
  const xpath = `//*[contains(concat(' ', normalize-space(@class), ' '), ' ${cls} ')]//button[normalize-space(.)=${JSON.stringify(text)}]`;
  const el = await waitFor(() => p.session.find('xpath', xpath), { what: `"${text}" in .${cls}` });
  await el.click();
}

async function gone(p, css) {
  await waitFor(async () => (await p.findAll(css)).length === 0, { what: `${css} to go` });
}

/** The page's own now with the texts of the clock's two lines and the countdown, read together. */
function header(p) {
  return p.executeScript(`
    const clock = document.querySelector('.dateTime');
    const line = clock.querySelector('.dateTime-computer');
    return {
      now: Date.now(),
      clock: clock.firstElementChild.textContent.trim(),
      // As drawn: a space the layout swallows is missing here too.
      line: line ? line.innerText.trim() : null,
      countdown: document.querySelector('.mainTime').textContent.trim(),
      name: document.querySelector('.mainText').textContent.trim(),
    };`);
}

/** "H:MM:SS" of an instant in a zone given in ms east of UTC, computed here, not by the page. */
function clockIn(ms, east) {
  const d = new Date(ms + east);
  return `${d.getUTCHours()}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())}`;
}

/** The board redraws once a second, so its text may be up to a second behind the read of now. */
function assertClock(shown, now, east, what) {
  const fits = [now, now - 1000].map((t) => clockIn(t, east));
  assert.ok(fits.includes(shown), `${what}: ${shown}, expected one of ${fits.join(', ')}`);
}

function assertComputerLine(line, now, east) {
  const fits = [now, now - 1000].map((t) => `This computer: ${clockIn(t, east).replace(/:\d\d$/, '')}`);
  assert.ok(fits.includes(line), `${line}, expected one of ${fits.join(', ')}`);
}

describe('a computer at UTC+5:30', () => {
  test('gets UTC+5:30 at its first start, and an event typed for 14:00 counts down to 14:00 local', async () => {
    const p = await startProgram({ env: { TZ: 'Asia/Kolkata' }, size: [1280, 800], screen: [1280, 800] });
    try {
      assert.equal(fs.existsSync(p.statePath), false, 'a first start');
      assert.equal((await p.call('GetState')).value.timezone, 'UTC+5:30');
      const zones = (await p.call('GetAvailableTimezones')).value;
      assert.equal(zones.length, 39);
      assert.ok(zones.includes('UTC+5:30') && zones.includes('UTC+5:45') && zones.includes('UTC-3:30'));

      // 14:00 in India on the next day at least an hour away.
      const localNow = Date.now() + IST;
      let day = Math.floor(localNow / (24 * HOUR)) * 24 * HOUR;
      if (day + 14 * HOUR - localNow < HOUR) day += 24 * HOUR;
      const d = new Date(day);
      const date = `${d.getUTCFullYear()}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())}`;
      const target = day + 14 * HOUR - IST; // 08:30 UTC

      await p.click('.floating-icons button[title="Events"]');
      await waitFor(() => p.find('.event-modal'), { what: 'the events panel' });
      await waitFor(() => p.findByText('UTC+5:30', { css: 'button' }), { what: 'the pack zone button' });
      await clickIn(p, 'event-modal', '+ Add Event');
      await waitFor(() => p.find('.edit-modal'), { what: 'the event form' });
      await p.setValue('#Ftype', '0');
      const name = await p.find('#Fname');
      await name.clear();
      await name.sendKeys('Race India');
      await p.setValue('#FstartDate', date);
      await p.setValue('#FstartTime', '14:00');
      await p.setValue('#Fduration', '60');
      await clickIn(p, 'edit-modal', 'Save');
      await gone(p, '.edit-modal');
      const stored = p.readState();
      assert.equal(stored.timezone, 'UTC+5:30');
      assert.equal(stored.events[0].startTime, target, '14:00 at UTC+5:30 is 08:30 UTC');
      assert.ok(await p.findByText('14:00 · 60min', { exact: false }), 'listed at 14:00');
      await clickIn(p, 'event-modal', 'ACTIVATE');
      await gone(p, '.event-modal');

      await waitFor(async () => (await header(p)).name === 'Race India', { what: 'the event on the board' });
      const h = await header(p);
      const left = target - h.now;
      let shownMs;
      let m;
      if ((m = /^(\d+) Days? (\d\d):(\d\d)$/.exec(h.countdown))) {
        shownMs = (Number(m[1]) * 24 * 60 + Number(m[2]) * 60 + Number(m[3])) * MIN;
        assert.ok(left - shownMs >= 0 && left - shownMs < MIN, `${h.countdown} for ${left} ms`);
      } else {
        m = /^(\d\d):(\d\d):(\d\d)$/.exec(h.countdown);
        assert.ok(m, h.countdown);
        shownMs = ((Number(m[1]) * 60 + Number(m[2])) * 60 + Number(m[3])) * 1000;
        // The board ticks once a second.
        assert.ok(Math.abs(left - shownMs) < 2000, `${h.countdown} for ${left} ms`);
      }
      assertClock(h.clock, h.now, IST, "the computer's own time, as before");
    } finally {
      await p.stop();
    }
  });
});

describe("the schedule's clock", () => {
  test('shows track time with the computer\'s line, and goes back to one line on "This computer\'s time"', async () => {
    const state = {
      settings: { offset: 2 * MIN, teamname: 'Darwin Crew', logoData: '', showLogo: false, clockShows: 'schedule' },
      events: [],
      timezone: 'UTC+9:30',
    };
    const p = await startProgram({ state, env: { TZ: 'Asia/Kolkata' }, size: [1280, 800], screen: [1280, 800] });
    try {
      // The track's time with the clock offset, and the computer's own time below it.
      await waitFor(async () => (await header(p)).line !== null, { what: 'the second line' });
      let h = await header(p);
      assertClock(h.clock, h.now + 2 * MIN, 570 * MIN, 'track time with the offset');
      assertComputerLine(h.line, h.now, IST);

      fs.mkdirSync(shotDir, { recursive: true });
      await p.screenshot(path.join(shotDir, 'zones-schedule-clock-1280.png'));

      await p.click('.floating-icons button[title="Settings"]');
      const select = await waitFor(() => p.find('#s-clock-shows'), { what: 'the Clock shows control' });
      assert.equal(await select.property('value'), 'schedule');
      await p.setValue('#s-clock-shows', 'computer');
      await waitFor(async () => (await header(p)).line === null, { what: 'one line again' });
      h = await header(p);
      assertClock(h.clock, h.now, IST, "the computer's time, without the offset");
      await waitFor(() => p.readState().settings.clockShows === 'computer', { what: 'the setting stored' });
    } finally {
      await p.stop();
    }
  });
});
