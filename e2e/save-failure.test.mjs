// A change the state file cannot take (the configuration folder replaced by a file, as when
// the disk or the descriptors run out): the page says so, the row stays, and the next change
// after the folder is back goes through.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startProgram, waitFor } from './lib/harness.mjs';

const MIN = 60_000;
const base = Math.floor(Date.now() / MIN) * MIN;

describe('a change the state file cannot take', () => {
  let p;
  before(async () => {
    p = await startProgram({
      state: {
        settings: { offset: 0, teamname: 'Saves', logoData: '', showLogo: false },
        events: [{ id: 'aaaaaaa1', name: 'FP1', startTime: base + 60 * MIN, duration: 60 * MIN, type: 0 }],
        timezone: 'UTC',
      },
    });
  });
  after(() => p?.stop());

  const del = async () => (await waitFor(() => p.findByText('Del'), { what: 'Del' })).click();
  const names = () =>
    p.executeScript(`return [...document.querySelectorAll('.event-item-name')].map((e) => e.textContent.trim());`, []);

  test('Del shows "Not saved: ..." and keeps the row; with the folder back it goes through', async () => {
    await p.click('.floating-icons button[title="Events"]');
    await waitFor(() => p.find('.event-modal'), { what: 'the events panel' });
    const folder = path.join(p.configDir, 'vantreo');
    const away = folder + '-away';
    fs.renameSync(folder, away);
    fs.writeFileSync(folder, '');

    await del();
    const line = await waitFor(() => p.find('.event-modal [role="alert"]'), { what: 'the error line' });
    assert.match(await line.text(), /^Not saved: cannot save the state: open .*state\.json: not a directory$/);
    assert.deepEqual(await names(), ['FP1']);
    // The back end kept what the file holds: a reload shows the row as well.
    const { value: state } = await p.call('GetState');
    assert.deepEqual(state.events.map((e) => e.name), ['FP1']);

    fs.rmSync(folder);
    fs.renameSync(away, folder);
    await del();
    await waitFor(async () => (await names()).length === 0, { what: 'the row to go' });
    assert.equal((await p.findAll('.event-modal [role="alert"]')).length, 0);
    assert.deepEqual(p.readState().events, []);
  });
});
