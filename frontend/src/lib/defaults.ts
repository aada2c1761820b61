import type { ColorSettings, FontSizeSettings, HighlightSettings, Settings } from './types';

// Equal to the back end's built-in defaults. Never mutate these; take a copy.

export const defaultColors: Readonly<ColorSettings> = Object.freeze({
  background: '#000000',
  teamname: '#ffffff',
  clock: '#ffffff',
  nextName: '#ffffff',
  nextCountdown: '#ffffff',
  futureTrack: '#ffffff',
  futureOrga: '#ffffff',
  orgaBar: '#ffffff',
  separators: '#ffffff',
});

export const defaultFontSizes: Readonly<FontSizeSettings> = Object.freeze({
  teamname: 8,
  clock: 6,
  nextName: 14,
  nextCountdown: 19,
  futureTrack: 3,
  orgaBar: 5,
});

export const defaultHighlights: Readonly<HighlightSettings> = Object.freeze({
  trackWarning: Object.freeze({ threshold: 10, color: '#ff0000', flashing: false, speed: 1 }),
  trackUrgent: Object.freeze({ threshold: 5, color: '#ff0000', flashing: true, speed: 1 }),
  trackActive: Object.freeze({ threshold: 0, color: '#00ff00', flashing: false, speed: 1 }),
  orgaWarning: Object.freeze({ threshold: 10, color: '#ff0000', flashing: true, speed: 1 }),
});

export function copyHighlights(): HighlightSettings {
  return {
    trackWarning: { ...defaultHighlights.trackWarning },
    trackUrgent: { ...defaultHighlights.trackUrgent },
    trackActive: { ...defaultHighlights.trackActive },
    orgaWarning: { ...defaultHighlights.orgaWarning },
  };
}

export const defaultSettings: Readonly<Settings> = Object.freeze({
  offset: 0,
  teamname: '-Teamname-',
  logoData: '',
  showLogo: false,
  colors: defaultColors as ColorSettings,
  fontSizes: defaultFontSizes as FontSizeSettings,
  highlights: defaultHighlights as HighlightSettings,
});

/** A fresh copy of the default settings; every nested record is the caller's own. */
export function copyDefaultSettings(): Settings {
  return {
    ...defaultSettings,
    colors: { ...defaultColors },
    fontSizes: { ...defaultFontSizes },
    highlights: copyHighlights(),
  };
}
