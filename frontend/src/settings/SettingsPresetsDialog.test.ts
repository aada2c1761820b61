import { cleanup, fireEvent, render, screen, within } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { copyDefaultSettings } from '../lib/defaults';
import { activeSchedule, initialSchedule, initialState, stateStore } from '../lib/stores';
import type { CurrentState, Settings } from '../lib/types';
import { Opening } from '../lib/dialogs.svelte';
import { deferred, fakeApp, settle } from '../lib/testing/fakeApp';
import SettingsPresetsDialog from './SettingsPresetsDialog.svelte';
import { resetSettingsSender, scheduleSettingsSend } from './settingsSender';

function current(): Settings {
  return { ...copyDefaultSettings(), teamname: '-Teamname-', logoData: 'data:image/png;base64,CUR' };
}

async function openDialog(mode: 'save' | 'load') {
  const onclose = vi.fn();
  const opening = new Opening(mode, null);
  const view = render(SettingsPresetsDialog, { props: { opening, onclose } });
  await settle();
  return { ...view, onclose, opening };
}

const nameField = () => screen.getByLabelText('Configuration name') as HTMLInputElement;
const saveButton = () => screen.getByRole('button', { name: 'Save' });
const rowOf = (name: string) =>
  [...document.querySelectorAll('.config-row')].find((r) => r.querySelector('.config-name')?.textContent === name) as HTMLElement;

async function type(field: HTMLInputElement, text: string) {
  await fireEvent.input(field, { target: { value: text } });
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers();
  resetSettingsSender();
  stateStore.set({ ...initialState(), settings: current() });
  activeSchedule.set(initialSchedule());
});

afterEach(() => {
  cleanup();
  vi.clearAllTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('save mode', () => {
  it('without a Default preset offers the team name and no lock', async () => {
    const empty = { ...copyDefaultSettings(), teamname: '', colors: {} };
    fakeApp({ GetDefaultSettings: () => empty });
    await openDialog('save');
    expect(screen.getByRole('heading', { level: 6 })).toHaveTextContent('Save Settings Config');
    expect(nameField().value).toBe('-Teamname-');
    expect(nameField()).not.toBeDisabled();
    expect(screen.queryByText(/Default settings are being edited/)).toBeNull();
  });

  it('locks to "Default" when the settings equal the preset, logo aside, and saves it without asking', async () => {
    const preset = { ...current(), logoData: 'data:image/png;base64,OLD' };
    const app = fakeApp({ GetDefaultSettings: () => preset, SaveSettingsConfig: () => undefined });
    const { onclose } = await openDialog('save');
    expect(nameField().value).toBe('Default');
    expect(nameField()).toBeDisabled();
    expect(
      screen.getByText(
        'Default settings are being edited. Change any setting before saving to avoid changing the default values.',
      ),
    ).toHaveClass('text-warning');
    await fireEvent.click(saveButton());
    await settle();
    expect(app.ListSettingsConfigs).not.toHaveBeenCalled();
    expect(app.SaveSettingsConfig).toHaveBeenCalledWith('Default');
    expect(screen.getByText('Settings config saved!')).toHaveClass('text-success');
    await vi.advanceTimersByTimeAsync(1199);
    expect(onclose).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(onclose).toHaveBeenCalledTimes(1);
  });

  it('a close still pending from a save does not close the next opening', async () => {
    fakeApp({ GetDefaultSettings: () => current(), SaveSettingsConfig: () => undefined });
    const { onclose, rerender } = await openDialog('save');
    await fireEvent.click(saveButton());
    await settle();
    await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onclose).toHaveBeenCalledTimes(1);
    await rerender({ opening: null });
    await rerender({ opening: new Opening('save', null) });
    await settle();
    await vi.advanceTimersByTimeAsync(1500);
    expect(onclose).toHaveBeenCalledTimes(1);
    expect(screen.queryByText('Settings config saved!')).toBeNull();
  });

  it('a close by hand during the delay is the only close reported', async () => {
    fakeApp({ GetDefaultSettings: () => current(), SaveSettingsConfig: () => undefined });
    const { onclose, rerender } = await openDialog('save');
    await fireEvent.click(saveButton());
    await settle();
    await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await rerender({ opening: null });
    await vi.advanceTimersByTimeAsync(1500);
    expect(onclose).toHaveBeenCalledTimes(1);
  });

  it('decides the lock again at the next opening', async () => {
    fakeApp({ GetDefaultSettings: () => current() });
    const { rerender } = await openDialog('save');
    expect(nameField().value).toBe('Default');
    stateStore.update((s) => ({ ...s, settings: { ...s.settings, offset: 60_000 } }));
    await rerender({ opening: new Opening('save', null) });
    await settle();
    expect(nameField().value).toBe('-Teamname-');
    expect(nameField()).not.toBeDisabled();
  });

  it('a failed GetDefaultSettings gives the team name and no lock', async () => {
    fakeApp({ GetDefaultSettings: () => Promise.reject(new Error('cannot parse Default settings: x')) });
    await openDialog('save');
    expect(nameField().value).toBe('-Teamname-');
    expect(nameField()).not.toBeDisabled();
  });

  it('asks before overwriting; typing disarms; the second press overwrites', async () => {
    const app = fakeApp({
      GetDefaultSettings: () => ({}),
      ListSettingsConfigs: () => ['Default', 'Night'],
      SaveSettingsConfig: () => undefined,
    });
    await openDialog('save');
    await type(nameField(), '  Night ');
    await fireEvent.click(saveButton());
    await settle();
    const warning = 'Click Save again to overwrite.';
    expect(screen.getByText(`"Night" already exists. ${warning}`)).toHaveClass('text-warning');
    expect(app.SaveSettingsConfig).not.toHaveBeenCalled();

    await type(nameField(), 'Nigh');
    expect(screen.queryByText(new RegExp(warning))).toBeNull();
    await type(nameField(), 'Night');
    await fireEvent.click(saveButton());
    await settle();
    expect(screen.getByText(new RegExp(warning))).toBeInTheDocument();
    await fireEvent.click(saveButton());
    await settle();
    expect(app.SaveSettingsConfig).toHaveBeenCalledTimes(1);
    expect(app.SaveSettingsConfig).toHaveBeenCalledWith('Night');
    expect(screen.queryByText(new RegExp(warning))).toBeNull();
    expect(screen.getByText('Settings config saved!')).toBeInTheDocument();
  });

  it('clearing the field keeps the warning; an empty name is refused', async () => {
    const app = fakeApp({ GetDefaultSettings: () => ({}), ListSettingsConfigs: () => ['Night'] });
    await openDialog('save');
    await type(nameField(), 'Night');
    await fireEvent.click(saveButton());
    await settle();
    await type(nameField(), '');
    // The warning names the trimmed field, now empty, but stays armed.
    expect(screen.getByText(/already exists/)).toBeInTheDocument();
    await type(nameField(), '   ');
    await fireEvent.click(saveButton());
    await settle();
    expect(screen.getByText('Please enter a name.')).toHaveClass('text-danger');
    expect(app.SaveSettingsConfig).not.toHaveBeenCalled();
  });

  it.each<[string, () => unknown]>([
    ['a letter-case twin passes the check', () => ['night']],
    ['a failed list lets the save go on', () => Promise.reject(new Error('cannot read settings configs directory: x'))],
  ])('%s', async (_name, list) => {
    const app = fakeApp({ GetDefaultSettings: () => ({}), ListSettingsConfigs: list, SaveSettingsConfig: () => undefined });
    await openDialog('save');
    await type(nameField(), 'Night');
    await fireEvent.click(saveButton());
    await settle();
    expect(app.SaveSettingsConfig).toHaveBeenCalledWith('Night');
  });

  it('shows a refused save with its message and stays open', async () => {
    fakeApp({
      GetDefaultSettings: () => ({}),
      ListSettingsConfigs: () => null,
      SaveSettingsConfig: () => Promise.reject(new Error('config name contains invalid characters')),
    });
    const { onclose } = await openDialog('save');
    await type(nameField(), 'a/b');
    await fireEvent.click(saveButton());
    await settle();
    expect(screen.getByText('Error: config name contains invalid characters')).toHaveClass('text-danger');
    await vi.advanceTimersByTimeAsync(2000);
    expect(onclose).not.toHaveBeenCalled();
  });

  it('Cancel and × report close; Enter and Escape in the name field do nothing', async () => {
    const app = fakeApp({ GetDefaultSettings: () => ({}) });
    const { onclose } = await openDialog('save');
    await fireEvent.keyDown(nameField(), { key: 'Enter' });
    await fireEvent.keyDown(nameField(), { key: 'Escape' });
    expect(onclose).not.toHaveBeenCalled();
    expect(app.SaveSettingsConfig).not.toHaveBeenCalled();
    await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onclose).toHaveBeenCalledTimes(2);
  });
});

describe('load mode', () => {
  it('lists the presets; the Default row offers only Load', async () => {
    fakeApp({ ListSettingsConfigs: () => ['Default', 'Night', 'day'] });
    await openDialog('load');
    expect(screen.getByRole('heading', { level: 6 })).toHaveTextContent('Load Settings Config');
    expect([...document.querySelectorAll('.config-name')].map((e) => e.textContent)).toEqual(['Default', 'Night', 'day']);
    const buttons = (name: string) => within(rowOf(name)).getAllByRole('button').map((b) => b.textContent?.trim());
    expect(buttons('Default')).toEqual(['Load']);
    expect(buttons('Night')).toEqual(['Load', 'Rename', 'Delete']);
  });

  it.each<[string, () => unknown]>([
    ['an empty list', () => null],
    ['a failed list', () => Promise.reject(new Error('cannot read settings configs directory: x'))],
  ])('%s shows the empty text', async (_name, list) => {
    fakeApp({ ListSettingsConfigs: list });
    await openDialog('load');
    expect(screen.getByText('No saved settings configurations')).toHaveClass('text-muted');
  });

  it('loads a preset into the store and closes, leaving the schedule alone', async () => {
    const answer: CurrentState = { ...initialState(), settings: { ...current(), teamname: 'Night Team' }, timezone: 'UTC+1' };
    const schedule = get(activeSchedule);
    const app = fakeApp({ ListSettingsConfigs: () => ['Default', 'Night'], LoadSettingsConfig: () => undefined, GetState: () => answer });
    const { onclose } = await openDialog('load');
    await fireEvent.click(within(rowOf('Default')).getByRole('button', { name: 'Load' }));
    await settle();
    expect(app.LoadSettingsConfig).toHaveBeenCalledWith('Default');
    expect(get(stateStore)).toEqual(answer);
    expect(get(activeSchedule)).toBe(schedule);
    expect(onclose).toHaveBeenCalledTimes(1);
    expect(app.UpdateSettings).not.toHaveBeenCalled();
  });

  it("lets the panel's pending send land before the load, so the loaded preset is not overwritten", async () => {
    const order: string[] = [];
    let answerSend!: () => void;
    const app = fakeApp({
      ListSettingsConfigs: () => ['Night'],
      UpdateSettings: () => {
        order.push('UpdateSettings');
        return new Promise<void>((resolve) => (answerSend = resolve));
      },
      LoadSettingsConfig: () => void order.push('LoadSettingsConfig'),
      GetState: () => initialState(),
    });
    scheduleSettingsSend({ ...current(), teamname: 'Day Crew' });
    await openDialog('load');
    await fireEvent.click(within(rowOf('Night')).getByRole('button', { name: 'Load' }));
    await settle();
    expect(order).toEqual(['UpdateSettings']);
    answerSend();
    await settle();
    expect(order).toEqual(['UpdateSettings', 'LoadSettingsConfig']);
    expect(app.LoadSettingsConfig).toHaveBeenCalledWith('Night');
  });

  it('a failed load alerts, keeps the store and stays open', async () => {
    fakeApp({
      ListSettingsConfigs: () => ['Night'],
      LoadSettingsConfig: () => Promise.reject(new Error('cannot read settings config "Night": gone')),
    });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const before = get(stateStore);
    const { onclose } = await openDialog('load');
    await fireEvent.click(screen.getByRole('button', { name: 'Load' }));
    await settle();
    expect(alert).toHaveBeenCalledWith('Error loading settings config: cannot read settings config "Night": gone');
    expect(get(stateStore)).toBe(before);
    expect(onclose).not.toHaveBeenCalled();
  });

  it('deletes on the second press; arming another row disarms the first; 3 s disarm', async () => {
    let names = ['A', 'B', 'Default'];
    const app = fakeApp({
      ListSettingsConfigs: () => names,
      DeleteSettingsConfig: (n: string) => {
        names = names.filter((x) => x !== n);
      },
    });
    await openDialog('load');
    const del = (name: string) => within(rowOf(name)).getByRole('button', { name: /Delete|Confirm\?/ });
    await fireEvent.click(del('A'));
    expect(del('A')).toHaveTextContent('Confirm?');
    expect(del('A')).toHaveClass('btn-danger');
    expect(del('A')).not.toHaveClass('btn-outline-danger');
    await fireEvent.click(del('B'));
    expect(del('A')).toHaveTextContent('Delete');
    expect(del('B')).toHaveTextContent('Confirm?');
    // The timer started for A also disarms B.
    await vi.advanceTimersByTimeAsync(3000);
    expect(del('B')).toHaveTextContent('Delete');
    expect(app.DeleteSettingsConfig).not.toHaveBeenCalled();

    await fireEvent.click(del('B'));
    await fireEvent.click(del('B'));
    await settle();
    expect(app.DeleteSettingsConfig).toHaveBeenCalledWith('B');
    expect([...document.querySelectorAll('.config-name')].map((e) => e.textContent)).toEqual(['A', 'Default']);
  });

  it('a failed delete goes to the console only and the row stays armed', async () => {
    fakeApp({ ListSettingsConfigs: () => ['A'], DeleteSettingsConfig: () => Promise.reject(new Error('busy')) });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await openDialog('load');
    const del = () => within(rowOf('A')).getByRole('button', { name: /Delete|Confirm\?/ });
    await fireEvent.click(del());
    await fireEvent.click(del());
    await settle();
    expect(error).toHaveBeenCalledWith('Error deleting settings config:', expect.any(Error));
    expect(del()).toHaveTextContent('Confirm?');
    expect(document.querySelector('.text-danger')).toBeNull();
  });

  describe('rename', () => {
    async function startRename(names: string[], rename: (o: string, n: string) => unknown = () => undefined) {
      let list = names;
      const app = fakeApp({
        ListSettingsConfigs: () => list,
        RenameSettingsConfig: (o: string, n: string) => {
          const r = rename(o, n);
          if (!(r instanceof Promise)) list = list.map((x) => (x === o ? n : x));
          return r;
        },
      });
      const view = await openDialog('load');
      await fireEvent.click(within(rowOf('Night')).getByRole('button', { name: 'Rename' }));
      const field = screen.getByLabelText('New name') as HTMLInputElement;
      return { app, field, ...view };
    }

    it('commits with Enter, trimmed, and lists again', async () => {
      const { app, field } = await startRename(['Default', 'Night']);
      expect(field.value).toBe('Night');
      await type(field, '  Late Night ');
      await fireEvent.keyDown(field, { key: 'Enter' });
      await settle();
      expect(app.RenameSettingsConfig).toHaveBeenCalledWith('Night', 'Late Night');
      expect(screen.queryByLabelText('New name')).toBeNull();
      expect([...document.querySelectorAll('.config-name')].map((e) => e.textContent)).toEqual(['Default', 'Late Night']);
    });

    it('a refusal stays under the row in rename state', async () => {
      const { field } = await startRename(['Default', 'Night'], () =>
        Promise.reject(new Error('cannot rename to Default')),
      );
      await type(field, 'Default');
      await fireEvent.click(screen.getByRole('button', { name: 'OK' }));
      await settle();
      expect(screen.getByText('cannot rename to Default')).toHaveClass('text-danger');
      expect(screen.getByLabelText('New name')).toBeInTheDocument();
    });

    it.each<[string, string, string | null]>([
      ['the same name leaves without a call', 'Night ', null],
      ['an empty name is refused', '  ', 'Name cannot be empty.'],
    ])('%s', async (_name, text, error) => {
      const { app, field } = await startRename(['Night']);
      await type(field, text);
      await fireEvent.click(screen.getByRole('button', { name: 'OK' }));
      await settle();
      expect(app.RenameSettingsConfig).not.toHaveBeenCalled();
      if (error) {
        expect(screen.getByText(error)).toHaveClass('text-danger');
        expect(screen.getByLabelText('New name')).toBeInTheDocument();
      } else {
        expect(screen.queryByLabelText('New name')).toBeNull();
      }
    });

    it('Escape cancels only the rename', async () => {
      const { field, onclose } = await startRename(['Night']);
      await fireEvent.keyDown(field, { key: 'Escape' });
      expect(screen.queryByLabelText('New name')).toBeNull();
      expect(rowOf('Night')).toBeInTheDocument();
      expect(onclose).not.toHaveBeenCalled();
    });

    it('the field does not take the keyboard focus by itself', async () => {
      const { field } = await startRename(['Night']);
      expect(document.activeElement).not.toBe(field);
    });
  });
});

describe('late answers', () => {
  const other = () => ({ ...current(), teamname: 'Other' });

  it.each([
    ['closed', null],
    ['opened again to save', 'save'],
    ['opened again to load', 'load'],
  ] as const)('a save answered after the dialog was %s says nothing and closes nothing', async (_what, again) => {
    const answer = deferred();
    const app = fakeApp({
      GetDefaultSettings: other,
      ListSettingsConfigs: () => [],
      SaveSettingsConfig: () => answer.promise,
    });
    const { onclose, rerender } = await openDialog('save');
    await fireEvent.click(saveButton());
    await settle();
    expect(app.SaveSettingsConfig).toHaveBeenCalledWith('-Teamname-');

    await rerender({ opening: null });
    if (again) await rerender({ opening: new Opening(again, null) });
    await settle();
    answer.resolve(undefined);
    await settle();
    await vi.advanceTimersByTimeAsync(1500);
    expect(screen.queryByText('Settings config saved!')).toBeNull();
    expect(onclose).not.toHaveBeenCalled();
    expect(screen.queryAllByRole('dialog')).toHaveLength(again ? 1 : 0);
  });

  it.each([
    ['closed', null],
    ['opened again to save', 'save'],
    ['opened again to load', 'load'],
  ] as const)('a load answered after the dialog was %s reloads the state and closes nothing', async (_what, again) => {
    const answer = deferred();
    const loaded: CurrentState = { ...initialState(), settings: { ...current(), teamname: 'Night Team' } };
    fakeApp({
      GetDefaultSettings: other,
      ListSettingsConfigs: () => ['Night'],
      LoadSettingsConfig: () => answer.promise,
      GetState: () => loaded,
    });
    const { onclose, rerender } = await openDialog('load');
    await fireEvent.click(within(rowOf('Night')).getByRole('button', { name: 'Load' }));
    await settle();

    await rerender({ opening: null });
    if (again) await rerender({ opening: new Opening(again, null) });
    await settle();
    answer.resolve(undefined);
    await settle();
    expect(get(stateStore)).toBe(loaded);
    expect(onclose).not.toHaveBeenCalled();
    expect(screen.queryAllByRole('dialog')).toHaveLength(again ? 1 : 0);
  });

  it('the Default lock asked for by an earlier opening does not lock a later one', async () => {
    const first = deferred<Settings>();
    const answers = [() => first.promise, () => other()];
    let asked = 0;
    fakeApp({ GetDefaultSettings: () => answers[asked++]() });
    const { rerender } = await openDialog('save');
    await rerender({ opening: new Opening('save', null) });
    await settle();
    expect(nameField().value).toBe('-Teamname-');
    // The earlier answer would lock: the settings equal it.
    first.resolve(current());
    await settle();
    expect(nameField().value).toBe('-Teamname-');
    expect(nameField()).not.toBeDisabled();
  });
});
