// Pieces of a desktop for the garage-screen tests: a window manager (full screen needs one),
// Xorg with the dummy driver for two monitors, and a private session bus with mocks of the
// desktop's services (python3-dbusmock).

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startDisplay, startGroup, stopGroup, waitFor } from './harness.mjs';

function run(command, args, env) {
  const r = spawnSync(command, args, { env: { ...process.env, ...env }, encoding: 'utf8' });
  return { ok: r.status === 0, out: r.stdout || '', err: r.stderr || '' };
}

function scratch(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// openbox on the display, ready once it has announced itself on the root window.
async function startWindowManager(display) {
  const home = scratch('vantreo-wm-');
  const wm = startGroup('openbox', ['--sm-disable'], {
    env: { ...process.env, DISPLAY: display, HOME: home, XDG_CACHE_HOME: home, XDG_CONFIG_HOME: home },
    stdio: 'ignore',
  });
  await waitFor(() => run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { DISPLAY: display }).out.includes('window id'), {
    what: 'openbox',
    // A busy machine (a build beside the tests) can keep a starting window manager for seconds.
    timeoutMs: 30000,
  });
  return async () => {
    await stopGroup(wm);
    fs.rmSync(home, { recursive: true, force: true });
  };
}

// An Xvfb display number just freed can be handed out again and then take no client: try
// another until one answers.
async function startTakingDisplay(size) {
  for (let attempt = 1; ; attempt++) {
    const x = await startDisplay({ size });
    try {
      await waitFor(() => run('xdpyinfo', [], { DISPLAY: x.display }).ok, { timeoutMs: 5000, what: `Xvfb on ${x.display}` });
      return x;
    } catch (e) {
      await x.stop();
      if (attempt === 3) throw e;
    }
  }
}

/** Xvfb with openbox: a display where full screen works. Pass it as startProgram's `display`. */
export async function displayWithWindowManager({ size = [1920, 1080] } = {}) {
  const x = await startTakingDisplay(size);
  try {
    const stopWm = await startWindowManager(x.display);
    return { display: x.display, stop: async () => { await stopWm(); await x.stop(); } };
  } catch (e) {
    await x.stop();
    throw e;
  }
}

const dummyConfig = `Section "Device"
  Identifier "d"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "m"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "s"
  Device "d"
  Monitor "m"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1080
  EndSubSection
EndSection
`;

/**
 * Xorg with the dummy driver and openbox: a 1920 × 1080 primary monitor DUMMY0, and
 * plugTv()/unplugTv() for a 1280 × 800 DUMMY1 to its right.
 */
export async function twoMonitorDisplay() {
  const dir = scratch('vantreo-xorg-');
  fs.writeFileSync(path.join(dir, 'xorg.conf'), dummyConfig);
  // A display number well away from the ones Xvfb hands out.
  let number = 70 + Math.floor(Math.random() * 200);
  while (fs.existsSync(`/tmp/.X11-unix/X${number}`) || fs.existsSync(`/tmp/.X${number}-lock`)) number++;
  const display = `:${number}`;
  const xorg = startGroup('Xorg', [display, '-config', path.join(dir, 'xorg.conf'), '-noreset', '-nolisten', 'tcp',
    '-logfile', path.join(dir, 'xorg.log'), '-configdir', dir], { stdio: 'ignore' });
  const env = { DISPLAY: display };
  const xrandr = (...args) => {
    const r = run('xrandr', args, env);
    if (!r.ok) throw new Error(`xrandr ${args.join(' ')}: ${r.err}`);
    return r.out;
  };
  let stopWm = async () => {};
  const stop = async () => {
    await stopWm();
    await stopGroup(xorg);
    fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    await waitFor(() => run('xdpyinfo', [], env).ok, { timeoutMs: 20000, what: 'Xorg with the dummy driver' });
    xrandr('--newmode', '1280x800_60', '83.50', '1280', '1352', '1480', '1680', '800', '803', '809', '831', '-hsync', '+vsync');
    xrandr('--addmode', 'DUMMY1', '1280x800_60');
    xrandr('--output', 'DUMMY0', '--mode', '1920x1080', '--pos', '0x0', '--primary', '--output', 'DUMMY1', '--off');
    xrandr('-q');
    stopWm = await startWindowManager(display);
  } catch (e) {
    await stop();
    throw e;
  }
  return {
    display,
    stop,
    plugTv() {
      xrandr('--output', 'DUMMY1', '--mode', '1280x800_60', '--pos', '1920x0');
      xrandr('-q');
    },
    unplugTv() {
      xrandr('--output', 'DUMMY1', '--off');
      xrandr('-q');
    },
  };
}

/** True when Xorg and its dummy driver are installed. */
export function haveDummyXorg() {
  return fs.existsSync('/usr/lib/xorg/modules/drivers/dummy_drv.so') && run('sh', ['-c', 'command -v Xorg']).ok;
}

/** A private session bus; `address` goes into DBUS_SESSION_BUS_ADDRESS. */
export async function startSessionBus() {
  const bus = startGroup('dbus-daemon', ['--session', '--print-address=1', '--nofork'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let out = '';
  bus.stdout.on('data', (d) => (out += d));
  const address = await waitFor(() => out.includes('\n') && out.trim(), { what: 'dbus-daemon' });
  return { address, stop: () => stopGroup(bus) };
}

function gdbus(address, args) {
  const r = run('gdbus', ['call', '--session', ...args], { DBUS_SESSION_BUS_ADDRESS: address });
  if (!r.ok) throw new Error(`gdbus ${args.join(' ')}: ${r.err}`);
  return r.out;
}

// The three services the program may ask to keep the screen on, as dbusmock sets them up.
const portalRequest = '/org/freedesktop/portal/desktop/request/1_1/vantreo';
export const SERVICES = {
  portal: {
    name: 'org.freedesktop.portal.Desktop',
    path: '/org/freedesktop/portal/desktop',
    iface: 'org.freedesktop.portal.Inhibit',
    methods: [['Inhibit', 'sua{sv}', 'o', `ret = dbus.ObjectPath('${portalRequest}')`]],
    objects: [[portalRequest, 'org.freedesktop.portal.Request', [['Close', '', '', '']]]],
    hold: 'Inhibit',
    release: 'Close',
  },
  screenSaver: {
    name: 'org.freedesktop.ScreenSaver',
    path: '/org/freedesktop/ScreenSaver',
    iface: 'org.freedesktop.ScreenSaver',
    methods: [['Inhibit', 'ss', 'u', 'ret = 7'], ['UnInhibit', 'u', '', '']],
    objects: [],
    hold: 'Inhibit',
    release: 'UnInhibit',
  },
  gnomeSession: {
    name: 'org.gnome.SessionManager',
    path: '/org/gnome/SessionManager',
    iface: 'org.gnome.SessionManager',
    methods: [['Inhibit', 'susu', 'u', 'ret = 9'], ['Uninhibit', 'u', '', '']],
    objects: [],
    hold: 'Inhibit',
    release: 'Uninhibit',
  },
};

/** Starts a dbusmock of one of SERVICES on the bus; `calls()` gives its log so far. */
export async function startMock(address, service) {
  const dir = scratch('vantreo-mock-');
  const log = path.join(dir, 'calls.log');
  const mock = startGroup('/usr/bin/python3', ['-m', 'dbusmock', '--session', '-l', log, service.name, service.path, service.iface], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: 'ignore',
  });
  const mockMethod = (objectPath, method, ...args) =>
    gdbus(address, ['--dest', service.name, '--object-path', objectPath, '--method', `org.freedesktop.DBus.Mock.${method}`, ...args]);
  await waitFor(() => mockMethod(service.path, 'GetCalls'), { what: `the mock of ${service.name}` });
  for (const [name, inSig, outSig, code] of service.methods) {
    mockMethod(service.path, 'AddMethod', service.iface, name, inSig, outSig, code);
  }
  for (const [objectPath, iface, methods] of service.objects) {
    const list = `[${methods.map((m) => `(${m.map((t) => `'${t}'`).join(', ')})`).join(', ')}]`;
    mockMethod(service.path, 'AddObject', objectPath, iface, '@a{sv} {}', list);
  }
  return {
    calls: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : ''),
    stop: async () => {
      await stopGroup(mock);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
