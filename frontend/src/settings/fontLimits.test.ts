import { describe, expect, it } from 'vitest';
import { defaultFontSizes } from '../lib/defaults';
import type { DisplayEvent, FontSizeSettings } from '../lib/types';
import {
  charEstimates,
  countdownChars,
  keyLimits,
  readSlider,
  roundToHalf,
  sizeLimits,
  type LimitInput,
  type SizeKey,
} from './fontLimits';

const NOW = Date.UTC(2026, 5, 12, 9, 0, 0);
const DAY = 86_400_000;

function ev(name: string, type: number, startTime: number, duration = 3_600_000): DisplayEvent {
  return { id: name, name, type, startTime, duration, dateStr: '', timeStr: '', durationMin: duration / 60000 };
}

function input(over: Partial<LimitInput> = {}): LimitInput {
  return {
    sizes: { ...defaultFontSizes },
    teamName: '-Teamname-',
    events: [],
    now: NOW,
    offset: 0,
    windowWidth: 1920,
    windowHeight: 1080,
    ...over,
  };
}

describe('size limits', () => {
  it.each<[string, Partial<LimitInput>, Record<SizeKey, number>]>([
    [
      'defaults at 1920 × 1080',
      {},
      { teamname: 27, clock: 25, nextName: 24, nextCountdown: 36, futureTrack: 8.5, orgaBar: 12 },
    ],
    [
      'Countdown raised to 25',
      { sizes: { ...defaultFontSizes, nextCountdown: 25 } },
      { teamname: 21, clock: 19, nextName: 24, nextCountdown: 36, futureTrack: 8.5, orgaBar: 12 },
    ],
  ])('%s', (_name, over, expected) => {
    expect(sizeLimits(input(over))).toEqual(expected);
  });

  it('never goes below a key minimum when the other rows fill the height', () => {
    const sizes = { teamname: 40, clock: 40, nextName: 40, nextCountdown: 40, futureTrack: 20, orgaBar: 40 };
    expect(sizeLimits(input({ sizes }))).toEqual({
      teamname: 2, clock: 2, nextName: 4, nextCountdown: 6, futureTrack: 1, orgaBar: 1.5,
    });
  });

  it('counts a missing size as 0', () => {
    const sizes: Partial<FontSizeSettings> = { ...defaultFontSizes };
    delete sizes.clock;
    // Without the clock row (6.9 vh) Team Name gets (94 - 55.9) / 1.15 = 33.1 -> 33,
    // but the width (10 characters at 1920 × 1080) caps it at 28.5.
    const limits = keyLimits(input({ sizes }));
    expect(limits.teamname.height).toBe(33);
    expect(limits.teamname.size).toBe(28.5);
  });

  it('follows the longest names of the active schedule', () => {
    const events = [
      ev('Race', 0, NOW + 3_600_000),
      ev('Qualifying Session Two', 0, NOW + 7_200_000), // 22 characters
      ev('Drivers briefing for all classes', 1, NOW + 1_800_000), // 32 characters
    ];
    const n = charEstimates(input({ events }));
    expect(n).toMatchObject({ nextName: 22, futureTrack: 51, orgaBar: 51, teamname: 10, clock: 8 });
    // A long orga name narrows only the orga slider.
    const limits = sizeLimits(input({ events }));
    expect(limits.orgaBar).toBe(roundToHalf((100 * 1920) / 1080 / (51 * 0.62)));
    expect(limits.nextName).toBe(roundToHalf((100 * 1920) / 1080 / (22 * 0.62)));
  });

  it('a short team name counts as five characters', () => {
    expect(charEstimates(input({ teamName: 'AB' })).teamname).toBe(5);
    expect(charEstimates(input({ teamName: '' })).teamname).toBe(5);
  });
});

describe('countdown character estimate', () => {
  it.each<[string, DisplayEvent[], number]>([
    ['no events', [], 8],
    ['only past track events', [ev('Old', 0, NOW - 3 * DAY)], 8],
    ['next event within a day', [ev('R', 0, NOW + 5 * 3_600_000)], 8],
    ['exactly one day ahead: "1 Day 00:00"', [ev('R', 0, NOW + DAY)], 11],
    ['just under a day', [ev('R', 0, NOW + DAY - 1)], 8],
    ['three days ahead: "3 Days 00:00"', [ev('R', 0, NOW + 3 * DAY)], 12],
    ['twelve days ahead', [ev('R', 0, NOW + 12 * DAY + 5)], 13],
    // A past event counts too: D is the largest distance in either direction.
    ['a past track event far behind', [ev('Old', 0, NOW - 15 * DAY), ev('R', 0, NOW + 3_600_000)], 13],
    // Orga events do not count.
    ['a far orga event', [ev('R', 0, NOW + 3_600_000), ev('Dinner', 1, NOW + 40 * DAY)], 8],
  ])('%s', (_name, events, n) => {
    expect(charEstimates(input({ events })).nextCountdown).toBe(n);
  });

  it('measures from the effective now', () => {
    const events = [ev('R', 0, NOW + DAY + 60_000)];
    expect(countdownChars(events, NOW, true)).toBe(11);
    // An offset of +2 minutes brings the start under a day.
    expect(charEstimates(input({ events, offset: 120_000 })).nextCountdown).toBe(8);
  });
});

describe('reading a slider', () => {
  const limits = keyLimits(input());

  it('stores the unrounded width limit when pushed to the end', () => {
    expect(limits.nextName.size).toBe(24);
    const stored = readSlider('24', 'nextName', limits.nextName);
    expect(stored).toBeCloseTo(23.895, 3);
    expect(stored).toBe((100 * 1920) / 1080 / (12 * 0.62));
  });

  it.each<[string, SizeKey, number]>([
    ['10', 'teamname', 10],
    ['12.5', 'nextCountdown', 12.5],
    ['0', 'nextCountdown', 6],
    ['', 'clock', 2],
    ['abc', 'orgaBar', 1.5],
    ['1', 'nextName', 4],
    ['99', 'teamname', 27], // height limit below the width limit
    ['99', 'futureTrack', (100 * 1920) / 1080 / (34 * 0.62)],
  ])('"%s" on %s gives %d', (text, key, expected) => {
    expect(readSlider(text, key, limits[key])).toBe(expected);
  });
});

describe('roundToHalf', () => {
  it.each([
    [27.13, 27],
    [26.75, 27],
    [26.74, 26.5],
    [26.25, 26.5],
    [23.895, 24],
    [8.43, 8.5],
    [8 * 1.15 * 2.5, 23], // 23 exactly, despite binary fractions
  ])('%d -> %d', (x, y) => expect(roundToHalf(x)).toBe(y));
});
