import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeSchedule, eventsPanelOpen, initialSchedule, initialState, stateStore } from '../lib/stores';
import { fakeApp } from '../lib/testing/fakeApp';
import EventsPanel from './EventsPanel.svelte';

function showPanel() {
  eventsPanelOpen.set(true);
  return render(EventsPanel);
}

const exportIcs = () => fireEvent.click(screen.getByRole('button', { name: 'Export ICS' }));

beforeEach(() => {
  stateStore.set(initialState());
  activeSchedule.set(initialSchedule());
  eventsPanelOpen.set(false);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('ICS export', () => {
  it('sits beside Export CSV and calls only its own operation', async () => {
    const App = fakeApp({ ExportEventsICS: () => 0 });
    const { container } = showPanel();
    const buttons = [...container.querySelectorAll('.modal-footer-left .btn-export')].map((b) => b.textContent);
    expect(buttons).toEqual(['Export CSV', 'Export ICS']);
    await exportIcs();
    await vi.waitFor(() => expect(App.ExportEventsICS).toHaveBeenCalledTimes(1));
    expect(App.ExportEventsCSV).not.toHaveBeenCalled();
    expect(container.querySelector('.text-danger, .text-warning')).toBeNull();
  });

  it('has its own error line, kept across hiding until its next press', async () => {
    let icsError: string | null = 'cannot create file: open /sys/vantreo-events.ics: permission denied';
    fakeApp({
      ExportEventsCSV: () => {
        throw new Error('cannot create file: open /x.csv: permission denied');
      },
      ExportEventsICS: () => {
        if (icsError) throw new Error(icsError);
        return 0;
      },
    });
    showPanel();
    await fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await exportIcs();
    const icsLine = await screen.findByText(
      'ICS export failed: cannot create file: open /sys/vantreo-events.ics: permission denied',
    );
    expect(icsLine).toHaveClass('text-danger');
    expect(screen.getByText('CSV export failed: cannot create file: open /x.csv: permission denied')).toHaveClass(
      'text-danger',
    );

    eventsPanelOpen.set(false);
    await vi.waitFor(() => expect(screen.queryByText(/export failed/)).toBeNull());
    eventsPanelOpen.set(true);
    expect(await screen.findAllByText(/^(CSV|ICS) export failed: /)).toHaveLength(2);

    // A cancelled dialog answers with success: only the ICS line goes, and the CSV line still
    // says which export failed.
    icsError = null;
    await exportIcs();
    await vi.waitFor(() => expect(screen.queryByText(/vantreo-events\.ics/)).toBeNull());
    expect(screen.getByText(/^CSV export failed: .*\/x\.csv/)).toBeInTheDocument();
    expect(screen.getAllByText(/export/).filter((e) => e.matches('.text-danger, .text-warning'))).toHaveLength(1);
  });

  it('says how many events were left out, until the next press', async () => {
    const answers: Array<number | Error> = [3, 1, 0, 2, new Error('save dialog error: gone')];
    fakeApp({
      ExportEventsICS: () => {
        const next = answers.shift()!;
        if (next instanceof Error) throw next;
        return next;
      },
    });
    showPanel();
    await exportIcs();
    expect(await screen.findByText("ICS export: 3 events outside the calendar's range were left out")).toHaveClass(
      'text-warning',
    );
    await exportIcs();
    expect(await screen.findByText("ICS export: 1 event outside the calendar's range was left out")).toBeInTheDocument();
    await exportIcs();
    await vi.waitFor(() => expect(screen.queryByText(/left out/)).toBeNull());
    await exportIcs();
    expect(await screen.findByText("ICS export: 2 events outside the calendar's range were left out")).toBeInTheDocument();
    // A failed export replaces the count with the error: one line for the kind.
    await exportIcs();
    expect(await screen.findByText('ICS export failed: save dialog error: gone')).toBeInTheDocument();
    expect(screen.queryByText(/left out/)).toBeNull();
  });

  it('a change of the schedule clears both lines, a reload of the same schedule does not', async () => {
    fakeApp({
      ExportEventsCSV: () => {
        throw new Error('open /x.csv: permission denied');
      },
      ExportEventsICS: () => 1,
    });
    const year10000 = {
      id: 'e1',
      name: 'Year 10000',
      type: 0,
      startTime: 253402300800000,
      duration: 0,
      dateStr: '01.01.10000',
      timeStr: '00:00',
      durationMin: 0,
    };
    stateStore.set({ ...initialState(), events: [year10000], timezone: 'UTC' });
    showPanel();
    await fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await exportIcs();
    expect(await screen.findByText("ICS export: 1 event outside the calendar's range was left out")).toBeInTheDocument();
    expect(await screen.findByText('CSV export failed: open /x.csv: permission denied')).toBeInTheDocument();

    // The page reloads the state often; the same schedule keeps the lines.
    stateStore.set({ ...initialState(), events: [{ ...year10000 }], timezone: 'UTC' });
    await new Promise((r) => setTimeout(r, 10));
    expect(screen.getByText(/left out/)).toBeInTheDocument();

    // The event the count spoke of is gone.
    stateStore.set({ ...initialState(), events: [], timezone: 'UTC' });
    await vi.waitFor(() => expect(screen.queryByText(/left out/)).toBeNull());
    expect(screen.queryByText(/export failed/)).toBeNull();
  });
});
