// The program itself: window, embedded page, bridge and start-up, driven for real.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  hasEnded, makeTempRoot, processTree, programEnv, programPath, runPlain, startDisplay, startGroup, startProgram, stopGroup, waitFor,
} from './lib/harness.mjs';

const RACE = ['Race 1', 1767250800000, 1800000, 0];

async function withProgram(options, body) {
  const program = await startProgram(options);
  try {
    return await body(program);
  } finally {
    await program.stop();
  }
}

test('the page loads in a 1024 x 768 window titled "Vantreo", as a secure context', () =>
  withProgram({}, async (p) => {
    assert.equal(await p.title(), 'Vantreo');
    assert.equal(await p.session.url(), 'app://vantreo/');
    const rect = await p.session.windowRect();
    assert.deepEqual([rect.width, rect.height], [1024, 768]);
    assert.equal(await p.executeScript('return window.isSecureContext'), true);
    // The page's module script ran: the root component is mounted into #app.
    assert.equal(await p.executeScript('return document.querySelector("#app").childElementCount > 0'), true);
  }));

test('the web process runs its JavaScript engine without the JIT, unless the user says otherwise', async () => {
  const webProcessSays = (p) => {
    const web = processTree(p.programPid()).find((pid) => fs.readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces'));
    assert.ok(web, 'no web process below the program');
    return fs.readFileSync(`/proc/${web}/environ`, 'utf8').split('\0').filter((v) => v.startsWith('JSC_useJIT='));
  };
  await withProgram({}, async (p) => assert.deepEqual(webProcessSays(p), ['JSC_useJIT=0']));
  await withProgram({ env: { JSC_useJIT: '1' } }, async (p) => assert.deepEqual(webProcessSays(p), ['JSC_useJIT=1']));
});

test('started as an operator starts it, the window process loads no GL driver; the web process keeps the environment as it was', async () => {
  const EGL = '__EGL_VENDOR_LIBRARY_FILENAMES';
  // Without the driver, which starts the program its own way.
  const seen = async (env) => {
    const temp = makeTempRoot();
    const display = await startDisplay();
    const trace = path.join(temp.root, 'trace.txt');
    const child = startGroup(programPath(), [], { env: programEnv(display.display, temp, { VANTREO_TEST_TRACE: trace, ...env }), stdio: 'ignore' });
    try {
      await waitFor(() => fs.existsSync(trace) && fs.readFileSync(trace, 'utf8').includes(' first-answer GetState\n'), {
        timeoutMs: 30000, what: "the page's first answer",
      });
      const web = processTree(child.pid).find((q) => fs.readFileSync(`/proc/${q}/comm`, 'utf8').startsWith('WebKitWebProces'));
      assert.ok(web, 'no web process below the program');
      const mesa = (q) => fs.readFileSync(`/proc/${q}/maps`, 'utf8').split('\n').some((l) => /libEGL_mesa|libGLX_mesa|_dri\.so|libgallium|libLLVM/.test(l));
      const egl = fs.readFileSync(`/proc/${web}/environ`, 'utf8').split('\0').filter((v) => v.startsWith(`${EGL}=`) || v.startsWith('GDK_GL='));
      return { windowMesa: mesa(child.pid), webMesa: mesa(web), webEnv: egl };
    } finally {
      await stopGroup(child);
      await display.stop();
      temp.remove();
    }
  };
  assert.deepEqual(await seen({}), { windowMesa: false, webMesa: true, webEnv: [] });
  const mine = '/usr/share/glvnd/egl_vendor.d/50_mesa.json';
  assert.deepEqual(await seen({ [EGL]: mine }), { windowMesa: true, webMesa: true, webEnv: [`${EGL}=${mine}`] });
});

test('the window does not shrink below 800 x 600', () =>
  withProgram({}, async (p) => {
    const rect = await p.session.setWindowRect({ width: 500, height: 400 });
    assert.ok(rect.width >= 800 && rect.height >= 600, JSON.stringify(rect));
  }));

test('AddEvent then GetState from the page lands in state.json in the written form', () =>
  withProgram({}, async (p) => {
    const added = await p.call('AddEvent', ...RACE);
    assert.equal(added.error, undefined);
    assert.match(added.value.id, /^[0-9a-f]{8}$/);
    assert.equal(added.value.durationMin, 30);

    const state = await p.call('GetState');
    assert.deepEqual(
      state.value.events.map((e) => [e.id, e.name, e.startTime, e.duration, e.type]),
      [[added.value.id, ...RACE]],
    );

    const text = p.readStateText();
    assert.ok(
      text.includes(
        `\n  "events": [\n    {\n      "id": "${added.value.id}",\n      "name": "Race 1",\n` +
          `      "startTime": 1767250800000,\n      "duration": 1800000,\n      "type": 0\n    }\n  ],\n`,
      ),
      text,
    );
    assert.ok(text.startsWith('{\n  "settings": {\n    "offset": 0,\n'), text);
    assert.ok(text.endsWith('\n}'), 'no line break after the final brace');
  }));

test('a failing operation rejects with exactly its message, as an Error', () =>
  withProgram({}, async (p) => {
    assert.deepEqual(await p.call('UpdateEvent', 'x', 'Race', ...RACE.slice(1)), {
      error: 'event "x" not found',
      isError: true,
    });
    assert.deepEqual(await p.call('DeleteEvent', 'a"b'), { error: 'event "a\\"b" not found', isError: true });
    assert.deepEqual(await p.call('SetTimezone', 'UTC+99'), { error: 'invalid timezone "UTC+99"', isError: true });
  }));

test('arguments that do not convert fail before the operation runs and change nothing', () =>
  withProgram({}, async (p) => {
    assert.deepEqual(await p.call('SetOffset', 60000), { value: undefined });
    const before = p.readStateText();
    for (const bad of [1.5, '60000', 2 ** 63, true]) {
      const answer = await p.call('SetOffset', bad);
      assert.match(answer.error ?? '', /^SetOffset: argument 1 must be a whole number/, String(bad));
    }
    const wrongCount = await p.call('AddEvent', 'Race 1', 1);
    assert.equal(wrongCount.error, 'AddEvent takes 4 arguments, got 2');
    const badSettings = await p.call('UpdateSettings', { teamname: 42 });
    assert.match(badSettings.error ?? '', /^UpdateSettings: argument 1/);

    assert.equal(p.readStateText(), before);
    assert.equal((await p.call('GetState')).value.settings.offset, 60000);
  }));

test('ten overlapping calls all answer and all land in the state', () =>
  withProgram({}, async (p) => {
    const answers = await p.executeAsync(`
      const done = arguments[arguments.length - 1];
      const calls = Array.from({ length: 10 }, (_, i) =>
        window.vantreo.App.AddEvent('Event ' + i, 1767250800000 + i * 60000, 600000, i % 2));
      Promise.allSettled(calls).then((all) => done(all.map((r) => r.status === 'fulfilled' ? r.value.name : 'failed: ' + r.reason)));
    `);
    assert.deepEqual([...answers].sort(), Array.from({ length: 10 }, (_, i) => `Event ${i}`).sort());
    const stored = p.readState().events;
    assert.equal(stored.length, 10);
    assert.deepEqual(
      stored.map((e) => e.name),
      Array.from({ length: 10 }, (_, i) => `Event ${i}`),
      'kept sorted by start time',
    );
  }));

test('a start without any configuration directory writes the error line and opens no window', async () => {
  const run = await runPlain({ env: { XDG_CONFIG_HOME: null, HOME: null } });
  assert.equal(run.timedOut, false, 'the program ended by itself');
  assert.equal(run.code, 0);
  assert.match(run.stderr, /^Error initializing state: cannot find config directory: [^\n]+\n$/);
  assert.equal(run.stdout, '');
});

test('a shell that cannot come up writes "Error: " and its message, and ends with status 0', async () => {
  const run = await runPlain({ env: { DISPLAY: null } });
  assert.equal(run.timedOut, false);
  assert.equal(run.code, 0);
  assert.equal(run.stderr, 'Error: cannot open the display\n');
});

test('a state file that holds no valid JSON opens the window with the defaults and stays untouched', () =>
  withProgram({ state: '{"settings": {' }, async (p) => {
    assert.equal(await p.title(), 'Vantreo');
    const state = (await p.call('GetState')).value;
    assert.equal(state.settings.teamname, '-Teamname-');
    assert.deepEqual(state.events, []);
    assert.equal(p.readStateText(), '{"settings": {');
  }));

test('closing the window loses nothing: a restart reads back the last changes', async () => {
  let program = await startProgram();
  try {
    const added = await program.call('AddEvent', ...RACE);
    const settings = (await program.call('GetState')).value.settings;
    assert.deepEqual(await program.call('UpdateSettings', { ...settings, teamname: 'Night Shift' }), {
      value: undefined,
    });
    assert.deepEqual(await program.call('SetTimezone', 'UTC+2'), { value: undefined });
    program = await program.restart();
    const state = (await program.call('GetState')).value;
    assert.deepEqual(state.events.map((e) => e.id), [added.value.id]);
    assert.equal(state.settings.teamname, 'Night Shift');
    assert.equal(state.timezone, 'UTC+2');
  } finally {
    await program.stop();
  }
});

test('closing the window ends the program within 2 s while a logo is read from a FIFO; the state file stays whole', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vantreo-e2e-fifo-'));
  const fifo = path.join(dir, 'logo.png');
  execFileSync('mkfifo', [fifo]);
  let writer;
  const program = await startProgram({ env: { VANTREO_TEST_DIALOG_PATH: fifo } });
  try {
    assert.deepEqual(await program.call('SetTeamname', 'Night Shift'), { value: undefined });
    await program.executeScript('window.vantreo.App.PickLogo(); return true;');
    // Opening the FIFO's other end succeeds only once the program reads from it; held open
    // without a byte written, the program's read then waits for ever.
    await waitFor(
      () => {
        try {
          writer = fs.openSync(fifo, fs.constants.O_WRONLY | fs.constants.O_NONBLOCK);
          return true;
        } catch (e) {
          if (e.code === 'ENXIO') return false;
          throw e;
        }
      },
      { what: 'the program to open the FIFO' },
    );
    const pid = program.programPid();
    assert.ok(pid, 'the program runs');
    // The page closes its own window, as the close button does; the driver's session stays,
    // so nothing but the program itself can end it.
    await program.executeScript('setTimeout(() => window.close(), 0); return true;');
    await waitFor(() => hasEnded(pid), { timeoutMs: 2000, intervalMs: 20, what: 'the program to end within 2 s' });
    const state = program.readState();
    assert.equal(state.settings.teamname, 'Night Shift');
    assert.deepEqual(state.events, []);
  } finally {
    if (writer !== undefined) fs.closeSync(writer);
    await program.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

describe('one running program', () => {
  let p;
  let browserLog;
  let logo;
  before(async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vantreo-e2e-files-'));
    browserLog = path.join(dir, 'opened.txt');
    logo = path.join(dir, 'logo.png');
    // A 1 x 1 PNG.
    fs.writeFileSync(
      logo,
      Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64'),
    );
    p = await startProgram({ env: { VANTREO_TEST_BROWSER_LOG: browserLog, VANTREO_TEST_DIALOG_PATH: logo } });
    p.filesDir = dir;
  });
  after(async () => {
    if (p) {
      await p.stop();
      fs.rmSync(p.filesDir, { recursive: true, force: true });
    }
  });

  test('internal and unknown operations are refused with a clear error', async () => {
    const cases = [
      ['startup', 'operation "startup" cannot be called from the page'],
      ['domReady', 'operation "domReady" cannot be called from the page'],
      ['configDir', 'operation "configDir" cannot be called from the page'],
      ['settingsConfigDir', 'operation "settingsConfigDir" cannot be called from the page'],
      ['Shutdown', 'unknown operation "Shutdown"'],
    ];
    for (const [name, message] of cases) {
      assert.deepEqual(await p.call(name, null), { error: message, isError: true }, name);
    }
  });

  test('every bound operation is reachable, an empty name list answers null', async () => {
    assert.equal((await p.call('ListConfigs')).value, null);
    assert.equal((await p.call('ListSettingsConfigs')).value, null);
    assert.equal((await p.call('GetAvailableTimezones')).value.length, 39);
    const added = await p.call('AddEvent', 'Briefing', 1767250800000, 900000, 1);
    const copy = await p.call('DuplicateEvent', added.value.id);
    assert.equal(copy.value.name, 'Briefing');
    assert.notEqual(copy.value.id, added.value.id);
    const tricky = 'Pit "Crew" \\ </script> \u2028 Zürich 🏁';
    assert.deepEqual(await p.call('SetTeamname', tricky), { value: undefined });
    assert.equal((await p.call('GetState')).value.settings.teamname, tricky);
  });

  test('the file dialogs are answered through the shell (test hook): PickLogo reads the chosen file', async () => {
    const picked = await p.call('PickLogo');
    assert.equal(picked.value, `data:image/png;base64,${fs.readFileSync(logo).toString('base64')}`);
  });

  test('the page files are served from memory: assets load, anything else is a 404', async () => {
    const loads = await p.executeAsync(`
      const done = arguments[arguments.length - 1];
      const probe = (src) => new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve(src + ' ' + img.naturalWidth);
        img.onerror = () => resolve(src + ' failed');
        img.src = src;
      });
      Promise.all(['/assets/icon-32.png', '/assets/icon-16.png', '/assets/missing.png', '/icon-32.png', '/index.html']
        .map(probe)).then(done);
    `);
    assert.deepEqual(loads, [
      '/assets/icon-32.png 32',
      '/assets/icon-16.png 16',
      '/assets/missing.png failed',
      '/icon-32.png failed',
      '/index.html failed',
    ]);
  });

  test('the content security policy refuses eval, inline scripts, outside images and connections', async () => {
    const outcome = await p.executeAsync(`
      const done = arguments[arguments.length - 1];
      const result = {};
      try { eval('1'); result.eval = 'ran'; } catch (e) { result.eval = e.name; }
      window.__inlineRan = false;
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true';
      document.body.appendChild(s);
      result.inline = window.__inlineRan;
      const img = new Image();
      img.onload = () => { result.outsideImage = 'loaded'; finish(); };
      img.onerror = () => { result.outsideImage = 'refused'; finish(); };
      img.src = 'https://example.com/logo.png';
      let pending = 2;
      function finish() { if (--pending === 0) done(result); }
      fetch('/assets/icon-32.png').then(() => { result.fetch = 'allowed'; finish(); },
                                        () => { result.fetch = 'refused'; finish(); });
    `);
    assert.deepEqual(outcome, { eval: 'EvalError', inline: false, outsideImage: 'refused', fetch: 'refused' });
  });

  test('the view stays on its page; http(s) links go to the browser, other addresses nowhere', async () => {
    await p.executeScript(`
      for (const [id, href] of [['web', 'https://example.com/maker'], ['file', 'file:///etc/hostname']]) {
        const a = document.createElement('a');
        a.id = 'probe-' + id; a.href = href; a.textContent = id;
        a.style = 'position:fixed;top:' + (id === 'web' ? 0 : 40) + 'px;left:0;z-index:99999;font-size:30px;background:#fff';
        document.body.appendChild(a);
      }
      location.href = 'https://example.com/scripted';
      window.open('https://example.com/popup');
    `);
    await p.click('#probe-web');
    await p.click('#probe-file');
    await waitFor(() => fs.existsSync(browserLog), { what: 'the browser log' });
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await p.session.url(), 'app://vantreo/');
    assert.equal(fs.readFileSync(browserLog, 'utf8'), 'https://example.com/maker\n');
    await p.executeScript('document.getElementById("probe-web").remove(); document.getElementById("probe-file").remove()');
  });

  test('openInBrowser opens http and https addresses only', async () => {
    fs.rmSync(browserLog, { force: true });
    const opened = await p.executeAsync(`
      const done = arguments[arguments.length - 1];
      const open = (url) => window.vantreo.openInBrowser(url).then(() => 'opened', (e) => e.message);
      Promise.all(['http://example.com/a', 'file:///etc/passwd', 'javascript:alert(1)', 'app://vantreo/']
        .map(open)).then(done);
    `);
    assert.deepEqual(opened, [
      'opened',
      'only http and https addresses can be opened',
      'only http and https addresses can be opened',
      'only http and https addresses can be opened',
    ]);
    assert.equal(fs.readFileSync(browserLog, 'utf8'), 'http://example.com/a\n');
  });
});
