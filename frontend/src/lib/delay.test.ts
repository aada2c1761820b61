import { describe, expect, it } from 'vitest';
import { delayText } from './delay';

const MIN = 60_000;
const T = Date.UTC(2026, 0, 1, 9, 0);

describe('delayText', () => {
  it.each([
    ['later', T + 15 * MIN, T, '+15 min'],
    ['earlier, with a real minus sign', T - 5 * MIN, T, '\u22125 min'],
    ['more than an hour', T + 95 * MIN, T, '+95 min'],
    ['on its plan', T, T, ''],
    ['never shifted', T + 15 * MIN, 0, ''],
    ['a red flag of 20 min 29 s', T + 20 * MIN + 29_000, T, '+20 min'],
    ['a red flag of 20 min 30 s', T + 20 * MIN + 30_000, T, '+21 min'],
    ['half a minute early', T - 30_000, T, '\u22121 min'],
    ['under half a minute', T + 29_999, T, ''],
  ])('%s', (_what, startTime, plannedStart, text) => {
    expect(delayText({ startTime, plannedStart })).toBe(text);
  });

  it('takes an event from before plans as never shifted', () => {
    expect(delayText({ startTime: T })).toBe('');
  });
});
