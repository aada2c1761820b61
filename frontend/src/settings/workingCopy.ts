import { defaultColors, defaultFontSizes, defaultHighlights, copyDefaultSettings } from '../lib/defaults';
import type { ColorSettings, FontSizeSettings, HighlightRule, Settings } from '../lib/types';
import { minutesToMs, msToMinutes } from './readControls';

export type RuleKey = 'trackWarning' | 'trackUrgent' | 'trackActive' | 'orgaWarning';

/** The panel's own copy of the settings it edits. */
export interface WorkingCopy {
  teamName: string;
  offsetMinutes: number;
  logo: string;
  showLogo: boolean;
  /** As stored: empty when the record never set it. */
  clockShows: string;
  // Maps, not the fixed records: keys without a control (futureOrga) and any
  // other key the record came with travel through unchanged.
  colors: Record<string, string>;
  fontSizes: Record<string, number>;
  highlights: Record<string, Partial<HighlightRule>>;
}

/** A stored record may lack any member: a preset file written by hand, an empty answer. */
export type LooseSettings = Partial<Omit<Settings, 'colors' | 'fontSizes' | 'highlights'>> & {
  colors?: Partial<ColorSettings> | null;
  fontSizes?: Partial<FontSizeSettings> | null;
  highlights?: Partial<Record<RuleKey, Partial<HighlightRule> | null>> | null;
};

type Rules = Record<string, Partial<HighlightRule> | null | undefined>;

function copyRules(rules: Rules): Record<string, Partial<HighlightRule>> {
  const out: Record<string, Partial<HighlightRule>> = {};
  for (const [k, r] of Object.entries(rules)) out[k] = { ...(r ?? {}) };
  return out;
}

export function loadWorkingCopy(s: LooseSettings | null | undefined): WorkingCopy {
  const src = s ?? {};
  return {
    teamName: src.teamname ?? '',
    offsetMinutes: msToMinutes(src.offset),
    logo: src.logoData ?? '',
    showLogo: src.showLogo ?? false,
    clockShows: src.clockShows ?? '',
    colors: { ...(src.colors ?? defaultColors) } as Record<string, string>,
    fontSizes: { ...(src.fontSizes ?? defaultFontSizes) } as Record<string, number>,
    highlights: copyRules((src.highlights ?? defaultHighlights) as Rules),
  };
}

/** The record that goes into stateStore and to the back end. */
export function buildSettings(wc: WorkingCopy): Settings {
  return {
    offset: minutesToMs(wc.offsetMinutes),
    teamname: wc.teamName,
    logoData: wc.logo,
    showLogo: wc.showLogo,
    colors: { ...wc.colors } as unknown as Settings['colors'],
    fontSizes: { ...wc.fontSizes } as unknown as Settings['fontSizes'],
    highlights: copyRules(wc.highlights) as unknown as Settings['highlights'],
    // Only once set: a record that never used it goes to the files as it always did.
    ...(wc.clockShows ? { clockShows: wc.clockShows } : {}),
  };
}

/**
 * Reset to Defaults: the stored "Default" preset when it has a team name,
 * else the built-in defaults. The logo stays; the board goes back to the name.
 */
export function resetWorkingCopy(wc: WorkingCopy, defaultPreset: LooseSettings | null): WorkingCopy {
  const src: LooseSettings =
    defaultPreset && (defaultPreset.teamname ?? '') !== '' ? defaultPreset : copyDefaultSettings();
  return {
    teamName: src.teamname ?? '',
    offsetMinutes: msToMinutes(src.offset),
    logo: wc.logo,
    showLogo: false,
    clockShows: src.clockShows ?? '',
    colors: { ...defaultColors, ...(src.colors ?? {}) } as Record<string, string>,
    fontSizes: { ...defaultFontSizes, ...(src.fontSizes ?? {}) } as Record<string, number>,
    highlights: copyRules((src.highlights ?? defaultHighlights) as Rules),
  };
}
