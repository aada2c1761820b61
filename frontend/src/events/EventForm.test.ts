import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import userEvent from '@testing-library/user-event';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Opening } from '../lib/dialogs.svelte';
import { activeSchedule, initialSchedule, initialState, stateStore } from '../lib/stores';
import type { DisplayEvent } from '../lib/types';
import { deferred, fakeApp } from '../lib/testing/fakeApp';
import EventForm, { type FormMode } from './EventForm.svelte';
import { ev, stateWith } from './testEvents';

// 14:30:45.5 UTC on 12 June 2026, 45 min 30 s long.
const stored = ev({
  id: 'c0ffee01',
  name: 'Qualifying',
  type: 0,
  startTime: Date.UTC(2026, 5, 12, 14, 30, 45, 500),
  duration: 45 * 60_000 + 30_000,
  durationMin: 45,
});

const field = {
  type: () => screen.getByLabelText('Type') as HTMLSelectElement,
  name: () => screen.getByLabelText('Name') as HTMLInputElement,
  date: () => screen.getByLabelText('Date') as HTMLInputElement,
  time: () => screen.getByLabelText('Time') as HTMLInputElement,
  duration: () => screen.getByLabelText('Duration (min)') as HTMLInputElement,
};

function values() {
  return [field.type().value, field.name().value, field.date().value, field.time().value, field.duration().value];
}

function openForm(mode: FormMode, editEvent: DisplayEvent | null) {
  const onclose = vi.fn();
  const opening = new Opening(mode, editEvent);
  const view = render(EventForm, { props: { opening, onclose } });
  return { ...view, onclose, opening };
}

function okApp(after = stateWith([])) {
  return fakeApp({ AddEvent: () => stored, UpdateEvent: () => undefined, GetState: () => after });
}

async function flush() {
  await new Promise((r) => setTimeout(r, 10));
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

describe('opening', () => {
  it.each([
    ['create', 'Add Event'],
    ['edit', 'Edit Event'],
    ['duplicate', 'Duplicate Event'],
  ] as const)('mode %s is titled %s', (mode, title) => {
    openForm(mode, stored);
    expect(screen.getByRole('dialog', { name: title })).toHaveClass('edit-modal');
  });

  it('a new event starts with Track, "Race 1", today of the pack zone, 09:00 and 0 minutes', () => {
    // Just after midnight UTC it is still the previous day under UTC-5.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.UTC(2026, 2, 10, 0, 20));
    stateStore.set(stateWith([], 'UTC-5', 24 * 3_600_000)); // the clock offset does not move "today"
    openForm('create', null);
    expect(values()).toEqual(['0', 'Race 1', '2026-03-09', '09:00', '0']);
  });

  it('edit shows the stored instant as wall-clock time of the pack zone', () => {
    stateStore.set(stateWith([stored], 'UTC+2'));
    openForm('edit', { ...stored, type: 1 });
    expect(values()).toEqual(['1', 'Qualifying', '2026-06-12', '16:30', '45']);
  });

  it('sets the fields afresh only at a new opening', async () => {
    stateStore.set(stateWith([stored], 'UTC'));
    const { rerender, opening } = openForm('edit', stored);
    await fireEvent.input(field.name(), { target: { value: 'typed' } });
    await rerender({ opening: null });
    expect(screen.queryByRole('dialog')).toBeNull();
    await rerender({ opening });
    expect(field.name().value).toBe('typed');
    await rerender({ opening: new Opening('edit', stored) });
    expect(field.name().value).toBe('Qualifying');
    await rerender({ opening: new Opening('create', null) });
    expect(field.name().value).toBe('Race 1');
  });
});

describe('saving', () => {
  it('saving a new event at once adds a zero-length track event at 09:00 of the zone', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.UTC(2026, 2, 10, 0, 20));
    const after = stateWith([stored], 'UTC-5');
    stateStore.set(stateWith([], 'UTC-5'));
    const App = okApp(after);
    const { onclose } = openForm('create', null);
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await vi.waitFor(() => expect(onclose).toHaveBeenCalledOnce());
    expect(App.AddEvent).toHaveBeenCalledWith('Race 1', Date.UTC(2026, 2, 9, 14, 0), 0, 0);
    expect(App.GetState).toHaveBeenCalledOnce();
    expect(get(stateStore)).toBe(after);
    expect(get(activeSchedule)).toEqual(initialSchedule());
  });

  it.each([
    ['UTC+2', '14:30', Date.UTC(2026, 5, 12, 12, 30)],
    ['UTC-5', '14:30', Date.UTC(2026, 5, 12, 19, 30)],
    ['UTC', '', Date.UTC(2026, 5, 12, 0, 0)],
  ])('reads the typed time in the zone %s (%j)', async (zone, time, want) => {
    stateStore.set(stateWith([], zone));
    const App = okApp();
    const { onclose } = openForm('create', null);
    await fireEvent.input(field.date(), { target: { value: '2026-06-12' } });
    await fireEvent.input(field.time(), { target: { value: time } });
    await fireEvent.change(field.type(), { target: { value: '1' } });
    await fireEvent.input(field.duration(), { target: { value: '90' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await vi.waitFor(() => expect(onclose).toHaveBeenCalled());
    expect(App.AddEvent).toHaveBeenCalledWith('Race 1', want, 90 * 60_000, 1);
  });

  it.each([
    ['-5', 0],
    ['', 0],
  ])('a duration field of %j is sent as %i ms', async (typed, ms) => {
    const App = okApp();
    const { onclose } = openForm('create', null);
    await fireEvent.input(field.duration(), { target: { value: typed } });
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await vi.waitFor(() => expect(onclose).toHaveBeenCalled());
    expect(App.AddEvent.mock.calls[0][2]).toBe(ms);
  });

  it('edit saved unchanged keeps the whole minutes and drops the rest', async () => {
    stateStore.set(stateWith([stored], 'UTC+2'));
    const App = okApp();
    const { onclose } = openForm('edit', stored);
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await vi.waitFor(() => expect(onclose).toHaveBeenCalled());
    expect(App.UpdateEvent).toHaveBeenCalledWith('c0ffee01', 'Qualifying', Date.UTC(2026, 5, 12, 14, 30), 45 * 60_000, 0);
    expect(App.AddEvent).not.toHaveBeenCalled();
  });

  it('duplicate adds a new event and leaves the copied one alone', async () => {
    stateStore.set(stateWith([stored], 'UTC'));
    const App = okApp();
    const copy = { ...stored };
    const { onclose } = openForm('duplicate', stored);
    await fireEvent.input(field.name(), { target: { value: 'Qualifying 2 ' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await vi.waitFor(() => expect(onclose).toHaveBeenCalled());
    // Sent as typed, not trimmed.
    expect(App.AddEvent).toHaveBeenCalledWith('Qualifying 2 ', Date.UTC(2026, 5, 12, 14, 30), 45 * 60_000, 0);
    expect(App.UpdateEvent).not.toHaveBeenCalled();
    expect(stored).toEqual(copy);
  });

  it('Enter in the name field saves', async () => {
    const App = okApp();
    const { onclose } = openForm('create', null);
    const user = userEvent.setup();
    await user.type(field.name(), ' GT{Enter}');
    await vi.waitFor(() => expect(onclose).toHaveBeenCalled());
    expect(App.AddEvent.mock.calls[0][0]).toBe('Race 1 GT');
  });

  it('a refused save leaves the dialog open and the stores alone', async () => {
    const App = fakeApp({
      UpdateEvent: () => {
        throw new Error('event "c0ffee01" not found');
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const before = get(stateStore);
    const { onclose } = openForm('edit', stored);
    await fireEvent.input(field.name(), { target: { value: 'Changed' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await vi.waitFor(() => expect(App.UpdateEvent).toHaveBeenCalled());
    await flush();
    expect(onclose).not.toHaveBeenCalled();
    expect(App.GetState).not.toHaveBeenCalled();
    expect(get(stateStore)).toBe(before);
    expect(field.name().value).toBe('Changed');
    expect(screen.getByRole('alert')).toHaveTextContent('Not saved: event "c0ffee01" not found');
  });

  it('says why a save was refused until the next Save or opening', async () => {
    let refuse = true;
    const App = fakeApp({
      AddEvent: () => {
        if (refuse) throw new Error('cannot save the state: write /cfg/vantreo/state.json: no space left on device');
        return stored;
      },
      GetState: () => stateWith([stored]),
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { onclose } = openForm('create', null);
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Not saved: cannot save the state: write /cfg/vantreo/state.json: no space left on device',
    );
    expect(onclose).not.toHaveBeenCalled();
    refuse = false;
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await vi.waitFor(() => expect(onclose).toHaveBeenCalled());
    expect(screen.queryByRole('alert')).toBeNull();
    expect(App.AddEvent).toHaveBeenCalledTimes(2);
  });

  it('a cleared date is refused with the field marked, nothing is sent', async () => {
    const App = okApp();
    const { onclose } = openForm('create', null);
    await fireEvent.input(field.date(), { target: { value: '' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await flush();
    expect(App.AddEvent).not.toHaveBeenCalled();
    expect(onclose).not.toHaveBeenCalled();
    expect(field.date().validity.valid).toBe(false);
    expect(field.date()).toBeInvalid();
  });

  it('a fractional duration is refused by the field itself', async () => {
    const App = okApp();
    const { onclose } = openForm('create', null);
    await fireEvent.input(field.duration(), { target: { value: '1.5' } });
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await flush();
    expect(App.AddEvent).not.toHaveBeenCalled();
    expect(onclose).not.toHaveBeenCalled();
  });

  it('Cancel and × close without sending', async () => {
    const App = okApp();
    const { onclose } = openForm('edit', stored);
    await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await fireEvent.click(screen.getByText('×'));
    expect(onclose).toHaveBeenCalledTimes(2);
    expect(App.UpdateEvent).not.toHaveBeenCalled();
    expect(App.GetState).not.toHaveBeenCalled();
  });
});

describe('late answers', () => {
  it.each([
    ['create', 'AddEvent', 'closed'],
    ['edit', 'UpdateEvent', 'closed'],
    ['duplicate', 'AddEvent', 'closed'],
    ['create', 'AddEvent', 'opened again'],
    ['edit', 'UpdateEvent', 'opened again'],
    ['duplicate', 'AddEvent', 'opened again'],
  ] as const)('a %s save answered through %s after the form was %s acts on no later opening', async (mode, call, after) => {
    const answer = deferred();
    const reloaded = stateWith([stored]);
    const App = fakeApp({ [call]: () => answer.promise, GetState: () => reloaded });
    const { onclose, rerender } = openForm(mode, stored);
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(App[call]).toHaveBeenCalledOnce();

    // The host closes the form (Cancel), and may open it again, before the answer.
    await rerender({ opening: null });
    if (after === 'opened again') {
      await rerender({ opening: new Opening('create', null) });
      await fireEvent.input(field.name(), { target: { value: 'Typed meanwhile' } });
    }
    answer.resolve(undefined);
    await vi.waitFor(() => expect(get(stateStore)).toBe(reloaded));
    await flush();
    expect(onclose).not.toHaveBeenCalled();
    if (after === 'opened again') {
      expect(screen.getByRole('dialog', { name: 'Add Event' })).toBeInTheDocument();
      expect(field.name().value).toBe('Typed meanwhile');
    } else {
      expect(screen.queryByRole('dialog')).toBeNull();
    }
  });

  it('an answer for the opening still on screen closes it', async () => {
    const answer = deferred();
    fakeApp({ AddEvent: () => answer.promise, GetState: () => stateWith([]) });
    const { onclose } = openForm('create', null);
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await flush();
    expect(onclose).not.toHaveBeenCalled();
    answer.resolve(stored);
    await vi.waitFor(() => expect(onclose).toHaveBeenCalledOnce());
  });
});
