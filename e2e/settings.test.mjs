// The settings panel and its presets dialog on the real program: live board,
// the delayed write of the state file, the logo, and named presets.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startProgram, waitFor } from './lib/harness.mjs';
import { weekendState } from './lib/weekend.mjs';

const MIN = 60_000;
const TAB = '\uE004';
const CTRL = '\uE009';
const RELEASE = '\uE000';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const shotDir = process.env.VANTREO_E2E_SHOTS || path.join(os.tmpdir(), 'vantreo-e2e-shots');

// A valid 1 × 1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAQH/7pX0WQAAAABJRU5ErkJggg==',
  'base64',
);

async function openSettings(program) {
  await program.click('.floating-icons button[title="Settings"]');
  await waitFor(() => program.executeScript('return !!document.querySelector(".settings-modal")'), {
    what: 'the settings panel',
  });
}

function text(program, css) {
  return program.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent : null', [css]);
}

async function clickText(program, label, css = 'button') {
  await (await program.findByText(label, { css })).click();
}

// Replaces the field's text as an operator does: select all, then type. (WebDriver's
// clear would commit an empty field first.)
async function typeInto(program, css, value) {
  const field = await program.find(css);
  await field.click();
  await field.sendKeys(CTRL + 'a' + RELEASE);
  await field.sendKeys(value);
}

async function alertText(program) {
  return waitFor(() => program.session.alertText().catch(() => null), { what: 'an alert' });
}

function presetPath(program, name) {
  return path.join(program.configDir, 'vantreo', 'configs', 'settings', `${name}.json`);
}

describe('settings panel on the live board', () => {
  let program;
  before(async () => {
    program = await startProgram({ state: weekendState(), size: [1024, 768] });
    await waitFor(async () => (await text(program, '.headline')) === 'Scuderia Nord', { what: 'the board' });
    await openSettings(program);
  });
  after(() => program?.stop());

  test('a dragged colour shows on the board before the state file changes, then the file holds it', async () => {
    assert.equal(program.readState().settings.colors.clock, '#ffffff');
    // Watch the file while the page runs the drag: the page's clock and ours are the same.
    const polls = [];
    const poller = setInterval(() => {
      let clock;
      try {
        clock = program.readState().settings.colors.clock;
      } catch (e) {
        clock = `unreadable: ${e.message}`;
      }
      polls.push({ at: Date.now(), clock });
    }, 10);
    // A drag reports a run of values while the picker is open.
    let drag;
    try {
      drag = await program.executeAsync(
        `const done = arguments[arguments.length - 1];
         const picker = document.getElementById('s-color-clock');
         const steps = ['#ff0000', '#ff4000', '#ff8000', '#ffc000', '#336699'];
         const seen = [];
         let first = 0;
         let last = 0;
         (async () => {
           for (const c of steps) {
             picker.value = c;
             last = Date.now();
             if (!first) first = last;
             picker.dispatchEvent(new Event('input', { bubbles: true }));
             await new Promise((r) => requestAnimationFrame(() => r()));
             seen.push(getComputedStyle(document.querySelector('.dateTime')).color);
             await new Promise((r) => setTimeout(r, 40));
           }
           done({ seen, first, last });
         })();`,
      );
      await sleep(100);
    } finally {
      clearInterval(poller);
    }
    assert.deepEqual(drag.seen, [
      'rgb(255, 0, 0)',
      'rgb(255, 64, 0)',
      'rgb(255, 128, 0)',
      'rgb(255, 192, 0)',
      'rgb(51, 102, 153)',
    ]);
    // While the board already showed the new colours, the file still held the old one.
    const during = polls.filter((p) => p.at > drag.first && p.at < drag.last + 250);
    assert.ok(during.length > 0, 'the file was read during the drag');
    assert.deepEqual([...new Set(during.map((p) => p.clock))], ['#ffffff']);
    await waitFor(() => program.readState().settings.colors.clock === '#336699', { what: 'the state file' });
    // futureOrga has no control and passes through.
    assert.equal(program.readState().settings.colors.futureOrga, '#ffffff');
  });

  test('each keystroke of the team name shows on the board', async () => {
    const field = await program.find('#s-teamname');
    await field.click();
    await field.sendKeys(CTRL + 'a' + RELEASE);
    await field.sendKeys('N');
    assert.equal(await text(program, '.headline'), 'N');
    let typed = 'N';
    for (const ch of 'ord GT') {
      await field.sendKeys(ch);
      typed += ch;
      assert.equal(await text(program, '.headline'), typed);
    }
    await waitFor(() => program.readState().settings.teamname === 'Nord GT', { what: 'the team name in the file' });
  });

  test('the countdown follows the offset; a fractional minute is sent as whole milliseconds', async () => {
    // "Free Practice 1" starts about 40 minutes from now.
    const minutesLeft = async () => {
      const m = /^(\d\d):(\d\d)$/.exec(await text(program, '.mainTime'));
      assert.ok(m, 'countdown in minutes and seconds');
      return Number(m[1]) + Number(m[2]) / 60;
    };
    const before = await minutesLeft();
    await typeInto(program, '#s-offset', '10' + TAB);
    await waitFor(() => program.readState().settings.offset === 10 * MIN, { what: 'the offset in the file' });
    const after = await minutesLeft();
    assert.ok(Math.abs(before - after - 10) < 0.2, `countdown ${before} -> ${after}`);
    await typeInto(program, '#s-offset', '-0.1' + TAB);
    await waitFor(() => program.readState().settings.offset === -6000, { what: 'the fractional offset' });
    assert.equal(await program.executeScript('return document.getElementById("s-offset").value'), '-0.1');
    await typeInto(program, '#s-offset', '0' + TAB);
    await waitFor(() => program.readState().settings.offset === 0, { what: 'the offset back to 0' });
  });

  test('screenshot of the panel beside the live board at 1024 × 768', async () => {
    await program.executeScript('document.querySelector(".settings-modal-body").scrollTop = 0');
    const file = await program.screenshot(path.join(shotDir, 'settings-panel-1024x768.png'));
    assert.ok(fs.statSync(file).size > 10_000);
    await clickText(program, '▸ Advanced');
    await program.executeScript('document.querySelector(".settings-advanced-section").scrollIntoView(false)');
    await program.screenshot(path.join(shotDir, 'settings-panel-advanced-1024x768.png'));
    const rect = await (await program.find('.settings-modal')).rect();
    assert.equal(Math.round(rect.width), 520);
    assert.equal(Math.round(rect.y), 10);
    assert.equal(Math.round(1024 - (rect.x + rect.width)), 10);
  });

  test('× closes the panel and the board stays', async () => {
    await program.click('.settings-modal .modal-close');
    await waitFor(() => program.executeScript('return !document.querySelector(".settings-modal")'), {
      what: 'the panel to close',
    });
    assert.equal(await text(program, '.headline'), 'Nord GT');
  });
});

describe('team logo', () => {
  let program;
  let logoFile;
  before(async () => {
    logoFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vantreo-logo-')), 'logo.png');
    fs.writeFileSync(logoFile, PNG);
    program = await startProgram({ state: weekendState(), env: { VANTREO_TEST_DIALOG_PATH: logoFile } });
    await openSettings(program);
  });
  after(async () => {
    await program?.stop();
    if (logoFile) fs.rmSync(path.dirname(logoFile), { recursive: true, force: true });
  });

  test('upload keeps the name on the board until the switch is pressed', async () => {
    await clickText(program, 'Upload');
    const preview = await waitFor(() => program.find('.logo-preview'), { what: 'the logo preview' });
    const src = await preview.attribute('src');
    assert.equal(src, `data:image/png;base64,${PNG.toString('base64')}`);
    assert.equal(await text(program, '.headline'), 'Scuderia Nord');
    await program.click('.settings-switch');
    await waitFor(() => program.executeScript('return !!document.querySelector(".headline-logo")'), {
      what: 'the logo on the board',
    });
    assert.equal(await (await program.find('.headline-logo')).attribute('src'), src);
    await waitFor(() => {
      const s = program.readState().settings;
      return s.showLogo === true && s.logoData === src;
    }, { what: 'the logo in the state file' });
  });

  test('a file one byte over the limit gives an alert and changes nothing', async () => {
    fs.writeFileSync(logoFile, Buffer.alloc(512_001, 0x41));
    const before = program.readState().settings.logoData;
    await clickText(program, 'Upload');
    assert.equal(await alertText(program), 'Logo error: file too large (max 500KB)');
    await program.session.acceptAlert();
    await sleep(400);
    assert.equal(program.readState().settings.logoData, before);
    assert.ok(await program.executeScript('return !!document.querySelector(".headline-logo")'));
  });

  test('Remove returns the board to the team name', async () => {
    await clickText(program, 'Remove');
    await waitFor(async () => (await text(program, '.headline')) === 'Scuderia Nord', { what: 'the name' });
    await waitFor(() => program.readState().settings.logoData === '', { what: 'the file without a logo' });
  });
});

describe('settings presets', () => {
  let program;
  before(async () => {
    program = await startProgram({ state: weekendState() });
    await openSettings(program);
  });
  after(() => program?.stop());

  async function openPresets(label) {
    await clickText(program, label);
    await waitFor(() => program.find('.va-modal'), { what: `the dialog of ${label}` });
  }

  async function saveAs(name) {
    await openPresets('Save Config');
    await waitFor(async () => (await program.find('#saveSettingsCfgName').then((e) => e.property('value'))) !== '', {
      what: 'the proposed name',
    });
    await typeInto(program, '#saveSettingsCfgName', name);
    await clickText(program, 'Save');
    await waitFor(() => program.findByText('Settings config saved!'), { what: 'the saved message' });
    await waitFor(() => program.executeScript('return !document.querySelector(".va-modal")'), {
      what: 'the dialog to close by itself',
    });
  }

  async function setTeamName(name) {
    await typeInto(program, '#s-teamname', name);
    await waitFor(() => program.readState().settings.teamname === name, { what: `"${name}" in the state file` });
  }

  test('save a preset, change settings, load it back', async () => {
    await setTeamName('Night Crew');
    await program.executeScript(
      `const p = document.getElementById('s-color-background'); p.value = '#102030';
       p.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await waitFor(() => program.readState().settings.colors.background === '#102030', { what: 'the colour' });
    await saveAs('Night');
    assert.equal(JSON.parse(fs.readFileSync(presetPath(program, 'Night'), 'utf8')).teamname, 'Night Crew');

    await setTeamName('Day Crew');
    await program.executeScript(
      `const p = document.getElementById('s-color-background'); p.value = '#ffffff';
       p.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await openPresets('Load Config');
    const row = await waitFor(() => program.find('.config-row'), { what: 'the list' });
    assert.equal(await (await program.find('.config-name')).text(), 'Night');
    await (await program.findByText('Load', { css: 'button' })).click();
    await waitFor(async () => (await text(program, '.headline')) === 'Night Crew', { what: 'the loaded name' });
    assert.equal(await program.executeScript('return document.getElementById("s-teamname").value'), 'Night Crew');
    assert.equal(await program.executeScript('return document.body.style.backgroundColor'), 'rgb(16, 32, 48)');
    assert.equal(program.readState().settings.teamname, 'Night Crew');
    assert.ok(row);
  });

  test('save as Default, change everything, reset restores the Default values', async () => {
    await setTeamName('Default Racing');
    await saveAs('Default');
    await setTeamName('Something Else');
    await typeInto(program, '#s-offset', '15' + TAB);
    await waitFor(() => program.readState().settings.offset === 15 * MIN, { what: 'the offset' });

    await clickText(program, 'Reset to Defaults');
    await waitFor(async () => (await text(program, '.headline')) === 'Default Racing', { what: 'the Default name' });
    assert.equal(await program.executeScript('return document.getElementById("s-offset").value'), '0');
    assert.equal(await program.executeScript('return document.body.style.backgroundColor'), 'rgb(16, 32, 48)');
    await waitFor(() => {
      const s = program.readState().settings;
      return s.teamname === 'Default Racing' && s.offset === 0;
    }, { what: 'the reset in the state file' });
  });

  test('with the Default values the save dialog locks to "Default"', async () => {
    await openPresets('Save Config');
    await waitFor(async () => (await program.find('#saveSettingsCfgName').then((e) => e.property('value'))) === 'Default', {
      what: 'the locked name',
    });
    assert.equal(await (await program.find('#saveSettingsCfgName')).property('disabled'), true);
    await program.findByText(
      'Default settings are being edited. Change any setting before saving to avoid changing the default values.',
    );
    await clickText(program, 'Cancel');
  });

  test('Default offers only Load, and cannot be renamed or deleted', async () => {
    await openPresets('Load Config');
    await waitFor(async () => (await program.findAll('.config-row')).length === 2, { what: 'two presets' });
    const buttons = await program.executeScript(
      `return [...document.querySelectorAll('.config-row')].map((r) => [
         r.querySelector('.config-name').textContent,
         [...r.querySelectorAll('button')].map((b) => b.textContent.trim())]);`,
    );
    assert.deepEqual(buttons, [
      ['Default', ['Load']],
      ['Night', ['Load', 'Rename', 'Delete']],
    ]);
    // Renaming another preset to Default is refused under its row.
    await clickText(program, 'Rename');
    await typeInto(program, '.config-rename-row input', 'Default');
    await clickText(program, 'OK');
    const refusal = await waitFor(
      () => program.executeScript('const e = document.querySelector(".va-modal .text-danger"); return e && e.textContent'),
      { what: 'the refusal under the row' },
    );
    assert.equal(refusal, 'cannot rename to Default');
    assert.ok(await program.find('.config-rename-row input'), 'the row stays in rename state');
    // The back end refuses too, whatever the page offers.
    assert.equal((await program.call('DeleteSettingsConfig', 'Default')).error, 'cannot delete the Default configuration');
    assert.equal(
      (await program.call('RenameSettingsConfig', 'Default', 'Other')).error,
      'cannot rename the Default configuration',
    );
    assert.ok(fs.existsSync(presetPath(program, 'Default')));
    await clickText(program, 'Close');
  });
});
