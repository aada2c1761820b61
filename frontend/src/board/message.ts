import type { LiveBoard } from '../lib/types';

/** A flashing message flashes this long after it was set, then stays steady. */
export const MESSAGE_FLASH_MS = 10_000;

export interface MessageLook {
  text: string;
  /** Within the first MESSAGE_FLASH_MS of a message set to flash. */
  flashing: boolean;
  /** The dark half of a flash: every other second of the main machine's clock, so all screens blink together. */
  dark: boolean;
}

/** How the message band looks at a moment of the main machine's clock. */
export function messageLook(live: LiveBoard, now: number): MessageLook {
  const text = typeof live.message === 'string' ? live.message : '';
  const since = Number(live.messageSince) || 0;
  // The board's clock may still stand at the second before the message was set: it flashes already.
  const age = now - since;
  const flashing = text !== '' && live.messageFlash === true && age > -MESSAGE_FLASH_MS && age < MESSAGE_FLASH_MS;
  return { text, flashing, dark: flashing && age >= 0 && Math.floor(age / 1000) % 2 === 1 };
}
