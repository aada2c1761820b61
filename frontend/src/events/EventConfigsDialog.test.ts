import { cleanup, fireEvent, render, screen, within } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeSchedule, initialSchedule, initialState, stateStore } from '../lib/stores';
import { Opening } from '../lib/dialogs.svelte';
import { deferred, fakeApp } from '../lib/testing/fakeApp';
import EventConfigsDialog from './EventConfigsDialog.svelte';
import { ev, stateWith } from './testEvents';

function openDialog(mode: 'save' | 'load') {
  const onclose = vi.fn();
  const opening = new Opening(mode, null);
  const view = render(EventConfigsDialog, { props: { opening, onclose } });
  return { ...view, onclose, opening };
}

const nameField = () => screen.getByLabelText('Configuration name') as HTMLInputElement;
const row = (name: string) => screen.getByText(name).closest('.config-row') as HTMLElement;

async function flush() {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}

beforeEach(() => {
  stateStore.set(initialState());
  activeSchedule.set(initialSchedule());
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('save mode', () => {
  it('pre-fills the team name and saves under it, then closes 1200 ms later', async () => {
    vi.useFakeTimers();
    const App = fakeApp({ ListConfigs: () => ['Other'], SaveConfig: () => undefined });
    const { onclose } = openDialog('save');
    expect(screen.getByRole('dialog', { name: 'Save Configuration' })).toHaveClass('va-modal');
    expect(nameField().value).toBe('-Teamname-');
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await vi.advanceTimersByTimeAsync(0);
    expect(App.SaveConfig).toHaveBeenCalledWith('-Teamname-');
    expect(screen.getByText('Configuration saved!')).toHaveClass('text-success');
    await vi.advanceTimersByTimeAsync(1199);
    expect(onclose).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(onclose).toHaveBeenCalledOnce();
  });

  it('a pending close after a save spares the next opening', async () => {
    vi.useFakeTimers();
    fakeApp({ ListConfigs: () => [], SaveConfig: () => undefined });
    const { onclose, rerender } = openDialog('save');
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.getByText('Configuration saved!')).toBeInTheDocument();
    await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onclose).toHaveBeenCalledOnce();
    await rerender({ opening: new Opening('load', null) });
    await vi.advanceTimersByTimeAsync(1200);
    expect(onclose).toHaveBeenCalledOnce();
    expect(screen.getByText('Load Configuration')).toBeInTheDocument();
  });

  it('asks before overwriting; typing in between asks again', async () => {
    const App = fakeApp({ ListConfigs: () => ['Spa 2026', 'spa'], SaveConfig: () => undefined });
    openDialog('save');
    await fireEvent.input(nameField(), { target: { value: '  Spa 2026 ' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    const warning = await screen.findByText('"Spa 2026" already exists. Click Save again to overwrite.');
    expect(warning).toHaveClass('text-warning');
    expect(App.SaveConfig).not.toHaveBeenCalled();

    // A further character disarms: the next Save checks again.
    await fireEvent.input(nameField(), { target: { value: '  Spa 2026 x' } });
    expect(screen.queryByText(/already exists/)).toBeNull();
    await fireEvent.input(nameField(), { target: { value: '  Spa 2026 ' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText(/already exists/);
    expect(App.SaveConfig).not.toHaveBeenCalled();

    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Configuration saved!');
    expect(App.SaveConfig).toHaveBeenCalledExactlyOnceWith('Spa 2026');
    expect(App.ListConfigs).toHaveBeenCalledTimes(2);
    expect(screen.queryByText(/already exists/)).toBeNull();
  });

  it('clearing the field does not disarm the warning', async () => {
    fakeApp({ ListConfigs: () => ['-Teamname-'] });
    openDialog('save');
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText(/already exists/);
    await fireEvent.input(nameField(), { target: { value: '' } });
    expect(screen.getByText('"" already exists. Click Save again to overwrite.')).toBeInTheDocument();
  });

  it('a name differing only in letter case passes the check', async () => {
    const App = fakeApp({ ListConfigs: () => ['spa'], SaveConfig: () => undefined });
    openDialog('save');
    await fireEvent.input(nameField(), { target: { value: 'Spa' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Configuration saved!');
    expect(App.SaveConfig).toHaveBeenCalledWith('Spa');
  });

  it.each(['', '   '])('refuses the blank name %j without a call', async (typed) => {
    const App = fakeApp();
    openDialog('save');
    await fireEvent.input(nameField(), { target: { value: typed } });
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByText('Please enter a name.')).toHaveClass('text-danger');
    expect(App.ListConfigs).not.toHaveBeenCalled();
  });

  it('shows a refused save after "Error: " and clears the warning', async () => {
    fakeApp({
      ListConfigs: () => ['a/b'],
      SaveConfig: () => {
        throw new Error('invalid configuration name "a/b"');
      },
    });
    const { onclose } = openDialog('save');
    await fireEvent.input(nameField(), { target: { value: 'a/b' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText(/already exists/);
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Error: invalid configuration name "a/b"')).toHaveClass('text-danger');
    expect(screen.queryByText(/already exists/)).toBeNull();
    expect(onclose).not.toHaveBeenCalled();
  });

  it('saves anyway when the list for the check cannot be read', async () => {
    const App = fakeApp({
      ListConfigs: () => {
        throw new Error('read dir');
      },
      SaveConfig: () => undefined,
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    openDialog('save');
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Configuration saved!');
    expect(App.SaveConfig).toHaveBeenCalledWith('-Teamname-');
  });

  it('each opening starts afresh from the current team name', async () => {
    fakeApp({ ListConfigs: () => [] });
    const { rerender } = openDialog('save');
    await fireEvent.input(nameField(), { target: { value: '' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByText('Please enter a name.')).toBeInTheDocument();
    stateStore.update((s) => ({ ...s, settings: { ...s.settings, teamname: 'Blue Falcons' } }));
    await rerender({ opening: new Opening('save', null) });
    expect(nameField().value).toBe('Blue Falcons');
    expect(screen.queryByText('Please enter a name.')).toBeNull();
  });

  it('Enter in the name field does nothing; Cancel and × close', async () => {
    const App = fakeApp();
    const { onclose } = openDialog('save');
    await fireEvent.keyDown(nameField(), { key: 'Enter' });
    await fireEvent.keyDown(nameField(), { key: 'Escape' });
    expect(App.ListConfigs).not.toHaveBeenCalled();
    expect(onclose).not.toHaveBeenCalled();
    await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await fireEvent.click(screen.getByText('×'));
    expect(onclose).toHaveBeenCalledTimes(2);
  });
});

describe('load mode', () => {
  it('lists the names, loads one into the stored state and closes', async () => {
    const loaded = stateWith([ev({ id: 'dddddddd', name: 'Loaded race' })], 'UTC+1');
    const App = fakeApp({ ListConfigs: () => ['Monza', 'Spa'], LoadConfig: () => undefined, GetState: () => loaded });
    const before = get(activeSchedule);
    const { onclose } = openDialog('load');
    expect(screen.getByRole('dialog', { name: 'Load Configuration' })).toBeInTheDocument();
    await screen.findByText('Spa');
    expect(screen.getAllByText(/^(Monza|Spa)$/).map((n) => n.textContent)).toEqual(['Monza', 'Spa']);
    await fireEvent.click(within(row('Spa')).getByRole('button', { name: 'Load' }));
    await vi.waitFor(() => expect(onclose).toHaveBeenCalledOnce());
    expect(App.LoadConfig).toHaveBeenCalledWith('Spa');
    expect(get(stateStore)).toBe(loaded);
    expect(get(activeSchedule)).toBe(before);
  });

  it('alerts on a failed load and stays open', async () => {
    fakeApp({
      ListConfigs: () => ['Broken'],
      LoadConfig: () => {
        throw new Error('parse configuration "Broken": syntax error');
      },
    });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const { onclose } = openDialog('load');
    await fireEvent.click(within(await screen.findByText('Broken').then(() => row('Broken'))).getByRole('button', { name: 'Load' }));
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith('Error loading config: parse configuration "Broken": syntax error'));
    expect(onclose).not.toHaveBeenCalled();
    expect(screen.getByText('Broken')).toBeInTheDocument();
  });

  it('shows Loading... while fetching and "No saved configurations" for none or a failure', async () => {
    let answer: (v: string[] | null) => void = () => {};
    fakeApp({ ListConfigs: () => new Promise((r) => (answer = r)) });
    const { rerender } = openDialog('load');
    expect(screen.getByText('Loading...')).toHaveClass('text-muted');
    answer(null);
    expect(await screen.findByText('No saved configurations')).toHaveClass('text-muted');

    fakeApp({
      ListConfigs: () => {
        throw new Error('read dir');
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await rerender({ opening: new Opening('load', null) });
    expect(await screen.findByText('No saved configurations')).toBeInTheDocument();
  });
});

describe('deleting a configuration', () => {
  const deleteButton = (name: string) => within(row(name)).getByRole('button', { name: /^(Delete|Confirm\?)$/ });

  it('arms one row at a time; timers are never cancelled', async () => {
    vi.useFakeTimers();
    const App = fakeApp({ ListConfigs: () => ['A', 'B'] });
    openDialog('load');
    await vi.advanceTimersByTimeAsync(0);
    await fireEvent.click(deleteButton('A'));
    expect(deleteButton('A')).toHaveTextContent('Confirm?');
    expect(deleteButton('A')).toHaveClass('btn', 'btn-sm', 'btn-danger');
    expect(deleteButton('A')).not.toHaveClass('btn-outline-danger');
    await vi.advanceTimersByTimeAsync(1000);
    await fireEvent.click(deleteButton('B'));
    expect(deleteButton('A')).toHaveTextContent('Delete');
    expect(deleteButton('A')).toHaveClass('btn-outline-danger');
    expect(deleteButton('B')).toHaveTextContent('Confirm?');
    // A's timer, started first, disarms B after only 2 s.
    await vi.advanceTimersByTimeAsync(2000);
    expect(deleteButton('B')).toHaveTextContent('Delete');
    expect(App.DeleteConfig).not.toHaveBeenCalled();
  });

  it('the second press deletes and fetches the list again', async () => {
    let names = ['A', 'B'];
    let answer: () => void = () => {};
    const App = fakeApp({
      ListConfigs: () => names,
      DeleteConfig: (name: string) =>
        new Promise<void>((r) => {
          names = names.filter((n) => n !== name);
          answer = r;
        }),
    });
    openDialog('load');
    await screen.findByText('A');
    await fireEvent.click(deleteButton('A'));
    await fireEvent.click(deleteButton('A'));
    expect(App.DeleteConfig).toHaveBeenCalledWith('A');
    answer();
    await vi.waitFor(() => expect(screen.queryByText('A')).toBeNull());
    expect(App.ListConfigs).toHaveBeenCalledTimes(2);
    expect(deleteButton('B')).toHaveTextContent('Delete');
  });

  it('a failed delete goes to the console only and the row stays armed', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failure = new Error('remove: permission denied');
    fakeApp({
      ListConfigs: () => ['A'],
      DeleteConfig: () => {
        throw failure;
      },
    });
    openDialog('load');
    await screen.findByText('A');
    await fireEvent.click(deleteButton('A'));
    await fireEvent.click(deleteButton('A'));
    await vi.waitFor(() => expect(err).toHaveBeenCalledWith('Error deleting config:', failure));
    expect(deleteButton('A')).toHaveTextContent('Confirm?');
    expect(screen.queryByText(/permission denied/)).toBeNull();
  });
});

describe('renaming a configuration', () => {
  const renameField = () => screen.getByRole('textbox', { name: 'New name' }) as HTMLInputElement;

  async function startRename(names: string[], which: string, answers: Record<string, (...a: any[]) => unknown> = {}) {
    const App = fakeApp({ ListConfigs: () => names, ...answers });
    const view = openDialog('load');
    await screen.findByText(which);
    await fireEvent.click(within(row(which)).getByRole('button', { name: 'Rename' }));
    return { App, ...view };
  }

  it('commits with Enter, trims, and refreshes the list', async () => {
    let names = ['Monza', 'Spa'];
    const { App } = await startRename(names, 'Spa', {
      ListConfigs: () => names,
      RenameConfig: (_o: string, n: string) => {
        names = ['Monza', n];
      },
    });
    expect(renameField().value).toBe('Spa');
    await fireEvent.input(renameField(), { target: { value: '  Spa 2026  ' } });
    await fireEvent.keyDown(renameField(), { key: 'Enter' });
    await screen.findByText('Spa 2026');
    expect(App.RenameConfig).toHaveBeenCalledWith('Spa', 'Spa 2026');
    expect(screen.queryByRole('textbox', { name: 'New name' })).toBeNull();
  });

  it('shows the back end message under the row, unprefixed, and keeps the rename state', async () => {
    const { App } = await startRename(['Monza', 'Spa'], 'Spa', {
      RenameConfig: () => {
        throw new Error('configuration "Monza" already exists');
      },
    });
    await fireEvent.input(renameField(), { target: { value: 'Monza' } });
    await fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    const msg = await screen.findByText('configuration "Monza" already exists');
    expect(msg).toHaveClass('text-danger');
    expect(msg.previousElementSibling).toHaveClass('config-row');
    expect(renameField().value).toBe('Monza');
    expect(App.ListConfigs).toHaveBeenCalledOnce();
  });

  it.each([
    ['the same name', 'Spa', null],
    ['an empty name', '   ', 'Name cannot be empty.'],
  ])('%s calls nothing', async (_what, typed, error) => {
    const { App } = await startRename(['Spa'], 'Spa');
    await fireEvent.input(renameField(), { target: { value: typed } });
    await fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    await flush();
    expect(App.RenameConfig).not.toHaveBeenCalled();
    if (error) {
      expect(screen.getByText(error)).toBeInTheDocument();
      expect(renameField()).toBeInTheDocument();
    } else {
      expect(screen.queryByRole('textbox', { name: 'New name' })).toBeNull();
      expect(screen.getByText('Spa')).toHaveClass('config-name');
    }
  });

  it('the field takes the keyboard focus with its text selected', async () => {
    await startRename(['Monza', 'Spa'], 'Monza');
    const field = renameField();
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 'Monza'.length]);
  });

  it('Escape cancels only the rename; the dialog stays', async () => {
    const { onclose } = await startRename(['Monza', 'Spa'], 'Spa');
    await fireEvent.click(within(row('Monza')).getByRole('button', { name: 'Rename' }));
    expect(screen.getAllByRole('textbox', { name: 'New name' })).toHaveLength(1);
    expect(renameField().value).toBe('Monza');
    await fireEvent.keyDown(renameField(), { key: 'Escape' });
    expect(screen.queryByRole('textbox', { name: 'New name' })).toBeNull();
    expect(onclose).not.toHaveBeenCalled();
    expect(screen.getByText('Monza')).toBeInTheDocument();
  });
});

describe('names from files', () => {
  it('are shown as text, never as markup', async () => {
    fakeApp({ ListConfigs: () => ['<img src=x onerror=alert(1)>'] });
    const { container } = openDialog('load');
    expect(await screen.findByText('<img src=x onerror=alert(1)>')).toHaveClass('config-name');
    expect(container.querySelector('img')).toBeNull();
  });
});

describe('late answers', () => {
  const loadButton = async (name: string) => {
    await screen.findByText(name);
    return within(row(name)).getByRole('button', { name: 'Load' });
  };

  it.each([
    ['closed', null],
    ['opened again to save', 'save'],
    ['opened again to load', 'load'],
  ] as const)('a save answered after the dialog was %s says nothing and closes nothing', async (_what, again) => {
    vi.useFakeTimers();
    const answer = deferred();
    const App = fakeApp({ ListConfigs: () => [], SaveConfig: () => answer.promise });
    const { onclose, rerender } = openDialog('save');
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await vi.advanceTimersByTimeAsync(0);
    expect(App.SaveConfig).toHaveBeenCalledWith('-Teamname-');

    await rerender({ opening: null });
    if (again) await rerender({ opening: new Opening(again, null) });
    answer.resolve(undefined);
    await vi.advanceTimersByTimeAsync(1500);
    expect(screen.queryByText('Configuration saved!')).toBeNull();
    expect(onclose).not.toHaveBeenCalled();
    if (again === 'save') expect(screen.getByRole('dialog', { name: 'Save Configuration' })).toBeInTheDocument();
    if (again === 'load') expect(screen.getByRole('dialog', { name: 'Load Configuration' })).toBeInTheDocument();
  });

  it.each([
    ['closed', null],
    ['opened again to save', 'save'],
    ['opened again to load', 'load'],
  ] as const)('a load answered after the dialog was %s reloads the state and closes nothing', async (_what, again) => {
    const answer = deferred();
    const loaded = stateWith([ev({ id: 'dddddddd', name: 'Loaded race' })], 'UTC+1');
    fakeApp({ ListConfigs: () => ['Spa'], LoadConfig: () => answer.promise, GetState: () => loaded });
    const { onclose, rerender } = openDialog('load');
    await fireEvent.click(await loadButton('Spa'));

    await rerender({ opening: null });
    if (again) await rerender({ opening: new Opening(again, null) });
    answer.resolve(undefined);
    await vi.waitFor(() => expect(get(stateStore)).toBe(loaded));
    await flush();
    expect(onclose).not.toHaveBeenCalled();
    expect(screen.queryAllByRole('dialog')).toHaveLength(again ? 1 : 0);
  });

  it('a list answered after a newer opening asked again is dropped', async () => {
    const answers = [deferred<string[]>(), deferred<string[]>()];
    let asked = 0;
    fakeApp({ ListConfigs: () => answers[asked++].promise });
    const { rerender } = openDialog('load');
    await rerender({ opening: new Opening('load', null) });
    answers[1].resolve(['New']);
    await screen.findByText('New');
    answers[0].resolve(['Old']);
    await flush();
    expect(screen.queryByText('Old')).toBeNull();
    expect(screen.getByText('New')).toBeInTheDocument();
  });
});
