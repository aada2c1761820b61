// Reading rules of the panel's number fields. A field's text may be empty or
// hold anything the web view lets through; every rule has a substitute.

const decimalPattern = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** The text as a decimal number, or NaN when it is not one. */
export function parseDecimal(text: string): number {
  const t = text.trim();
  if (!decimalPattern.test(t)) return NaN;
  const v = Number(t);
  return Number.isFinite(v) ? v : NaN;
}

/** Clock offset in minutes: any decimal number, no bounds; empty or unreadable gives 0. */
export function readOffsetMinutes(text: string): number {
  const v = parseDecimal(text);
  return Number.isNaN(v) ? 0 : v;
}

/** The record holds whole milliseconds, so a fractional minute is rounded here. */
export function minutesToMs(minutes: number): number {
  const ms = Math.round(minutes * 60 * 1000);
  return ms === 0 ? 0 : ms; // no -0 in the record
}

/**
 * Minutes for the offset field: the shortest decimal that gives the same whole
 * milliseconds back, so 120001 ms shows as 2.00002 and not 2.0000166666666668.
 */
export function formatMinutes(ms: number): string {
  for (let digits = 0; digits < 7; digits++) {
    const text = String(Number((ms / 60000).toFixed(digits)));
    if (minutesToMs(Number(text)) === ms) return text;
  }
  return String(ms / 60000);
}

export function msToMinutes(ms: number | undefined): number {
  return (ms ?? 0) / 60 / 1000;
}

/** "Min": the whole number at the start of the text; negative, empty or unreadable gives 0. */
export function readThreshold(text: string): number {
  const m = /^\s*([+-]?\d+)/.exec(text);
  if (!m) return 0;
  const v = parseInt(m[1], 10);
  return Number.isFinite(v) && v > 0 ? v : 0;
}

export const SPEED_MIN = 0.1;
export const SPEED_MAX = 5;

/** "Speed": seconds per flash cycle; empty, unreadable or 0 gives 1, then held within 0.1 and 5. */
export function readSpeed(text: string): number {
  let v = parseDecimal(text);
  if (Number.isNaN(v) || v === 0) v = 1;
  return Math.min(SPEED_MAX, Math.max(SPEED_MIN, v));
}
