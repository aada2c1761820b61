import { cleanup, fireEvent, render, screen, within } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeSchedule, eventsPanelOpen, initialSchedule, initialState, stateStore } from '../lib/stores';
import { fakeApp } from '../lib/testing/fakeApp';
import type { ImportPreview as Preview } from '../lib/types';
import EventsPanel from './EventsPanel.svelte';
import ImportPreview from './ImportPreview.svelte';
import { ev, stateWith } from './testEvents';

const q2Before = ev({ id: 'q2', name: 'Qualifying 2', timeStr: '14:00', durationMin: 15, dateStr: '05.07.2026' });
const q2After = { ...q2Before, timeStr: '14:15', startTime: q2Before.startTime + 15 * 60_000 };

function preview(over: Partial<Preview> = {}): Preview {
  return {
    file: 'weekend.ics',
    added: [ev({ id: 'r1', name: 'Race 1', dateStr: '06.07.2026', timeStr: '13:00', durationMin: 120 })],
    changed: [{ before: q2Before, after: q2After }],
    missing: [ev({ id: 'old', name: 'Photo shoot', dateStr: '06.07.2026', timeStr: '09:00' })],
    skipped: [{ entry: 'Gala dinner (line 40)', reason: 'all-day event' }],
    ...over,
  };
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('import preview', () => {
  it('shows what is added, what changes as old → new, what the file no longer holds and what was left out', () => {
    render(ImportPreview, { preview: preview(), onApply: vi.fn(), onCancel: vi.fn() });
    expect(screen.getByRole('heading', { name: 'Import weekend.ics' })).toBeInTheDocument();
    const added = screen.getByRole('region', { name: 'To add' });
    expect(within(added).getByText('Race 1')).toBeInTheDocument();
    expect(within(added).getByText('06.07.2026 13:00 · 120 min')).toBeInTheDocument();
    const changed = screen.getByRole('region', { name: 'To change' });
    expect(within(changed).getByText('Qualifying 2')).toBeInTheDocument();
    expect(within(changed).getByText('14:00 → 14:15')).toBeInTheDocument();
    const missing = screen.getByRole('region', { name: 'No longer in the file' });
    expect(within(missing).getByText('Photo shoot')).toBeInTheDocument();
    expect(within(missing).getByRole('checkbox')).not.toBeChecked();
    const skipped = screen.getByRole('region', { name: 'Left out' });
    expect(within(skipped).getByText('Gala dinner (line 40)')).toBeInTheDocument();
    expect(within(skipped).getByText('all-day event')).toBeInTheDocument();
  });

  it.each([
    ['a new day', { dateStr: '06.07.2026', timeStr: '09:00' }, '05.07.2026 14:00 → 06.07.2026 09:00'],
    ['a longer session', { durationMin: 30 }, '14:00 · 15 → 30 min'],
    ['a new name', { name: 'Q2 (delayed)' }, '14:00'],
    ['another type', { type: 1 as const }, '14:00 · now organizational'],
  ])('names only what differs: %s', (_what, after, text) => {
    render(ImportPreview, {
      preview: preview({ changed: [{ before: q2Before, after: { ...q2Before, ...after } }] }),
      onApply: vi.fn(),
      onCancel: vi.fn(),
    });
    expect(within(screen.getByRole('region', { name: 'To change' })).getByText(text)).toBeInTheDocument();
  });

  it('removes the missing events only when ticked', async () => {
    const onApply = vi.fn(async () => {});
    render(ImportPreview, { preview: preview(), onApply, onCancel: vi.fn() });
    await fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    expect(onApply).toHaveBeenLastCalledWith(false);
    await fireEvent.click(screen.getByRole('checkbox', { name: 'Remove it from the schedule' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    expect(onApply).toHaveBeenLastCalledWith(true);
  });

  it('has nothing to import when the schedule already matches, until removal is ticked', async () => {
    render(ImportPreview, {
      preview: preview({ added: [], changed: [], skipped: [] }),
      onApply: vi.fn(),
      onCancel: vi.fn(),
    });
    expect(screen.getByRole('button', { name: 'Import' })).toBeDisabled();
    await fireEvent.click(screen.getByRole('checkbox'));
    expect(screen.getByRole('button', { name: 'Import' })).toBeEnabled();
  });

  it('keeps the preview and shows why when applying fails', async () => {
    const onApply = vi.fn(async () => {
      throw new Error('the schedule changed since the preview');
    });
    render(ImportPreview, { preview: preview(), onApply, onCancel: vi.fn() });
    await fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    expect(await screen.findByText('Import failed: the schedule changed since the preview')).toHaveClass('text-danger');
    expect(screen.getByRole('dialog', { name: 'Import events' })).toBeInTheDocument();
  });
});

describe('Import in the events panel', () => {
  beforeEach(() => {
    stateStore.set(initialState());
    activeSchedule.set(initialSchedule());
    eventsPanelOpen.set(true);
  });

  it('previews, then applies and reloads the schedule; Cancel calls nothing more', async () => {
    const imported = stateWith([q2After]);
    const App = fakeApp({ PreviewImport: () => preview(), ApplyImport: () => undefined, GetState: () => imported });
    render(EventsPanel);
    await fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    const dialog = await screen.findByRole('dialog', { name: 'Import events' });
    await fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog', { name: 'Import events' })).toBeNull();
    expect(App.ApplyImport).not.toHaveBeenCalled();

    await fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    await fireEvent.click(within(await screen.findByRole('dialog', { name: 'Import events' })).getByRole('button', { name: 'Import' }));
    await vi.waitFor(() => expect(screen.queryByRole('dialog', { name: 'Import events' })).toBeNull());
    expect(App.ApplyImport).toHaveBeenCalledWith(false);
    expect(App.PreviewImport).toHaveBeenCalledTimes(2);
    await vi.waitFor(() => expect(screen.getByText('Qualifying 2')).toBeInTheDocument());
  });

  it('a cancelled dialog shows nothing; a failed read shows the reason in its own line', async () => {
    let answer: () => unknown = () => null;
    fakeApp({ PreviewImport: () => answer() });
    render(EventsPanel);
    await fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    await Promise.resolve();
    expect(screen.queryByRole('dialog', { name: 'Import events' })).toBeNull();
    answer = () => {
      throw new Error('cannot parse calendar: line 2: BEGIN:VEVENT never ends');
    };
    await fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    expect(await screen.findByText('Import failed: cannot parse calendar: line 2: BEGIN:VEVENT never ends')).toHaveClass(
      'text-danger',
    );
  });
});
