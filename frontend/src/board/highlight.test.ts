import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { highlight } from './highlight';

describe('highlight', () => {
  let el: HTMLDivElement;
  beforeEach(() => {
    vi.useFakeTimers();
    el = document.createElement('div');
  });
  afterEach(() => vi.useRealTimers());

  const rule = (speed: number, flashing = true) => ({ threshold: 5, color: '#ff0000', flashing, speed });
  const blinksPer = (ms: number) => {
    let changes = 0;
    let off = el.classList.contains('hl-flash-off');
    for (let t = 0; t < ms; t += 5) {
      vi.advanceTimersByTime(5);
      const now = el.classList.contains('hl-flash-off');
      if (now !== off) changes++;
      off = now;
    }
    return changes;
  };

  it.each([
    [1, 4],
    [0.5, 8],
    [0.1, 40],
    [0.01, 40], // held at a cycle of 0.1 s
  ])('a speed of %s s switches %i times in 2 s', (speed, changes) => {
    const h = highlight(el, rule(speed));
    expect(el.classList.contains('hl-flash')).toBe(true);
    expect(blinksPer(2000)).toBe(changes);
    h.destroy();
  });

  it.each([0, -1, Number.NaN])('shows nothing for a flashing rule with speed %s', (speed) => {
    const h = highlight(el, rule(speed));
    expect(el.classList.contains('hl-flash')).toBe(false);
    expect(el.style.backgroundColor).toBe('');
    expect(vi.getTimerCount()).toBe(0);
    h.destroy();
  });

  it('keeps the rhythm when only the colour changes and stops the timer when removed', () => {
    const h = highlight(el, rule(1));
    vi.advanceTimersByTime(500);
    expect(el.classList.contains('hl-flash-off')).toBe(true);
    h.update({ ...rule(1), color: '#00ff00' });
    expect(el.style.getPropertyValue('--hl-color')).toBe('#00ff00');
    expect(el.classList.contains('hl-flash-off')).toBe(true);
    h.update(null);
    expect(el.classList.contains('hl-flash')).toBe(false);
    expect(el.style.getPropertyValue('--hl-color')).toBe('');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('writes nothing when a redraw hands over the same look', () => {
    const h = highlight(el, rule(1, false));
    const writes = vi.fn();
    new MutationObserver(writes).observe(el, { attributes: true });
    h.update(rule(1, false));
    h.update({ ...rule(1, false) });
    return Promise.resolve().then(() => {
      expect(writes).not.toHaveBeenCalled();
      h.destroy();
    });
  });
});
