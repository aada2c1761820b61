// The live board on the real program: what it shows from a prepared state file,
// the highlights, the squeeze of a too-wide line and the footer link.

import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startProgram, waitFor } from './lib/harness.mjs';

const MIN = 60_000;
const DAY = 86_400_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const shotDir = process.env.VANTREO_E2E_SHOTS || path.join(os.tmpdir(), 'vantreo-e2e-shots');

// A three-day race weekend: (day, minutes after the first track session, minutes long, type, name).
const WEEKEND = [
  [0, -180, 120, 1, 'Scrutineering'],
  [0, -45, 30, 1, 'Drivers briefing'],
  [0, 0, 60, 0, 'Free Practice 1'],
  [0, 150, 60, 0, 'Free Practice 2'],
  [0, 270, 30, 1, 'Team debrief'],
  [1, -60, 30, 1, 'Drivers briefing'],
  [1, 0, 45, 0, 'Free Practice 3'],
  [1, 120, 60, 0, 'Qualifying'],
  [1, 240, 20, 0, 'Sprint qualifying'],
  [1, 330, 30, 1, 'Strategy meeting'],
  [2, -90, 30, 1, 'Drivers briefing'],
  [2, 0, 20, 0, 'Warm-up'],
  [2, 120, 90, 0, 'Race 1'],
  [2, 300, 120, 0, 'Race 2'],
  [2, 440, 20, 1, 'Podium ceremony'],
];

/** The weekend with its first track session firstIn minutes from now (negative: already running). */
function weekend({ firstIn, team = 'Scuderia Nord', settings = {} }) {
  const first = Math.floor((Date.now() + firstIn * MIN) / 1000) * 1000;
  const events = WEEKEND.map(([day, at, length, type, name], i) => ({
    id: (0x10000000 + i).toString(16),
    name,
    startTime: first + day * DAY + at * MIN,
    duration: length * MIN,
    type,
  })).sort((a, b) => a.startTime - b.startTime);
  return {
    settings: { offset: 0, teamname: team, logoData: '', showLogo: false, ...settings },
    events,
    timezone: 'UTC+1',
  };
}

const text = (program, css) =>
  program.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent : null', [css]);

const computed = (program, css, prop) =>
  program.executeScript('return getComputedStyle(document.querySelector(arguments[0]))[arguments[1]]', [css, prop]);

async function boardShown(program, team) {
  await waitFor(async () => (await text(program, '.headline')) === team, { what: 'the team name on the board' });
}

describe('board with a running track session', () => {
  let program;
  before(async () => {
    const colors = {
      background: '#000000', teamname: '#ffffff', clock: '#ffffff', nextName: '#ffffff', nextCountdown: '#ffcc00',
      futureTrack: '#ffffff', futureOrga: '#ffffff', orgaBar: '#ffffff', separators: '#ff0000',
    };
    const fontSizes = { teamname: 8, clock: 6, nextName: 12, nextCountdown: 19, futureTrack: 3, orgaBar: 5 };
    program = await startProgram({ state: weekend({ firstIn: -5, settings: { colors, fontSizes } }), size: [1920, 1080], screen: [1920, 1080] });
    await boardShown(program, 'Scuderia Nord');
  });
  after(() => program?.stop());

  test('shows PITLANE OPEN with a countdown to the end on a steady green band', async () => {
    await program.screenshot(path.join(shotDir, 'board-running-1920.png'));
    assert.equal(await text(program, '.mainText'), 'PITLANE OPEN');
    const left = /^(\d\d):(\d\d)$/.exec(await text(program, '.mainTime'));
    assert.ok(left, 'minutes and seconds');
    const minutes = Number(left[1]) + Number(left[2]) / 60;
    assert.ok(minutes > 53 && minutes <= 55, `about 55 minutes to the end, got ${minutes}`);
    assert.equal(await computed(program, '.mainTime', 'backgroundColor'), 'rgb(0, 255, 0)');
  });

  test('the clock advances every second', async () => {
    const first = await text(program, '.dateTime');
    assert.match(first, /^\d{1,2}:\d\d:\d\d$/);
    await waitFor(async () => (await text(program, '.dateTime')) !== first, { timeoutMs: 2500, what: 'the clock' });
  });

  test('lists the next two sessions not yet started and the next organisational event', async () => {
    const rows = await program.executeScript(
      `return [...document.querySelectorAll('.future-event-row')].map((r) =>
         [...r.querySelectorAll('.future-col')].map((c) => c.textContent))`,
    );
    assert.equal(rows.length, 2);
    assert.deepEqual(rows.map((r) => r.slice(0, 2)), [
      ['Free Practice 2', '01:00'],
      ['Free Practice 3', '00:45'],
    ]);
    assert.match(rows[0][2], /^\d\d:\d\d$|^1 Day$/);
    assert.match(rows[1][2], /^\d\d:\d\d$|^\d Days?$/); // today just after midnight in the zone

    const orga = await program.executeScript(
      `return [...document.querySelectorAll('.orgaText .orga-col')].map((c) => c.textContent)`,
    );
    assert.equal(orga[1], 'Team debrief');
    assert.match(orga[0], /^\d\d:\d\d$/);
    assert.match(orga[2], /^\d\d:\d\d:\d\d$|^1 Day$/);
  });

  test('draws the colours and font sizes of the state file', async () => {
    assert.equal(await computed(program, '.mainTime', 'color'), 'rgb(255, 204, 0)');
    assert.equal(await computed(program, '.table-separator', 'borderTopColor'), 'rgb(255, 0, 0)');
    const [size, height] = await program.executeScript(
      `return [parseFloat(getComputedStyle(document.querySelector('.mainText')).fontSize), innerHeight]`,
    );
    assert.ok(Math.abs(size - 0.12 * height) < 1, `12vh of ${height} is ${0.12 * height}, drawn ${size}`);
  });

  test('the page does not scroll and the board lines do not overlap', async () => {
    const layout = await program.executeScript(`
      const box = (c) => document.querySelector(c).getBoundingClientRect();
      return {
        scroll: [document.documentElement.scrollWidth, document.documentElement.clientWidth, scrollY],
        order: ['.headline', '.dateTime', '.mainText', '.mainTime', '.future-events', '.orgaText'].map((c) => [box(c).top, box(c).bottom]),
        height: innerHeight,
      };`);
    assert.ok(layout.scroll[0] <= layout.scroll[1], 'no horizontal overflow');
    assert.equal(layout.scroll[2], 0);
    for (let i = 1; i < layout.order.length; i++) {
      assert.ok(layout.order[i][0] >= layout.order[i - 1][1] - 1, `line ${i} starts below line ${i - 1}`);
    }
    assert.ok(layout.order.at(-1)[1] <= layout.height, 'the orga bar is inside the window');
  });

  test('the footer link leaves the board in the window', async () => {
    const before = await program.executeScript('return location.href');
    const link = await program.find('.footer-bar a');
    await link.click();
    await sleep(500);
    assert.equal(await program.executeScript('return location.href'), before);
    assert.equal(await text(program, '.headline'), 'Scuderia Nord');
  });
});

describe('board a few minutes before the start, in a small window', () => {
  const longName = 'Scuderia Nord Racing Endurance Division Northern Europe GT3 Pro-Am Championship Team';
  let program;
  before(async () => {
    program = await startProgram({ state: weekend({ firstIn: 3, team: longName }), size: [1024, 768], screen: [1024, 768] });
    await boardShown(program, longName);
  });
  after(() => program?.stop());

  test('names the next session and flashes the countdown red', async () => {
    await program.screenshot(path.join(shotDir, 'board-urgent-1024.png'));
    assert.equal(await text(program, '.mainText'), 'Free Practice 1');
    assert.match(await text(program, '.mainTime'), /^0[23]:\d\d$/);
    const seen = new Set();
    for (let i = 0; i < 12; i++) {
      seen.add(await computed(program, '.mainTime', 'backgroundColor'));
      await sleep(120);
    }
    assert.deepEqual([...seen].sort(), ['rgb(255, 0, 0)', 'rgba(0, 0, 0, 0)']);
    // The list starts with the same session while it waits for its start.
    assert.equal(await text(program, '.future-event-row .future-col'), 'Free Practice 1');
  });

  test('fits a too-wide team name onto one line inside the window, clear of the floating buttons', async () => {
    const fit = await program.executeScript(`
      const e = document.querySelector('.headline');
      const r = e.getBoundingClientRect();
      const cs = getComputedStyle(e);
      const buttons = document.querySelector('.floating-icons').getBoundingClientRect();
      return { left: r.left, right: r.right, height: r.height, line: parseFloat(cs.fontSize) * 1.15,
               whiteSpace: cs.whiteSpace, transform: cs.transform, width: innerWidth, buttons: buttons.left };`);
    assert.equal(fit.whiteSpace, 'nowrap');
    // Squeezed across, and at most that much down: never stretched, never more than 20 % narrow.
    const [a, , , d] = fit.transform.match(/^matrix\(([^)]*)\)/)[1].split(', ').map(Number);
    assert.ok(a < 1 && a <= d && d <= 1 && a / d >= 0.8 - 1e-6, `scale ${a} across, ${d} down`);
    assert.ok(fit.left >= -1 && fit.right <= fit.buttons + 1, `inside the window, left of the buttons: ${fit.left}..${fit.right}`);
    assert.ok(fit.right - fit.left > (fit.width - 2 * (fit.width - fit.buttons)) * 0.9, 'uses the width');
    assert.ok(fit.height < fit.line * d * 1.5, `one line: ${fit.height} for a line of ${fit.line} scaled ${d}`);
  });
});
