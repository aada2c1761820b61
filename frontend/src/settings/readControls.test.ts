import { describe, expect, it } from 'vitest';
import { formatMinutes, minutesToMs, msToMinutes, readOffsetMinutes, readSpeed, readThreshold } from './readControls';

describe('clock offset', () => {
  it.each([
    ['-90', -90],
    ['0.5', 0.5],
    ['', 0],
    ['abc', 0],
    ['0', 0],
    ['1e1', 10],
    ['  15 ', 15],
  ])('"%s" reads as %d minutes', (text, minutes) => expect(readOffsetMinutes(text)).toBe(minutes));

  it.each([
    [-90, -5_400_000],
    [0.5, 30_000],
    [0.1, 6000], // 0.1 × 60 000 is 6000.000000000001 in binary
    [0.123456, 7407],
    [-0.000001, 0],
  ])('%d minutes are sent as %d whole ms', (minutes, ms) => {
    const v = minutesToMs(minutes);
    expect(v).toBe(ms);
    expect(Number.isInteger(v)).toBe(true);
    expect(Object.is(v, -0)).toBe(false);
  });

  it.each([
    [0, '0'],
    [-5_400_000, '-90'],
    [30_000, '0.5'],
    [6000, '0.1'],
    [120_001, '2.00002'],
    [1, '0.00002'],
    [-74_074, '-1.23457'],
  ])('%d ms shows as "%s" minutes, which reads back to the same ms', (ms, text) => {
    expect(formatMinutes(ms)).toBe(text);
    expect(minutesToMs(readOffsetMinutes(text))).toBe(ms);
  });

  it('shows stored milliseconds as unrounded minutes', () => {
    expect(msToMinutes(30_000)).toBe(0.5);
    expect(msToMinutes(undefined)).toBe(0);
  });
});

describe('"Min"', () => {
  it.each([
    ['7.9', 7],
    ['-3', 0],
    ['500', 500],
    ['', 0],
    ['x1', 0],
    ['12abc', 12],
    ['0', 0],
  ])('"%s" stores %d', (text, v) => expect(readThreshold(text)).toBe(v));
});

describe('"Speed"', () => {
  it.each([
    ['0', 1],
    ['0.05', 0.1],
    ['12', 5],
    ['', 1],
    ['abc', 1],
    ['-2', 0.1],
    ['0.5', 0.5],
    ['5', 5],
  ])('"%s" stores %d', (text, v) => expect(readSpeed(text)).toBe(v));
});
