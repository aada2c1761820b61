import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startTick } from './load';
import { nowStore } from './stores';

const T = Date.UTC(2026, 4, 16, 12, 0, 0);

describe('startTick', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(T + 300);
    nowStore.set(0);
  });
  afterEach(() => vi.useRealTimers());

  it('ticks just after each second boundary, also when started in the middle of a second', () => {
    const stop = startTick();
    vi.advanceTimersByTime(704);
    expect(get(nowStore)).toBe(0);
    vi.advanceTimersByTime(1);
    expect(get(nowStore)).toBe(T + 1005);
    vi.advanceTimersByTime(1000);
    expect(get(nowStore)).toBe(T + 2005);
    stop();
    vi.advanceTimersByTime(5000);
    expect(get(nowStore)).toBe(T + 2005);
  });

  it('follows the boundaries of the clock it is given, such as the main machine time', () => {
    // This device runs 300 s and 400 ms behind the main machine.
    const behind = 300_400;
    const stop = startTick(() => Date.now() + behind);
    // The main clock reads T + 300 700 now; its next second starts 300 ms later.
    vi.advanceTimersByTime(305);
    expect(get(nowStore)).toBe(T + 300 + behind + 305);
    expect(get(nowStore) % 1000).toBe(5);
    vi.advanceTimersByTime(1000);
    expect(get(nowStore) % 1000).toBe(5);
    stop();
  });
});
