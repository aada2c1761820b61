#!/usr/bin/env node
// Cost of the live board on the real program under Xvfb: the page's own time
// per tick (its performance timing) and the CPU of the program's processes
// over a stretch of seconds, once with the board idle and once with the
// countdown flashing.
//
//   VANTREO_BIN=build/release/src/shell/vantreo node bench/page-tick.mjs
//   BENCH_SECONDS=60 BENCH_SIZES=1920x1080,1024x768 (the defaults)
//   BENCH_KEYFRAMES=1 also measures the blink as a keyframe animation, for comparison
//   BENCH_BASELINE=1 also measures the shell with no page work and with one ticking text

import fs from 'node:fs';
import { execFileSync } from 'node:child_process';
import { processTree, startProgram } from '../e2e/lib/harness.mjs';

const MIN = 60_000;
const seconds = Number(process.env.BENCH_SECONDS || 60);
const sizes = (process.env.BENCH_SIZES || '1920x1080,1024x768').split(',').map((s) => s.split('x').map(Number));
const hz = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A race weekend whose first track session starts firstIn minutes from now.
function weekend(firstIn) {
  const first = Math.floor((Date.now() + firstIn * MIN) / 1000) * 1000;
  const rows = [
    [-45, 30, 1, 'Drivers briefing'], [0, 60, 0, 'Free Practice 1'], [150, 60, 0, 'Free Practice 2'],
    [270, 30, 1, 'Team debrief'], [1380, 45, 0, 'Free Practice 3'], [1500, 60, 0, 'Qualifying'],
  ];
  const events = rows.map(([at, length, type, name], i) => ({
    id: (0x20000000 + i).toString(16), name, startTime: first + at * MIN, duration: length * MIN, type,
  }));
  return { settings: { offset: 0, teamname: 'Scuderia Nord', logoData: '', showLogo: false }, events, timezone: 'UTC+1' };
}

function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]); // utime + stime
  } catch {
    return 0;
  }
}

function xServerPid() {
  // Our own Xvfb, started by the harness as a child of this process.
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === process.pid && fs.readlinkSync(`/proc/${entry}/exe`).endsWith('Xvfb')) return Number(entry);
    } catch {
      /* gone */
    }
  }
  return undefined;
}

const perf = (program) =>
  program.executeScript(
    'const p = window.vantreoPerf; return { ticks: p.tickStats.ticks, tickMs: p.tickStats.totalMs, maxMs: p.tickStats.maxMs, fits: p.fitStats.passes, fitMs: p.fitStats.totalMs }',
  );

// For comparison only: the same blink as a keyframe animation of the background,
// with the page's own timer silenced on the element.
const KEYFRAMES = `
  const easing = arguments[0];
  const style = document.createElement('style');
  style.textContent = '@keyframes bench-flash { 0%, 49% { background-color: var(--hl-color); } 50%, 100% { background-color: transparent; } }';
  document.head.appendChild(style);
  const el = document.querySelector('.mainTime');
  el.classList.toggle = () => false;
  el.classList.remove('hl-flash', 'hl-flash-off');
  el.style.animation = 'bench-flash 1s ' + easing + ' infinite';`;

// For reference only: the page replaced by one text updated once a second (or
// by nothing), all of the board's timers stopped.
const BASELINE = `
  const size = arguments[0];
  document.body.replaceChildren();
  for (let i = 0; i < 100000; i++) { clearInterval(i); clearTimeout(i); }
  if (size) {
    const d = document.createElement('div');
    d.style.cssText = 'font: 700 ' + size + ' sans-serif; text-align: center';
    document.body.appendChild(d);
    setInterval(() => { d.textContent = new Date().toLocaleTimeString(); }, 1000);
  }`;

async function measure(size, label, firstIn, easing, baseline) {
  const program = await startProgram({ state: weekend(firstIn), size, screen: size });
  try {
    await sleep(2000);
    if (easing) await program.executeScript(KEYFRAMES, [easing]);
    if (baseline !== undefined) await program.executeScript(BASELINE, [baseline]);
    await sleep(3000);
    const pids = processTree(program.programPid());
    const x = xServerPid();
    const flashing = await program.executeScript(
      'const e = document.querySelector(".mainTime"); return !!e && (e.classList.contains("hl-flash") || e.style.animationName === "bench-flash")',
    );
    const p0 = await perf(program);
    const c0 = pids.map(cpuTicks);
    const x0 = x ? cpuTicks(x) : 0;
    const t0 = Date.now();
    await sleep(seconds * 1000);
    const wall = (Date.now() - t0) / 1000;
    const c1 = pids.map(cpuTicks);
    const x1 = x ? cpuTicks(x) : 0;
    const p1 = await perf(program);
    const syncMs = baseline === undefined ? await program.executeScript('return window.vantreoPerf.measureTicks(1000)') : NaN;
    const ticks = Math.max(1, p1.ticks - p0.ticks);
    const pct = (a, b) => ((b - a) / hz / wall) * 100;
    const program_ = c1.reduce((s, v, i) => s + pct(c0[i], v), 0);
    return {
      size: `${size[0]}x${size[1]}`,
      label,
      flashing,
      ticks,
      tickMs: (p1.tickMs - p0.tickMs) / ticks,
      maxTickMs: p1.maxMs,
      fitMsPerTick: (p1.fitMs - p0.fitMs) / ticks,
      syncMs,
      programCpu: program_,
      perProcess: pids.map((pid, i) => `${fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim()} ${pct(c0[i], c1[i]).toFixed(2)}`).join(', '),
      xCpu: x ? pct(x0, x1) : NaN,
    };
  } finally {
    await program.stop();
  }
}

const loadBefore = fs.readFileSync('/proc/loadavg', 'utf8').trim();
const results = [];
for (const size of sizes) {
  results.push(await measure(size, 'idle', 30));
  results.push(await measure(size, 'flashing', 4));
  if (process.env.BENCH_KEYFRAMES) {
    results.push(await measure(size, 'flashing, keyframes (ease)', 4, 'ease'));
    results.push(await measure(size, 'flashing, keyframes (step-end)', 4, 'step-end'));
  }
  if (process.env.BENCH_BASELINE) {
    results.push(await measure(size, 'reference: nothing, no timers', 30, undefined, ''));
    results.push(await measure(size, 'reference: one 16px text once a second', 30, undefined, '16px'));
    results.push(await measure(size, 'reference: one 19vh text once a second', 30, undefined, '19vh'));
  }
}
console.log(`load average before: ${loadBefore}; after: ${fs.readFileSync('/proc/loadavg', 'utf8').trim()}`);
console.log(`| window | board | flashing | live ticks | page ms/tick, live mean | live max | fit ms/tick | page ms/redraw, 1000 back to back | program CPU % of one core | Xvfb CPU % | per process |`);
console.log('|---|---|---|---|---|---|---|---|---|---|---|');
for (const r of results) {
  console.log(
    `| ${r.size} | ${r.label} | ${r.flashing} | ${r.ticks} | ${r.tickMs.toFixed(3)} | ${r.maxTickMs.toFixed(2)} | ${r.fitMsPerTick.toFixed(3)} | ${r.syncMs.toFixed(3)} | ${r.programCpu.toFixed(2)} | ${r.xCpu.toFixed(2)} | ${r.perProcess} |`,
  );
}
process.exit(0);
