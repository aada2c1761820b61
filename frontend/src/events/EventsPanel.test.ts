import { cleanup, fireEvent, render, screen, within } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  activeSchedule,
  eventsPanelOpen,
  initialSchedule,
  initialState,
  nowStore,
  scheduleOf,
  stateStore,
} from '../lib/stores';
import { fakeApp } from '../lib/testing/fakeApp';
import EventsPanel from './EventsPanel.svelte';
import { ev, stateWith } from './testEvents';

const NOW = Date.UTC(2026, 5, 12, 10, 0);

const fp1 = ev({ id: 'aaaaaaa1', name: 'Free Practice 1', startTime: Date.UTC(2026, 5, 12, 9, 0), duration: 45 * 60_000, dateStr: '12.06.2026', timeStr: '09:00', durationMin: 45 });
const quali = ev({ id: 'aaaaaaa2', name: 'Qualifying', startTime: Date.UTC(2026, 5, 12, 14, 0), duration: 20 * 60_000, dateStr: '12.06.2026', timeStr: '14:00', durationMin: 20 });
const race = ev({ id: 'aaaaaaa3', name: 'Race 1', startTime: Date.UTC(2026, 5, 13, 0, 10), duration: 60 * 60_000, dateStr: '13.06.2026', timeStr: '00:10', durationMin: 60 });
const briefing = ev({ id: 'bbbbbbb1', name: 'Drivers Briefing', type: 1, startTime: Date.UTC(2026, 5, 12, 8, 0), duration: 0, dateStr: '12.06.2026', timeStr: '08:00', durationMin: 0 });

function showPanel(props: Record<string, unknown> = {}) {
  eventsPanelOpen.set(true);
  return render(EventsPanel, { props });
}

beforeEach(() => {
  stateStore.set(initialState());
  activeSchedule.set(initialSchedule());
  nowStore.set(NOW);
  eventsPanelOpen.set(false);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('events panel lists', () => {
  it('shows only the add button and the empty text without events', () => {
    showPanel();
    expect(screen.getByRole('button', { name: '+ Add Event' })).toHaveClass('btn', 'btn-primary', 'btn-sm', 'btn-block', 'mb-2');
    expect(screen.getByText('No events — add one!')).toHaveClass('event-empty');
    expect(screen.queryByText('Track')).toBeNull();
  });

  it('shows "No track events" when only organisational events exist', () => {
    stateStore.set(stateWith([briefing]));
    showPanel();
    expect(screen.getByText('No track events')).toHaveClass('event-empty-sm');
    expect(screen.queryByText('No org events')).toBeNull();
    expect(screen.getByText('Drivers Briefing')).toBeInTheDocument();
  });

  it('groups each column by date and writes time and minutes', () => {
    stateStore.set(stateWith([briefing, fp1, quali, race]));
    const { container } = showPanel();
    const [track, orga] = container.querySelectorAll('.event-column');
    const headings = (col: Element) => [...col.querySelectorAll('.event-date-heading')].map((h) => h.textContent);
    expect(headings(track)).toEqual(['12.06.2026', '13.06.2026']);
    expect(headings(orga)).toEqual(['12.06.2026']);
    expect([...track.querySelectorAll('.event-item-name')].map((n) => n.firstChild?.textContent)).toEqual([
      'Free Practice 1',
      'Qualifying',
      'Race 1',
    ]);
    expect(within(track as HTMLElement).getByText('09:00 · 45min')).toHaveClass('event-item-meta');
    expect(container.querySelector('.event-column-divider')).not.toBeNull();
  });

  it('flags past events and follows the clock while open', async () => {
    // fp1 ends at 09:45; the briefing (zero length) started at 08:00.
    stateStore.set(stateWith([briefing, fp1, quali]));
    nowStore.set(Date.UTC(2026, 5, 12, 9, 45));
    const { container } = showPanel();
    const pastNames = () =>
      [...container.querySelectorAll('.event-past-flag')].map((f) => f.parentElement?.firstChild?.textContent);
    expect(pastNames()).toEqual(['Drivers Briefing']); // fp1 ends exactly now: not past
    nowStore.set(Date.UTC(2026, 5, 12, 9, 45) + 1);
    await vi.waitFor(() => expect(pastNames()).toEqual(['Free Practice 1', 'Drivers Briefing']));
    expect(container.querySelector('.event-past-flag')).toHaveTextContent('PAST');
  });

  it('applies the clock offset to the PAST flag', () => {
    stateStore.set(stateWith([fp1], 'UTC', 60_000));
    nowStore.set(Date.UTC(2026, 5, 12, 9, 44, 30));
    const { container } = showPanel();
    expect(container.querySelector('.event-past-flag')).not.toBeNull();
  });

  it('hands the row event unchanged to onOpenModal', async () => {
    stateStore.set(stateWith([fp1]));
    const onOpenModal = vi.fn();
    showPanel({ onOpenModal });
    await fireEvent.click(screen.getByRole('button', { name: '+ Add Event' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Dup' }));
    expect(onOpenModal.mock.calls).toEqual([
      ['create', null],
      ['edit', fp1],
      ['duplicate', fp1],
    ]);
    expect(onOpenModal.mock.calls[1][1]).toBe(get(stateStore).events[0]);
  });

  it.each([
    ['empty', ['', '', '']],
    ['shared', ['dup', 'dup', 'dup']],
  ])('lists events whose ids are %s and hands each row its own event', async (_what, ids) => {
    const events = [fp1, quali, race].map((e, i) => ({ ...e, id: ids[i] }));
    stateStore.set(stateWith(events));
    const onOpenModal = vi.fn();
    const { container } = showPanel({ onOpenModal });
    expect([...container.querySelectorAll('.event-item-name')].map((n) => n.firstChild?.textContent)).toEqual([
      'Free Practice 1',
      'Qualifying',
      'Race 1',
    ]);
    await fireEvent.click(screen.getAllByRole('button', { name: 'Edit' })[2]);
    await fireEvent.click(screen.getAllByRole('button', { name: 'Dup' })[1]);
    expect(onOpenModal.mock.calls[0][1]).toBe(get(stateStore).events[2]);
    expect(onOpenModal.mock.calls[1][1]).toBe(get(stateStore).events[1]);

    // A reload that drops the middle row redraws the rest in place.
    stateStore.set(stateWith([events[0], events[2]]));
    await vi.waitFor(() => expect(screen.queryByText('Qualifying')).toBeNull());
    expect([...container.querySelectorAll('.event-item-name')].map((n) => n.firstChild?.textContent)).toEqual([
      'Free Practice 1',
      'Race 1',
    ]);
  });

  it('offers Save and Load only with callbacks, and blurs on request', async () => {
    const first = showPanel();
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
    first.unmount();
    const onSave = vi.fn();
    const onLoad = vi.fn();
    const { container } = showPanel({ onSave, onLoad, blurred: true });
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Load' }));
    expect(onSave).toHaveBeenCalledOnce();
    expect(onLoad).toHaveBeenCalledOnce();
    expect(container.querySelector('.event-modal')).toHaveClass('event-modal-blurred');
  });

  it('is built only while eventsPanelOpen is true', async () => {
    const { container } = render(EventsPanel);
    expect(container.querySelector('.event-modal')).toBeNull();
    eventsPanelOpen.set(true);
    await vi.waitFor(() => expect(container.querySelector('.modal-backdrop')).not.toBeNull());
  });
});

describe('closing and activation', () => {
  it('closes at once when the schedules are equal, also after a settings change', async () => {
    const s = stateWith([fp1], 'UTC+2');
    stateStore.set(s);
    activeSchedule.set(scheduleOf(s));
    stateStore.set({ ...s, settings: { ...s.settings, teamname: 'Other' } });
    showPanel();
    await fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(get(eventsPanelOpen)).toBe(false);
  });

  it('warns after a zone change; Exit anyway closes and leaves the board schedule', async () => {
    const s = stateWith([fp1], 'UTC+2');
    activeSchedule.set(scheduleOf(s));
    stateStore.set({ ...s, timezone: 'UTC+3' });
    const before = get(activeSchedule);
    showPanel();
    await fireEvent.click(screen.getByText('×'));
    expect(get(eventsPanelOpen)).toBe(true);
    expect(
      screen.getByText('You are exiting without activation. The events will not be shown on the main page.'),
    ).toHaveClass('exit-warning-text');
    await fireEvent.click(screen.getByRole('button', { name: 'Exit anyway' }));
    expect(get(eventsPanelOpen)).toBe(false);
    expect(get(activeSchedule)).toBe(before);
    // The warning is gone the next time the panel shows.
    eventsPanelOpen.set(true);
    await vi.waitFor(() => expect(screen.getByText('+ Add Event')).toBeInTheDocument());
    expect(screen.queryByText('Exit anyway')).toBeNull();
  });

  it('ACTIVATE in the warning copies a fresh state to the board and closes', async () => {
    const fresh = stateWith([fp1, quali], 'UTC+2');
    fresh.nextTrackId = quali.id;
    const App = fakeApp({ GetState: () => fresh });
    stateStore.set(stateWith([fp1, quali], 'UTC+2'));
    activeSchedule.set(scheduleOf(stateWith([fp1], 'UTC+2')));
    showPanel();
    await fireEvent.click(screen.getByText('×'));
    const warning = screen.getByRole('alertdialog');
    await fireEvent.click(within(warning).getByRole('button', { name: 'ACTIVATE' }));
    await vi.waitFor(() => expect(get(eventsPanelOpen)).toBe(false));
    expect(App.GetState).toHaveBeenCalledOnce();
    expect(get(stateStore)).toEqual(fresh);
    expect(get(activeSchedule)).toEqual({
      events: fresh.events,
      nextTrackId: quali.id,
      nextOrgaId: '',
      timezone: 'UTC+2',
      redFlagSince: 0,
      message: '',
      messageFlash: false,
      messageSince: 0,
    });
  });

  it('ACTIVATE closes even when nothing differs, and a failed one keeps the panel', async () => {
    const s = stateWith([fp1]);
    stateStore.set(s);
    activeSchedule.set(scheduleOf(s));
    let fail = true;
    fakeApp({
      GetState: () => {
        if (fail) throw new Error('boom');
        return s;
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    showPanel();
    await fireEvent.click(screen.getByRole('button', { name: 'ACTIVATE' }));
    await new Promise((r) => setTimeout(r, 10));
    expect(get(eventsPanelOpen)).toBe(true);
    fail = false;
    await fireEvent.click(screen.getByRole('button', { name: 'ACTIVATE' }));
    await vi.waitFor(() => expect(get(eventsPanelOpen)).toBe(false));
  });
});

describe('deleting', () => {
  it('Del deletes by id, reloads the list and leaves the board schedule alone', async () => {
    const s = stateWith([fp1, quali]);
    stateStore.set(s);
    activeSchedule.set(scheduleOf(s));
    const App = fakeApp({ DeleteEvent: () => undefined, GetState: () => stateWith([quali]) });
    showPanel();
    await fireEvent.click(screen.getAllByRole('button', { name: 'Del' })[0]);
    await vi.waitFor(() => expect(screen.queryByText('Free Practice 1')).toBeNull());
    expect(App.DeleteEvent).toHaveBeenCalledWith('aaaaaaa1');
    expect(App.DeleteEvent.mock.invocationCallOrder[0]).toBeLessThan(App.GetState.mock.invocationCallOrder[0]);
    expect(get(activeSchedule).events).toEqual([fp1, quali]);
    // The stored schedule now differs, so "×" warns.
    await fireEvent.click(screen.getByText('×'));
    expect(screen.getByText('Exit anyway')).toBeInTheDocument();
  });

  // The back end gives every event an id of its own, so the pressed row's id names that row alone.
  it('Del on the second of two rows at the same time sends the second row\'s id and keeps the first', async () => {
    const a = { ...fp1, id: 'aaaaaaa1' };
    const b = { ...fp1, id: 'aaaaaaa2', name: 'Free Practice 1 (again)' };
    stateStore.set(stateWith([a, b]));
    const App = fakeApp({ DeleteEvent: () => undefined, GetState: () => stateWith([a]) });
    showPanel();
    await fireEvent.click(screen.getAllByRole('button', { name: 'Del' })[1]);
    await vi.waitFor(() => expect(screen.queryByText('Free Practice 1 (again)')).toBeNull());
    expect(App.DeleteEvent).toHaveBeenCalledWith('aaaaaaa2');
    expect(screen.getByText('Free Practice 1')).toBeInTheDocument();
  });

  it('a failed delete keeps the list and does not reload', async () => {
    stateStore.set(stateWith([fp1]));
    const App = fakeApp({
      DeleteEvent: () => {
        throw new Error('event "aaaaaaa1" not found');
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    showPanel();
    await fireEvent.click(screen.getByRole('button', { name: 'Del' }));
    await vi.waitFor(() => expect(App.DeleteEvent).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 10));
    expect(App.GetState).not.toHaveBeenCalled();
    expect(screen.getByText('Free Practice 1')).toBeInTheDocument();
    // A refusal is not a save the file did not take: no "Not saved" line for it.
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a delete the state file did not take shows why until a change goes through', async () => {
    stateStore.set(stateWith([fp1, quali]));
    let refuse = true;
    const App = fakeApp({
      DeleteEvent: () => {
        if (refuse) throw new Error('cannot save the state: open /cfg/vantreo/state.json: not a directory');
      },
      GetState: () => stateWith([quali]),
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    showPanel();
    await fireEvent.click(screen.getAllByRole('button', { name: 'Del' })[0]);
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Not saved: cannot save the state: open /cfg/vantreo/state.json: not a directory',
    );
    expect(screen.getByText('Free Practice 1')).toBeInTheDocument();
    refuse = false;
    await fireEvent.click(screen.getAllByRole('button', { name: 'Del' })[0]);
    await vi.waitFor(() => expect(screen.queryByText('Free Practice 1')).toBeNull());
    expect(screen.queryByRole('alert')).toBeNull();
    expect(App.DeleteEvent).toHaveBeenCalledTimes(2);
  });

  it('Delete All arms for 3000 ms and disarms by itself without a call', async () => {
    vi.useFakeTimers();
    const onReset = vi.fn();
    showPanel({ onReset });
    await fireEvent.click(screen.getByRole('button', { name: 'Delete All' }));
    const confirm = screen.getByRole('button', { name: 'Confirm?' });
    expect(confirm).toHaveClass('btn', 'btn-danger', 'btn-sm');
    await vi.advanceTimersByTimeAsync(2999);
    expect(screen.getByRole('button', { name: 'Confirm?' })).toBeInTheDocument();
    await vi.advanceTimersByTimeAsync(1);
    expect(screen.getByRole('button', { name: 'Delete All' })).toHaveClass('btn-outline-danger');
    expect(onReset).not.toHaveBeenCalled();
  });

  it('Confirm? within 3 s resets once, and the old timer no longer disarms a new arming', async () => {
    vi.useFakeTimers();
    const onReset = vi.fn();
    showPanel({ onReset });
    await fireEvent.click(screen.getByRole('button', { name: 'Delete All' }));
    await vi.advanceTimersByTimeAsync(2000);
    await fireEvent.click(screen.getByRole('button', { name: 'Confirm?' }));
    expect(onReset).toHaveBeenCalledOnce();
    expect(screen.getByRole('button', { name: 'Delete All' })).toBeInTheDocument();
    // Armed again at 2 s; the first arming's timer (due at 3 s) must not cut the new one short.
    await fireEvent.click(screen.getByRole('button', { name: 'Delete All' }));
    await vi.advanceTimersByTimeAsync(2000);
    expect(screen.getByRole('button', { name: 'Confirm?' })).toBeInTheDocument();
    await vi.advanceTimersByTimeAsync(1000);
    expect(screen.getByRole('button', { name: 'Delete All' })).toBeInTheDocument();
    expect(onReset).toHaveBeenCalledOnce();
  });

  it('keeps the armed state across hiding and showing', async () => {
    vi.useFakeTimers();
    showPanel({ onReset: vi.fn() });
    await fireEvent.click(screen.getByRole('button', { name: 'Delete All' }));
    eventsPanelOpen.set(false);
    await vi.advanceTimersByTimeAsync(0);
    eventsPanelOpen.set(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.getByRole('button', { name: 'Confirm?' })).toBeInTheDocument();
  });
});

describe('zone picker', () => {
  const zones = ['UTC-12', 'UTC-1', 'UTC', 'UTC+1', 'UTC+2', 'UTC+14'];

  function activeItem() {
    return document.querySelector('.tz-picker-item-active');
  }

  it('fetches the labels once, highlights the stored zone and sends nothing on Close', async () => {
    stateStore.set(stateWith([], 'UTC+2'));
    const App = fakeApp({ GetAvailableTimezones: () => zones });
    showPanel();
    const zoneButton = screen.getByTitle('Pack timezone');
    expect(zoneButton).toHaveTextContent('UTC+2');
    await fireEvent.click(zoneButton);
    await vi.waitFor(() => expect(screen.getAllByRole('option')).toHaveLength(6));
    expect(activeItem()).toHaveTextContent('UTC+2');
    await fireEvent.click(screen.getByRole('option', { name: 'UTC-1' }));
    expect(activeItem()).toHaveTextContent('UTC-1');
    expect(document.querySelectorAll('.tz-picker-item-active')).toHaveLength(1);
    const picker = screen.getByRole('dialog', { name: 'Timezone' });
    await fireEvent.click(within(picker).getByText('Close'));
    expect(screen.queryByRole('listbox')).toBeNull();
    // Hidden and shown again: no second fetch, the stored zone is highlighted again.
    eventsPanelOpen.set(false);
    await vi.waitFor(() => expect(screen.queryByTitle('Pack timezone')).toBeNull());
    eventsPanelOpen.set(true);
    await vi.waitFor(() => expect(screen.getByTitle('Pack timezone')).toBeInTheDocument());
    await fireEvent.click(screen.getByTitle('Pack timezone'));
    await vi.waitFor(() => expect(activeItem()).toHaveTextContent('UTC+2'));
    expect(App.GetAvailableTimezones).toHaveBeenCalledOnce();
    expect(App.SetTimezone).not.toHaveBeenCalled();
  });

  it('shows "UTC" for an empty zone and Select sends it even unchanged', async () => {
    const App = fakeApp({
      GetAvailableTimezones: () => zones,
      SetTimezone: () => undefined,
      GetState: () => stateWith([], 'UTC'),
    });
    showPanel();
    const zoneButton = screen.getByTitle('Pack timezone');
    expect(zoneButton).toHaveTextContent(/^UTC$/);
    await fireEvent.click(zoneButton);
    await vi.waitFor(() => expect(activeItem()).toHaveTextContent('UTC'));
    await fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    await vi.waitFor(() => expect(screen.queryByRole('listbox')).toBeNull());
    expect(App.SetTimezone).toHaveBeenCalledWith('UTC');
    expect(get(stateStore).timezone).toBe('UTC');
  });

  it('Select sends the picked zone and the list shows the reloaded texts', async () => {
    stateStore.set(stateWith([fp1], 'UTC'));
    const moved = { ...fp1, timeStr: '11:00' };
    const App = fakeApp({
      GetAvailableTimezones: () => zones,
      SetTimezone: () => undefined,
      GetState: () => stateWith([moved], 'UTC+2'),
    });
    showPanel();
    await fireEvent.click(screen.getByTitle('Pack timezone'));
    await vi.waitFor(() => screen.getByRole('option', { name: 'UTC+2' }));
    await fireEvent.click(screen.getByRole('option', { name: 'UTC+2' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    await vi.waitFor(() => expect(screen.getByText('11:00 · 45min')).toBeInTheDocument());
    expect(App.SetTimezone).toHaveBeenCalledWith('UTC+2');
    expect(screen.getByTitle('Pack timezone')).toHaveTextContent('UTC+2');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('works from the keyboard: a list box that opens focused, arrows, type-ahead, Enter, Escape', async () => {
    stateStore.set(stateWith([], 'UTC+1'));
    const App = fakeApp({
      GetAvailableTimezones: () => zones,
      SetTimezone: () => undefined,
      GetState: () => stateWith([], 'UTC-12'),
    });
    showPanel();
    const zoneButton = screen.getByTitle('Pack timezone');
    expect(zoneButton).toHaveAttribute('aria-haspopup', 'listbox');
    zoneButton.focus();
    await fireEvent.click(zoneButton); // Enter or Space on a focused button
    const list = await screen.findByRole('listbox', { name: 'Pack timezone' });
    await vi.waitFor(() => expect(screen.getAllByRole('option')).toHaveLength(6));
    expect(document.activeElement).toBe(list);
    const active = () => document.getElementById(list.getAttribute('aria-activedescendant') ?? '');
    expect(active()).toHaveTextContent('UTC+1');
    expect(active()).toHaveAttribute('aria-selected', 'true');

    const keys: Array<[string, string]> = [
      ['ArrowDown', 'UTC+2'],
      ['ArrowDown', 'UTC+14'],
      ['ArrowDown', 'UTC+14'], // stays on the last
      ['ArrowUp', 'UTC+2'],
      ['Home', 'UTC-12'],
      ['ArrowUp', 'UTC-12'], // stays on the first
      ['End', 'UTC+14'],
      ['PageUp', 'UTC-12'],
    ];
    for (const [key, expected] of keys) {
      await fireEvent.keyDown(list, { key });
      expect(active(), key).toHaveTextContent(new RegExp(`^\\s*${expected.replace('+', '\\+')}\\s*$`));
      expect(document.querySelectorAll('[aria-selected="true"]')).toHaveLength(1);
    }
    // Type-ahead: a part of a label, typed quickly.
    for (const key of '+1') await fireEvent.keyDown(list, { key });
    expect(active()).toHaveTextContent(/^\s*UTC\+1\s*$/);
    await fireEvent.keyDown(list, { key: '4' });
    expect(active()).toHaveTextContent('UTC+14');
    expect(App.SetTimezone).not.toHaveBeenCalled();

    // Escape leaves without choosing, back on the button.
    await fireEvent.keyDown(list, { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(document.activeElement).toBe(zoneButton);
    expect(App.SetTimezone).not.toHaveBeenCalled();

    // Enter chooses the picked label.
    await fireEvent.click(zoneButton);
    const again = await screen.findByRole('listbox');
    await fireEvent.keyDown(again, { key: 'Home' });
    await fireEvent.keyDown(again, { key: 'Enter' });
    await vi.waitFor(() => expect(screen.queryByRole('listbox')).toBeNull());
    expect(App.SetTimezone).toHaveBeenCalledWith('UTC-12');
    expect(screen.getByTitle('Pack timezone')).toHaveTextContent('UTC-12');
  });

  it('stays open when the zone is refused', async () => {
    const App = fakeApp({
      GetAvailableTimezones: () => zones,
      SetTimezone: () => {
        throw new Error('invalid timezone');
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    showPanel();
    await fireEvent.click(screen.getByTitle('Pack timezone'));
    await vi.waitFor(() => screen.getByRole('option', { name: 'UTC' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    await vi.waitFor(() => expect(App.SetTimezone).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 10));
    expect(screen.getByRole('listbox')).toBeInTheDocument();
    expect(App.GetState).not.toHaveBeenCalled();
  });
});

describe('export and help', () => {
  it('shows a failed export until the next attempt, also across hiding', async () => {
    let fail = true;
    const App = fakeApp({
      ExportEventsCSV: () => {
        if (fail) throw new Error('open /x.csv: permission denied');
      },
    });
    showPanel();
    await fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    const line = await screen.findByText('CSV export failed: open /x.csv: permission denied');
    expect(line).toHaveClass('text-danger');
    eventsPanelOpen.set(false);
    await vi.waitFor(() => expect(screen.queryByText(/export failed/)).toBeNull());
    eventsPanelOpen.set(true);
    expect(await screen.findByText('CSV export failed: open /x.csv: permission denied')).toBeInTheDocument();
    // A cancelled file dialog answers with success: the old error goes.
    fail = false;
    await fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await vi.waitFor(() => expect(screen.queryByText(/export failed/)).toBeNull());
    expect(App.ExportEventsCSV).toHaveBeenCalledTimes(2);
  });

  it('"?" toggles the import help with both procedures', async () => {
    showPanel();
    const help = screen.getByTitle('How to import into Google Calendar');
    await fireEvent.click(help);
    const popup = screen.getByRole('dialog', { name: 'Google Calendar Import' });
    expect(within(popup).getByText('Add to an existing calendar:')).toBeInTheDocument();
    expect(within(popup).getByText('Add to a new calendar:')).toBeInTheDocument();
    expect(popup.querySelectorAll('.export-help-section ol')).toHaveLength(2);
    await fireEvent.click(within(popup).getByText('Close'));
    expect(screen.queryByText('Google Calendar Import')).toBeNull();
    await fireEvent.click(help);
    expect(screen.getByText('Google Calendar Import')).toBeInTheDocument();
    await fireEvent.click(help);
    expect(screen.queryByText('Google Calendar Import')).toBeNull();
  });
});

describe('running late', () => {
  const planned = { ...quali, startTime: quali.startTime + 20 * 60_000, timeStr: '14:20', plannedStart: quali.startTime };
  const early = { ...briefing, startTime: briefing.startTime - 5 * 60_000, timeStr: '07:55', plannedStart: briefing.startTime };

  it('writes each delay beside the time', () => {
    stateStore.set(stateWith([early, fp1, planned]));
    const { container } = showPanel();
    expect([...container.querySelectorAll('.event-item-meta')].map((m) => m.textContent)).toEqual([
      '09:00 · 45min',
      '14:20+20 min · 20min',
      '07:55\u22125 min · 0min',
    ]);
  });

  it.each([
    ['20', 'All events', 20 * 60_000, false],
    ['-5', 'Track events only', -5 * 60_000, true],
    ['\u22125', 'All events', -5 * 60_000, false],
    [' +15 ', 'All events', 15 * 60_000, false],
  ])('shifts from a row by %s min (%s) and puts the result on the board', async (minutes, which, delta, trackOnly) => {
    const after = stateWith([fp1, planned]);
    const App = fakeApp({ ShiftEvents: () => 1, GetState: () => after });
    stateStore.set(stateWith([fp1, quali]));
    showPanel();
    const rows = screen.getAllByRole('button', { name: 'Shift from here' });
    await fireEvent.click(rows[1]);
    const dialog = screen.getByRole('dialog', { name: 'Shift from here' });
    expect(dialog).toHaveTextContent('Qualifying at 14:00 and every event from then on');
    await fireEvent.input(within(dialog).getByLabelText('Minutes'), { target: { value: minutes } });
    const select = within(dialog).getByRole('combobox', { name: 'Which events' }) as HTMLSelectElement;
    const option = [...select.options].find((o) => o.text === which)!;
    select.selectedIndex = option.index;
    await fireEvent.change(select);
    await fireEvent.click(within(dialog).getByRole('button', { name: 'Shift' }));
    await vi.waitFor(() => expect(screen.queryByRole('dialog', { name: 'Shift from here' })).toBeNull());
    expect(App.ShiftEvents).toHaveBeenCalledWith(quali.startTime, delta, trackOnly);
    expect(get(activeSchedule).events).toEqual(after.events);
  });

  it('refuses minutes that are not whole and calls nothing', async () => {
    const App = fakeApp({});
    stateStore.set(stateWith([quali]));
    showPanel();
    await fireEvent.click(screen.getByRole('button', { name: 'Shift from here' }));
    const dialog = screen.getByRole('dialog', { name: 'Shift from here' });
    for (const bad of ['', '1.5', '20 min', '--3']) {
      await fireEvent.input(within(dialog).getByLabelText('Minutes'), { target: { value: bad } });
      await fireEvent.click(within(dialog).getByRole('button', { name: 'Shift' }));
      expect(within(dialog).getByRole('alert')).toHaveTextContent('Enter whole minutes, such as 20 or -5');
    }
    expect(App.ShiftEvents).not.toHaveBeenCalled();
  });

  it('says the back end\'s "nothing to undo"', async () => {
    fakeApp({
      UndoShift: () => {
        throw new Error('nothing to undo');
      },
    });
    stateStore.set(stateWith([quali]));
    showPanel();
    await fireEvent.click(screen.getByRole('button', { name: 'Undo shift' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('nothing to undo');
  });

  it('offers the red flag only while a session runs, and resume with its two switches', async () => {
    const flagged = { ...stateWith([fp1, quali]), redFlagSince: NOW };
    const resumed = stateWith([fp1, planned]);
    const App = fakeApp({ RedFlag: () => undefined, Resume: () => undefined, GetState: () => flagged });
    stateStore.set(stateWith([fp1, quali]));
    nowStore.set(Date.UTC(2026, 5, 12, 8, 30)); // before fp1
    showPanel();
    expect(screen.getByRole('button', { name: 'Red flag' })).toBeDisabled();
    nowStore.set(Date.UTC(2026, 5, 12, 9, 20)); // fp1 runs
    await vi.waitFor(() => expect(screen.getByRole('button', { name: 'Red flag' })).toBeEnabled());
    await fireEvent.click(screen.getByRole('button', { name: 'Red flag' }));
    await vi.waitFor(() => expect(get(activeSchedule).redFlagSince).toBe(NOW));
    expect(App.RedFlag).toHaveBeenCalledOnce();

    App.GetState.mockImplementation(async () => resumed);
    await fireEvent.click(screen.getByLabelText('Move later events'));
    await fireEvent.click(screen.getByRole('button', { name: 'Resume' }));
    await vi.waitFor(() => expect(get(activeSchedule).redFlagSince).toBe(0));
    expect(App.Resume).toHaveBeenCalledWith(true, false);
    expect(get(activeSchedule).events).toEqual(resumed.events);
  });

  it('sends the message with its flash and clears it', async () => {
    const App = fakeApp({ SetMessage: () => undefined, GetState: () => ({ ...stateWith([]), message: 'Q2 delayed' }) });
    showPanel();
    await fireEvent.input(screen.getByLabelText('Message'), { target: { value: '  Q2 delayed ' } });
    await fireEvent.click(screen.getByLabelText('Flash'));
    await fireEvent.click(screen.getByRole('button', { name: 'Show' }));
    await vi.waitFor(() => expect(get(activeSchedule).message).toBe('Q2 delayed'));
    expect(App.SetMessage).toHaveBeenCalledWith('Q2 delayed', true);
    App.GetState.mockImplementation(async () => stateWith([]));
    await fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    await vi.waitFor(() => expect(get(activeSchedule).message).toBe(''));
    expect(App.SetMessage).toHaveBeenLastCalledWith('', false);
  });
});
