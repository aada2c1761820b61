import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '@testing-library/svelte';
import { tick } from 'svelte';
import HeaderBlock from '../board/HeaderBlock.svelte';
import { activeSchedule, clockZoneStore, initialSchedule, nowStore, stateStore } from '../lib/stores';
import { applySchedule, applySettings, boardReceived, connectionLost, followBoard, LOST_AFTER_MS, REOPEN_MS } from './screenFeed';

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

  it("another screen's clock follows the main board's choice, with the main machine's time below", async () => {
    const now = Date.UTC(2026, 0, 5, 3, 35, 9);
    nowStore.set(now);
    // The main machine at UTC+5:30, the schedule at UTC+9:30, whatever this screen's own zone.
    applySettings(JSON.stringify({ settings: { teamname: 'Pit', logoData: '', clockShows: 'schedule' }, logo: '', clockZone: 330 }));
    applySchedule(JSON.stringify({ events: [], nextTrackId: '', nextOrgaId: '', timezone: 'UTC+9:30' }));
    const { container } = render(HeaderBlock);
    const clock = container.querySelector('.dateTime')!;
    expect(clock.firstElementChild!.textContent).toBe('13:05:09');
    expect(clock.querySelector('.dateTime-computer')!.textContent).toBe('This computer: 9:05');
    applySettings(JSON.stringify({ settings: { teamname: 'Pit', logoData: '' }, logo: '', clockZone: 330 }));
    await tick();
    expect(clock.textContent).toBe('9:05:09');
    cleanup();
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
  beforeEach(() => {
    vi.useFakeTimers();
    sources = [];
    now = 0;
    connectionLost.set(false);
  });
  afterEach(() => vi.useRealTimers());

  const start = (onConnect = () => {}) =>
    followBoard({
      open: () => {
        const s = new FakeSource();
        sources.push(s);
        return s;
      },
      onConnect,
      clock: () => now,
    });

  const pass = (ms: number) => {
    now += ms;
    vi.advanceTimersByTime(ms);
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

  it('syncs the time at every connection and opens a stream again that the browser gave up', () => {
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
    sources[0].readyState = 2;
    sources[0].onerror?.(new Event('error'));
    expect(sources[0].closed).toBe(true);
    pass(REOPEN_MS);
    expect(sources).toHaveLength(2);
    sources[1].onopen?.(new Event('open'));
    expect(connects).toHaveBeenCalledTimes(2);
    sources[1].emit('settings', JSON.stringify({ settings: { teamname: 'Back' }, logo: '', clockZone: 0 }));
    expect(get(stateStore).settings.teamname).toBe('Back');
    stop();
    expect(sources[1].closed).toBe(true);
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
