import { describe, expect, it } from 'vitest';
import { MESSAGE_FLASH_MS, messageLook } from './message';

const SINCE = Date.UTC(2026, 4, 16, 13, 0, 0, 400);

describe('messageLook', () => {
  it.each([
    ['the tick before it was set', SINCE - 900, { flashing: true, dark: false }],
    ['when set', SINCE, { flashing: true, dark: false }],
    ['in its second second', SINCE + 1000, { flashing: true, dark: true }],
    ['just before the flash ends', SINCE + MESSAGE_FLASH_MS - 1, { flashing: true, dark: true }],
    ['when the flash ends', SINCE + MESSAGE_FLASH_MS, { flashing: false, dark: false }],
    ['an hour later', SINCE + 3_600_000, { flashing: false, dark: false }],
  ])('a flashing message %s', (_when, now, look) => {
    expect(messageLook({ message: 'Q2 delayed', messageFlash: true, messageSince: SINCE }, now)).toEqual({
      text: 'Q2 delayed',
      ...look,
    });
  });

  it('never flashes without flash or without text', () => {
    expect(messageLook({ message: 'Q2 delayed', messageFlash: false, messageSince: SINCE }, SINCE).flashing).toBe(false);
    expect(messageLook({ message: '', messageFlash: true, messageSince: SINCE }, SINCE)).toEqual({
      text: '',
      flashing: false,
      dark: false,
    });
    expect(messageLook({}, SINCE).text).toBe('');
  });
});
