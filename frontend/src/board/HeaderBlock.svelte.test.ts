import { cleanup, render } from '@testing-library/svelte';
import { tick } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { copyDefaultSettings } from '../lib/defaults';
import { activeSchedule, clockZoneStore, initialSchedule, initialState, nowStore, stateStore } from '../lib/stores';
import type { DisplayEvent, Settings } from '../lib/types';
import HeaderBlock from './HeaderBlock.svelte';
import { boardEvent, setBoard } from './testBoard';

const MIN = 60_000;
const T = Date.UTC(2026, 4, 16, 13, 0, 0); // start of the track event

function ev(id: string, name: string, start: number, duration: number, type = 0): DisplayEvent {
  return boardEvent(id, name, start, duration, type);
}

function setup(events: DisplayEvent[], now: number, edit?: (s: Settings) => void) {
  setBoard(events, now, undefined, edit);
  const r = render(HeaderBlock);
  const q = (cls: string) => r.container.querySelector<HTMLElement>(`.${cls}`)!;
  return { ...r, name: () => q('mainText'), time: () => q('mainTime'), q };
}

function look(el: HTMLElement) {
  return {
    background: el.style.backgroundColor,
    hl: el.style.getPropertyValue('--hl-color'),
    flash: el.classList.contains('hl-flash'),
  };
}
const NONE = { background: '', hl: '', flash: false };
const STEADY_RED = { background: 'rgb(255, 0, 0)', hl: '#ff0000', flash: false };
const FLASH_RED = { background: '', hl: '#ff0000', flash: true };
const STEADY_GREEN = { background: 'rgb(0, 255, 0)', hl: '#00ff00', flash: false };

describe('HeaderBlock', () => {
  beforeEach(() => {
    stateStore.set(initialState());
    activeSchedule.set(initialSchedule());
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it.each([
    ['10:00.000 left', T - 10 * MIN, 'Race 1', '10:00', NONE],
    ['9:59.999 left', T - 10 * MIN + 1, 'Race 1', '09:59', STEADY_RED],
    ['5:00.000 left', T - 5 * MIN, 'Race 1', '05:00', STEADY_RED],
    ['4:59.999 left', T - 5 * MIN + 1, 'Race 1', '04:59', FLASH_RED],
    ['the start instant', T, 'Race 1', '00', FLASH_RED],
    ['1 ms after the start', T + 1, 'PITLANE OPEN', '59:59', STEADY_GREEN],
    ['the last instant', T + 60 * MIN, 'PITLANE OPEN', '00', STEADY_GREEN],
  ])('with the default rules at %s', (_at, now, name, countdown, want) => {
    const { name: nameLine, time } = setup([ev('a', 'Race 1', T, 60 * MIN)], now);
    expect(nameLine()).toHaveTextContent(name);
    expect(time().textContent).toBe(countdown);
    expect(look(time())).toEqual(want);
    expect(look(nameLine())).toEqual(NONE);
  });

  it('moves on to the next track event once the running one has ended, skipping orga events', () => {
    const events = [
      ev('a', 'Warm-up', T, 20 * MIN),
      ev('o', 'Briefing', T + 25 * MIN, 30 * MIN, 1),
      ev('b', 'Race 1', T + 2 * 60 * MIN, 90 * MIN),
    ];
    const { name, time } = setup(events, T + 20 * MIN + 1);
    expect(name()).toHaveTextContent('Race 1');
    expect(time().textContent).toBe('01:39:59');
    expect(look(time())).toEqual(NONE);
  });

  it('never shows PITLANE OPEN for an event of duration 0', () => {
    const { name, time } = setup([ev('z', 'Start', T, 0)], T + 1);
    expect(name().textContent).toBe('');
    expect(look(time())).toEqual(NONE);
  });

  it('shows the clock text on the countdown line when no track event is left', () => {
    const local = new Date(2026, 0, 5, 7, 5, 9).getTime();
    const { name, time, q } = setup([ev('old', 'Race', local - 120 * MIN, 60 * MIN)], local);
    expect(q('dateTime').textContent).toBe('7:05:09');
    expect(time().textContent).toBe('7:05:09');
    expect(name().textContent).toBe('');
    expect(look(time())).toEqual(NONE);
  });

  it('writes the clock with two-digit minutes and seconds but no leading zero on the hours', () => {
    const { q } = setup([], new Date(2026, 0, 5, 17, 0, 0).getTime());
    expect(q('dateTime').textContent).toBe('17:00:00');
  });

  it('applies the clock offset to countdowns and highlights but not to the clock', () => {
    const now = new Date(2026, 0, 5, 12, 0, 0).getTime();
    const start = now + 15 * MIN;
    const { time, q } = setup([ev('a', 'Qualifying', start, 60 * MIN)], now, (s) => {
      s.offset = 10 * MIN;
    });
    expect(time().textContent).toBe('05:00');
    expect(look(time())).toEqual(STEADY_RED);
    expect(q('dateTime').textContent).toBe('12:00:00');
  });

  it('follows a live change of the settings without a tick', async () => {
    const { time, q } = setup([ev('a', 'Race 1', T, 60 * MIN)], T - 20 * MIN);
    const s = copyDefaultSettings();
    s.colors.nextCountdown = '#123456';
    s.fontSizes.nextCountdown = 25;
    s.highlights.trackWarning.threshold = 30;
    s.teamname = 'Scuderia Nord';
    stateStore.update((st) => ({ ...st, settings: s }));
    await tick();
    expect(time().style.color).toBe('rgb(18, 52, 86)');
    expect(time().style.fontSize).toBe('25vh');
    expect(look(time())).toEqual(STEADY_RED);
    expect(q('headline')).toHaveTextContent('Scuderia Nord');
  });

  it('lets an urgent threshold above the warning one hide the warning', () => {
    const { time } = setup([ev('a', 'Race 1', T, 60 * MIN)], T - 12 * MIN, (s) => {
      s.highlights.trackUrgent.threshold = 15;
    });
    expect(look(time())).toEqual(FLASH_RED);
  });

  it('treats a threshold of 0 as never', () => {
    const { time } = setup([ev('a', 'Race 1', T, 60 * MIN)], T, (s) => {
      s.highlights.trackUrgent.threshold = 0;
      s.highlights.trackWarning.threshold = 0;
    });
    expect(look(time())).toEqual(NONE);
  });

  it('falls back to the built-in rules, sizes and colours when they are missing', () => {
    const { time, name, q } = setup([ev('a', 'Race 1', T, 60 * MIN)], T - 7 * MIN, (s) => {
      const loose = s as Partial<Settings>;
      delete loose.highlights;
      delete loose.colors;
      loose.fontSizes = { nextCountdown: 0 } as Settings['fontSizes'];
    });
    expect(look(time())).toEqual(STEADY_RED);
    expect(time().style.fontSize).toBe('19vh');
    expect(name().style.fontSize).toBe('14vh');
    expect(q('headline').style.fontSize).toBe('8vh');
    expect(q('dateTime').style.fontSize).toBe('6vh');
    expect(time().style.color).toBe('');
  });

  it('replaces only the missing rule', () => {
    const { time } = setup([ev('a', 'Race 1', T, 60 * MIN)], T + MIN, (s) => {
      const h = s.highlights as Partial<Settings['highlights']>;
      delete h.trackActive;
      s.highlights.trackUrgent.color = '#0000ff';
    });
    expect(look(time())).toEqual(STEADY_GREEN);
  });

  it.each([
    ['a logo when one is stored and switched on', true, 'data:image/png;base64,AAAA', true],
    ['the name when the logo is switched off', false, 'data:image/png;base64,AAAA', false],
    ['the name when the switch is on but no logo is stored', true, '', false],
  ])('shows %s', (_what, showLogo, logoData, logo) => {
    const { container, q } = setup([], T, (s) => {
      s.showLogo = showLogo;
      s.logoData = logoData;
      s.teamname = 'Scuderia Nord';
      s.fontSizes.teamname = 12;
    });
    const img = container.querySelector<HTMLImageElement>('img.headline-logo');
    if (logo) {
      expect(img).not.toBeNull();
      expect(img!.alt).toBe('Team logo');
      expect(img!.getAttribute('src')).toBe(logoData);
      expect(img!.style.height).toBe('12vh');
      expect(q('headline')).not.toHaveTextContent('Scuderia Nord');
    } else {
      expect(img).toBeNull();
      expect(q('headline')).toHaveTextContent('Scuderia Nord');
    }
    expect(q('headline').style.fontSize).toBe('12vh');
  });

  it('shows a team name with markup as plain text', () => {
    const { q } = setup([], T, (s) => {
      s.teamname = '<b>Bold</b><img src=x>';
    });
    expect(q('headline').textContent).toBe('<b>Bold</b><img src=x>');
    expect(q('headline').querySelector('b, img')).toBeNull();
  });

  it('blinks a flashing rule on for the first half of each cycle and off for the second', async () => {
    vi.useFakeTimers();
    const { time } = setup([ev('a', 'Race 1', T, 60 * MIN)], T - MIN, (s) => {
      s.highlights.trackUrgent.speed = 2;
    });
    const el = time();
    const off = () => el.classList.contains('hl-flash-off');
    expect(el.classList.contains('hl-flash')).toBe(true);
    expect(off()).toBe(false);
    vi.advanceTimersByTime(999);
    expect(off()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(off()).toBe(true);
    vi.advanceTimersByTime(1000);
    expect(off()).toBe(false);

    // The event starts: steady green, the blink stops.
    nowStore.set(T + 1);
    await tick();
    expect(look(el)).toEqual(STEADY_GREEN);
    vi.advanceTimersByTime(5000);
    expect(off()).toBe(false);
  });

  it('keeps the blink running across ticks', async () => {
    vi.useFakeTimers();
    const { time } = setup([ev('a', 'Race 1', T, 60 * MIN)], T - MIN);
    const el = time();
    vi.advanceTimersByTime(500);
    expect(el.classList.contains('hl-flash-off')).toBe(true);
    // A tick redraws the countdown but must not restart the cycle.
    nowStore.set(T - MIN + 500);
    await tick();
    vi.advanceTimersByTime(499);
    expect(el.classList.contains('hl-flash-off')).toBe(true);
    vi.advanceTimersByTime(1);
    expect(el.classList.contains('hl-flash-off')).toBe(false);
  });
});

describe('HeaderBlock clock in the schedule zone', () => {
  // The computer at UTC+5:30 all year; the zone is read afresh by every Date. (The tests run
  // in Node; the page's own types know no process.)
  const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;
  const savedTz = env.TZ;
  beforeEach(() => {
    env.TZ = 'Asia/Kolkata';
    stateStore.set(initialState());
    activeSchedule.set(initialSchedule());
    clockZoneStore.set(null);
  });
  afterEach(() => {
    cleanup();
    clockZoneStore.set(null);
    if (savedTz === undefined) delete env.TZ;
    else env.TZ = savedTz;
  });

  const NOW = Date.UTC(2026, 0, 5, 3, 35, 9); // 9:05:09 in Kolkata
  const computerLine = (q: (cls: string) => HTMLElement | null) => q('dateTime-computer')?.textContent ?? null;

  it.each([
    // clockShows, schedule zone, offset (min), clock, the computer's line
    ['schedule', 'UTC+9:30', 0, '13:05:09', 'This computer: 9:05'],
    ['schedule', 'UTC+9:30', 2, '13:07:09', 'This computer: 9:05'], // the offset, as for events
    ['schedule', 'UTC-3:30', 0, '0:05:09', 'This computer: 9:05'],
    ['schedule', 'UTC-0:30', 0, '3:05:09', 'This computer: 9:05'],
    ['schedule', 'UTC', 0, '3:35:09', 'This computer: 9:05'],
    ['schedule', '', 0, '3:35:09', 'This computer: 9:05'], // no label reads as UTC
    ['schedule', 'UTC+5:30', 0, '9:05:09', null], // the same zone: one line
    ['schedule', 'UTC+05:30', 3, '9:08:09', null],
    ['schedule', 'UTC+5', 0, '8:35:09', 'This computer: 9:05'],
    ['computer', 'UTC+9:30', 2, '9:05:09', null],
    ['', 'UTC+9:30', 2, '9:05:09', null],
    [undefined, 'UTC+9:30', 2, '9:05:09', null], // a record from before the setting
    ['Schedule', 'UTC+9:30', 0, '9:05:09', null], // only the exact value switches
  ])('clockShows %j, schedule %j, offset %i min: %s / %s', (shows, zone, offsetMin, clock, line) => {
    setBoard([], NOW, zone, (s) => {
      if (shows !== undefined) s.clockShows = shows;
      s.offset = offsetMin * MIN;
    });
    const r = render(HeaderBlock);
    const q = (cls: string) => r.container.querySelector<HTMLElement>(`.${cls}`);
    expect(q('dateTime')!.firstElementChild!.textContent).toBe(clock);
    expect(computerLine(q)).toBe(line);
    // With no track event left the countdown line shows the same clock.
    expect(q('mainTime')!.textContent).toBe(clock);
  });

  it('follows a change of the setting at once', async () => {
    setBoard([], NOW, 'UTC+10:30');
    const r = render(HeaderBlock);
    const q = (cls: string) => r.container.querySelector<HTMLElement>(`.${cls}`);
    expect(q('dateTime')!.textContent).toBe('9:05:09');
    stateStore.update((st) => ({ ...st, settings: { ...st.settings, clockShows: 'schedule' } }));
    await tick();
    expect(q('dateTime')!.firstElementChild!.textContent).toBe('14:05:09');
    expect(computerLine(q)).toBe('This computer: 9:05');
    stateStore.update((st) => ({ ...st, settings: { ...st.settings, clockShows: 'computer' } }));
    await tick();
    expect(q('dateTime')!.textContent).toBe('9:05:09');
  });

  // Another screen: "this computer" is the main machine, whose zone comes with the board.
  it.each([
    [60, 'UTC+1', '4:35:09', null],
    [60, 'UTC+9:30', '13:05:09', 'This computer: 4:35'],
    [-210, 'UTC+5:30', '9:05:09', 'This computer: 0:05'],
  ])('on another screen with the main machine at %i min: schedule %s', (mainZone, zone, clock, line) => {
    clockZoneStore.set(mainZone);
    setBoard([], NOW, zone, (s) => {
      s.clockShows = 'schedule';
    });
    const r = render(HeaderBlock);
    const q = (cls: string) => r.container.querySelector<HTMLElement>(`.${cls}`);
    expect(q('dateTime')!.firstElementChild!.textContent).toBe(clock);
    expect(computerLine(q)).toBe(line);
  });
});
