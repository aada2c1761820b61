import { describe, expect, it } from 'vitest';
import { copyDefaultSettings } from '../lib/defaults';
import type { Settings } from '../lib/types';
import { equalsDefaultPreset } from './presetEquality';

function preset(): Settings {
  return { ...copyDefaultSettings(), teamname: 'Blue Racing', logoData: 'data:image/png;base64,AAAA' };
}

describe('equality with the Default preset', () => {
  it('equal settings lock, whatever the logo', () => {
    const current = { ...preset(), logoData: 'data:image/png;base64,BBBB' };
    expect(equalsDefaultPreset(current, preset())).toBe(true);
    expect(equalsDefaultPreset({ ...preset(), logoData: '' }, preset())).toBe(true);
  });

  it('ignores keys only the preset has', () => {
    const p = preset();
    (p.colors as unknown as Record<string, string>).extra = '#123456';
    const c = preset();
    delete (c.fontSizes as Partial<Settings['fontSizes']>).orgaBar;
    expect(equalsDefaultPreset(c, p)).toBe(true);
  });

  it.each<[string, (c: Settings) => void]>([
    ['offset', (c) => (c.offset = 60_000)],
    ['team name', (c) => (c.teamname = 'blue racing')],
    ['logo switch', (c) => (c.showLogo = true)],
    ['a colour', (c) => (c.colors.clock = '#fffffe')],
    ['a colour key the preset lacks', (c) => ((c.colors as unknown as Record<string, string>).extra = '#000000')],
    ['a font size', (c) => (c.fontSizes.futureTrack = 3.5)],
    ['a threshold', (c) => (c.highlights.trackUrgent.threshold = 4)],
    ['a rule colour', (c) => (c.highlights.trackActive.color = '#00ff01')],
    ['a flash', (c) => (c.highlights.orgaWarning.flashing = false)],
    ['a speed', (c) => (c.highlights.trackWarning.speed = 0.5)],
    ['clock (the schedule\'s time)', (c) => (c.clockShows = 'schedule')],
  ])('a different %s breaks equality', (_name, change) => {
    const c = preset();
    change(c);
    expect(equalsDefaultPreset(c, preset())).toBe(false);
  });

  it.each([
    ['computer', undefined, true],
    ['', 'computer', true],
    [undefined, '', true],
    ['schedule', 'schedule', true],
    ['schedule', undefined, false],
    [undefined, 'schedule', false],
  ])('clock shows %j against a preset with %j: equal %s', (current, stored, equal) => {
    const c: Settings = { ...preset(), clockShows: current };
    const p: Settings = { ...preset(), clockShows: stored };
    expect(equalsDefaultPreset(c, p)).toBe(equal);
  });

  it('reads missing values by their defaults', () => {
    // A rule without speed equals a rule with speed 1; missing offset equals 0.
    const c = preset() as Partial<Settings>;
    delete c.offset;
    delete c.showLogo;
    delete (c.highlights!.trackWarning as Partial<Settings['highlights']['trackWarning']>).speed;
    expect(equalsDefaultPreset(c, preset())).toBe(true);
  });

  it('never locks against the empty record of a missing preset', () => {
    const empty: Settings = {
      offset: 0, teamname: '', logoData: '', showLogo: false,
      colors: { background: '', teamname: '', clock: '', nextName: '', nextCountdown: '', futureTrack: '', futureOrga: '', orgaBar: '', separators: '' },
      fontSizes: { teamname: 0, clock: 0, nextName: 0, nextCountdown: 0, futureTrack: 0, orgaBar: 0 },
      highlights: {
        trackWarning: { threshold: 0, color: '', flashing: false, speed: 0 },
        trackUrgent: { threshold: 0, color: '', flashing: false, speed: 0 },
        trackActive: { threshold: 0, color: '', flashing: false, speed: 0 },
        orgaWarning: { threshold: 0, color: '', flashing: false, speed: 0 },
      },
    };
    expect(equalsDefaultPreset({ ...copyDefaultSettings(), teamname: '' }, empty)).toBe(false);
  });
});
