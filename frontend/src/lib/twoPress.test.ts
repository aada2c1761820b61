import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DISARM_MS, TwoPress } from './twoPress';

describe('TwoPress', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('acts on the second press within the time and then starts over', () => {
    const shown: boolean[] = [];
    const rule = new TwoPress((armed) => shown.push(armed));
    expect(rule.press()).toBe(false);
    vi.advanceTimersByTime(DISARM_MS - 1);
    expect(rule.press()).toBe(true);
    expect(rule.armed).toBe(false);
    expect(rule.press()).toBe(false);
    expect(shown).toEqual([true, false, true]);
  });

  it('disarms when the second press comes too late', () => {
    const shown: boolean[] = [];
    const rule = new TwoPress((armed) => shown.push(armed));
    rule.press();
    vi.advanceTimersByTime(DISARM_MS);
    expect(shown).toEqual([true, false]);
    expect(rule.press()).toBe(false);
  });
});
