// Soak: the real program with a race weekend in a window on Xvfb for a long time, sampling the
// memory (PSS and private bytes of all its processes) and the CPU once a minute. Prints the
// samples, the least-squares slope in MB per hour and whether the growth stands out of the noise.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { makeTempRoot, processTree, programEnv, programPath, startDisplay, writeState } from '../../e2e/lib/harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const MINUTES = Number(option('--minutes', 60));
const INTERVAL_S = Number(option('--interval', 60));
const FIRST_IN = Number(option('--first-in', 30));  // minutes until Free Practice 1 starts
const WARMUP = Number(option('--warmup', 5));  // minutes left out of the second slope
const SHOTS = option('--shots', '');  // a folder for screenshots at each phase change

const MIN = 60000;
// Thresholds widened from the defaults so that one hour shows every look of the countdown line:
// plain, steady red (25 min before), flashing red (15 min before), then PITLANE OPEN in green.
const WARNING_MIN = 25;
const URGENT_MIN = 15;
const highlights = {
  trackWarning: { threshold: WARNING_MIN, color: '#ff0000', flashing: false, speed: 1 },
  trackUrgent: { threshold: URGENT_MIN, color: '#ff0000', flashing: true, speed: 1 },
  trackActive: { threshold: 0, color: '#00ff00', flashing: false, speed: 1 },
  orgaWarning: { threshold: 10, color: '#ff0000', flashing: true, speed: 1 },
};

// (day, minutes after the first track session's start, minutes long, type, name)
const SESSIONS = [
  [0, -180, 120, 1, 'Scrutineering'], [0, -45, 30, 1, 'Drivers briefing'],
  [0, 0, 60, 0, 'Free Practice 1'], [0, 150, 60, 0, 'Free Practice 2'], [0, 270, 30, 1, 'Team debrief'],
  [1, -60, 30, 1, 'Drivers briefing'], [1, 0, 45, 0, 'Free Practice 3'], [1, 120, 60, 0, 'Qualifying'],
  [1, 240, 20, 0, 'Sprint qualifying'], [1, 330, 30, 1, 'Strategy meeting'],
  [2, -90, 30, 1, 'Drivers briefing'], [2, 0, 20, 0, 'Warm-up'], [2, 120, 90, 0, 'Race 1'],
  [2, 300, 120, 0, 'Race 2'], [2, 440, 20, 1, 'Podium ceremony'],
];

function raceWeekend(firstStart) {
  const events = SESSIONS.map(([day, at, length, type, name], i) => ({
    id: (0x5eed0000 + i).toString(16),
    name,
    startTime: firstStart + day * 86_400_000 + at * MIN,
    duration: length * MIN,
    type,
  })).sort((a, b) => a.startTime - b.startTime);
  return {
    settings: { offset: 0, teamname: 'Scuderia Nord', logoData: '', showLogo: false, highlights },
    events,
    timezone: 'UTC+1',
  };
}

// What the countdown line shows at a moment, by the rules above.
function phaseAt(now, firstStart) {
  const left = firstStart - now;
  if (left <= 0) return now < firstStart + 60 * MIN ? 'running' : 'after';
  if (left < URGENT_MIN * MIN) return 'flashing';
  if (left < WARNING_MIN * MIN) return 'steady';
  return 'plain';
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function smapsOf(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
  return { pss: kb('Pss') / 1024, priv: (kb('Private_Clean') + kb('Private_Dirty')) / 1024 };
}

function cpuTicks(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);  // utime + stime, in 1/100 s
}

// Least squares y = a + b x, with the standard error of b.
function fit(xs, ys) {
  const n = xs.length;
  const mx = xs.reduce((a, x) => a + x, 0) / n;
  const my = ys.reduce((a, y) => a + y, 0) / n;
  let sxx = 0;
  let sxy = 0;
  for (let i = 0; i < n; i++) {
    sxx += (xs[i] - mx) ** 2;
    sxy += (xs[i] - mx) * (ys[i] - my);
  }
  const slope = sxy / sxx;
  const intercept = my - slope * mx;
  const residual = ys.reduce((a, y, i) => a + (y - intercept - slope * xs[i]) ** 2, 0);
  const se = n > 2 ? Math.sqrt(residual / (n - 2) / sxx) : NaN;
  return { slope, se, noise: Math.sqrt(residual / Math.max(1, n - 2)) };
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

function screenshot(display, name) {
  if (!SHOTS) return;
  fs.mkdirSync(SHOTS, { recursive: true });
  spawnSync('import', ['-display', display, '-window', 'root', path.join(SHOTS, `${name}.png`)]);
}

function slopeLine(label, xs, ys) {
  const f = fit(xs, ys);
  // Growth counts only when the slope is above zero by more than two standard errors.
  const grows = f.slope - 2 * f.se > 0;
  return `  ${label.padEnd(34)} ${f.slope.toFixed(2).padStart(7)} ± ${(2 * f.se).toFixed(2)} MB/h` +
    `  (72 h: ${(f.slope * 72).toFixed(0)} MB; noise ${f.noise.toFixed(2)} MB)  ` +
    (grows ? 'GROWTH beyond noise' : 'no growth beyond noise');
}

const display = await startDisplay({ size: [1920, 1080] });
const temp = makeTempRoot();
const firstStart = Math.floor((Date.now() + FIRST_IN * MIN) / MIN) * MIN;
writeState(temp.configDir, raceWeekend(firstStart));
const child = spawn(programPath(), [], { env: programEnv(display.display, temp), detached: true, stdio: 'ignore' });
let exitedEarly = null;
child.once('exit', (code, signal) => (exitedEarly = signal || code));

const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
console.log(`program: ${programPath()}`);
console.log(`soak of ${MINUTES} min, a sample every ${INTERVAL_S} s; Free Practice 1 starts at minute ${FIRST_IN}` +
  ` (steady from ${FIRST_IN - WARNING_MIN}, flashing from ${FIRST_IN - URGENT_MIN}); load average ${load()}`);
console.log('minute  phase      procs  PSS MB  private MB  CPU %');

const samples = [];
try {
  await sleep(5000);  // let the page load and draw
  // The board fills the screen as in a garage; bare Xvfb has no window manager, so size it directly.
  const onDisplay = { env: { ...process.env, DISPLAY: display.display }, encoding: 'utf8' };
  const window = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid), '.'], onDisplay)
    .stdout.trim().split('\n')[0];
  const sized = spawnSync('xdotool', ['windowmove', window, '0', '0', 'windowsize', window, '1920', '1080'], onDisplay);
  if (!window || sized.status !== 0) console.log(`(could not size the window to the screen: ${sized.stderr})`);
  await sleep(2000);
  const t0 = Date.now();
  let ticks = new Map();
  let lastTime = t0;
  let lastPhase = '';
  for (let k = 0; ; k++) {
    const target = t0 + k * INTERVAL_S * 1000;
    await sleep(Math.max(0, target - Date.now()));
    if (exitedEarly !== null) throw new Error(`the program ended during the soak (${exitedEarly})`);
    const now = Date.now();
    const tree = processTree(child.pid);
    let pss = 0;
    let priv = 0;
    let used = 0;
    const next = new Map();
    for (const pid of tree) {
      try {
        const m = smapsOf(pid);
        const t = cpuTicks(pid);
        pss += m.pss;
        priv += m.priv;
        next.set(pid, t);
        used += t - (ticks.get(pid) ?? t);
      } catch {
        /* ended between listing and reading */
      }
    }
    const cpu = k === 0 ? NaN : (used / 100 / ((now - lastTime) / 1000)) * 100;
    ticks = next;
    lastTime = now;
    const minute = (now - t0) / MIN;
    const phase = phaseAt(now, firstStart);
    samples.push({ minute, phase, procs: tree.length, pss, priv, cpu });
    console.log(`${minute.toFixed(1).padStart(6)}  ${phase.padEnd(9)} ${String(tree.length).padStart(5)}` +
      `  ${pss.toFixed(1).padStart(6)}  ${priv.toFixed(1).padStart(10)}  ${Number.isNaN(cpu) ? '    -' : cpu.toFixed(2).padStart(5)}`);
    if (phase !== lastPhase) {
      screenshot(display.display, `${String(Math.round(minute)).padStart(2, '0')}-${phase}`);
      lastPhase = phase;
    }
    if (minute >= MINUTES - 1e-6 || k * INTERVAL_S >= MINUTES * 60) break;
  }
  screenshot(display.display, 'end');
} finally {
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    /* gone */
  }
  await sleep(1000);
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    /* gone */
  }
  temp.remove();
  await display.stop();
}

const hours = samples.map((s) => s.minute / 60);
const cpus = samples.map((s) => s.cpu).filter((c) => !Number.isNaN(c));
const phases = [...new Set(samples.map((s) => s.phase))];
const stat = (key) => {
  const v = samples.map((s) => s[key]);
  return `first ${v[0].toFixed(1)}  last ${v.at(-1).toFixed(1)}  min ${Math.min(...v).toFixed(1)}  max ${Math.max(...v).toFixed(1)}`;
};
console.log(`\n${samples.length} samples over ${samples.at(-1).minute.toFixed(1)} min; phases seen: ${phases.join(', ')}; load average ${load()}`);
console.log(`  PSS (MB):     ${stat('pss')}`);
console.log(`  private (MB): ${stat('priv')}`);
console.log(`  CPU (% of one core): median ${median(cpus).toFixed(2)}  max ${Math.max(...cpus).toFixed(2)}`);
console.log('Slope by least squares:');
console.log(slopeLine('PSS, all samples', hours, samples.map((s) => s.pss)));
console.log(slopeLine('private, all samples', hours, samples.map((s) => s.priv)));
const settled = samples.filter((s) => s.minute >= WARMUP);
if (settled.length > 2) {
  console.log(slopeLine(`PSS, from minute ${WARMUP}`, settled.map((s) => s.minute / 60), settled.map((s) => s.pss)));
  console.log(slopeLine(`private, from minute ${WARMUP}`, settled.map((s) => s.minute / 60), settled.map((s) => s.priv)));
}
// PSS splits shared library pages among every process that maps them, so other WebKit
// programs starting or ending on the machine move it; private bytes do not depend on them.
