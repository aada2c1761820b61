// How the program ends and starts: the end signals of a logout, files left by an earlier run,
// and one board per configuration folder.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { hasEnded, programEnv, programPath, startProgram, waitFor } from './lib/harness.mjs';
import { displayWithWindowManager } from './lib/desktop.mjs';
import { weekendState } from './lib/weekend.mjs';

// A long season: the state file is a few megabytes, so a save takes a while.
function bigState() {
  const state = weekendState('Before');
  const start = Date.now() + 3_600_000;
  for (let i = 0; i < 20000; i++) {
    state.events.push({
      id: (0x10000000 + i).toString(16),
      name: `Test session ${i} with a name long enough to weigh something`,
      startTime: start + i * 3_600_000,
      duration: 1_800_000,
      type: i % 2,
    });
  }
  return state;
}

const leftTemporaries = (folder) =>
  fs.readdirSync(folder, { recursive: true }).filter((name) => /(^|\/)\.[^/]*\.tmp-[0-9a-f]+$/.test(name));

describe('the end signals of a logout', () => {
  for (const signal of ['SIGTERM', 'SIGHUP']) {
    test(`${signal} ends the program as a window close: the change in flight and the window's place are kept`, async () => {
      const p = await startProgram({ state: bigState() });
      try {
        const pid = p.programPid();
        assert.ok(pid, 'the program runs');
        await p.session.setWindowRect({ width: 1100, height: 700 });
        // The page sends the change; the signal comes while it is being saved.
        await p.executeScript('window.vantreo.App.SetTeamname("After"); return true');
        process.kill(pid, signal);
        await waitFor(() => hasEnded(pid), { timeoutMs: 15000, what: 'the program to end' });
        assert.equal(p.readState().settings.teamname, 'After');
        const folder = path.join(p.configDir, 'vantreo');
        assert.deepEqual(leftTemporaries(folder), []);
        const window = JSON.parse(fs.readFileSync(path.join(folder, 'window.json'), 'utf8'));
        assert.equal(window.geometry.width, 1100, JSON.stringify(window));
      } finally {
        await p.stop();
      }
    });
  }

  test('temporary files an earlier run left behind are gone after the next start, and nothing else', async () => {
    const ours = [
      'vantreo/.state.json.tmp-0a1b2c3d',
      'vantreo/.window.json.tmp-11111111',
      'vantreo/configs/.Race weekend.json.tmp-22222222',
      'vantreo/configs/settings/.Night.json.tmp-33333333',
    ];
    const kept = ['vantreo/configs/Race weekend.json', 'vantreo/notes.tmp-0a1b2c3d', 'vantreo/.notes.txt.tmp-0a1b2c3d'];
    const configFiles = Object.fromEntries([...ours.map((f) => [f, '{"half": ']), ...kept.map((f) => [f, '{}'])]);
    const p = await startProgram({ state: weekendState(), configFiles });
    try {
      for (const file of ours) assert.equal(fs.existsSync(path.join(p.configDir, file)), false, file);
      for (const file of kept) assert.equal(fs.readFileSync(path.join(p.configDir, file), 'utf8'), '{}', file);
      assert.equal(p.readState().settings.teamname, 'Scuderia Nord');
    } finally {
      await p.stop();
    }
  });
});

describe('one board per configuration folder', () => {
  test('a second start brings the running window to the front and ends, leaving the state file alone', async () => {
    const display = await displayWithWindowManager();
    const p = await startProgram({ state: weekendState(), display });
    try {
      const env = { ...process.env, DISPLAY: p.display };
      const xdotool = (...args) => spawnSync('xdotool', args, { env, encoding: 'utf8' });
      const win = await waitFor(() => {
        const r = xdotool('search', '--onlyvisible', '--pid', String(p.programPid()));
        return r.status === 0 && r.stdout.trim().split('\n')[0];
      }, { what: 'the program window' });
      const hidden = () => /_NET_WM_STATE_HIDDEN/.test(spawnSync('xprop', ['-id', win, '_NET_WM_STATE'], { env, encoding: 'utf8' }).stdout);
      xdotool('windowminimize', '--sync', win);
      await waitFor(() => hidden(), { what: 'the window minimised' });

      const stateBefore = p.readStateText();
      const statStat = fs.statSync(p.statePath);
      const started = Date.now();
      const second = spawn(programPath(), [], { env: programEnv(p.display, p.temp), stdio: ['ignore', 'pipe', 'pipe'] });
      let stderr = '';
      second.stderr.on('data', (d) => (stderr += d));
      const code = await new Promise((resolve) => {
        const timer = setTimeout(() => {
          second.kill('SIGKILL');
          resolve('still running after 10 s');
        }, 10000);
        second.once('exit', (c) => {
          clearTimeout(timer);
          resolve(c);
        });
      });
      assert.equal(code, 0, stderr);
      assert.ok(Date.now() - started < 5000, `took ${Date.now() - started} ms`);
      assert.match(stderr, /^vantreo: already running; its window is brought to the front\n$/);

      // The first copy got the request: its window is shown and active again.
      await waitFor(() => !hidden() && xdotool('getactivewindow').stdout.trim() === win, {
        what: 'the first window back in front',
      });
      assert.equal(p.readStateText(), stateBefore);
      assert.equal(fs.statSync(p.statePath).mtimeMs, statStat.mtimeMs);
      // And it still works.
      assert.deepEqual(await p.call('SetTeamname', 'Still here'), { value: undefined });
      assert.equal(p.readState().settings.teamname, 'Still here');
    } finally {
      await p.stop();
    }
  });
});
