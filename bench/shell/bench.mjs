// Start-up time, idle memory and CPU, and bridge round trips of the real program under Xvfb.
// Needs a build with VANTREO_TEST_HOOKS=ON (it reads the program's trace of moments).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  makeTempRoot, processTree, programEnv, programPath, startDisplay, startProgram, waitFor, writeState,
} from '../../e2e/lib/harness.mjs';
import { startSessionBus } from '../../e2e/lib/desktop.mjs';

const args = process.argv.slice(2);
const flag = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const STARTS = flag('--starts', 10);
const IDLE_SECONDS = flag('--idle', 20);
const CALLS = flag('--calls', 300);
const compare = args.includes('--compare');  // also measure the default (composited) rendering
const partsIndex = args.indexOf('--parts');
const parts = new Set((partsIndex >= 0 ? args[partsIndex + 1] : 'start,idle,trips').split(','));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => quantile(xs, 0.5);
function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  const pos = (s.length - 1) * q;
  const lo = Math.floor(pos);
  return s[lo] + (s[Math.min(lo + 1, s.length - 1)] - s[lo]) * (pos - lo);
}

const MIN = 60000;
// A race weekend placed relative to now; the first session starts in 12 minutes, so the
// board shows a highlighted countdown while idle.
function raceWeekend(count = 15) {
  const first = Math.floor((Date.now() + 12 * MIN) / MIN) * MIN;
  const names = ['Free Practice 1', 'Drivers briefing', 'Free Practice 2', 'Qualifying', 'Team debrief', 'Race 1', 'Race 2'];
  const events = Array.from({ length: count }, (_, i) => ({
    id: (0x10000000 + i).toString(16),
    name: `${names[i % names.length]} ${Math.floor(i / names.length) + 1}`,
    startTime: first + i * 45 * MIN,
    duration: 30 * MIN,
    type: i % 3 === 1 ? 1 : 0,
  }));
  return { settings: { offset: 0, teamname: 'Scuderia Nord', logoData: '', showLogo: false }, events, timezone: 'UTC+1' };
}

function readTrace(file) {
  if (!fs.existsSync(file)) return {};
  const moments = {};
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = /^(\d+) (.+)$/.exec(line);
    if (m && !(m[2] in moments)) moments[m[2]] = Number(m[1]);
  }
  return moments;
}

// Starts the program without a driver, as an operator would; resolves once the page had its first answer.
async function launchPlain(display, extraEnv = {}) {
  const temp = makeTempRoot();
  writeState(temp.configDir, raceWeekend());
  const trace = path.join(temp.root, 'trace.txt');
  const env = programEnv(display, temp, { VANTREO_TEST_TRACE: trace, ...extraEnv });
  const started = Date.now();
  const child = spawn(programPath(), [], { env, detached: true, stdio: 'ignore' });
  const moments = await waitFor(() => {
    const m = readTrace(trace);
    return m['first-answer GetState'] ? m : null;
  }, { timeoutMs: 20000, intervalMs: 5, what: 'the first GetState answer' });
  return {
    child,
    temp,
    firstAnswerMs: moments['first-answer GetState'] - started,
    firstCallMs: moments['first-call GetState'] - started,
    loadMs: moments['load-finished'] - started,
    displayMs: moments['display-open'] - started,
    async stop() {
      const exited = new Promise((r) => child.once('exit', r));
      try { process.kill(-child.pid, 'SIGTERM'); } catch { /* gone */ }
      await Promise.race([exited, sleep(3000)]);
      try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
      temp.remove();
    },
  };
}

function memoryOf(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
  const name = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  return { pid, name, rssMb: kb('Rss') / 1024, pssMb: kb('Pss') / 1024 };
}

function cpuTicks(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);  // utime + stime
}

// With a session bus, as on a desktop: without one, GLib would start dbus-launch on the way.
async function startupFigures(display) {
  const first = [];
  const call = [];
  const load = [];
  const main = [];
  const bus = await startSessionBus();
  try {
    for (let i = 0; i < STARTS; i++) {
      const run = await launchPlain(display, { DBUS_SESSION_BUS_ADDRESS: bus.address });
      first.push(run.firstAnswerMs);
      call.push(run.firstCallMs);
      load.push(run.loadMs);
      main.push(run.displayMs);
      await run.stop();
    }
  } finally {
    await bus.stop();
  }
  return { first, call, load, main };
}

async function idleFigures(display, extraEnv) {
  const run = await launchPlain(display, extraEnv);
  try {
    await sleep(3000);  // let the page settle
    const tree = processTree(run.child.pid);
    const ticksPerSecond = 100;
    const before = tree.map(cpuTicks);
    const t0 = Date.now();
    await sleep(IDLE_SECONDS * 1000);
    const seconds = (Date.now() - t0) / 1000;
    const cpu = tree.map((pid, i) => ((cpuTicks(pid) - before[i]) / ticksPerSecond / seconds) * 100);
    const memory = tree.map(memoryOf);
    // PSS shares library pages among every process that maps them: other WebKit programs
    // running on the machine lower our figure.
    const others = fs.readdirSync('/proc').filter((e) => /^\d+$/.test(e) && !tree.includes(Number(e))).filter((e) => {
      try {
        return /^WebKit(Web|Network)Pro/.test(fs.readFileSync(`/proc/${e}/comm`, 'utf8'));
      } catch {
        return false;
      }
    }).length;
    const procs = memory.map((m, i) => ({ ...m, cpuPercent: cpu[i] }));
    procs.otherWebKitProcesses = others;
    return procs;
  } finally {
    await run.stop();
  }
}

async function roundTrips(count) {
  const state = raceWeekend(count);
  const program = await startProgram({ state });
  try {
    return await program.executeAsync(`
      const [calls, done] = [arguments[0], arguments[arguments.length - 1]];
      (async () => {
        const times = [];
        let events = 0;
        for (let i = 0; i < calls + 20; i++) {
          const t = performance.now();
          const state = await window.vantreo.App.GetState();
          if (i >= 20) times.push(performance.now() - t);
          events = state.events.length;
        }
        return { times, events };
      })().then(done, (e) => done({ error: String(e) }));
    `, [CALLS]);
  } finally {
    await program.stop();
  }
}

const fmt = (x) => x.toFixed(1);
const display = await startDisplay({ size: [1920, 1080] });
try {
  console.log(`program: ${programPath()}; load average ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  if (parts.has('start')) {
  const s = await startupFigures(display.display);
  console.log(`\nStart to the page's first GetState answer, ${STARTS} cold starts (ms):`);
  console.log(`  median ${fmt(median(s.first))}  min ${fmt(Math.min(...s.first))}  max ${fmt(Math.max(...s.first))}   [goal: median < 800]`);
  console.log(`  (display open: median ${fmt(median(s.main))}; page load event: median ${fmt(median(s.load))};` +
    ` the page asks: median ${fmt(median(s.call))})`);

  }

  if (parts.has('idle')) {
  const policies = [['no compositing (the program\'s setting)', {}]];
  if (compare) policies.push(['default compositing (for comparison)', { VANTREO_TEST_COMPOSITED: '1' }]);
  for (const [label, env] of policies) {
    const procs = await idleFigures(display.display, env);
    console.log(`\nIdle with a race weekend on the board, ${label}, 1024 x 768, over ${IDLE_SECONDS} s` +
      ` (other WebKit processes on the machine: ${procs.otherWebKitProcesses}):`);
    for (const p of procs) {
      console.log(`  ${p.name.padEnd(16)} RSS ${fmt(p.rssMb).padStart(6)} MB  PSS ${fmt(p.pssMb).padStart(6)} MB  CPU ${p.cpuPercent.toFixed(2).padStart(5)} %`);
    }
    const sum = (k) => procs.reduce((a, p) => a + p[k], 0);
    console.log(`  ${'all'.padEnd(16)} RSS ${fmt(sum('rssMb')).padStart(6)} MB  PSS ${fmt(sum('pssMb')).padStart(6)} MB  CPU ${sum('cpuPercent').toFixed(2).padStart(5)} %   [goal: PSS < 200 MB]`);
  }

  }

  if (parts.has('trips')) {
  for (const count of [50, 1000]) {
    const r = await roundTrips(count);
    if (r.error) throw new Error(r.error);
    console.log(`\nGetState round trip from the page with ${r.events} events, ${r.times.length} calls (ms):`);
    console.log(`  median ${r.times.length ? median(r.times).toFixed(2) : '-'}  p99 ${quantile(r.times, 0.99).toFixed(2)}${count === 1000 ? '   [goal: median < 5]' : ''}`);
  }
  }
} finally {
  await display.stop();
}
