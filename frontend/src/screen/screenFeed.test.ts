import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeSchedule, clockZoneStore, initialSchedule, stateStore } from '../lib/stores';
import {
  applySchedule,
  applySettings,
  boardReceived,
  connectionLost,
  followBoard,
  keyRefused,
  LOST_AFTER_MS,
  MAX_REOPEN_MS,
  REOPEN_MS,
} from './screenFeed';

// A stand-in for EventSource that the test drives.
class FakeSource {
  listeners = new Map<string, (e: Event) => void>();
  readyState = 0;
  closed = false;
  onopen: ((ev: Event) => unknown) | null = null;
  onerror: ((ev: Event) => unknown) | null = null;
  addEventListener(name: string, fn: (e: Event) => void) {
    this.listeners.set(name, fn);
  }
  close() {
    this.closed = true;
    this.readyState = 2;
  }
  emit(name: string, data: string) {
    this.listeners.get(name)?.(new MessageEvent(name, { data }));
  }
}

describe('screen messages', () => {
  it('a settings message sets the board settings, the logo address and the clock zone', () => {
    boardReceived.set(false);
    applySettings(JSON.stringify({ settings: { teamname: 'Pit', logoData: '', showLogo: true }, logo: 'ab12-40', clockZone: 120 }));
    expect(get(stateStore).settings.teamname).toBe('Pit');
    expect(get(stateStore).settings.logoData).toBe('logo?v=ab12-40');
    expect(get(clockZoneStore)).toBe(120);
    expect(get(boardReceived)).toBe(true);
    applySettings(JSON.stringify({ settings: { teamname: 'No logo', logoData: '' }, logo: '', clockZone: null }));
    expect(get(stateStore).settings.logoData).toBe('');
    expect(get(clockZoneStore)).toBeNull();
  });

  it('a schedule message replaces the active schedule', () => {
    activeSchedule.set(initialSchedule());
    const events = [{ id: 'a', name: 'FP1', type: 0, startTime: 5, duration: 6, dateStr: '', timeStr: '', durationMin: 0 }];
    applySchedule(JSON.stringify({ events, nextTrackId: 'a', nextOrgaId: '', timezone: 'UTC+1' }));
    expect(get(activeSchedule)).toEqual({ events, nextTrackId: 'a', nextOrgaId: '', timezone: 'UTC+1' });
  });
});

describe('followBoard', () => {
  let sources: FakeSource[];
  let now: number;
  // What the main machine answers a probe of the page's address.
  let status: number;
  let spread: number;
  beforeEach(() => {
    vi.useFakeTimers();
    sources = [];
    now = 0;
    status = 200;
    spread = 0;
    connectionLost.set(false);
    keyRefused.set(false);
  });
  afterEach(() => vi.useRealTimers());

  const start = (onConnect = () => {}, onRefused = () => {}) =>
    followBoard({
      open: () => {
        const s = new FakeSource();
        sources.push(s);
        return s;
      },
      onConnect,
      onRefused,
      probe: async () => status,
      clock: () => now,
      random: () => spread,
    });

  const pass = (ms: number) => {
    now += ms;
    vi.advanceTimersByTime(ms);
  };
  // Lets the probe's answer arrive.
  const settle = () => vi.advanceTimersByTimeAsync(0);
  // The browser gives up on the newest stream, as on a refused answer.
  const refuse = async () => {
    const s = sources.at(-1)!;
    s.readyState = 2;
    s.onerror?.(new Event('error'));
    await settle();
  };

  it('calls the connection lost after 10 s of silence and clears it at the next news', () => {
    const stop = start();
    pass(LOST_AFTER_MS - 1000);
    sources[0].emit('alive', '');
    pass(LOST_AFTER_MS);
    expect(get(connectionLost)).toBe(false);
    pass(1000);
    expect(get(connectionLost)).toBe(true);
    sources[0].emit('alive', '');
    expect(get(connectionLost)).toBe(false);
    stop();
  });

  it('syncs the time at every connection and opens a stream again that the browser gave up', async () => {
    const connects = vi.fn();
    const stop = start(connects);
    sources[0].onopen?.(new Event('open'));
    expect(connects).toHaveBeenCalledTimes(1);
    // A passing error: the browser retries by itself.
    sources[0].readyState = 0;
    sources[0].onerror?.(new Event('error'));
    pass(REOPEN_MS);
    expect(sources).toHaveLength(1);
    // A refusal closes it for good: a new stream after the wait.
    await refuse();
    expect(sources[0].closed).toBe(true);
    pass(REOPEN_MS - 1);
    expect(sources).toHaveLength(1);
    pass(1);
    expect(sources).toHaveLength(2);
    sources[1].onopen?.(new Event('open'));
    expect(connects).toHaveBeenCalledTimes(2);
    sources[1].emit('settings', JSON.stringify({ settings: { teamname: 'Back' }, logo: '', clockZone: 0 }));
    expect(get(stateStore).settings.teamname).toBe('Back');
    stop();
    expect(sources[1].closed).toBe(true);
  });

  it('replaces a stream that stays open without news, once per silence limit', () => {
    const stop = start();
    sources[0].onopen?.(new Event('open'));
    sources[0].emit('alive', '');
    pass(LOST_AFTER_MS);
    expect(sources).toHaveLength(1);
    pass(1000);
    expect(get(connectionLost)).toBe(true);
    expect(sources).toHaveLength(2);
    expect(sources[0].closed).toBe(true);
    expect(sources[1].closed).toBe(false);
    // The new stream gets its own full silence limit before it is replaced too.
    pass(LOST_AFTER_MS);
    expect(sources).toHaveLength(2);
    pass(1000);
    expect(sources).toHaveLength(3);
    // News on it: the board is back and the stream is kept.
    sources[2].emit('settings', JSON.stringify({ settings: { teamname: 'Fresh' }, logo: '', clockZone: 0 }));
    expect(get(connectionLost)).toBe(false);
    expect(get(stateStore).settings.teamname).toBe('Fresh');
    for (let i = 0; i < 4; i++) {
      pass(LOST_AFTER_MS / 2);
      sources[2].emit('alive', '');
    }
    expect(sources).toHaveLength(3);
    stop();
  });

  it('waits longer after every refused try (too many screens), up to a limit, and starts over once a stream opens', async () => {
    status = 503;
    const stop = start();
    const waits: number[] = [];
    for (let i = 0; i < 8; i++) {
      await refuse();
      const before = sources.length;
      let waited = 0;
      while (sources.length === before) {
        pass(100);
        waited += 100;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([2000, 4000, 8000, 16000, 32000, MAX_REOPEN_MS, MAX_REOPEN_MS, MAX_REOPEN_MS]);
    expect(get(keyRefused)).toBe(false);
    sources.at(-1)!.onopen?.(new Event('open'));
    await refuse();
    pass(REOPEN_MS);
    expect(sources).toHaveLength(10);
    stop();
  });

  it('spreads the waits of refused screens over half the wait again', async () => {
    status = 503;
    spread = 0.999;
    const stop = start();
    await refuse();
    pass(REOPEN_MS * 1.49);
    expect(sources).toHaveLength(1);
    pass(REOPEN_MS * 0.01);
    expect(sources).toHaveLength(2);
    stop();
  });

  it('a refused key shows the new-address notice and stops every retry', async () => {
    const refused = vi.fn();
    const stop = start(() => {}, refused);
    sources[0].onopen?.(new Event('open'));
    pass(LOST_AFTER_MS + 1000);
    expect(get(connectionLost)).toBe(true);
    status = 403;
    await refuse();
    expect(get(keyRefused)).toBe(true);
    expect(get(connectionLost)).toBe(false);
    expect(refused).toHaveBeenCalledTimes(1);
    expect(sources.every((s) => s.closed)).toBe(true);
    const count = sources.length;
    pass(10 * MAX_REOPEN_MS);
    expect(sources).toHaveLength(count);
    expect(get(connectionLost)).toBe(false);
    stop();
  });

  it('a broken message is logged and changes nothing', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const stop = start();
    stateStore.update((s) => ({ ...s, settings: { ...s.settings, teamname: 'Kept' } }));
    sources[0].emit('settings', '{broken');
    expect(get(stateStore).settings.teamname).toBe('Kept');
    expect(error).toHaveBeenCalled();
    error.mockRestore();
    stop();
  });
});
