// The ICS export on the real program: the button, the file through the test dialog
// answer, read back by python3-icalendar, and the error line for a folder no one can write.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startProgram, waitFor } from './lib/harness.mjs';

const READER = fileURLToPath(new URL('../tests/tools/read_ics.py', import.meta.url));
const HOUR = 3_600_000;
// The format has whole seconds; the fraction is dropped.
const seconds = (ms) => Math.floor(ms / 1000) * 1000;

async function clickIn(p, cls, text) {
  const xpath = `//*[contains(concat(' ', normalize-space(@class), ' '), ' ${cls} ')]//button[normalize-space(.)=${JSON.stringify(text)}]`;
  const el = await waitFor(() => p.session.find('xpath', xpath), { what: `"${text}" in .${cls}` });
  await el.click();
}

async function openPanel(p) {
  await p.click('.floating-icons button[title="Events"]');
  await waitFor(() => p.find('.event-modal'), { what: 'the events panel' });
}

describe('ICS export', () => {
  let p;
  let dir;
  const t0 = Date.UTC(2026, 11, 18);
  const events = [
    { id: '000000d1', name: 'Scrutineering, pit 4', startTime: t0 + 6 * HOUR, duration: 2 * HOUR, type: 1 },
    { id: '000000d2', name: 'Night "Race"; part 1', startTime: t0 + 23 * HOUR, duration: 2 * HOUR, type: 0 },
    { id: '000000d2', name: 'Two\nlines \\ 🏁', startTime: t0 + 26 * HOUR, duration: 0, type: 0 },
    { id: '', name: 'No id; first', startTime: t0 + 26 * HOUR + 1500, duration: 999, type: 1 },
    { id: '', name: 'x'.repeat(70) + ' 👩‍🔧 long name', startTime: t0 + 27 * HOUR, duration: -HOUR, type: 2 },
    { id: '000000d4', name: 'Year 10000', startTime: 253402300800000, duration: HOUR, type: 0 },
  ];
  const file = () => path.join(dir, 'vantreo-events.ics');

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vantreo-ics-'));
    p = await startProgram({
      state: { settings: { offset: 0, teamname: 'Pit Crew', logoData: '', showLogo: false }, events, timezone: 'UTC+2' },
      env: { VANTREO_TEST_DIALOG_PATH: file() },
    });
    await openPanel(p);
  });
  after(async () => {
    await p?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('writes the listed schedule in a file a calendar parser reads back', async () => {
    await clickIn(p, 'event-modal', 'Export ICS');
    await waitFor(() => fs.existsSync(file()) && fs.readFileSync(file(), 'utf8').endsWith('END:VCALENDAR\r\n'), {
      what: 'the file',
    });
    const note = await waitFor(() => p.findByText("ICS export: 1 event outside the calendar's range was left out"), {
      what: 'the left-out line',
    });
    assert.ok(note);
    assert.equal((await p.findAll('.event-modal .text-danger')).length, 0);

    const parsed = JSON.parse(execFileSync('/usr/bin/python3', [READER, file()], { encoding: 'utf8' }));
    assert.equal(parsed['X-WR-CALNAME'], 'Pit Crew schedule');
    assert.equal(parsed.METHOD, undefined, 'no METHOD without an ORGANIZER');
    const { value: state } = await p.call('GetState');
    const kept = state.events.filter((e) => e.name !== 'Year 10000');
    assert.deepEqual(
      parsed.events.map(({ summary, start, end, categories }) => ({ summary, start, end, categories })),
      kept.map((e) => ({
        summary: e.name,
        start: seconds(e.startTime),
        // An event shorter than a second is an instant: no DTEND.
        end: seconds(e.startTime + Math.max(e.duration, 0)) > seconds(e.startTime) ? seconds(e.startTime + e.duration) : null,
        categories: [e.type === 1 ? 'Organizational' : 'Track'],
      })),
    );
    assert.equal(new Set(parsed.events.map((e) => e.uid)).size, kept.length, 'distinct UIDs');
  });

  test('a folder that cannot be written shows the error line', async () => {
    // Nobody, root included, can create a file at the top of /sys.
    p = await p.restart({ env: { VANTREO_TEST_DIALOG_PATH: '/sys/vantreo-events.ics' } });
    await openPanel(p);
    await clickIn(p, 'event-modal', 'Export ICS');
    const line = await waitFor(() => p.find('.event-modal .text-danger'), { what: 'the error line' });
    assert.match(await line.text(), /^ICS export failed: cannot create file: open \/sys\/vantreo-events\.ics: \S/);
    assert.equal((await p.findAll('.event-modal .text-danger')).length, 1);
    assert.equal((await p.findAll('.event-modal .text-warning')).length, 0, 'no left-out line');
  });
});
