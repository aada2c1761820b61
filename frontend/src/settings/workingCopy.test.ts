import { describe, expect, it } from 'vitest';
import { copyDefaultSettings, defaultColors, defaultFontSizes, defaultHighlights } from '../lib/defaults';
import type { Settings } from '../lib/types';
import { buildSettings, loadWorkingCopy, resetWorkingCopy } from './workingCopy';

function custom(): Settings {
  const s = copyDefaultSettings();
  s.teamname = 'Blue Racing';
  s.offset = -5_400_000;
  s.logoData = 'data:image/png;base64,AAAA';
  s.showLogo = true;
  s.colors.futureOrga = '#abcdef';
  s.colors.clock = '#112233';
  s.fontSizes.clock = 7.5;
  s.highlights.trackUrgent.threshold = 3;
  return s;
}

describe('working copy', () => {
  it('round-trips a record, including keys without a control', () => {
    const s = custom();
    const wc = loadWorkingCopy(s);
    expect(wc.offsetMinutes).toBe(-90);
    expect(buildSettings(wc)).toEqual(s);
  });

  it.each(['schedule', 'computer'])('round-trips clock shows %j', (value) => {
    const s = { ...custom(), clockShows: value };
    expect(buildSettings(loadWorkingCopy(s))).toEqual(s);
  });

  it('adds no clock shows to a record that never had it', () => {
    const built = buildSettings(loadWorkingCopy(custom()));
    expect(Object.keys(built)).not.toContain('clockShows');
    expect(JSON.stringify(built)).toBe(JSON.stringify(custom()));
  });

  it('holds copies, never the store record itself', () => {
    const s = custom();
    const wc = loadWorkingCopy(s);
    wc.colors.clock = '#000000';
    wc.fontSizes.clock = 2;
    wc.highlights.trackUrgent.threshold = 9;
    expect(s.colors.clock).toBe('#112233');
    expect(s.fontSizes.clock).toBe(7.5);
    expect(s.highlights.trackUrgent.threshold).toBe(3);
    const built = buildSettings(wc);
    built.highlights.trackUrgent.threshold = 1;
    expect(wc.highlights.trackUrgent.threshold).toBe(9);
  });

  it('fills missing members from the page defaults', () => {
    const wc = loadWorkingCopy({});
    expect(wc).toEqual({
      teamName: '',
      offsetMinutes: 0,
      logo: '',
      showLogo: false,
      clockShows: '',
      colors: { ...defaultColors },
      fontSizes: { ...defaultFontSizes },
      highlights: JSON.parse(JSON.stringify(defaultHighlights)),
    });
  });

  it('sends a fractional minute as whole milliseconds', () => {
    const wc = loadWorkingCopy(custom());
    wc.offsetMinutes = 0.1;
    expect(buildSettings(wc).offset).toBe(6000);
  });
});

describe('reset to defaults', () => {
  it('uses the Default preset when it has a team name, keeping the logo but showing the name', () => {
    const wc = loadWorkingCopy(custom());
    const p = copyDefaultSettings();
    p.teamname = 'Preset Team';
    p.offset = 120_000;
    p.logoData = 'data:image/png;base64,PRESET';
    p.showLogo = true;
    p.colors.background = '#0000ff';
    p.highlights.orgaWarning.speed = 2;
    const out = resetWorkingCopy(wc, p);
    expect(out.teamName).toBe('Preset Team');
    expect(out.offsetMinutes).toBe(2);
    expect(out.logo).toBe('data:image/png;base64,AAAA');
    expect(out.showLogo).toBe(false);
    expect(out.colors.background).toBe('#0000ff');
    expect(out.highlights.orgaWarning.speed).toBe(2);
    expect(out.clockShows).toBe('');
    expect(resetWorkingCopy(wc, { ...p, clockShows: 'schedule' }).clockShows).toBe('schedule');
    // The built-in defaults: the computer's time, as a record without the key.
    const builtIn = resetWorkingCopy(loadWorkingCopy({ ...custom(), clockShows: 'schedule' }), null);
    expect('clockShows' in buildSettings(builtIn)).toBe(false);
  });

  it.each<[string, Partial<Settings> | null]>([
    ['no preset (empty record)', { teamname: '', colors: undefined }],
    ['a preset with an empty team name', { ...copyDefaultSettings(), teamname: '', offset: 60_000 }],
    ['a failed call', null],
  ])('falls back to the built-in defaults for %s', (_name, answer) => {
    const out = resetWorkingCopy(loadWorkingCopy(custom()), answer);
    const d = copyDefaultSettings();
    expect(buildSettings(out)).toEqual({ ...d, logoData: 'data:image/png;base64,AAAA' });
  });

  it('overlays a partial preset on the default tables', () => {
    const out = resetWorkingCopy(loadWorkingCopy({}), {
      teamname: 'Partial',
      colors: { clock: '#ff00ff' },
      fontSizes: { clock: 9 },
    });
    expect(out.colors).toEqual({ ...defaultColors, clock: '#ff00ff' });
    expect(out.fontSizes).toEqual({ ...defaultFontSizes, clock: 9 });
    expect(out.highlights).toEqual(JSON.parse(JSON.stringify(defaultHighlights)));
  });
});
