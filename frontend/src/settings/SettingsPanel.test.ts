import { cleanup, fireEvent, render, screen, within } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { copyDefaultSettings } from '../lib/defaults';
import { settingsPanel } from '../lib/dialogs.svelte';
import { activeSchedule, initialSchedule, initialState, nowStore, stateStore } from '../lib/stores';
import type { Settings } from '../lib/types';
import { fakeApp, settle } from '../lib/testing/fakeApp';
import SettingsPanel from './SettingsPanel.svelte';
import { resetSettingsSender } from './settingsSender';

const LOGO = 'data:image/png;base64,iVBORw0KGgo=';

function settings(): Settings {
  const s = copyDefaultSettings();
  s.teamname = 'Blue Racing';
  s.offset = -5_400_000;
  s.colors.futureOrga = '#abcdef';
  return s;
}

function setWindow(width: number, height: number) {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
  Object.defineProperty(window, 'innerHeight', { configurable: true, value: height });
}

async function openPanel() {
  settingsPanel.open('settings', null);
  const view = render(SettingsPanel);
  await settle();
  return view;
}

/** Closes the panel as any other part of the page would, and opens it again. */
async function reopen() {
  settingsPanel.close();
  await settle();
  settingsPanel.open('settings', null);
  await settle();
}

function byId(id: string): HTMLInputElement {
  const el = document.getElementById(id);
  if (!el) throw new Error(`no element #${id}`);
  return el as HTMLInputElement;
}

const stored = () => get(stateStore).settings;

beforeEach(() => {
  vi.useFakeTimers();
  // The pending send lives beside the panel; no test may inherit one.
  resetSettingsSender();
  setWindow(1920, 1080);
  stateStore.set({ ...initialState(), settings: settings() });
  activeSchedule.set(initialSchedule());
  settingsPanel.close();
});

afterEach(() => {
  cleanup();
  vi.clearAllTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('settings panel layout', () => {
  it('shows the sections in order, loaded from the store', async () => {
    fakeApp();
    const { container } = await openPanel();
    const panel = container.querySelector('.settings-modal.settings-modal-draggable')!;
    expect(panel).not.toBeNull();
    expect(within(panel as HTMLElement).getByRole('heading', { level: 5 })).toHaveTextContent('Settings');
    const titles = [...panel.querySelectorAll('.settings-section-title')].map((e) => e.textContent);
    expect(titles).toEqual(['General', 'Banner', 'Colors', 'Font Sizes', 'Screen', 'Other screens']);
    expect(byId('s-offset').value).toBe('-90');
    expect(byId('s-teamname').value).toBe('Blue Racing');
    expect(panel.querySelectorAll('.settings-color-item input[type=color]')).toHaveLength(8);
    const sliderLabels = [...panel.querySelectorAll('.settings-slider-label')].map((e) => e.textContent);
    expect(sliderLabels).toEqual([
      'Team Name', 'Clock', 'Next Event Name', 'Countdown', 'Future Track Events', 'Future Org Events',
    ]);
    expect(screen.getByRole('button', { name: '▸ Advanced' })).toBeInTheDocument();
    expect(panel.querySelector('.settings-advanced-section')).toBeNull();
    const footer = panel.querySelector('.modal-footer')!;
    expect([...footer.querySelectorAll('button')].map((b) => b.textContent)).toEqual([
      'Reset to Defaults', 'Save Config', 'Load Config',
    ]);
  });

  it('without a logo the switch is dimmed and does nothing', async () => {
    const app = fakeApp();
    const { container } = await openPanel();
    const [nameLabel, logoLabel] = container.querySelectorAll('.settings-switch-label');
    const sw = container.querySelector('.settings-switch')!;
    expect(nameLabel).toHaveClass('active');
    expect(logoLabel).toHaveClass('disabled');
    expect(logoLabel).not.toHaveClass('active');
    expect(sw).toHaveClass('disabled');
    expect(sw).not.toHaveClass('checked');
    expect(container.querySelector('.logo-preview')).toBeNull();
    await fireEvent.click(sw);
    await vi.advanceTimersByTimeAsync(1000);
    expect(stored().showLogo).toBe(false);
    expect(app.UpdateSettings).not.toHaveBeenCalled();
  });
});

describe('editing and sending', () => {
  it('shows each keystroke at once and sends once, 300 ms after the burst, even after closing', async () => {
    const app = fakeApp({ UpdateSettings: () => undefined });
    const { container } = await openPanel();
    const field = byId('s-teamname');
    for (const text of ['G', 'Gr', 'Gre', 'Gree', 'Green']) {
      await fireEvent.input(field, { target: { value: text } });
      expect(stored().teamname).toBe(text);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(app.UpdateSettings).not.toHaveBeenCalled();
    // Close with × before the pause has passed.
    await fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(settingsPanel.isOpen).toBe(false);
    expect(container.querySelector('.settings-modal')).toBeNull();
    await vi.advanceTimersByTimeAsync(199);
    expect(app.UpdateSettings).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(app.UpdateSettings).toHaveBeenCalledTimes(1);
    const sent = app.UpdateSettings.mock.calls[0][0] as Settings;
    expect(sent).toEqual({ ...settings(), teamname: 'Green' });
    await vi.advanceTimersByTimeAsync(2000);
    expect(app.UpdateSettings).toHaveBeenCalledTimes(1);
  });

  it('takes colours as the picker reports them and passes futureOrga through', async () => {
    const app = fakeApp({ UpdateSettings: () => undefined });
    await openPanel();
    const picker = byId('s-color-background');
    for (const c of ['#100000', '#200000', '#300000']) {
      await fireEvent.input(picker, { target: { value: c } });
      expect(stored().colors.background).toBe(c);
    }
    await vi.advanceTimersByTimeAsync(300);
    expect(app.UpdateSettings).toHaveBeenCalledTimes(1);
    expect(app.UpdateSettings.mock.calls[0][0].colors).toEqual({
      ...settings().colors, background: '#300000',
    });
  });

  it.each([
    ['-90', -5_400_000, '-90'],
    ['0.5', 30_000, '0.5'],
    ['0.1', 6000, '0.1'],
    ['', 0, '0'],
    ['2.00001', 120_001, '2.00002'],
    ['-1.23456789', -74_074, '-1.23457'],
  ])('offset "%s" is stored as %d ms and shown as %s', async (text, ms, shown) => {
    fakeApp({ UpdateSettings: () => undefined });
    await openPanel();
    const field = byId('s-offset');
    field.value = text;
    await fireEvent.change(field);
    expect(stored().offset).toBe(ms);
    expect(field.value).toBe(shown);
  });

  it('keeps the other members of the state', async () => {
    fakeApp({ UpdateSettings: () => undefined });
    const before = get(stateStore);
    before.timezone = 'UTC+2';
    before.nextTrackId = 'abcd1234';
    await openPanel();
    await fireEvent.input(byId('s-teamname'), { target: { value: 'X' } });
    expect(get(stateStore)).toMatchObject({ timezone: 'UTC+2', nextTrackId: 'abcd1234', events: [] });
  });

  it('a failed send shows why in the panel until a send goes through, without an alert box', async () => {
    let refuse = true;
    const app = fakeApp({
      UpdateSettings: () =>
        refuse ? Promise.reject(new Error('cannot save the state: no space left on device')) : undefined,
    });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await openPanel();
    await fireEvent.input(byId('s-teamname'), { target: { value: 'X' } });
    await vi.advanceTimersByTimeAsync(300);
    expect(app.UpdateSettings).toHaveBeenCalledTimes(1);
    expect(screen.getByText(/^Not saved:/)).toHaveTextContent('Not saved: cannot save the state: no space left on device');
    expect(alert).not.toHaveBeenCalled();
    expect(stored().teamname).toBe('X');
    refuse = false;
    await fireEvent.input(byId('s-teamname'), { target: { value: 'XY' } });
    await vi.advanceTimersByTimeAsync(300);
    expect(app.UpdateSettings).toHaveBeenCalledTimes(2);
    expect(screen.queryByText(/^Not saved:/)).toBeNull();
  });
});

describe('clock shows', () => {
  const select = () => byId('s-clock-shows') as unknown as HTMLSelectElement;
  const choice = () => select().selectedOptions[0].textContent;

  it('offers the two choices, the computer\'s time for a record without the setting', async () => {
    fakeApp();
    await openPanel();
    expect(screen.getByLabelText('Clock shows')).toBe(select());
    expect([...select().options].map((o) => o.textContent)).toEqual(["This computer's time", "The schedule's time"]);
    expect(choice()).toBe("This computer's time");
  });

  it('puts the choice on the board at once and sends it with the settings', async () => {
    const app = fakeApp({ UpdateSettings: () => undefined });
    await openPanel();
    select().value = 'schedule';
    await fireEvent.change(select());
    expect(stored().clockShows).toBe('schedule');
    await vi.advanceTimersByTimeAsync(300);
    expect(app.UpdateSettings).toHaveBeenLastCalledWith({ ...settings(), clockShows: 'schedule' });
    select().value = 'computer';
    await fireEvent.change(select());
    await vi.advanceTimersByTimeAsync(300);
    expect(app.UpdateSettings).toHaveBeenLastCalledWith({ ...settings(), clockShows: 'computer' });
  });

  it('shows a stored choice, and leaves the key out of a record that never had it', async () => {
    const app = fakeApp({ UpdateSettings: () => undefined });
    stateStore.set({ ...initialState(), settings: { ...settings(), clockShows: 'schedule' } });
    await openPanel();
    expect(choice()).toBe("The schedule's time");
    stateStore.set({ ...initialState(), settings: settings() });
    await settle();
    expect(choice()).toBe("This computer's time");
    await fireEvent.input(byId('s-teamname'), { target: { value: 'X' } });
    await vi.advanceTimersByTimeAsync(300);
    expect(Object.keys(app.UpdateSettings.mock.calls[0][0] as Settings)).not.toContain('clockShows');
  });
});

describe('font-size sliders', () => {
  const maxOf = (key: string) => byId(`s-size-${key}`).max;

  it('end at the size limits and follow the other sizes', async () => {
    fakeApp({ UpdateSettings: () => undefined });
    stateStore.update((s) => ({ ...s, settings: { ...s.settings, teamname: '-Teamname-' } }));
    await openPanel();
    const keys = ['teamname', 'clock', 'nextName', 'nextCountdown', 'futureTrack', 'orgaBar'];
    expect(keys.map(maxOf)).toEqual(['27', '25', '24', '36', '8.5', '12']);
    const countdown = byId('s-size-nextCountdown');
    countdown.value = '25';
    await fireEvent.input(countdown);
    expect(stored().fontSizes.nextCountdown).toBe(25);
    expect(maxOf('teamname')).toBe('21');
    expect(maxOf('clock')).toBe('19');
  });

  it('follow the names of the active schedule and the clock', async () => {
    fakeApp();
    const now = Date.now();
    nowStore.set(now);
    await openPanel();
    expect(maxOf('nextName')).toBe('24');
    expect(maxOf('nextCountdown')).toBe('36');
    const race = {
      id: '0a0b0c0d', name: 'Twenty-four hour race start', type: 0, startTime: now + 3 * 86_400_000 + 1000,
      duration: 3_600_000, dateStr: '', timeStr: '', durationMin: 60,
    };
    activeSchedule.set({ ...initialSchedule(), events: [race] });
    await settle();
    // 27 characters: 177.8 / 16.74 = 10.62 -> 10.5; "3 Days 00:00" is 12: 23.9 -> 24.
    expect(maxOf('nextName')).toBe('10.5');
    expect(maxOf('nextCountdown')).toBe('24');
    // Two seconds later the start is under three days away: "2 Days 23:59", still 12.
    nowStore.set(now + 2000);
    await settle();
    expect(maxOf('nextCountdown')).toBe('24');
    // Past the start and the end the race is no next event: 8 characters again.
    nowStore.set(race.startTime + race.duration + 1);
    await settle();
    expect(maxOf('nextCountdown')).toBe('36');
  });

  it('pushed to a width-set end store the unrounded width limit', async () => {
    fakeApp({ UpdateSettings: () => undefined });
    await openPanel();
    const slider = byId('s-size-nextName');
    slider.value = '24';
    await fireEvent.input(slider);
    expect(stored().fontSizes.nextName).toBeCloseTo(23.895, 3);
  });

  it('follow the window size and the team name', async () => {
    fakeApp({ UpdateSettings: () => undefined });
    await openPanel();
    // "Blue Racing" is 11 characters: 177.8 vh / 6.82 = 26.07 -> 26.
    expect(maxOf('teamname')).toBe('26');
    setWindow(1024, 768);
    await fireEvent(window, new Event('resize'));
    // 133.3 vh wide, "Blue Racing" is 11 characters: 133.3 / 6.82 = 19.55 -> 19.5.
    expect(maxOf('teamname')).toBe('19.5');
    // 30 characters: 133.3 / 18.6 = 7.17 -> 7, below the stored 8.
    await fireEvent.input(byId('s-teamname'), { target: { value: 'A much longer team name, truly' } });
    expect(maxOf('teamname')).toBe('7');
    // The stored size stays above the limit until its slider moves.
    expect(stored().fontSizes.teamname).toBe(8);
    const slider = byId('s-size-teamname');
    slider.value = '7';
    await fireEvent.input(slider);
    expect(stored().fontSizes.teamname).toBe(7);
  });
});

describe('advanced section', () => {
  async function openAdvanced() {
    const view = await openPanel();
    await fireEvent.click(screen.getByRole('button', { name: '▸ Advanced' }));
    return view;
  }
  const row = (key: string) => document.querySelector(`[data-rule="${key}"]`) as HTMLElement;

  it('lists the four rules; Track Active has no Min', async () => {
    fakeApp();
    await openAdvanced();
    const labels = [...document.querySelectorAll('.highlight-rule-label')].map((e) => e.textContent);
    expect(labels).toEqual(['Track Warning', 'Track Urgent', 'Track Active', 'Orga Warning']);
    expect(within(row('trackWarning')).queryByLabelText('Min')).not.toBeNull();
    expect(within(row('trackActive')).queryByLabelText('Min')).toBeNull();
    // Speed only while Flash is ticked (defaults: urgent and orga flash).
    expect(within(row('trackWarning')).queryByLabelText(/Speed/)).toBeNull();
    expect(within(row('trackUrgent')).getByLabelText(/Speed/)).toHaveValue(1);
    expect(within(row('trackUrgent')).getByText('s')).toBeInTheDocument();
  });

  it.each([
    ['7.9', 7],
    ['-3', 0],
    ['500', 500],
    ['', 0],
  ])('Min "%s" stores %d', async (text, v) => {
    fakeApp({ UpdateSettings: () => undefined });
    await openAdvanced();
    const field = within(row('trackWarning')).getByLabelText('Min') as HTMLInputElement;
    field.value = text;
    await fireEvent.change(field);
    expect(stored().highlights.trackWarning.threshold).toBe(v);
    expect(field.value).toBe(String(v));
  });

  it.each([
    ['0', 1],
    ['0.05', 0.1],
    ['12', 5],
    ['', 1],
  ])('Speed "%s" stores %d', async (text, v) => {
    fakeApp({ UpdateSettings: () => undefined });
    await openAdvanced();
    const field = within(row('orgaWarning')).getByLabelText(/Speed/) as HTMLInputElement;
    field.value = text;
    await fireEvent.change(field);
    expect(stored().highlights.orgaWarning.speed).toBe(v);
    expect(field.value).toBe(String(v));
  });

  it('Flash off hides Speed and keeps the stored speed', async () => {
    fakeApp({ UpdateSettings: () => undefined });
    stateStore.update((s) => {
      s.settings.highlights.trackUrgent.speed = 0.4;
      return s;
    });
    await openAdvanced();
    await fireEvent.click(within(row('trackUrgent')).getByLabelText('Flash'));
    expect(stored().highlights.trackUrgent).toEqual({ threshold: 5, color: '#ff0000', flashing: false, speed: 0.4 });
    expect(within(row('trackUrgent')).queryByLabelText(/Speed/)).toBeNull();
    await fireEvent.click(within(row('trackUrgent')).getByLabelText('Flash'));
    expect(within(row('trackUrgent')).getByLabelText(/Speed/)).toHaveValue(0.4);
  });

  it('stays expanded across closing and reopening', async () => {
    fakeApp();
    await openAdvanced();
    await fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(document.querySelector('.settings-advanced-section')).toBeNull();
    await reopen();
    expect(document.querySelector('.settings-advanced-section')).not.toBeNull();
    expect(screen.getByRole('button', { name: '▾ Advanced' })).toBeInTheDocument();
  });
});

describe('logo', () => {
  it('Upload keeps the name shown until the switch is pressed; Remove goes back', async () => {
    fakeApp({ PickLogo: () => LOGO, UpdateSettings: () => undefined });
    const { container } = await openPanel();
    await fireEvent.click(screen.getByRole('button', { name: 'Upload' }));
    await settle();
    expect(stored()).toMatchObject({ logoData: LOGO, showLogo: false });
    expect(screen.getByAltText('Logo preview')).toHaveAttribute('src', LOGO);
    const sw = container.querySelector('.settings-switch')!;
    expect(sw).not.toHaveClass('disabled');
    await fireEvent.click(sw);
    expect(stored().showLogo).toBe(true);
    expect(sw).toHaveClass('checked');
    const [nameLabel, logoLabel] = container.querySelectorAll('.settings-switch-label');
    expect(logoLabel).toHaveClass('active');
    expect(nameLabel).not.toHaveClass('active');
    await fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(stored()).toMatchObject({ logoData: '', showLogo: false });
    expect(screen.queryByAltText('Logo preview')).toBeNull();
  });

  it.each<[string, () => unknown, string | null]>([
    ['a failed pick alerts', () => Promise.reject(new Error('file too large (max 500KB)')), 'Logo error: file too large (max 500KB)'],
    ['a cancelled pick does nothing', () => '', null],
  ])('%s and changes nothing', async (_name, pick, message) => {
    const app = fakeApp({ PickLogo: pick });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await openPanel();
    const before = get(stateStore);
    await fireEvent.click(screen.getByRole('button', { name: 'Upload' }));
    await settle();
    await vi.advanceTimersByTimeAsync(500);
    if (message) expect(alert).toHaveBeenCalledWith(message);
    else expect(alert).not.toHaveBeenCalled();
    expect(get(stateStore)).toBe(before);
    expect(app.UpdateSettings).not.toHaveBeenCalled();
  });
});

describe('Reset to Defaults', () => {
  function withLogo() {
    stateStore.update((s) => ({ ...s, settings: { ...s.settings, logoData: LOGO, showLogo: true } }));
  }

  it('restores the Default preset when it has a team name, keeping the logo', async () => {
    const preset = copyDefaultSettings();
    preset.teamname = 'Preset Team';
    preset.offset = 600_000;
    preset.colors.background = '#003300';
    preset.logoData = 'data:image/png;base64,OTHER';
    preset.showLogo = true;
    const app = fakeApp({ GetDefaultSettings: () => preset, UpdateSettings: () => undefined });
    withLogo();
    await openPanel();
    await fireEvent.click(screen.getByRole('button', { name: 'Reset to Defaults' }));
    await settle();
    expect(stored()).toEqual({ ...preset, logoData: LOGO, showLogo: false });
    expect(byId('s-teamname').value).toBe('Preset Team');
    expect(byId('s-offset').value).toBe('10');
    await vi.advanceTimersByTimeAsync(300);
    expect(app.UpdateSettings).toHaveBeenCalledTimes(1);
  });

  it.each<[string, () => unknown]>([
    ['no preset', () => ({ ...copyDefaultSettings(), teamname: '', colors: {} })],
    ['a preset without a team name', () => ({ ...copyDefaultSettings(), teamname: '', offset: 60_000 })],
    ['a damaged preset', () => Promise.reject(new Error('cannot parse Default settings: x'))],
  ])('uses the built-in defaults for %s', async (_name, answer) => {
    fakeApp({ GetDefaultSettings: answer, UpdateSettings: () => undefined });
    withLogo();
    await openPanel();
    await fireEvent.click(screen.getByRole('button', { name: 'Reset to Defaults' }));
    await settle();
    expect(stored()).toEqual({ ...copyDefaultSettings(), logoData: LOGO, showLogo: false });
  });
});

describe('loading the working copy', () => {
  it('takes in every later write of the store, also one from outside', async () => {
    fakeApp();
    await openPanel();
    const loaded = { ...settings(), teamname: 'Loaded', offset: 30_000 };
    stateStore.set({ ...initialState(), settings: loaded });
    await settle();
    expect(byId('s-teamname').value).toBe('Loaded');
    expect(byId('s-offset').value).toBe('0.5');
  });

  it('starts from the page defaults when the store lacks members', async () => {
    fakeApp();
    stateStore.set({ ...initialState(), settings: { teamname: 'Bare' } as Settings });
    await openPanel();
    expect(byId('s-color-clock').value).toBe('#ffffff');
    expect(byId('s-offset').value).toBe('0');
  });
});

describe('presets dialog from the footer', () => {
  it('opens over the blurred panel and reloads the copy when it closes', async () => {
    fakeApp({ ListSettingsConfigs: () => ['Night'], LoadSettingsConfig: () => undefined,
      GetState: () => ({ ...initialState(), settings: { ...settings(), teamname: 'Night Team' } }) });
    const { container } = await openPanel();
    await fireEvent.click(screen.getByRole('button', { name: 'Load Config' }));
    await settle();
    expect(container.querySelector('.settings-modal')).toHaveClass('settings-modal-blurred');
    expect(container.querySelectorAll('.modal-backdrop')).toHaveLength(2);
    expect(screen.getByRole('heading', { level: 6 })).toHaveTextContent('Load Settings Config');
    await fireEvent.click(screen.getByRole('button', { name: 'Load' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(container.querySelector('.settings-modal')).not.toHaveClass('settings-modal-blurred');
    expect(container.querySelectorAll('.modal-backdrop')).toHaveLength(0);
    expect(byId('s-teamname').value).toBe('Night Team');
  });

  it('is removed with the panel when the panel is closed from outside', async () => {
    fakeApp({ GetDefaultSettings: () => ({}) });
    await openPanel();
    await fireEvent.click(screen.getByRole('button', { name: 'Save Config' }));
    await settle();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    await reopen();
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.querySelector('.settings-modal')).not.toHaveClass('settings-modal-blurred');
  });
});
