// Import on the real program: a published calendar of a race weekend through the dialog hook,
// the preview, the board counting down to the first imported session, and a revised file that
// changes exactly the moved session.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startProgram, waitFor } from './lib/harness.mjs';

const MIN = 60_000;

// A time as the organiser's calendar writes it: local in London, with the zone's TZID.
function londonLocal(ms) {
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat('en-GB', {
      timeZone: 'Europe/London', year: 'numeric', month: '2-digit', day: '2-digit',
      hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23',
    }).formatToParts(new Date(ms)).map((p) => [p.type, p.value]),
  );
  return `${parts.year}${parts.month}${parts.day}T${parts.hour}${parts.minute}${parts.second}`;
}
const utc = (ms) => new Date(ms).toISOString().replace(/[-:]/g, '').replace(/\.\d+Z$/, 'Z');

function weekendCalendar(first, qualifyingShift = 0) {
  const lines = [
    'BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Series//Timetable//EN',
    'BEGIN:VTIMEZONE', 'TZID:Europe/London',
    'BEGIN:DAYLIGHT', 'TZOFFSETFROM:+0000', 'TZOFFSETTO:+0100', 'DTSTART:19700329T010000',
    'RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU', 'END:DAYLIGHT',
    'BEGIN:STANDARD', 'TZOFFSETFROM:+0100', 'TZOFFSETTO:+0000', 'DTSTART:19701025T020000',
    'RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU', 'END:STANDARD', 'END:VTIMEZONE',
    'BEGIN:VEVENT', 'UID:fp1-2026@series.example', `DTSTART:${utc(first)}`, 'DURATION:PT1H',
    'SUMMARY:Free Practice 1', 'CATEGORIES:Track', 'END:VEVENT',
    'BEGIN:VEVENT', 'UID:brief-2026@series.example', `DTSTART;TZID=Europe/London:${londonLocal(first - 45 * MIN)}`,
    `DTEND;TZID=Europe/London:${londonLocal(first - 15 * MIN)}`, 'SUMMARY:Drivers briefing',
    'CATEGORIES:Organizational', 'END:VEVENT',
    'BEGIN:VEVENT', 'UID:q-2026@series.example',
    `DTSTART;TZID=Europe/London:${londonLocal(first + 24 * 60 * MIN + qualifyingShift)}`, 'DURATION:PT45M',
    'SUMMARY:Qualifying', 'END:VEVENT',
    'BEGIN:VEVENT', 'UID:gala-2026@series.example', 'DTSTART;VALUE=DATE:20261231', 'SUMMARY:Gala dinner', 'END:VEVENT',
    'BEGIN:VEVENT', 'UID:fp0-2026@series.example', `DTSTART:${utc(first - 120 * MIN)}`, 'STATUS:CANCELLED',
    'SUMMARY:Shakedown', 'END:VEVENT',
    'END:VCALENDAR',
  ];
  return lines.join('\r\n') + '\r\n';
}

async function clickIn(p, css, text) {
  const xpath = `//*[contains(concat(' ', normalize-space(@class), ' '), ' ${css} ')]//button[normalize-space(.)=${JSON.stringify(text)}]`;
  const el = await waitFor(() => p.session.find('xpath', xpath), { what: `"${text}" in .${css}` });
  await el.click();
}

async function headings(p) {
  return p.executeScript(
    "return [...document.querySelectorAll('.import-popup h6')].map((h) => h.textContent.trim())",
  );
}

describe('import of a published timetable', () => {
  let p;
  let dir;
  const first = Math.floor((Date.now() + 40 * MIN) / MIN) * MIN;
  const file = () => path.join(dir, 'timetable.ics');

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vantreo-import-'));
    fs.writeFileSync(file(), weekendCalendar(first));
    p = await startProgram({
      state: { settings: { offset: 0, teamname: 'Pit Crew', logoData: '', showLogo: false }, events: [], timezone: 'UTC+1' },
      env: { VANTREO_TEST_DIALOG_PATH: file() },
    });
    await p.click('.floating-icons button[title="Events"]');
    await waitFor(() => p.find('.event-modal'), { what: 'the events panel' });
  });
  after(async () => {
    await p?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('the preview lists what comes in and what is left out; applied, the board counts down to it', async () => {
    await clickIn(p, 'event-modal', 'Import');
    await waitFor(() => p.find('.import-popup'), { what: 'the preview' });
    assert.deepEqual(await headings(p), ['To add (3)', 'Left out (2)']);
    assert.ok(await p.findByText('all-day event'));
    assert.ok(await p.findByText('cancelled'));
    // Nothing changed before the operator says so.
    assert.deepEqual(p.readState().events, []);

    await clickIn(p, 'import-popup', 'Import');
    await waitFor(async () => (await p.findAll('.import-popup')).length === 0, { what: 'the preview to close' });
    const events = p.readState().events;
    assert.deepEqual(
      events.map((e) => [e.name, e.startTime, e.duration, e.type]),
      [
        ['Drivers briefing', first - 45 * MIN, 30 * MIN, 1],
        ['Free Practice 1', first, 60 * MIN, 0],
        ['Qualifying', first + 24 * 60 * MIN, 45 * MIN, 0],
      ],
    );

    await clickIn(p, 'event-modal', 'ACTIVATE');
    const name = await waitFor(async () => {
      const text = await p.executeScript("return document.querySelector('.mainText')?.textContent.trim()");
      return text === 'Free Practice 1' ? text : null;
    }, { what: 'the first session on the board' });
    assert.equal(name, 'Free Practice 1');
    const countdown = await p.executeScript("return document.querySelector('.mainTime').textContent.trim()");
    const [mm, ss] = countdown.split(':').map(Number);
    const shown = (mm * 60 + ss) * 1000;
    const remaining = first - Date.now();
    assert.ok(Math.abs(shown - remaining) < 3000, `countdown ${countdown} for ${remaining} ms`);
  });

  test('a revised file changes exactly the moved session', async () => {
    fs.writeFileSync(file(), weekendCalendar(first, 15 * MIN));
    await p.click('.floating-icons button[title="Events"]');
    await waitFor(() => p.find('.event-modal'), { what: 'the events panel' });
    await clickIn(p, 'event-modal', 'Import');
    await waitFor(() => p.find('.import-popup'), { what: 'the preview' });
    assert.deepEqual(await headings(p), ['To change (1)', 'Left out (2)']);
    const change = await p.executeScript(
      "const li = document.querySelector('.import-popup section[aria-label=\"To change\"] li'); return li.textContent.replace(/\\s+/g, ' ').trim()",
    );
    const hhmm = (ms) => new Date(ms + 3_600_000).toISOString().slice(11, 16);  // the schedule's UTC+1
    assert.equal(change, `Qualifying${hhmm(first + 24 * 60 * MIN)} → ${hhmm(first + 24 * 60 * MIN + 15 * MIN)}`);
    await clickIn(p, 'import-popup', 'Import');
    await waitFor(async () => (await p.findAll('.import-popup')).length === 0, { what: 'the preview to close' });
    const qualifying = p.readState().events.find((e) => e.name === 'Qualifying');
    assert.equal(qualifying.startTime, first + 24 * 60 * MIN + 15 * MIN);
    assert.equal(p.readState().events.length, 3);
  });
});
