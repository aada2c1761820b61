import { describe, expect, it } from 'vitest';
import { dateFieldOf, durationMsOf, startTimeOf, timeFieldOf } from './formTime';
import zoneTexts from '../../../tests/fixtures/state/zone_texts.json';

describe('form fields at every offered offset, against an independent calendar', () => {
  // Made by Python's datetime (tests/fixtures/state/zone_texts.py): around midnights and year ends.
  it.each(zoneTexts.rows.map((r) => [r.label, r.ms, r.date, r.time] as const))(
    '%s %i -> %s %s',
    (label, ms, date, time) => {
      const [day, month, year] = date.split('.');
      const field = `${year.padStart(4, '0')}-${month}-${day}`;
      expect(dateFieldOf(ms, label)).toBe(field);
      expect(timeFieldOf(ms, label)).toBe(time);
      // Typed back in, the fields give the instant without its seconds.
      expect(startTimeOf(field, time, label)).toBe(ms - (((ms % 60_000) + 60_000) % 60_000));
    },
  );
});

describe('startTimeOf', () => {
  it.each([
    ['2026-06-12', '14:30', 'UTC+2', Date.UTC(2026, 5, 12, 12, 30)],
    ['2026-06-12', '14:30', 'UTC-5', Date.UTC(2026, 5, 12, 19, 30)],
    ['2026-06-12', '14:30', 'UTC', Date.UTC(2026, 5, 12, 14, 30)],
    ['2026-06-12', '14:30', '', Date.UTC(2026, 5, 12, 14, 30)],
    ['2026-06-12', '09:00', 'UTC+14', Date.UTC(2026, 5, 11, 19, 0)], // the previous UTC day
    ['2026-06-12', '20:00', 'UTC-12', Date.UTC(2026, 5, 13, 8, 0)], // the next UTC day
    ['2026-01-01', '00:30', 'UTC+1', Date.UTC(2025, 11, 31, 23, 30)], // across the year
    ['2026-06-12', '', 'UTC+2', Date.UTC(2026, 5, 11, 22, 0)], // empty time is midnight of the zone
    ['2028-02-29', '12:00', 'UTC', Date.UTC(2028, 1, 29, 12, 0)],
  ])('%s %s in %s', (date, time, zone, want) => {
    expect(startTimeOf(date, time, zone)).toBe(want);
  });

  it('reads a year below 100 as that year, not as 19xx', () => {
    expect(new Date(startTimeOf('0050-03-01', '00:00', 'UTC')!).getUTCFullYear()).toBe(50);
  });

  it.each([[''], ['2026'], ['2026-06']])('gives no time stamp for the date %j', (date) => {
    expect(startTimeOf(date, '09:00', 'UTC')).toBeNull();
  });
});

describe('date and time fields of a stored instant', () => {
  it('reads the wall clock of the zone, not of the computer', () => {
    const t = Date.UTC(2026, 5, 12, 12, 30, 45, 500);
    expect([dateFieldOf(t, 'UTC+2'), timeFieldOf(t, 'UTC+2')]).toEqual(['2026-06-12', '14:30']);
    expect([dateFieldOf(t, 'UTC-5'), timeFieldOf(t, 'UTC-5')]).toEqual(['2026-06-12', '07:30']);
  });

  it('gives the previous day just after midnight UTC under UTC-5', () => {
    const t = Date.UTC(2026, 2, 10, 0, 5);
    expect(dateFieldOf(t, 'UTC-5')).toBe('2026-03-09');
    expect(dateFieldOf(t, 'UTC')).toBe('2026-03-10');
  });

  it('round-trips a whole-minute instant and drops seconds of any other', () => {
    const whole = Date.UTC(2026, 5, 12, 23, 15);
    for (const zone of ['UTC', 'UTC+2', 'UTC-5', 'UTC+14', 'UTC-12']) {
      expect(startTimeOf(dateFieldOf(whole, zone), timeFieldOf(whole, zone), zone)).toBe(whole);
    }
    const ragged = whole + 42_123;
    expect(startTimeOf(dateFieldOf(ragged, 'UTC+2'), timeFieldOf(ragged, 'UTC+2'), 'UTC+2')).toBe(whole);
  });
});

describe('durationMsOf', () => {
  it.each([
    [45, 2_700_000],
    [0, 0],
    [-5, 0],
    [null, 0],
    [undefined, 0],
    [Number.NaN, 0],
  ])('%s minutes -> %i ms', (minutes, ms) => {
    expect(durationMsOf(minutes)).toBe(ms);
  });
});
