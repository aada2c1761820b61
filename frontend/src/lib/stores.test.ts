import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { defaultSettings } from './defaults';
import { activeSchedule, eventsPanelOpen, initialState, liveOf, nowStore, scheduleOf, stateStore } from './stores';
import type { CurrentState } from './types';

function notifications<T>(store: { subscribe: (fn: (v: T) => void) => () => void }, write: () => void): T[] {
  const seen: T[] = [];
  const stop = store.subscribe((v) => seen.push(v));
  seen.length = 0; // drop the call made at once on subscribing
  write();
  stop();
  return seen;
}

describe('stores', () => {
  it('call a new subscriber at once with the current value', () => {
    eventsPanelOpen.set(true);
    const seen: boolean[] = [];
    eventsPanelOpen.subscribe((v) => seen.push(v))();
    expect(seen).toEqual([true]);
    eventsPanelOpen.set(false);
  });

  it.each([
    ['a number', () => nowStore.set(1000), () => nowStore.set(1000), () => nowStore.set(1001), nowStore],
    ['a boolean', () => eventsPanelOpen.set(false), () => eventsPanelOpen.set(false), () => eventsPanelOpen.set(true), eventsPanelOpen],
  ] as const)('notify nobody when %s is written unchanged', (_kind, init, same, other, store) => {
    init();
    expect(notifications(store as any, same)).toEqual([]);
    expect(notifications(store as any, other)).toHaveLength(1);
  });

  it('notify for an object even when it is the same object', () => {
    const s = get(stateStore);
    expect(notifications(stateStore, () => stateStore.set(s))).toEqual([s]);
    const a = get(activeSchedule);
    expect(notifications(activeSchedule, () => activeSchedule.set(a))).toEqual([a]);
  });

  it('start the state with its own copy of the default settings', () => {
    const s = initialState();
    expect(s.settings).toEqual(defaultSettings);
    expect(s.settings.colors).not.toBe(defaultSettings.colors);
    expect(s.settings.highlights.trackUrgent).not.toBe(defaultSettings.highlights.trackUrgent);
    s.settings.colors.background = '#123456';
    expect(defaultSettings.colors.background).toBe('#000000');
    expect(s).toMatchObject({ events: [], nextTrackId: '', nextOrgaId: '', timezone: '' });
  });

  it('copy only the schedule part of a state answer', () => {
    const s = { ...initialState(), nextTrackId: 'aaaaaaaa', nextOrgaId: 'bbbbbbbb', timezone: 'UTC-3' };
    expect(scheduleOf(s)).toEqual({
      events: [],
      nextTrackId: 'aaaaaaaa',
      nextOrgaId: 'bbbbbbbb',
      timezone: 'UTC-3',
      redFlagSince: 0,
      message: '',
      messageFlash: false,
      messageSince: 0,
    });
  });

  it('carry the red flag and the message with the schedule, and none for an answer without them', () => {
    const live = { redFlagSince: 1_000, message: 'Q2 delayed', messageFlash: true, messageSince: 2_000 };
    expect(scheduleOf({ ...initialState(), ...live })).toMatchObject(live);
    const older = { ...initialState(), redFlagSince: undefined, message: null, messageFlash: 'yes' } as unknown as CurrentState;
    expect(liveOf(older)).toEqual({ redFlagSince: 0, message: '', messageFlash: false, messageSince: 0 });
  });
});
