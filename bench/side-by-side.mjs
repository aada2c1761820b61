#!/usr/bin/env node
// The board against a browser, in one run: the program's board (idle and flashing), the same
// built page in Chromium's kiosk mode (served from frontend/dist with a fixed answer in place
// of the bridge), and an empty window of each as the floor. All at 1920 x 1080 on one Xvfb
// display, one case at a time, in alternating rounds; CPU of the whole process tree (% of one
// core, from /proc) and PSS (smaps_rollup of every process). Medians over the rounds, and the
// ratios program / Chromium within this run, which is what counts on a shared machine.
//
//   node bench/side-by-side.mjs [--rounds 3] [--seconds 30] [--settle 10]
//       [--cases program-idle,program-flashing,chromium-idle,...]
//       [--variant LABEL=BIN] [--env LABEL=KEY=VALUE,KEY=VALUE] [--dist DIR]
//       [--shots DIR] [--hold CASE]
//
// VANTREO_BIN names a test-hooks build (default build/test/src/shell/vantreo). --variant adds
// another binary (say, the one before a change) and --env the default binary with extra
// environment; each adds its own idle and flashing cases to every round.
// --shots DIR only takes screenshots of the program's board with its clock held still
// (idle, flash on, flash off), for an exact comparison before and after a change.
// --hold CASE only starts that case and keeps it running for --seconds, printing the pid of
// each of its processes, for a profiler to attach (perf record -e cpu-clock -p PID).

import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeTempRoot, programEnv, programPath, startDisplay, startProgram, waitFor } from '../e2e/lib/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const fixture = '/work/shared/fixtures/race-weekend.py';
const SIZE = [1920, 1080];
const MIN = 60_000;
const hz = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const options = (name) => args.flatMap((a, i) => (a === name ? [args[i + 1]] : []));
const ROUNDS = Number(option('--rounds', 3));
const SECONDS = Number(option('--seconds', 30));
const SETTLE = Number(option('--settle', 10));
const DIST = path.resolve(option('--dist', path.join(root, 'frontend', 'dist')));
const SHOTS = option('--shots');

// The first track session is this many minutes away: nothing highlighted, or the urgent
// rule's flash (the default rule flashes in the last five minutes).
const PHASES = { idle: 30, flashing: 3 };

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

// ---------------------------------------------------------------- processes

function statOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { ppid: Number(f[1]), session: Number(f[3]), faults: Number(f[7]), ticks: Number(f[11]) + Number(f[12]) };
  } catch {
    return null;
  }
}

// Every process the launched one started: its session (it was started detached) and its
// descendants, so helpers that leave the tree or the session are still counted.
function familyOf(pid) {
  const all = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (/^\d+$/.test(entry)) {
      const s = statOf(entry);
      if (s) all.set(Number(entry), s);
    }
  }
  const found = new Set([...all].filter(([, s]) => s.session === pid).map(([p]) => p));
  found.add(pid);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [p, s] of all) {
      if (!found.has(p) && found.has(s.ppid)) {
        found.add(p);
        grew = true;
      }
    }
  }
  return [...found].filter((p) => all.has(p));
}

// Times each of the process's threads went to sleep of its own accord: each is a wake-up later.
function wakeupsOf(pid) {
  const counts = new Map();
  try {
    for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
      const status = fs.readFileSync(`/proc/${pid}/task/${task}/status`, 'utf8');
      counts.set(task, Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0));
    }
  } catch {
    /* gone */
  }
  return counts;
}

// Wake-ups between two counts, over the threads that lived through both.
function wakeupsBetween(before, after) {
  let sum = 0;
  for (const [task, n] of after) if (before.has(task)) sum += n - before.get(task);
  return sum;
}

const nameOf = (pid) => {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
};

function pssMb(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0) / 1024;
  } catch {
    return 0;
  }
}

// The memory the family holds as if it ran alone: its distinct resident pages. PSS shares a
// library's pages with every process on the machine that maps them, so other WebKit or
// Chromium programs running beside the bench lower it; this count does not move with them.
function familyPages(pids) {
  const pages = new Set();
  const entry = Buffer.alloc(8 * 4096);
  for (const pid of pids) {
    let smaps;
    let fd;
    try {
      smaps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8');
      fd = fs.openSync(`/proc/${pid}/pagemap`, 'r');
    } catch {
      continue;
    }
    try {
      let range;
      for (const line of smaps.split('\n')) {
        const head = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
        if (head) range = [Number(BigInt('0x' + head[1]) / 4096n), Number(BigInt('0x' + head[2]) / 4096n)];
        if (!line.startsWith('Rss:') || /^Rss:\s+0 kB/.test(line)) continue;
        for (let page = range[0]; page < range[1]; page += 4096) {
          const read = fs.readSync(fd, entry, 0, Math.min(4096, range[1] - page) * 8, page * 8);
          for (let i = 0; i < read / 8; i++) {
            const v = entry.readBigUInt64LE(i * 8);
            if (v >> 63n) pages.add(Number(v & ((1n << 55n) - 1n)));
          }
        }
      }
    } finally {
      fs.closeSync(fd);
    }
  }
  return (pages.size * 4096) / 1048576;
}

// The DAMAGE counter, built once from bench/damage-meter.c.
let meterPath;
function damageMeter() {
  if (!meterPath) {
    const dir = fs.mkdtempSync('/tmp/vantreo-bench-meter-');
    meterPath = path.join(dir, 'damage-meter');
    execFileSync('cc', ['-O2', '-o', meterPath, path.join(here, 'damage-meter.c'), '-lX11', '-lXdamage']);
    process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  }
  return meterPath;
}

// CPU of the family and of the X server over `seconds`, then the family's PSS; meanwhile the
// area drawn onto the screen. Page faults and wake-ups per second count what the CPU figure
// only times: they hardly move with the load of a shared machine, so they compare builds
// where a few rounds of CPU cannot.
async function measure(rootPid, xPid, seconds, display) {
  const meter = spawn(damageMeter(), [String(seconds)], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'ignore'] });
  let meterOut = '';
  meter.stdout.on('data', (d) => (meterOut += d));
  const meterDone = new Promise((resolve) => meter.once('exit', resolve));
  const before = new Map(familyOf(rootPid).map((p) => [p, { ...(statOf(p) ?? { ticks: 0, faults: 0 }), wakeups: wakeupsOf(p) }]));
  const x0 = statOf(xPid)?.ticks ?? 0;
  const t0 = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const wall = Number(process.hrtime.bigint() - t0) / 1e9;
  const x1 = statOf(xPid)?.ticks ?? 0;
  const perProcess = familyOf(rootPid).map((p) => {
    const now = statOf(p) ?? { ticks: 0, faults: 0 };
    const was = before.get(p) ?? { ticks: 0, faults: 0, wakeups: new Map() };
    const cpu = ((now.ticks - was.ticks) / hz / wall) * 100;
    return { name: nameOf(p), cpu, pss: pssMb(p), faults: (now.faults - was.faults) / wall, wakeups: wakeupsBetween(was.wakeups, wakeupsOf(p)) / wall };
  });
  const alone = familyPages(familyOf(rootPid));
  await meterDone;
  const [rects, area] = meterOut.trim().split(' ').map(Number);
  return {
    rects: rects / wall,
    kpx: area / wall / 1000,
    cpu: perProcess.reduce((a, p) => a + p.cpu, 0),
    faults: perProcess.reduce((a, p) => a + p.faults, 0),
    wakeups: perProcess.reduce((a, p) => a + p.wakeups, 0),
    alone,
    pss: perProcess.reduce((a, p) => a + p.pss, 0),
    x: ((x1 - x0) / hz / wall) * 100,
    perProcess,
  };
}

function x(display, ...command) {
  return spawnSync(command[0], command.slice(1), { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
}

// The mean red of the screen, eight times at uneven steps: a flashing band shows as a spread.
function redSpread(display) {
  const reds = [];
  for (let i = 0; i < 8; i++) {
    const r = x(display, 'import', '-window', 'root', '-resize', '1x1!', '-format', '%[fx:mean.r]', 'info:');
    reds.push(Number(r.stdout));
    spawnSync('sleep', [String(0.07 + 0.05 * (i % 3))]);
  }
  return Math.max(...reds) - Math.min(...reds);
}

function writeWeekend(configDir, firstIn) {
  execFileSync('python3', [fixture, configDir, '--first-in', String(firstIn)], { stdio: 'ignore' });
}

async function stopFamily(child) {
  const exited = new Promise((resolve) => child.once('exit', resolve));
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    /* gone */
  }
  await Promise.race([exited, sleep(3000)]);
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    /* gone */
  }
  await sleep(500);
}

// ---------------------------------------------------------------- the program

async function launchProgram(display, { bin, env = {}, phase }) {
  const temp = makeTempRoot();
  if (phase !== 'blank') writeWeekend(temp.configDir, PHASES[phase]);
  const trace = path.join(temp.root, 'trace.txt');
  const child = spawn(bin, [], {
    env: programEnv(display, temp, { VANTREO_TEST_TRACE: trace, ...(phase === 'blank' ? { VANTREO_TEST_BLANK_PAGE: '1' } : {}), ...env }),
    detached: true,
    stdio: 'ignore',
  });
  const ready = phase === 'blank' ? 'load-finished' : 'first-answer GetState';
  await waitFor(() => fs.existsSync(trace) && fs.readFileSync(trace, 'utf8').includes(` ${ready}\n`), {
    timeoutMs: 30000,
    what: `the program's ${ready}`,
  });
  const window = x(display, 'xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Vantreo$').stdout.trim().split('\n')[0];
  x(display, 'xdotool', 'windowmove', window, '0', '0', 'windowsize', window, String(SIZE[0]), String(SIZE[1]));
  return {
    pid: child.pid,
    async stop() {
      await stopFamily(child);
      temp.remove();
    },
  };
}

// ---------------------------------------------------------------- Chromium

// The program's own answer to GetState for a phase, taken once through the driver; Chromium
// gets it with the times moved to its own start.
async function answerFor(phase) {
  const temp = makeTempRoot();
  writeWeekend(temp.configDir, PHASES[phase]);
  const taken = Date.now();
  const state = JSON.parse(fs.readFileSync(path.join(temp.configDir, 'vantreo', 'state.json'), 'utf8'));
  temp.remove();
  const program = await startProgram({ state });
  try {
    const { value, error } = await program.call('GetState');
    if (error) throw new Error(`GetState failed: ${error}`);
    return { value, taken };
  } finally {
    await program.stop();
  }
}

function stubFor(answer) {
  const shift = Date.now() - answer.taken;
  const state = structuredClone(answer.value);
  for (const e of state.events) e.startTime += shift;
  // A fixed answer for every call, and a note to the bench that the page asked for its state.
  return `<script>
    window.vantreo = Object.freeze({
      App: new Proxy({}, { get: (_, name) => name === 'then' ? undefined : () => {
        if (name === 'GetState') { fetch('/__asked'); return Promise.resolve(${JSON.stringify(state)}); }
        return Promise.resolve(name === 'GetAvailableTimezones' || name.startsWith('List') ? [] : null);
      } }),
      openInBrowser: () => Promise.resolve(),
    });
  </script>`;
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.svg': 'image/svg+xml' };

function startServer() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/__asked') {
      server.asked = true;
      res.end();
      return;
    }
    if (url.pathname === '/blank.html') {
      server.asked = true;
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!doctype html><body style="background:#000"></body>');
      return;
    }
    const file = path.join(DIST, url.pathname === '/' ? 'index.html' : path.normalize(url.pathname));
    if (!file.startsWith(DIST) || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    let body = fs.readFileSync(file);
    if (file.endsWith('index.html')) body = body.toString().replace('<head>', `<head>${server.stub}`);
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function launchChromium(display, server, { phase, answers }) {
  server.asked = false;
  server.stub = phase === 'blank' ? '' : stubFor(answers[phase]);
  const profile = fs.mkdtempSync('/tmp/vantreo-bench-chromium-');
  const page = phase === 'blank' ? 'blank.html' : 'index.html';
  const child = spawn('chromium', [
    '--no-sandbox', '--kiosk', `--user-data-dir=${profile}`, '--no-first-run', '--no-default-browser-check',
    '--password-store=basic', '--disable-background-networking', '--disable-component-update',
    '--window-position=0,0', `--window-size=${SIZE[0]},${SIZE[1]}`,
    `http://127.0.0.1:${server.address().port}/${page}`,
  ], { env: { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1' }, detached: true, stdio: 'ignore' });
  await waitFor(() => server.asked, { timeoutMs: 30000, what: 'Chromium to load the page' });
  return {
    pid: child.pid,
    async stop() {
      await stopFamily(child);
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// ---------------------------------------------------------------- screenshots

// The board with its clock held at a fixed moment and its timers stopped, so two builds
// give pixel-equal pictures when they draw the same.
async function screenshots(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const temp = makeTempRoot();
  writeWeekend(temp.configDir, 30);
  const state = JSON.parse(fs.readFileSync(path.join(temp.configDir, 'vantreo', 'state.json'), 'utf8'));
  temp.remove();
  // The whole weekend moved to a fixed first start, so every run draws the same texts.
  const first = Date.UTC(2026, 11, 16, 9, 0);
  const shift = first - Math.min(...state.events.filter((e) => e.type === 0).map((e) => e.startTime));
  for (const e of state.events) e.startTime += shift;
  // A fixed time zone, so the wall clock reads the same on any machine.
  const program = await startProgram({ state, size: SIZE, screen: SIZE, env: { TZ: 'UTC' } });
  try {
    const hold = async (at, flash) => {
      await program.executeScript(`
        const [at, flash] = arguments;
        Date.now = () => at;
        window.vantreoPerf.measureTicks(0);
        for (let i = 0; i < 10000; i++) { clearInterval(i); clearTimeout(i); }
        for (const e of document.querySelectorAll('.hl-flash')) e.classList.toggle('hl-flash-off', !flash);`, [at, flash]);
      await sleep(1500);
    };
    await hold(first - 20 * MIN - 13_000, true);
    await program.screenshot(path.join(dir, 'idle.png'));
    await hold(first - 3 * MIN - 13_000, true);
    await program.screenshot(path.join(dir, 'flash-on.png'));
    await hold(first - 3 * MIN - 13_000, false);
    await program.screenshot(path.join(dir, 'flash-off.png'));
  } finally {
    await program.stop();
  }
  console.log(`screenshots in ${dir}: idle.png, flash-on.png, flash-off.png`);
}

// ---------------------------------------------------------------- the run

async function holdCase(c, display) {
  if (!c) throw new Error('--hold names none of the cases');
  const server = await startServer();
  const answers = c.kind === 'chromium' && c.phase !== 'blank' ? { [c.phase]: await answerFor(c.phase) } : {};
  const run = c.kind === 'program'
    ? await launchProgram(display.display, c)
    : await launchChromium(display.display, server, { phase: c.phase, answers });
  try {
    await sleep(SETTLE * 1000);
    console.log(`DISPLAY=${display.display}`);
    for (const p of familyOf(run.pid)) console.log(`${p} ${nameOf(p)}`);
    console.log('ready');
    await sleep(SECONDS * 1000);
  } finally {
    await run.stop();
    server.close();
    await display.stop();
  }
}

async function main() {
  if (SHOTS) return screenshots(SHOTS);
  const bin = programPath();
  const programs = [{ label: 'program', bin, env: {} }];
  for (const v of options('--variant')) {
    const [label, file] = v.split(/=(.*)/s);
    programs.push({ label, bin: path.resolve(file), env: {} });
  }
  for (const v of options('--env')) {
    const [label, list] = v.split(/=(.*)/s);
    const env = Object.fromEntries(list.split(',').map((kv) => kv.split(/=(.*)/s)));
    programs.push({ label, bin, env });
  }
  let cases = [];
  for (const p of programs) {
    for (const phase of ['idle', 'flashing']) cases.push({ name: `${p.label}-${phase}`, kind: 'program', phase, ...p });
  }
  cases.push({ name: 'chromium-idle', kind: 'chromium', phase: 'idle' });
  cases.push({ name: 'chromium-flashing', kind: 'chromium', phase: 'flashing' });
  cases.push({ name: 'program-blank', kind: 'program', phase: 'blank', bin, env: {} });
  cases.push({ name: 'chromium-blank', kind: 'chromium', phase: 'blank' });
  const wanted = option('--cases');
  if (wanted) cases = cases.filter((c) => wanted.split(',').includes(c.name));

  const display = await startDisplay({ size: SIZE });
  const hold = option('--hold');
  if (hold) return holdCase(cases.find((c) => c.name === hold), display);
  const xPid = familyOf(process.pid).find((p) => nameOf(p) === 'Xvfb');
  const server = await startServer();
  const answers = {};
  if (cases.some((c) => c.kind === 'chromium' && c.phase !== 'blank')) {
    for (const phase of ['idle', 'flashing']) answers[phase] = await answerFor(phase);
  }
  const loadBefore = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  const results = new Map(cases.map((c) => [c.name, []]));
  try {
    for (let round = 0; round < ROUNDS; round++) {
      const order = round % 2 ? [...cases].reverse() : cases;
      for (const c of order) {
        const run = c.kind === 'program'
          ? await launchProgram(display.display, c)
          : await launchChromium(display.display, server, { phase: c.phase, answers });
        try {
          await sleep(SETTLE * 1000);
          const m = await measure(run.pid, xPid, SECONDS, display.display);
          m.spread = c.phase === 'blank' ? 0 : redSpread(display.display);
          results.get(c.name).push(m);
          console.error(`round ${round + 1} ${c.name}: CPU ${m.cpu.toFixed(2)} %, X ${m.x.toFixed(2)} %, ${m.faults.toFixed(0)} faults/s, ${m.wakeups.toFixed(0)} wake-ups/s, PSS ${m.pss.toFixed(0)} MB, alone ${m.alone.toFixed(0)} MB, drawn ${m.kpx.toFixed(0)} kpx/s in ${m.rects.toFixed(1)} rects/s, red spread ${m.spread.toFixed(3)}`);
        } finally {
          await run.stop();
        }
      }
    }
  } finally {
    server.close();
    await display.stop();
  }

  const loadAfter = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  console.log(`\n${ROUNDS} alternating rounds of ${SECONDS} s per case (after ${SETTLE} s to settle), ${SIZE.join(' x ')}, Xvfb;` +
    ` load average ${loadBefore} before, ${loadAfter} after. CPU in % of one core.`);
  console.log('| case | CPU, whole tree (median) | per round | X server CPU | page faults/s | wake-ups/s | PSS MB | alone MB | drawn kpx/s | rects/s | flash seen | per process (median CPU % / PSS MB) |');
  console.log('|---|---|---|---|---|---|---|---|---|---|---|---|');
  const summary = {};
  for (const c of cases) {
    const rs = results.get(c.name);
    if (!rs.length) continue;
    const names = [...new Set(rs.flatMap((r) => r.perProcess.map((p) => p.name)))];
    const per = names.map((n) => {
      const sum = (r, k) => r.perProcess.filter((p) => p.name === n).reduce((a, p) => a + p[k], 0);
      return `${n} ${median(rs.map((r) => sum(r, 'cpu'))).toFixed(2)}/${median(rs.map((r) => sum(r, 'pss'))).toFixed(0)}`;
    });
    summary[c.name] = {
      cpu: median(rs.map((r) => r.cpu)), faults: median(rs.map((r) => r.faults)), wakeups: median(rs.map((r) => r.wakeups)),
      pss: median(rs.map((r) => r.pss)), alone: median(rs.map((r) => r.alone)), x: median(rs.map((r) => r.x)),
      kpx: median(rs.map((r) => r.kpx)), rects: median(rs.map((r) => r.rects)),
    };
    const flash = c.phase === 'blank' ? '-' : rs.every((r) => r.spread > 0.005) ? 'yes' : rs.every((r) => r.spread <= 0.005) ? 'no' : 'mixed';
    console.log(`| ${c.name} | ${summary[c.name].cpu.toFixed(2)} | ${rs.map((r) => r.cpu.toFixed(2)).join(' ')} | ${summary[c.name].x.toFixed(2)} | ${summary[c.name].faults.toFixed(0)} | ${summary[c.name].wakeups.toFixed(0)} | ${summary[c.name].pss.toFixed(0)} | ${summary[c.name].alone.toFixed(0)} | ${summary[c.name].kpx.toFixed(0)} | ${summary[c.name].rects.toFixed(1)} | ${flash} | ${per.join(', ')} |`);
  }
  console.log('\n| ratio to Chromium (same run) | CPU | PSS | memory alone |');
  console.log('|---|---|---|---|');
  for (const c of cases) {
    const other = summary[`chromium-${c.phase}`];
    if (c.kind !== 'program' || !other || !summary[c.name]) continue;
    console.log(`| ${c.name} | ${(summary[c.name].cpu / other.cpu).toFixed(2)} | ${(summary[c.name].pss / other.pss).toFixed(2)} | ${(summary[c.name].alone / other.alone).toFixed(2)} |`);
  }
}

await main();
process.exit(0);
