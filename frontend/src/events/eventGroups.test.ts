import { describe, expect, it } from 'vitest';
import type { ActiveSchedule, CurrentState } from '../lib/types';
import { initialState } from '../lib/stores';
import { dateGroups, isPast, schedulesDiffer } from './eventGroups';
import { ev } from './testEvents';

describe('dateGroups', () => {
  it('gives no group for no events', () => {
    expect(dateGroups([])).toEqual([]);
  });

  it('puts events of one day under one heading and starts a new one at each new date', () => {
    const list = [
      ev({ id: 'a', dateStr: '12.06.2026' }),
      ev({ id: 'b', dateStr: '12.06.2026' }),
      // Just after midnight of the zone: the back end already wrote the next date.
      ev({ id: 'c', dateStr: '13.06.2026' }),
      ev({ id: 'd', dateStr: '14.06.2026' }),
    ];
    expect(dateGroups(list).map((g) => [g.date, g.events.map((e) => e.id)])).toEqual([
      ['12.06.2026', ['a', 'b']],
      ['13.06.2026', ['c']],
      ['14.06.2026', ['d']],
    ]);
  });

  it('follows the given order and never sorts', () => {
    const list = [ev({ id: 'a', dateStr: '13.06.2026' }), ev({ id: 'b', dateStr: '12.06.2026' }), ev({ id: 'c', dateStr: '13.06.2026' })];
    expect(dateGroups(list).map((g) => g.date)).toEqual(['13.06.2026', '12.06.2026', '13.06.2026']);
  });
});

describe('isPast', () => {
  const start = 1_000_000;
  it.each([
    // [duration, now, offset, past]
    [600_000, start + 600_000, 0, false], // end equals effective now exactly
    [600_000, start + 600_001, 0, true],
    [0, start, 0, false],
    [0, start + 1, 0, true], // zero length: past once its start lies behind
    [600_000, start + 600_001 - 60_000, 60_000, true], // offset pushes effective now forward
    [600_000, start + 600_001, -60_000, false],
  ])('duration %i at now %i with offset %i -> %s', (duration, now, offset, past) => {
    expect(isPast(ev({ id: 'x', startTime: start, duration }), now, offset)).toBe(past);
  });
});

describe('schedulesDiffer', () => {
  const a = ev({ id: 'aaaaaaaa', name: 'FP1', startTime: 1000, duration: 60, type: 0 });
  const b = ev({ id: 'bbbbbbbb', name: 'Briefing', startTime: 2000, duration: 0, type: 1 });
  const stored = (events = [a, b], timezone = 'UTC+2'): CurrentState => ({ ...initialState(), events, timezone });
  const active = (events = [a, b], timezone = 'UTC+2'): ActiveSchedule => ({
    events,
    nextTrackId: '',
    nextOrgaId: '',
    timezone,
  });

  it.each([
    ['the same schedule', active(), stored(), false],
    ['only texts, ids of next events and settings differ', { ...active([{ ...a, dateStr: 'x', timeStr: 'y', durationMin: 9 }, b]), nextTrackId: 'zz' }, { ...stored(), settings: { ...initialState().settings, offset: 5 } }, false],
    ['the same events in another order', active([b, a]), stored(), true],
    ['the zone', active(), stored([a, b], 'UTC'), true],
    ['one event fewer', active([a]), stored(), true],
    ['an id', active([{ ...a, id: 'cccccccc' }, b]), stored(), true],
    ['a name', active([{ ...a, name: 'FP2' }, b]), stored(), true],
    ['a start', active([{ ...a, startTime: 1001 }, b]), stored(), true],
    ['a duration', active([{ ...a, duration: 61 }, b]), stored(), true],
    ['a type', active([{ ...a, type: 1 }, b]), stored(), true],
    ['both empty', active([], ''), stored([], ''), false],
  ])('%s -> %s', (_what, act, sto, differ) => {
    expect(schedulesDiffer(act, sto)).toBe(differ);
  });
});
