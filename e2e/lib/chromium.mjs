// A second, real browser for the other-screens tests: Debian's Chromium through chromedriver,
// optionally with its clock put off by faketime.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { freePort, waitFor } from './harness.mjs';
import { driverReady, newSession } from './webdriver.mjs';

const FAKETIME_LIB = '/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1';

/**
 * Starts Chromium. clockOffsetSeconds puts its clock off (faketime, e.g. -300);
 * display shows it on that X display (else headless); rect is its window [x, y, w, h].
 * Gives { session, open(url), text(css), stop() }.
 */
export async function startChromium({ clockOffsetSeconds = 0, display = null, rect = [0, 0, 1280, 720] } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vantreo-chromium-'));
  const port = await freePort();
  const env = { ...process.env, HOME: profile };
  if (display) env.DISPLAY = display;
  else delete env.DISPLAY;
  if (clockOffsetSeconds) {
    env.LD_PRELOAD = FAKETIME_LIB;
    env.FAKETIME = `${clockOffsetSeconds > 0 ? '+' : ''}${clockOffsetSeconds}`;
    env.FAKETIME_DONT_RESET = '1';
  }
  const driver = spawn('chromedriver', [`--port=${port}`], { env, detached: true, stdio: 'ignore' });
  const stopDriver = () => {
    try {
      process.kill(-driver.pid, 'SIGKILL');
    } catch {
      /* gone */
    }
  };
  process.once('exit', stopDriver);
  const base = `http://127.0.0.1:${port}`;
  const args = ['--no-sandbox', '--disable-dev-shm-usage', `--user-data-dir=${profile}`, '--no-first-run',
    '--disable-gpu', `--window-position=${rect[0]},${rect[1]}`, `--window-size=${rect[2]},${rect[3]}`];
  if (!display) args.push('--headless=new');
  else args.push('--kiosk');
  try {
    await waitFor(() => driverReady(base), { timeoutMs: 15000, what: 'chromedriver' });
    const session = await newSession(base, { browserName: 'chrome', 'goog:chromeOptions': { binary: '/usr/bin/chromium', args } });
    return {
      session,
      open: (url) => session.cmd('POST', '/url', { url }),
      text: (css) =>
        session.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null', [css]),
      async stop() {
        await session.delete().catch(() => {});
        stopDriver();
        fs.rmSync(profile, { recursive: true, force: true });
      },
    };
  } catch (e) {
    stopDriver();
    fs.rmSync(profile, { recursive: true, force: true });
    throw e;
  }
}
