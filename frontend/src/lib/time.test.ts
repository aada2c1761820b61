import { describe, expect, it } from 'vitest';
import {
  countdownText,
  dayCountText,
  nextEventOfType,
  shiftToZone,
  twoDigits,
  zoneDayCount,
  zoneOffsetMs,
  zoneTimeText,
} from './time';
import zoneLabels from '../../../tests/fixtures/state/zone_labels.json';
import zoneTexts from '../../../tests/fixtures/state/zone_texts.json';

const SEC = 1000;
const MIN = 60 * SEC;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

describe('twoDigits', () => {
  it.each([
    [0, '00'],
    [7, '07'],
    [10, '10'],
    [59, '59'],
    [123, '123'],
  ])('%i -> %s', (n, text) => expect(twoDigits(n)).toBe(text));
});

describe('zoneOffsetMs', () => {
  // The table the back end's tests read too: page and back end read every label alike.
  it.each(zoneLabels.labels.map((r) => [r.label, r.offsetSeconds] as const))('%j -> %i s', (label, seconds) => {
    // + 0 turns the -0 of "UTC-0" into 0.
    expect(zoneOffsetMs(label) + 0).toBe(seconds * 1000);
  });

  it.each([undefined, null])('%s -> 0', (label) => expect(zoneOffsetMs(label)).toBe(0));
});

describe('shiftToZone', () => {
  it('reads midnight UTC in UTC-1 as 23:00 of the previous day', () => {
    const d = shiftToZone(Date.UTC(2026, 5, 1, 0, 0), 'UTC-1');
    expect([d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate(), d.getUTCHours(), d.getUTCMinutes()]).toEqual([
      2026, 4, 31, 23, 0,
    ]);
  });

  it('crosses the year forward in a zone ahead of UTC', () => {
    const d = shiftToZone(Date.UTC(2026, 11, 31, 22, 15), 'UTC+3');
    expect([d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate(), d.getUTCHours(), d.getUTCMinutes()]).toEqual([
      2027, 0, 1, 1, 15,
    ]);
  });

  it('treats an unreadable label as UTC', () => {
    const t = Date.UTC(2026, 0, 2, 3, 4);
    expect(shiftToZone(t, 'UTC+5:60').getTime()).toBe(t);
  });

  it('reads UTC-0:30 half an hour west, across the year backwards', () => {
    const d = shiftToZone(Date.UTC(2027, 0, 1, 0, 15), 'UTC-0:30');
    expect([d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate(), d.getUTCHours(), d.getUTCMinutes()]).toEqual([
      2026, 11, 31, 23, 45,
    ]);
  });
});

describe('zone texts against an independent calendar', () => {
  // Made by Python's datetime (tests/fixtures/state/zone_texts.py); the back end reads the same rows.
  it.each(zoneTexts.rows.map((r) => [r.label, r.ms, r.date, r.time] as const))(
    '%s %i -> %s %s',
    (label, ms, date, time) => {
      expect(zoneTimeText(ms, label)).toBe(time);
      const d = shiftToZone(ms, label);
      expect(`${twoDigits(d.getUTCDate())}.${twoDigits(d.getUTCMonth() + 1)}.${d.getUTCFullYear()}`).toBe(date);
    },
  );
});

describe('countdownText', () => {
  const now = Date.UTC(2026, 2, 14, 12, 0, 0);
  it.each([
    [-1, 'now'],
    [0, '00'],
    [1900, '01'],
    [59_999, '59'],
    [60_000, '01:00'],
    [3_599_999, '59:59'],
    [3_600_000, '01:00:00'],
    [86_399_999, '23:59:59'],
    [86_400_000, '1 Day 00:00'],
    [DAY + HOUR + MIN + SEC, '1 Day 01:01'],
    [2 * DAY, '2 Days 00:00'],
    [12 * DAY + 23 * HOUR + 59 * MIN + 59 * SEC, '12 Days 23:59'],
  ])('remaining %i ms -> %s', (remaining, text) => {
    expect(countdownText(now + remaining, now, 0)).toBe(text);
  });

  it('counts from the effective now, offset included', () => {
    // Ten minutes left on the computer's clock, but the clock runs 10 min ahead.
    expect(countdownText(now + 10 * MIN, now, 0)).toBe('10:00');
    expect(countdownText(now + 10 * MIN, now, 10 * MIN)).toBe('00');
    expect(countdownText(now + 10 * MIN, now, -5 * MIN)).toBe('15:00');
    expect(countdownText(now + 10 * MIN, now, 10 * MIN + 1)).toBe('now');
  });
});

describe('nextEventOfType', () => {
  const t0 = Date.UTC(2026, 2, 14, 10, 0);
  const ev = (id: string, type: number, start: number, duration: number) => ({
    id,
    type,
    startTime: t0 + start,
    duration,
  });

  it('returns an event whose end equals the effective now and skips it 1 ms later', () => {
    const list = [ev('a', 0, 0, HOUR), ev('b', 0, 2 * HOUR, HOUR)];
    expect(nextEventOfType(list, 0, t0 + HOUR, 0)?.id).toBe('a');
    expect(nextEventOfType(list, 0, t0 + HOUR + 1, 0)?.id).toBe('b');
    // The same instant reached through the offset.
    expect(nextEventOfType(list, 0, t0, HOUR)?.id).toBe('a');
    expect(nextEventOfType(list, 0, t0, HOUR + 1)?.id).toBe('b');
  });

  it('keeps a zero-length event next until its start has passed', () => {
    const list = [ev('z', 0, 0, 0), ev('b', 0, HOUR, HOUR)];
    expect(nextEventOfType(list, 0, t0 - 5 * MIN, 0)?.id).toBe('z');
    expect(nextEventOfType(list, 0, t0, 0)?.id).toBe('z');
    expect(nextEventOfType(list, 0, t0 + 1, 0)?.id).toBe('b');
  });

  it('keeps an earlier running event next although a later one has started', () => {
    const list = [ev('long', 0, 0, 3 * HOUR), ev('short', 0, HOUR, 10 * MIN)];
    expect(nextEventOfType(list, 0, t0 + HOUR + MIN, 0)?.id).toBe('long');
  });

  it('picks by type, compared as numbers, in list order', () => {
    const list = [ev('o1', 1, 0, MIN), ev('t1', 0, MIN, MIN), ev('o2', 1, 2 * MIN, MIN)];
    expect(nextEventOfType(list, 0, t0, 0)?.id).toBe('t1');
    expect(nextEventOfType(list, 1, t0, 0)?.id).toBe('o1');
    expect(nextEventOfType(list, 1, t0 + 90 * SEC, 0)?.id).toBe('o2');
  });

  it('gives none when every event of the type has ended, or for no list', () => {
    const list = [ev('a', 0, 0, MIN), ev('o', 1, 0, DAY)];
    expect(nextEventOfType(list, 0, t0 + 2 * MIN, 0)).toBeUndefined();
    expect(nextEventOfType([], 0, t0, 0)).toBeUndefined();
    expect(nextEventOfType(undefined, 0, t0, 0)).toBeUndefined();
  });
});

describe('zone day counts', () => {
  it('counts calendar days, not periods of 24 hours', () => {
    const today = Date.UTC(2026, 2, 14, 23, 50);
    expect(zoneDayCount(Date.UTC(2026, 2, 15, 0, 30), today, 'UTC')).toBe(1);
    expect(zoneDayCount(Date.UTC(2026, 2, 14, 0, 1), today, 'UTC')).toBe(0);
    expect(zoneDayCount(Date.UTC(2026, 2, 17, 9, 0), today, 'UTC')).toBe(3);
    expect(zoneDayCount(Date.UTC(2026, 2, 13, 22, 0), today, 'UTC')).toBe(-1);
  });

  it('uses the dates of the schedule zone across UTC midnight', () => {
    const now = Date.UTC(2026, 2, 14, 23, 30);
    // 00:30 UTC tomorrow is still the same day at UTC+2 as 23:30 UTC (01:30 local).
    expect(zoneDayCount(Date.UTC(2026, 2, 15, 0, 30), now, 'UTC+2')).toBe(0);
    expect(zoneDayCount(Date.UTC(2026, 2, 15, 0, 30), now, 'UTC')).toBe(1);
    // At UTC-5 it is 18:30 on the 14th; 19:05 UTC on the 15th is 14:05 on the 15th.
    expect(zoneDayCount(Date.UTC(2026, 2, 15, 19, 5), now, 'UTC-5')).toBe(1);
  });

  it.each([
    [1, '1 Day'],
    [0, '0 Days'],
    [3, '3 Days'],
    [-1, '-1 Days'],
  ])('%i -> %s', (n, text) => expect(dayCountText(n)).toBe(text));
});
