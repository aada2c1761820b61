import type { DisplayEvent } from './types';

export const MINUTE_MS = 60_000;
export const HOUR_MS = 3_600_000;
export const DAY_MS = 86_400_000;

export function twoDigits(n: number): string {
  return n < 10 ? `0${n}` : String(n);
}

// "UTC", a sign, ASCII digits of hours, optionally ":" and two digits of
// minutes 00..59. The back end reads a label so, and only within
// UTC-12:00..UTC+14:00; the page must read every label as it does.
const ZONE_LABEL = /^UTC([+-])([0-9]+)(?::([0-5][0-9]))?$/;
const WEST_MOST_MINUTES = -12 * 60;
const EAST_MOST_MINUTES = 14 * 60;

/** Fixed offset of a zone label; anything unreadable or out of range counts as UTC. */
export function zoneOffsetMs(label?: string | null): number {
  if (!label) return 0;
  const m = ZONE_LABEL.exec(label);
  if (!m) return 0;
  // The sign covers the minutes: UTC-0:30 is half an hour west.
  const minutes = (m[1] === '-' ? -1 : 1) * (Number(m[2]) * 60 + Number(m[3] ?? 0));
  if (!(minutes >= WEST_MOST_MINUTES && minutes <= EAST_MOST_MINUTES)) return 0;
  return minutes === 0 ? 0 : minutes * MINUTE_MS;
}

/** A date whose UTC fields read as the wall-clock time in the zone. */
export function shiftToZone(ms: number, label?: string | null): Date {
  return new Date(ms + zoneOffsetMs(label));
}

export function countdownText(target: number, now: number, offset: number): string {
  const remaining = target - (now + offset);
  if (remaining < 0) return 'now';
  const totalSeconds = Math.floor(remaining / 1000);
  const seconds = totalSeconds % 60;
  const minutes = Math.floor(totalSeconds / 60) % 60;
  const hours = Math.floor(totalSeconds / 3600) % 24;
  if (remaining >= DAY_MS) {
    const days = Math.floor(remaining / DAY_MS);
    return `${days}${days === 1 ? ' Day ' : ' Days '}${twoDigits(hours)}:${twoDigits(minutes)}`;
  }
  let text = twoDigits(seconds);
  if (remaining >= MINUTE_MS) text = `${twoDigits(minutes)}:${text}`;
  if (remaining >= HOUR_MS) text = `${twoDigits(hours)}:${text}`;
  return text;
}

/** First event of the type, in list order, that has not ended at the effective now. */
export function nextEventOfType<E extends Pick<DisplayEvent, 'type' | 'startTime' | 'duration'>>(
  events: readonly E[] | null | undefined,
  type: number,
  now: number,
  offset: number,
): E | undefined {
  if (!events) return undefined;
  const effective = now + offset;
  for (const ev of events) {
    if (Number(ev.type) === type && ev.startTime + ev.duration >= effective) return ev;
  }
  return undefined;
}

/** UTC midnight of the zone date of an instant. */
export function zoneMidnight(ms: number, label?: string | null): number {
  const d = shiftToZone(ms, label);
  return Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate());
}

/** Calendar days between the zone dates of two instants (later minus earlier). */
export function zoneDayCount(ms: number, today: number, label?: string | null): number {
  return Math.round((zoneMidnight(ms, label) - zoneMidnight(today, label)) / DAY_MS);
}

/** Two-digit hours and minutes of the zone wall-clock time. */
export function zoneTimeText(ms: number, label?: string | null): string {
  const d = shiftToZone(ms, label);
  return `${twoDigits(d.getUTCHours())}:${twoDigits(d.getUTCMinutes())}`;
}

export function dayCountText(days: number): string {
  return `${days}${days === 1 ? ' Day' : ' Days'}`;
}

/**
 * The header clock: hours without a leading zero, two-digit minutes and seconds, in the
 * computer's local time, or in a zone given as minutes east of UTC.
 */
export function clockText(ms: number, zoneMinutes: number | null = null): string {
  if (zoneMinutes === null) {
    const d = new Date(ms);
    return `${d.getHours()}:${twoDigits(d.getMinutes())}:${twoDigits(d.getSeconds())}`;
  }
  const d = new Date(ms + zoneMinutes * MINUTE_MS);
  return `${d.getUTCHours()}:${twoDigits(d.getUTCMinutes())}:${twoDigits(d.getUTCSeconds())}`;
}

/**
 * The small line under a clock in the schedule's zone: the computer's own time, hours without a
 * leading zero and two-digit minutes, local or in a zone given as minutes east of UTC.
 */
export function computerLineText(ms: number, zoneMinutes: number | null = null): string {
  const full = clockText(ms, zoneMinutes);
  return `This computer: ${full.slice(0, full.lastIndexOf(':'))}`;
}
