import { shiftToZone, twoDigits, zoneOffsetMs } from '../lib/time';

/** Value form of a date input (yyyy-mm-dd) for the zone's wall-clock date of `ms`. */
export function dateFieldOf(ms: number, zone: string): string {
  const d = shiftToZone(ms, zone);
  const year = String(d.getUTCFullYear()).padStart(4, '0');
  return `${year}-${twoDigits(d.getUTCMonth() + 1)}-${twoDigits(d.getUTCDate())}`;
}

/** Value form of a time input (hh:mm) for the zone's wall-clock time of `ms`; seconds are dropped. */
export function timeFieldOf(ms: number, zone: string): string {
  const d = shiftToZone(ms, zone);
  return `${twoDigits(d.getUTCHours())}:${twoDigits(d.getUTCMinutes())}`;
}

/**
 * Reads a date and a time field as wall-clock time of the zone and gives the
 * UTC time stamp, or null when the date does not make one (a cleared field).
 * An empty time field means midnight.
 */
export function startTimeOf(date: string, time: string, zone: string): number | null {
  const [year, month, day] = date.split('-').map(Number);
  const [hours, minutes] = (time === '' ? '0:0' : time).split(':').map(Number);
  const parts = [year, month, day, hours, minutes];
  if (parts.some((p) => p === undefined || !Number.isFinite(p))) return null;
  // setUTCFullYear, not Date.UTC: Date.UTC maps years 0..99 to 1900..1999.
  const d = new Date(0);
  d.setUTCFullYear(year, month - 1, day);
  d.setUTCHours(hours, minutes, 0, 0);
  const utc = d.getTime();
  if (!Number.isFinite(utc)) return null;
  return utc - zoneOffsetMs(zone);
}

/** Minutes from the duration field to milliseconds; empty or negative gives 0. */
export function durationMsOf(minutes: number | null | undefined): number {
  if (minutes === null || minutes === undefined || !Number.isFinite(minutes)) return 0;
  // Whole milliseconds: the back end takes an integer.
  return Math.round(Math.max(0, minutes) * 60 * 1000);
}
