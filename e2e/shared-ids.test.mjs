// A state file made by hand: three events without an id and two sharing one.
// The board keeps ticking, and the events panel, the form and ACTIVATE work on it;
// each event gets an id of its own, so Del and Edit act on the pressed row alone.

import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startProgram, waitFor, writeState } from './lib/harness.mjs';

const MIN = 60_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const shotDir = process.env.VANTREO_E2E_SHOTS || path.join(os.tmpdir(), 'vantreo-e2e-shots');

// Whole minutes, as the event form writes them, so a copy keeps its original's start.
const base = Math.floor(Date.now() / MIN) * MIN;
const EVENTS = [
  { name: 'Warm-up', startTime: base + 20 * MIN, duration: 20 * MIN, type: 0 },
  { name: 'Briefing', startTime: base + 30 * MIN, duration: 15 * MIN, type: 1 },
  { name: 'FP1', startTime: base + 60 * MIN, duration: 60 * MIN, type: 0 },
  { id: 'dup', name: 'FP2', startTime: base + 150 * MIN, duration: 60 * MIN, type: 0 },
  { id: 'dup', name: 'Debrief', startTime: base + 240 * MIN, duration: 30 * MIN, type: 1 },
];

const texts = (p, css) =>
  p.executeScript(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());`, [css]);

/** Names in the events panel, track column then organisational column. */
const panelNames = (p) => texts(p, '.event-item-name').then((all) => all.map((t) => t.replace(/PAST$/, '')));

/** Presses a button in the panel row whose name is exactly `name`. */
async function rowButton(p, name, label) {
  const xpath =
    `//div[contains(concat(' ', @class, ' '), ' event-item ')]` +
    `[.//span[contains(@class, 'event-item-name')][text()[1]=${JSON.stringify(name)}]]` +
    `//button[normalize-space(.)=${JSON.stringify(label)}]`;
  const el = await waitFor(() => p.session.find('xpath', xpath), { what: `${label} of ${name}` });
  await el.click();
}

async function clickIn(p, cls, label) {
  const xpath = `//*[contains(concat(' ', normalize-space(@class), ' '), ' ${cls} ')]//button[normalize-space(.)=${JSON.stringify(label)}]`;
  const el = await waitFor(() => p.session.find('xpath', xpath), { what: `"${label}" in .${cls}` });
  await el.click();
}

async function gone(p, css) {
  await waitFor(async () => (await p.findAll(css)).length === 0, { what: `${css} to go` });
}

async function typeInto(p, css, text) {
  const el = await p.find(css);
  await el.clear();
  await el.sendKeys(text);
}

/**
 * Presses Edit or Dup in the row named `name`, checks that the form (titled `title`) shows that
 * name, saves it as `renamed` and waits for the new name in the panel.
 */
async function saveRowAs(p, name, button, title, renamed) {
  await rowButton(p, name, button);
  await waitFor(() => p.findByText(title), { what: `the "${title}" form of ${name}` });
  assert.equal(await (await p.find('#Fname')).property('value'), name);
  await typeInto(p, '#Fname', renamed);
  await clickIn(p, 'edit-modal', 'Save');
  await gone(p, '.edit-modal');
  await waitFor(async () => (await panelNames(p)).includes(renamed), { what: `"${renamed}" in the panel` });
}

/** Seconds left in an "MM:SS" countdown. */
function seconds(text) {
  const m = /^(\d\d):(\d\d)$/.exec(text);
  assert.ok(m, `a countdown in minutes and seconds, got "${text}"`);
  return Number(m[1]) * 60 + Number(m[2]);
}

describe('a schedule whose ids are missing or shared', () => {
  let p;
  before(async () => {
    p = await startProgram({
      state: { settings: { offset: 0, teamname: 'Hand Made', logoData: '', showLogo: false }, events: EVENTS, timezone: 'UTC' },
      size: [1280, 800],
      screen: [1280, 800],
    });
    await waitFor(async () => (await texts(p, '.headline'))[0] === 'Hand Made', { what: 'the board' });
  });
  after(() => p?.stop());

  test('the board ticks on for a minute: countdown, list and orga bar', async () => {
    assert.deepEqual(await texts(p, '.mainText'), ['Warm-up']);
    const rows = await texts(p, '.future-event-row .future-col:first-child');
    assert.deepEqual(rows, ['Warm-up', 'FP1']);
    assert.equal((await texts(p, '.orga-col'))[1], 'Briefing');

    const samples = [];
    for (let i = 0; i <= 4; i++) {
      if (i > 0) await sleep(15_000);
      const [main] = await texts(p, '.mainTime');
      const [, , orga] = await texts(p, '.orga-col');
      samples.push({ main: seconds(main), orga: seconds(orga), at: Date.now() });
    }
    for (let i = 1; i < samples.length; i++) {
      const passed = (samples[i].at - samples[i - 1].at) / 1000;
      for (const key of ['main', 'orga']) {
        const fell = samples[i - 1][key] - samples[i][key];
        assert.ok(Math.abs(fell - passed) <= 2, `${key} countdown fell ${fell} s in ${passed.toFixed(1)} s`);
      }
    }
    await p.screenshot(path.join(shotDir, 'shared-ids-board.png'));
  });

  test('the panel opens and lists every event', async () => {
    await p.click('.floating-icons button[title="Events"]');
    await waitFor(() => p.find('.event-modal'), { what: 'the events panel' });
    assert.deepEqual(await panelNames(p), ['Warm-up', 'FP1', 'FP2', 'Briefing', 'Debrief']);
    await p.screenshot(path.join(shotDir, 'shared-ids-panel.png'));
  });

  test('Edit of the first event of the shared id changes that event', async () => {
    await saveRowAs(p, 'FP2', 'Edit', 'Edit Event', 'FP2 long run');
    assert.deepEqual(await panelNames(p), ['Warm-up', 'FP1', 'FP2 long run', 'Briefing', 'Debrief']);
  });

  test('Dup copies an event without an id into a new one', async () => {
    await saveRowAs(p, 'FP1', 'Dup', 'Duplicate Event', 'FP1 again');
    const copy = p.readState().events.find((e) => e.name === 'FP1 again');
    assert.equal(copy.startTime, EVENTS[2].startTime);
    assert.match(copy.id, /^[0-9a-f]{8}$/, 'a new event gets an id of its own');
  });

  test('Del of the first event without an id removes that event', async () => {
    await rowButton(p, 'Warm-up', 'Del');
    await waitFor(async () => !(await panelNames(p)).includes('Warm-up'), { what: 'the deleted row' });
    assert.deepEqual(await panelNames(p), ['FP1', 'FP1 again', 'FP2 long run', 'Briefing', 'Debrief']);
    assert.deepEqual(
      p.readState().events.map((e) => e.name),
      ['Briefing', 'FP1', 'FP1 again', 'FP2 long run', 'Debrief'],
    );
  });

  test('ACTIVATE puts the new schedule on the board, which keeps ticking', async () => {
    await clickIn(p, 'event-modal', 'ACTIVATE');
    await gone(p, '.event-modal');
    await waitFor(async () => (await texts(p, '.mainText'))[0] === 'FP1', { what: 'the activated board' });
    assert.deepEqual(await texts(p, '.future-event-row .future-col:first-child'), ['FP1', 'FP1 again']);
    const [first] = await texts(p, '.mainTime');
    await sleep(2500);
    const [later] = await texts(p, '.mainTime');
    assert.ok(seconds(first) - seconds(later) >= 2, `countdown went from ${first} to ${later}`);
  });
});

describe('Del and Edit on every row of a schedule with missing and repeated ids', () => {
  const STATE = { settings: { offset: 0, teamname: 'Rows', logoData: '', showLogo: false }, events: EVENTS, timezone: 'UTC' };
  // Rows whose id the file leaves out or repeats come before the first holder of their id.
  const ORDER = ['FP1', 'Debrief', 'Briefing', 'FP2', 'Warm-up'];
  const stored = (p) => p.readState().events.map(({ name, startTime, duration, type }) => ({ name, startTime, duration, type }));
  const fromFile = (names) =>
    EVENTS.filter((e) => names.includes(e.name)).map(({ name, startTime, duration, type }) => ({ name, startTime, duration, type }));
  let p;

  before(async () => {
    p = await startProgram({ state: STATE, size: [1280, 800], screen: [1280, 800] });
  });
  after(() => p?.stop());

  async function openPanel() {
    await p.click('.floating-icons button[title="Events"]');
    await waitFor(() => p.find('.event-modal'), { what: 'the events panel' });
  }

  test('Del removes the pressed row and no other', async () => {
    await openPanel();
    let left = EVENTS.map((e) => e.name);
    for (const name of ORDER) {
      await rowButton(p, name, 'Del');
      left = left.filter((n) => n !== name);
      await waitFor(async () => !(await panelNames(p)).includes(name), { what: `${name} to go` });
      assert.deepEqual((await panelNames(p)).sort(), [...left].sort(), `after Del of ${name}`);
      assert.deepEqual(stored(p), fromFile(left), `the file after Del of ${name}`);
    }
  });

  test('Edit changes the pressed row and no other', async () => {
    writeState(p.configDir, STATE);
    p = await p.restart();
    await openPanel();
    let expected = fromFile(EVENTS.map((e) => e.name));
    for (const name of ORDER) {
      await saveRowAs(p, name, 'Edit', 'Edit Event', `${name} edited`);
      expected = expected.map((e) => (e.name === name ? { ...e, name: `${name} edited` } : e));
      assert.deepEqual(stored(p), expected, `the file after Edit of ${name}`);
    }
    const ids = p.readState().events.map((e) => e.id);
    assert.equal(new Set(ids).size, ids.length, 'every id once');
    assert.ok(ids.every((id) => id === 'dup' || /^[0-9a-f]{8}$/.test(id)), ids.join());
  });
});
