import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CONFIRM_MS, TwoPress } from './twoPress.svelte';

describe('TwoPress', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('acts on the second press within the time and then starts over', () => {
    const rule = new TwoPress();
    expect(rule.press()).toBe(false);
    expect(rule.armed).toBe(true);
    vi.advanceTimersByTime(CONFIRM_MS - 1);
    expect(rule.press()).toBe(true);
    expect(rule.armed).toBe(false);
    expect(rule.press()).toBe(false);
  });

  it('disarms when the second press comes too late', () => {
    const rule = new TwoPress();
    rule.press();
    vi.advanceTimersByTime(CONFIRM_MS);
    expect(rule.armed).toBe(false);
    expect(rule.press()).toBe(false);
  });
});
