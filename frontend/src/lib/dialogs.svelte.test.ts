import { describe, expect, it } from 'vitest';
import { Dialog } from './dialogs.svelte';

describe('Dialog', () => {
  it('gives every opening a value of its own; show keeps the one on screen', () => {
    const d = new Dialog<'save' | 'load'>();
    expect(d.isOpen).toBe(false);
    const a = d.open('save', null);
    expect(d.current).toBe(a);
    expect(d.show('load', null)).toBe(a);
    const b = d.open('save', null);
    expect(b).not.toBe(a);
    expect(d.current).toBe(b);
    d.close();
    expect(d.current).toBeNull();
    const c = d.show('load', null);
    expect(c).toMatchObject({ mode: 'load', subject: null });
    expect([a, b]).not.toContain(c);
  });
});
