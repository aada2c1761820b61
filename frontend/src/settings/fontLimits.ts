import type { DisplayEvent, FontSizeSettings } from '../lib/types';
import { TRACK, ORGA } from '../lib/types';
import { nextEventOfType } from '../lib/time';
import { parseDecimal } from './readControls';

export type SizeKey = keyof FontSizeSettings;

export interface SizeConstant {
  key: SizeKey;
  label: string;
  /** Height of one board row per vh of font size. */
  lineFactor: number;
  /** Padding and borders of the row, in vh. */
  extra: number;
  min: number;
}

/** One row per slider, in the panel's order. */
export const sizeConstants: readonly SizeConstant[] = [
  { key: 'teamname', label: 'Team Name', lineFactor: 1.15, extra: 0, min: 2 },
  { key: 'clock', label: 'Clock', lineFactor: 1.15, extra: 0, min: 2 },
  { key: 'nextName', label: 'Next Event Name', lineFactor: 1.15, extra: 1, min: 4 },
  { key: 'nextCountdown', label: 'Countdown', lineFactor: 1.15, extra: 1, min: 6 },
  { key: 'futureTrack', label: 'Future Track Events', lineFactor: 2.4, extra: 2, min: 1 },
  { key: 'orgaBar', label: 'Future Org Events', lineFactor: 1.15, extra: 1, min: 1.5 },
];

const byKey = Object.fromEntries(sizeConstants.map((c) => [c.key, c])) as Record<SizeKey, SizeConstant>;

export function sizeConstant(key: SizeKey): SizeConstant {
  return byKey[key];
}

/** The board's rows must fit in this share of the window height (vh). */
export const HEIGHT_BUDGET = 94;
/** Estimated width of one character, as a share of the font size. */
export const CHAR_WIDTH = 0.62;

const DAY_MS = 86_400_000;

/**
 * Nearest multiple of 0.5, exact halves up. The tiny allowance keeps sums
 * such as 8 × 1.15 from landing just below a half because of binary fractions.
 */
export function roundToHalf(x: number): number {
  return Math.floor(x * 2 + 0.5 + 1e-9) / 2;
}

export type Sizes = Partial<Record<SizeKey, number>>;

function sizeOf(sizes: Sizes, key: SizeKey): number {
  const v = sizes[key];
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

export function rowHeight(key: SizeKey, size: number): number {
  const c = byKey[key];
  return size * c.lineFactor + c.extra;
}

/** Largest size of `key` that keeps all rows within the budget, at least the minimum. */
export function heightLimit(key: SizeKey, sizes: Sizes): number {
  const c = byKey[key];
  let room = HEIGHT_BUDGET;
  for (const other of sizeConstants) {
    if (other.key !== key) room -= rowHeight(other.key, sizeOf(sizes, other.key));
  }
  const limit = roundToHalf((room - c.extra) / c.lineFactor);
  return Math.max(limit, c.min);
}

/** Largest size at which n characters fit the window's width, unrounded, at least the minimum. */
export function widthLimit(key: SizeKey, widthVh: number, n: number): number {
  return Math.max(widthVh / (n * CHAR_WIDTH), byKey[key].min);
}

export function windowWidthVh(width: number, height: number): number {
  return (100 * width) / height;
}

function charCount(text: string | undefined): number {
  return Array.from(text ?? '').length;
}

function longestName(events: readonly DisplayEvent[], type: number): number {
  let longest = 0;
  for (const e of events) {
    if (Number(e.type) === type) longest = Math.max(longest, charCount(e.name));
  }
  return longest;
}

/** Characters of the countdown text at its longest: "12 Days 03:04" or "03:04:05". */
export function countdownChars(events: readonly DisplayEvent[], effectiveNow: number, hasNextTrack: boolean): number {
  if (!hasNextTrack) return 8;
  let d = 0;
  for (const e of events) {
    if (Number(e.type) === TRACK) d = Math.max(d, Math.abs(effectiveNow - e.startTime));
  }
  if (d < DAY_MS) return 8;
  const days = Math.floor(d / DAY_MS);
  return String(days).length + (days > 1 ? 6 : 5) + 5;
}

export interface LimitInput {
  sizes: Sizes;
  teamName: string;
  /** Events of the active schedule, the board's events. */
  events: readonly DisplayEvent[];
  /** nowStore. */
  now: number;
  /** The clock offset of the settings, ms. */
  offset: number;
  windowWidth: number;
  windowHeight: number;
}

export function charEstimates(input: LimitInput): Record<SizeKey, number> {
  const track = longestName(input.events, TRACK);
  return {
    teamname: Math.max(charCount(input.teamName), 5),
    clock: 8,
    nextName: Math.max(track, 12),
    nextCountdown: countdownChars(
      input.events,
      input.now + input.offset,
      nextEventOfType(input.events, TRACK, input.now, input.offset) != null,
    ),
    futureTrack: Math.max(track, 5) + 29,
    orgaBar: Math.max(longestName(input.events, ORGA), 5) + 19,
  };
}

export interface KeyLimits {
  height: number;
  /** Unrounded; the slider's end rounds it, a slider reading does not. */
  width: number;
  /** The slider's upper end. */
  size: number;
}

export function keyLimits(input: LimitInput): Record<SizeKey, KeyLimits> {
  const n = charEstimates(input);
  const widthVh = windowWidthVh(input.windowWidth, input.windowHeight);
  const out = {} as Record<SizeKey, KeyLimits>;
  for (const c of sizeConstants) {
    const height = heightLimit(c.key, input.sizes);
    const width = widthLimit(c.key, widthVh, n[c.key]);
    out[c.key] = { height, width, size: Math.min(height, roundToHalf(width)) };
  }
  return out;
}

/** Upper ends of the six sliders. */
export function sizeLimits(input: LimitInput): Record<SizeKey, number> {
  const all = keyLimits(input);
  const out = {} as Record<SizeKey, number>;
  for (const c of sizeConstants) out[c.key] = all[c.key].size;
  return out;
}

/** A slider's value as the size to store: at least the minimum, at most the unrounded limits. */
export function readSlider(text: string, key: SizeKey, limits: KeyLimits): number {
  const c = byKey[key];
  let v = parseDecimal(text);
  if (Number.isNaN(v) || v === 0) v = c.min;
  if (v < c.min) v = c.min;
  const cap = Math.min(limits.height, limits.width);
  if (v > cap) v = cap;
  return v;
}
