import { CLOCK_SHOWS_SCHEDULE } from '../lib/types';
import type { LooseSettings } from './workingCopy';

const ruleKeys = ['trackWarning', 'trackUrgent', 'trackActive', 'orgaWarning'] as const;

/** Every key of `current` must be in `preset` with the same value; keys only in the preset do not count. */
function mapMatches(current: object | null | undefined, preset: object | null | undefined): boolean {
  const p = (preset ?? {}) as Record<string, unknown>;
  for (const [k, v] of Object.entries(current ?? {})) {
    if (!Object.prototype.hasOwnProperty.call(p, k) || p[k] !== v) return false;
  }
  return true;
}

/**
 * Whether the current settings equal the stored "Default" preset, so that a
 * save would only rewrite it. The logo is left out on purpose: a different
 * image alone does not make the settings new.
 */
export function equalsDefaultPreset(current: LooseSettings | null | undefined, preset: LooseSettings | null | undefined): boolean {
  const c = current ?? {};
  const p = preset ?? {};
  if ((c.offset ?? 0) !== (p.offset ?? 0)) return false;
  if ((c.teamname ?? '') !== (p.teamname ?? '')) return false;
  if (Boolean(c.showLogo) !== Boolean(p.showLogo)) return false;
  // "computer", empty and missing all mean the computer's time.
  if ((c.clockShows === CLOCK_SHOWS_SCHEDULE) !== (p.clockShows === CLOCK_SHOWS_SCHEDULE)) return false;
  if (!mapMatches(c.colors, p.colors)) return false;
  if (!mapMatches(c.fontSizes, p.fontSizes)) return false;
  for (const k of ruleKeys) {
    const a = c.highlights?.[k] ?? {};
    const b = p.highlights?.[k] ?? {};
    if ((a.threshold ?? 0) !== (b.threshold ?? 0)) return false;
    if ((a.color ?? '') !== (b.color ?? '')) return false;
    if ((a.flashing ?? false) !== (b.flashing ?? false)) return false;
    if ((a.speed ?? 1) !== (b.speed ?? 1)) return false;
  }
  return true;
}
