// Other screens: what serving them costs the program, what they receive and how soon.
// The screens here are plain stream clients (what a browser's EventSource does on the wire),
// so the figures are the program's own, not fifty browsers'.
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { startChromium } from '../../e2e/lib/chromium.mjs';
import { processTree, startProgram, waitFor } from '../../e2e/lib/harness.mjs';

const args = process.argv.slice(2);
const flag = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const SECONDS = flag('--seconds', 20);
const CHANGES = flag('--changes', 20);
const partsAt = args.indexOf('--parts');
const parts = new Set((partsAt >= 0 ? args[partsAt + 1] : 'cpu,bytes,sync').split(','));
const MIN = 60_000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.round((s.length - 1) * q))];
};

// The board with its next session starting in `minutes` (under 5: the countdown flashes).
function weekend(minutes) {
  const first = Math.floor((Date.now() + minutes * MIN) / 1000) * 1000;
  const names = ['Free Practice 1', 'Drivers briefing', 'Free Practice 2', 'Qualifying', 'Team debrief', 'Race 1'];
  const events = Array.from({ length: 15 }, (_, i) => ({
    id: (0x10000000 + i).toString(16), name: `${names[i % names.length]} ${Math.floor(i / names.length) + 1}`,
    startTime: first + i * 45 * MIN, duration: 30 * MIN, type: i % 3 === 1 ? 1 : 0,
  }));
  return { settings: { offset: 0, teamname: 'Scuderia Nord', logoData: '', showLogo: false }, events, timezone: 'UTC+1' };
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// One stream client: counts bytes and notes when each named message arrived.
function connect(url) {
  const client = { bytes: 0, messages: [], req: null };
  return new Promise((resolve, reject) => {
    client.req = http.get(url, (res) => {
      if (res.statusCode !== 200) reject(new Error(`stream answered ${res.statusCode}`));
      let buffer = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => {
        const at = Date.now();
        client.bytes += Buffer.byteLength(chunk);
        buffer += chunk;
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          const name = /^event: (.*)$/m.exec(block)?.[1] ?? '';
          client.messages.push({ name, at, bytes: Buffer.byteLength(block) + 2, data: /^data: (.*)$/m.exec(block)?.[1] ?? '' });
        }
      });
      resolve(client);
    });
    client.req.on('error', reject);
  });
}

function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
}

// CPU of the program and its web and network processes, % of one core over the window.
async function cpuPercent(program, seconds) {
  const tree = processTree(program.programPid());
  const before = tree.map(cpuTicks);
  await sleep(seconds * 1000);
  const ticks = tree.reduce((sum, pid, i) => sum + cpuTicks(pid) - before[i], 0);
  return (ticks / 100 / seconds) * 100;
}

// Records, at each of the next n changes of the clock line, this page's Date.now() plus shift.
const FLIPS = `
  const [n, shift, done] = arguments;
  const line = document.querySelector('.dateTime');
  const seen = [];
  const watch = new MutationObserver(() => {
    seen.push(Date.now() + shift);
    if (seen.length === n) { watch.disconnect(); done(seen); }
  });
  watch.observe(line, { childList: true, characterData: true, subtree: true });`;

async function withProgram(minutes, run) {
  const program = await startProgram({ state: weekend(minutes), size: [1280, 720] });
  try {
    const port = await freePort();
    const answer = await program.call('SetScreens', true, port);
    if (answer.error) throw new Error(answer.error);
    const key = JSON.parse(fs.readFileSync(path.join(program.configDir, 'vantreo', 'screens.json'), 'utf8')).key;
    return await run(program, `http://127.0.0.1:${port}/board/${key}/events`);
  } finally {
    await program.stop();
  }
}

console.log(`Other screens, ${os.cpus().length} cores, windows of ${SECONDS} s\n`);
if (parts.has('cpu')) console.log('CPU of the program (all its processes), % of one core:');
for (const [label, minutes] of parts.has('cpu') ? [['idle', 40], ['flashing', 3]] : []) {
  await withProgram(minutes, async (program, url) => {
    const clients = [];
    for (const count of [0, 10, 50]) {
      while (clients.length < count) clients.push(await connect(url));
      await sleep(2000);
      const cpu = await cpuPercent(program, SECONDS);
      const status = await program.call('GetScreens');
      console.log(`  ${label.padEnd(8)} ${String(count).padStart(2)} screens: ${cpu.toFixed(2).padStart(5)} %  (program counts ${status.value.connected})`);
    }
    clients.forEach((c) => c.req.destroy());
  });
}

if (parts.has('bytes')) await withProgram(40, async (program, url) => {
  const client = await connect(url);
  await sleep(1500);
  const opening = client.bytes;
  const start = client.bytes;
  await sleep(SECONDS * 1000);
  const idlePerMinute = ((client.bytes - start) * 60) / SECONDS;
  console.log(`\nBytes per screen: opening ${opening} B; idle ${idlePerMinute.toFixed(0)} B per minute (heartbeats)`);

  // One change of the team name at a time, each typed into the page as the settings panel does.
  await program.click('.floating-icons button[title="Settings"]');
  await waitFor(() => program.find('#s-teamname'), { what: 'the team name field' });
  const latencies = [];
  const sizes = [];
  for (let i = 0; i < CHANGES; i++) {
    const seen = client.messages.length;
    const sent = await program.executeScript(`
      const field = document.querySelector('#s-teamname');
      field.value = 'Team ' + arguments[0];
      const t = Date.now();
      field.dispatchEvent(new Event('input', { bubbles: true }));
      return t;`, [i]);
    const message = await waitFor(() => client.messages.slice(seen).find((m) => m.name === 'settings' && m.data.includes(`Team ${i}`)), {
      intervalMs: 2, what: 'the change on the stream',
    });
    latencies.push(message.at - sent);
    sizes.push(message.bytes);
    await sleep(400);
  }
  console.log(`Team name change: ${quantile(sizes, 0.5)} B per screen; change to screen ${quantile(latencies, 0.5)} ms median, ${quantile(latencies, 0.9)} ms p90, ${Math.max(...latencies)} ms max (${CHANGES} changes)`);

  // ACTIVATE of a 15-event schedule: the schedule message.
  await program.executeScript('document.querySelector(".settings-modal .modal-close").click()');
  const seen = client.messages.length;
  await program.call('AddEvent', 'Shakedown', Date.now() + 20 * MIN, 15 * MIN, 0);
  await program.click('.floating-icons button[title="Events"]');
  await waitFor(() => program.session.find('xpath', '//*[contains(@class,"event-modal")]//button[normalize-space(.)="ACTIVATE"]'), { what: 'ACTIVATE' });
  const t0 = await program.executeScript(`
    const button = [...document.querySelectorAll('.event-modal button')].find((b) => b.textContent.trim() === 'ACTIVATE');
    const t = Date.now();
    button.click();
    return t;`);
  const schedule = await waitFor(() => client.messages.slice(seen).find((m) => m.name === 'schedule'), { intervalMs: 2, what: 'the schedule message' });
  console.log(`ACTIVATE (16 events): ${schedule.bytes} B per screen; press to screen ${schedule.at - t0} ms (GetState, then the publication)`);
  client.req.destroy();
});

// The same second everywhere: a Chromium whose clock is 300 s behind (faketime) against the main
// window. Both flip their clock line just after the main machine's second boundaries; the phase
// is where in the (true) second each flip lands.
if (parts.has('sync')) await withProgram(40, async (program, url) => {
  const late = await startChromium({ clockOffsetSeconds: -300 });
  try {
    await late.open(url.replace(/events$/, ''));
    await waitFor(async () => Math.abs((await late.session.executeScript('return window.vantreoScreen && window.vantreoScreen.offset()')) - 300_000) < 5000, { what: 'the sync' });
    await sleep(1000);
    const offset = await late.session.executeScript('return window.vantreoScreen.offset()');
    await late.session.setTimeouts({ script: 30_000 });
    await program.session.setTimeouts({ script: 30_000 });
    const n = 10;
    const [mainFlips, screenFlips] = await Promise.all([
      program.executeAsync(FLIPS, [n, 0]),
      late.session.executeAsync(FLIPS, [n, 300_000]),
    ]);
    const phase = (xs) => xs.map((t) => t % 1000);
    // Pair each screen flip with the main flip of the same second.
    const gaps = screenFlips.map((t) => {
      const match = mainFlips.find((m) => Math.floor(m / 1000) === Math.floor(t / 1000));
      return match === undefined ? null : t - match;
    }).filter((g) => g !== null);
    console.log(`\nClock five minutes off: measured offset ${(offset / 1000).toFixed(3)} s (true 300.000 s, error ${(offset - 300_000).toFixed(1)} ms)`);
    console.log(`Second flips after the boundary: main window ${quantile(phase(mainFlips), 0.5)} ms median (max ${Math.max(...phase(mainFlips))}), screen ${quantile(phase(screenFlips), 0.5)} ms median (max ${Math.max(...phase(screenFlips))})`);
    console.log(`Screen flip minus main flip, same second: ${quantile(gaps, 0.5)} ms median, ${Math.min(...gaps)} to ${Math.max(...gaps)} ms (${gaps.length} seconds)`);
  } finally {
    await late.stop();
  }
});
