// The events panel, the event form and the configurations dialog on the real
// program, driven as an operator would: visible texts and the fixed class names.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startProgram, waitFor } from './lib/harness.mjs';

const DAY = 86_400_000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const two = (n) => String(n).padStart(2, '0');

/** yyyy-mm-dd and dd.mm.yyyy of a UTC day. */
function dayTexts(ms) {
  const d = new Date(ms);
  const [y, m, dd] = [d.getUTCFullYear(), two(d.getUTCMonth() + 1), two(d.getUTCDate())];
  return { field: `${y}-${m}-${dd}`, shown: `${dd}.${m}.${y}` };
}

function baseState(events = [], timezone = 'UTC', teamname = 'E2E Team') {
  return { settings: { offset: 0, teamname, logoData: '', showLogo: false }, events, timezone };
}

async function typeInto(p, css, text) {
  const el = await p.find(css);
  await el.clear();
  await el.sendKeys(text);
}

async function clickText(p, text, css = 'button') {
  const el = await waitFor(() => p.findByText(text, { css }), { what: `"${text}"` });
  await el.click();
}

/** Clicks the button with that text inside the element of the given class. */
async function clickIn(p, cls, text) {
  const xpath = `//*[contains(concat(' ', normalize-space(@class), ' '), ' ${cls} ')]//button[normalize-space(.)=${JSON.stringify(text)}]`;
  const el = await waitFor(() => p.session.find('xpath', xpath), { what: `"${text}" in .${cls}` });
  await el.click();
}

// The floating Events button lies under the panel's layers; a keyboard-like press reaches it.
function pressEventsButton(p) {
  return p.executeScript(`document.querySelector('.floating-icons button[title="Events"]').click();`);
}

async function gone(p, css) {
  await waitFor(async () => (await p.findAll(css)).length === 0, { what: `${css} to go` });
}

async function openPanel(p) {
  await p.click('.floating-icons button[title="Events"]');
  await waitFor(() => p.find('.event-modal'), { what: 'the events panel' });
}

/** The two columns as [[date, [ "name time · dur" ...]] ...]. */
function panelLists(p) {
  return p.executeScript(`
    return [...document.querySelectorAll('.event-column')].map((col) => {
      const out = [];
      for (const el of col.querySelectorAll('.event-date-heading, .event-item')) {
        if (el.classList.contains('event-date-heading')) out.push([el.textContent.trim(), []]);
        else out[out.length - 1][1].push(
          el.querySelector('.event-item-name').firstChild.textContent + ' ' +
          el.querySelector('.event-item-meta').textContent);
      }
      return out;
    });`);
}

function boardText(p, css) {
  return p.executeScript(
    `return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim()).join(' | ');`,
    [css],
  );
}

async function addEvent(p, { type, name, date, time, minutes }) {
  await clickIn(p, 'event-modal', '+ Add Event');
  await waitFor(() => p.find('.edit-modal'), { what: 'the event form' });
  await p.setValue('#Ftype', String(type));
  await typeInto(p, '#Fname', name);
  await p.setValue('#FstartDate', date);
  await p.setValue('#FstartTime', time);
  await p.setValue('#Fduration', String(minutes));
  await clickIn(p, 'edit-modal', 'Save');
  await gone(p, '.edit-modal');
}

describe('schedule editing and activation', () => {
  let p;
  // Whole UTC days ahead, so the events lie in the future whatever the hour.
  const d1 = Math.floor(Date.now() / DAY) * DAY + DAY;
  const d2 = d1 + DAY;
  const day1 = dayTexts(d1);
  const day2 = dayTexts(d2);

  before(async () => {
    p = await startProgram({ state: baseState(), size: [1280, 800], screen: [1280, 800] });
  });
  after(() => p?.stop());

  test('three events added through the form are listed under their dates and stored', async () => {
    await openPanel(p);
    assert.ok(await p.findByText('No events — add one!'));
    await addEvent(p, { type: 0, name: 'E2E Practice', date: day1.field, time: '10:00', minutes: 60 });
    await addEvent(p, { type: 0, name: 'E2E Race', date: day2.field, time: '14:00', minutes: 90 });
    await addEvent(p, { type: 1, name: 'E2E Briefing', date: day1.field, time: '08:00', minutes: 30 });

    assert.deepEqual(await panelLists(p), [
      [
        [day1.shown, ['E2E Practice 10:00 · 60min']],
        [day2.shown, ['E2E Race 14:00 · 90min']],
      ],
      [[day1.shown, ['E2E Briefing 08:00 · 30min']]],
    ]);
    const stored = p.readState().events.map((e) => [e.name, e.startTime, e.duration, e.type]);
    assert.deepEqual(stored, [
      ['E2E Briefing', d1 + 8 * 3_600_000, 30 * 60_000, 1],
      ['E2E Practice', d1 + 10 * 3_600_000, 60 * 60_000, 0],
      ['E2E Race', d2 + 14 * 3_600_000, 90 * 60_000, 0],
    ]);
  });

  test('the board changes only on ACTIVATE, which closes the panel', async () => {
    assert.doesNotMatch(await boardText(p, '.mainText'), /E2E/);
    await clickIn(p, 'event-modal', 'ACTIVATE');
    await gone(p, '.event-modal');
    await waitFor(async () => (await boardText(p, '.mainText')) === 'E2E Practice', { what: 'the board' });
    assert.match(await boardText(p, '.orga-col'), /08:00 \| E2E Briefing/);
  });

  test('leaving after an edit warns; Exit anyway keeps the board as it was', async () => {
    await openPanel(p);
    const row = await p.findByText('E2E Practice', { css: 'span' });
    assert.ok(row);
    const edits = await p.findAll('.event-column:first-child .event-item-actions button:first-child');
    await edits[0].click();
    await waitFor(() => p.findByText('Edit Event'), { what: 'the edit form' });
    assert.equal(await (await p.find('#FstartDate')).property('value'), day1.field);
    assert.equal(await (await p.find('#FstartTime')).property('value'), '10:00');
    await typeInto(p, '#Fname', 'E2E Practice 1');
    await (await p.find('#Fname')).sendKeys('\uE007'); // Enter saves
    await gone(p, '.edit-modal');
    await waitFor(() => p.findByText('E2E Practice 1', { css: 'span' }), { what: 'the edited name' });

    await p.click('.event-modal .modal-close');
    const warning = await waitFor(() => p.find('.exit-warning-popup'), { what: 'the exit warning' });
    assert.equal(
      (await p.find('.exit-warning-text').then((e) => e.text())).trim(),
      'You are exiting without activation. The events will not be shown on the main page.',
    );
    assert.ok(warning);
    await clickIn(p, 'exit-warning-popup', 'Exit anyway');
    await gone(p, '.event-modal');
    await sleep(1100); // a board tick
    assert.equal(await boardText(p, '.mainText'), 'E2E Practice');
  });

  test('a new pack zone moves the listed times; the board follows on ACTIVATE', async () => {
    await openPanel(p);
    await p.click('button[title="Pack timezone"]');
    await waitFor(() => p.find('.tz-picker-item-active'), { what: 'the zone picker' });
    // The stored zone is highlighted and scrolled to the middle of the list (the scroll follows
    // the labels' answer, so a loaded machine may show the list a moment before it is centred).
    const centred = () => p.executeScript(`
      const l = document.querySelector('.tz-picker-list').getBoundingClientRect();
      const a = document.querySelector('.tz-picker-item-active');
      const r = a.getBoundingClientRect();
      return [a.textContent.trim(), Math.abs((r.top + r.height / 2) - (l.top + l.height / 2))];`);
    let last;
    await waitFor(async () => (last = await centred())[1] <= 2, { what: 'the active zone centred' }).catch(() => {
      assert.fail(`active zone ${last?.[1]} px off the list's centre`);
    });
    assert.equal(last[0], 'UTC');
    assert.equal((await p.findAll('.tz-picker-item')).length, 39);

    await clickText(p, 'UTC+2', 'div');
    await clickIn(p, 'tz-popup', 'Select');
    await gone(p, '.tz-popup');
    await waitFor(() => p.findByText('UTC+2', { css: 'button' }), { what: 'the zone button' });
    assert.deepEqual(await panelLists(p), [
      [
        [day1.shown, ['E2E Practice 1 12:00 · 60min']],
        [day2.shown, ['E2E Race 16:00 · 90min']],
      ],
      [[day1.shown, ['E2E Briefing 10:00 · 30min']]],
    ]);
    const state = p.readState();
    assert.equal(state.timezone, 'UTC+2');
    assert.equal(state.events[1].startTime, d1 + 10 * 3_600_000, 'a zone change moves no instant');
    assert.match(await boardText(p, '.orga-col'), /08:00/, 'the board keeps its zone until ACTIVATE');

    await clickIn(p, 'event-modal', 'ACTIVATE');
    await gone(p, '.event-modal');
    await waitFor(async () => /10:00/.test(await boardText(p, '.orga-col')), { what: 'the board zone' });
    assert.equal(await boardText(p, '.mainText'), 'E2E Practice 1');
  });

  test('a cleared date field refuses the save and sends nothing', async () => {
    await openPanel(p);
    const before = p.readStateText();
    await clickIn(p, 'event-modal', '+ Add Event');
    await waitFor(() => p.find('.edit-modal'), { what: 'the event form' });
    await p.setValue('#FstartDate', '');
    await clickIn(p, 'edit-modal', 'Save');
    await sleep(300);
    assert.equal((await p.findAll('.edit-modal')).length, 1, 'the form stays open');
    assert.equal(await p.executeScript(`return document.querySelector('#FstartDate').validity.valid`), false);
    assert.equal(p.readStateText(), before);
    await clickIn(p, 'edit-modal', 'Cancel');
    await gone(p, '.edit-modal');
  });
});

describe('named configurations', () => {
  let p;
  const t0 = Math.floor(Date.now() / DAY) * DAY + DAY;
  const events = [
    { id: '0000000a', name: 'Config Practice', startTime: t0 + 9 * 3_600_000, duration: 3_600_000, type: 0 },
    { id: '0000000b', name: 'Config Race', startTime: t0 + 13 * 3_600_000, duration: 5_400_000, type: 0 },
  ];

  before(async () => {
    p = await startProgram({ state: baseState(events, 'UTC+1', 'Blue Falcons'), size: [1280, 800], screen: [1280, 800] });
    await openPanel(p);
  });
  after(() => p?.stop());

  const configFile = (name) => path.join(p.configDir, 'vantreo', 'configs', `${name}.json`);

  async function save(name) {
    await clickIn(p, 'event-modal', 'Save');
    await waitFor(() => p.findByText('Save Configuration'), { what: 'the save dialog' });
    assert.equal(await (await p.find('#saveConfigName')).property('value'), 'Blue Falcons');
    await typeInto(p, '#saveConfigName', name);
    await p.click('.va-modal .btn-primary');
  }

  test('save shows "Configuration saved!" and closes by itself', async () => {
    await save('Weekend A');
    await waitFor(() => p.findByText('Configuration saved!'), { what: 'the success line' });
    await gone(p, '.va-modal');
    assert.ok(fs.existsSync(configFile('Weekend A')));
    assert.equal((await p.findAll('.event-modal-blurred')).length, 0);
  });

  test('saving under an existing name asks first', async () => {
    await save('Weekend A');
    const warning = await waitFor(() => p.find('.va-modal .text-warning'), { what: 'the overwrite warning' });
    assert.equal(await warning.text(), '"Weekend A" already exists. Click Save again to overwrite.');
    assert.ok(!fs.existsSync(configFile('Weekend B')));
    await clickIn(p, 'va-modal', 'Cancel');
    await gone(p, '.va-modal');
    await save('Weekend B');
    await gone(p, '.va-modal');
  });

  test('delete all, then load the saved schedule back', async () => {
    await clickIn(p, 'event-modal', 'Delete All');
    await clickIn(p, 'event-modal', 'Confirm?');
    await waitFor(() => p.findByText('No events — add one!'), { what: 'the empty panel' });
    assert.deepEqual(p.readState().events, []);

    await clickIn(p, 'event-modal', 'Load');
    await waitFor(() => p.findByText('Load Configuration'), { what: 'the load dialog' });
    const names = await waitFor(async () => {
      const found = await p.findAll('.config-name');
      return found.length === 2 && found;
    }, { what: 'the list' });
    assert.deepEqual(await Promise.all(names.map((n) => n.text())), ['Weekend A', 'Weekend B']);
    const loads = await p.findAll('.config-row .config-actions button:first-child');
    await loads[0].click();
    await gone(p, '.va-modal');
    await waitFor(() => p.findByText('Config Race', { css: 'span' }), { what: 'the loaded events' });
    assert.deepEqual(
      p.readState().events.map((e) => [e.name, e.startTime]),
      events.map((e) => [e.name, e.startTime]),
    );
    assert.equal(await (await p.find('button[title="Pack timezone"]')).text(), 'UTC+1');
  });

  test('rename to an existing name shows the message under the row; delete takes two presses', async () => {
    await clickIn(p, 'event-modal', 'Load');
    await waitFor(() => p.findByText('Weekend B', { css: 'span' }), { what: 'the list' });
    const renames = await p.findAll('.config-row .config-actions button:nth-child(2)');
    await renames[1].click();
    await typeInto(p, '.config-rename-row input', 'Weekend A');
    await clickIn(p, 'va-modal', 'OK');
    const message = await waitFor(() => p.find('.config-rename-row ~ .text-danger, .config-row + .text-danger'), {
      what: 'the rename error',
    });
    assert.equal(await message.text(), 'a config named "Weekend A" already exists');
    await (await p.find('.config-rename-row input')).sendKeys('\uE00C'); // Escape cancels the rename only
    await gone(p, '.config-rename-row');
    assert.equal((await p.findAll('.va-modal')).length, 1);

    const deleteB = async () => (await p.findAll('.config-row .config-actions button:nth-child(3)'))[1];
    await (await deleteB()).click();
    assert.equal(await (await deleteB()).text(), 'Confirm?');
    await (await deleteB()).click();
    await waitFor(async () => (await p.findAll('.config-name')).length === 1, { what: 'the shorter list' });
    assert.ok(!fs.existsSync(configFile('Weekend B')));
    await clickIn(p, 'va-modal', 'Close');
    await gone(p, '.va-modal');
  });

  test('a configuration that cannot be read is reported in an alert', async () => {
    fs.writeFileSync(configFile('Broken'), '[1, 2]');
    await clickIn(p, 'event-modal', 'Load');
    await waitFor(() => p.findByText('Broken', { css: 'span' }), { what: 'the list' });
    const loads = await p.findAll('.config-row .config-actions button:first-child');
    await loads[0].click();
    const text = await waitFor(() => p.session.alertText(), { what: 'the alert' });
    assert.match(text, /^Error loading config: cannot parse config "Broken": /);
    await p.session.acceptAlert();
    assert.equal((await p.findAll('.va-modal')).length, 1, 'the dialog stays open');
    await clickIn(p, 'va-modal', 'Close');
  });
});

describe('CSV export', () => {
  let p;
  let dir;
  const t0 = Date.UTC(2026, 11, 18);
  const events = [
    { id: '000000c1', name: 'Scrutineering, pit 4', startTime: t0 + 6 * 3_600_000, duration: 7_200_000, type: 1 },
    { id: '000000c2', name: 'Night "Race"', startTime: t0 + 21 * 3_600_000, duration: 7_200_000, type: 0 },
  ];

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vantreo-export-'));
    p = await startProgram({
      state: baseState(events, 'UTC+2'),
      env: { VANTREO_TEST_DIALOG_PATH: path.join(dir, 'events.csv') },
    });
    await openPanel(p);
  });
  after(async () => {
    await p?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('writes the listed schedule in the chosen file', async () => {
    await clickIn(p, 'event-modal', 'Export CSV');
    const file = path.join(dir, 'events.csv');
    await waitFor(() => fs.existsSync(file) && fs.readFileSync(file, 'utf8').endsWith('\n'), { what: 'the file' });
    assert.equal(
      fs.readFileSync(file, 'utf8'),
      'Subject,Start Date,Start Time,End Date,End Time,All Day Event,Description,Location,Private\n' +
        '"Scrutineering, pit 4",2026-12-18,08:00 AM,2026-12-18,10:00 AM,False,Organizational,,False\n' +
        '"Night ""Race""",2026-12-18,11:00 PM,2026-12-19,01:00 AM,False,Track,,False\n',
    );
    assert.equal((await p.findAll('.event-modal .text-danger')).length, 0);
  });

  test('a file that cannot be created shows the error line until the next export', async () => {
    p = await p.restart({ env: { VANTREO_TEST_DIALOG_PATH: path.join(dir, 'missing', 'events.csv') } });
    await openPanel(p);
    await clickIn(p, 'event-modal', 'Export CSV');
    const line = await waitFor(() => p.find('.event-modal .text-danger'), { what: 'the error line' });
    assert.match(await line.text(), /^CSV export failed: cannot create file: /);
    // Hidden and shown again, the line is still there.
    await pressEventsButton(p);
    await gone(p, '.event-modal');
    await openPanel(p);
    assert.match(await (await p.find('.event-modal .text-danger')).text(), /^CSV export failed: /);
  });
});

// A three-day weekend from yesterday to tomorrow, first track session at 09:00
// of the zone UTC+1 each day: (day, minutes after it, minutes long, type, name).
const WEEKEND = [
  [0, -180, 120, 1, 'Scrutineering'], [0, -45, 30, 1, 'Drivers briefing'], [0, 0, 60, 0, 'Free Practice 1'],
  [0, 150, 60, 0, 'Free Practice 2'], [0, 270, 30, 1, 'Team debrief'], [1, -60, 30, 1, 'Drivers briefing'],
  [1, 0, 45, 0, 'Free Practice 3'], [1, 120, 60, 0, 'Qualifying'], [1, 240, 20, 0, 'Sprint qualifying'],
  [1, 330, 30, 1, 'Strategy meeting'], [2, -90, 30, 1, 'Drivers briefing'], [2, 0, 20, 0, 'Warm-up'],
  [2, 120, 90, 0, 'Race 1'], [2, 300, 120, 0, 'Race 2'], [2, 440, 20, 1, 'Podium ceremony'],
];

function raceWeekend() {
  const hour = 3_600_000;
  const todayMidnight = Math.floor((Date.now() + hour) / DAY) * DAY - hour; // in UTC+1
  const first = todayMidnight - DAY + 9 * hour;
  const events = WEEKEND.map(([day, at, minutes, type, name], i) => ({
    id: (0x20000000 + i).toString(16),
    name,
    startTime: first + day * DAY + at * 60_000,
    duration: minutes * 60_000,
    type,
  })).sort((a, b) => a.startTime - b.startTime);
  return baseState(events, 'UTC+1', 'Scuderia Nord');
}

describe('panel over a race weekend', () => {
  test('is tidy: nothing overflows, columns stay apart, screenshot saved', async () => {
    const p = await startProgram({ state: raceWeekend(), size: [1280, 800], screen: [1280, 800] });
    try {
      await openPanel(p);
      const lists = await panelLists(p);
      assert.equal(lists[0].length, 3, 'three track days');
      assert.equal(lists[1].length, 3, 'three organisational days');
      assert.ok((await p.findAll('.event-past-flag')).length > 0, 'sessions already over are flagged');
      const layout = await p.executeScript(`
        const box = document.querySelector('.event-modal').getBoundingClientRect();
        const body = document.querySelector('.event-modal-body');
        const rows = [...document.querySelectorAll('.event-item-row')].map((r) => {
          const n = r.querySelector('.event-item-name').getBoundingClientRect();
          const m = r.querySelector('.event-item-meta').getBoundingClientRect();
          return n.right <= m.left;
        });
        const cols = [...document.querySelectorAll('.event-column')].map((c) => c.getBoundingClientRect());
        return {
          inWindow: box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
          noSideScroll: body.scrollWidth <= body.clientWidth,
          rowsApart: rows.every(Boolean),
          colsApart: cols[0].right < cols[1].left,
          scrolls: body.scrollHeight > body.clientHeight,
        };`);
      assert.deepEqual(layout, { inWindow: true, noSideScroll: true, rowsApart: true, colsApart: true, scrolls: true });
      const shots = process.env.VANTREO_E2E_SHOTS || path.join(os.tmpdir(), 'vantreo-e2e-shots');
      await p.screenshot(path.join(shots, 'events-panel-race-weekend.png'));
    } finally {
      await p.stop();
    }
  });
});
