import { cleanup, render } from '@testing-library/svelte';
import { tick } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { nowStore } from '../lib/stores';
import type { DisplayEvent, Settings } from '../lib/types';
import { boardEvent, setBoard } from './testBoard';
import UpcomingEvents from './UpcomingEvents.svelte';

const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;
const D0 = Date.UTC(2026, 4, 16); // midnight UTC

function ev(id: string, start: number, duration = HOUR, type = 0): DisplayEvent {
  return boardEvent(id, id, start, duration, type);
}

function setup(events: DisplayEvent[], now: number, timezone = 'UTC', edit?: (s: Settings) => void) {
  setBoard(events, now, timezone, edit);
  const r = render(UpcomingEvents);
  const rows = () =>
    [...r.container.querySelectorAll('.future-event-row')].map((row) =>
      [...row.querySelectorAll('.future-col')].map((c) => c.textContent),
    );
  return { ...r, rows };
}

describe('UpcomingEvents', () => {
  afterEach(() => cleanup());

  it('draws neither separator nor list when no track event is ahead', () => {
    const { container } = setup([ev('old', D0, HOUR), ev('briefing', D0 + 5 * HOUR, HOUR, 1)], D0 + 2 * HOUR);
    expect(container.querySelector('hr')).toBeNull();
    expect(container.querySelector('.future-events')).toBeNull();
  });

  it('lists the next two not started and moves on when the first starts', async () => {
    const events = [
      ev('FP1', D0 + 9 * HOUR),
      ev('Briefing', D0 + 10 * HOUR, 30 * MIN, 1),
      ev('FP2', D0 + 11 * HOUR),
      ev('Qualifying', D0 + 14 * HOUR),
    ];
    const { rows, container } = setup(events, D0 + 8 * HOUR);
    expect(container.querySelector('hr.table-separator')).not.toBeNull();
    expect(rows()).toEqual([
      ['FP1', '01:00', '09:00'],
      ['FP2', '01:00', '11:00'],
    ]);
    // At the start instant FP1 is still waiting.
    nowStore.set(D0 + 9 * HOUR);
    await tick();
    expect(rows().map((r) => r[0])).toEqual(['FP1', 'FP2']);
    nowStore.set(D0 + 9 * HOUR + 1);
    await tick();
    expect(rows().map((r) => r[0])).toEqual(['FP2', 'Qualifying']);
  });

  it('shows the last event alone and disappears once it has started', async () => {
    const { rows, container } = setup([ev('Race', D0 + 15 * HOUR)], D0 + 14 * HOUR);
    expect(rows()).toEqual([['Race', '01:00', '15:00']]);
    nowStore.set(D0 + 15 * HOUR + 1);
    await tick();
    expect(container.querySelector('.future-events')).toBeNull();
    expect(container.querySelector('hr')).toBeNull();
  });

  it.each([
    ['all empty', ['', '', '', '']],
    ['all equal', ['x', 'x', 'x', 'x']],
    ['the running one sharing the id of an ended one', ['x', 'x', 'y', 'z']],
  ])('lists by place, not by id, when ids are %s, and follows the clock', async (_what, ids) => {
    const names = ['Warm-up', 'FP1', 'FP2', 'Race'];
    const events = names.map((n, i) => boardEvent(ids[i], n, D0 + (8 + 2 * i) * HOUR, HOUR, 0));
    // Warm-up is over and FP1 runs: the list holds the two after it.
    const { rows } = setup(events, D0 + 10 * HOUR + 30 * MIN);
    expect(rows().map((r) => r[0])).toEqual(['FP2', 'Race']);
    nowStore.set(D0 + 11 * HOUR + 1);
    await tick();
    expect(rows().map((r) => r[0])).toEqual(['FP2', 'Race']);
    nowStore.set(D0 + 12 * HOUR + 1);
    await tick();
    expect(rows().map((r) => r[0])).toEqual(['Race']);
  });

  it('counts calendar days of the schedule zone; only today shows a time', () => {
    const events = [ev('Late', D0 + 23 * HOUR + 55 * MIN), ev('Tomorrow', D0 + DAY + 30 * MIN), ev('Later', D0 + 3 * DAY)];
    const { rows } = setup(events, D0 + 23 * HOUR + 50 * MIN);
    expect(rows()).toEqual([
      ['Late', '01:00', '23:55'],
      ['Tomorrow', '01:00', '1 Day'],
    ]);
  });

  it.each([
    ['three days ahead', D0 + 3 * DAY + 8 * HOUR, '3 Days'],
    ['tomorrow late', D0 + DAY + 23 * HOUR, '1 Day'],
  ])('reads an event %s as %s', (_what, start, text) => {
    const { rows } = setup([ev('E', start)], D0 + 12 * HOUR);
    expect(rows()[0][2]).toBe(text);
  });

  it('reads zone dates across UTC midnight', () => {
    // 23:30 UTC is 01:30 on the next day at UTC+2; an event at 00:30 UTC is today there.
    const events = [ev('Night', D0 + DAY + 30 * MIN)];
    expect(setup(events, D0 + 23 * HOUR + 30 * MIN, 'UTC+2').rows()[0][2]).toBe('02:30');
    cleanup();
    expect(setup(events, D0 + 23 * HOUR + 30 * MIN, 'UTC').rows()[0][2]).toBe('1 Day');
  });

  it('judges today from the effective now', () => {
    // The computer says 23:00, the offset of +2 h puts the board on the next day.
    const { rows } = setup([ev('Morning', D0 + DAY + 9 * HOUR)], D0 + 23 * HOUR, 'UTC', (s) => {
      s.offset = 2 * HOUR;
    });
    expect(rows()[0][2]).toBe('09:00');
  });

  it.each([
    [45 * MIN, '00:45'],
    [150 * MIN, '02:30'],
    [90 * MIN + 59_000, '01:30'],
    [25 * HOUR, '01:00'],
    [0, '00:00'],
  ])('reads a duration of %i ms as %s', (duration, text) => {
    const { rows } = setup([ev('E', D0 + 10 * HOUR, duration)], D0 + 9 * HOUR);
    expect(rows()[0][1]).toBe(text);
  });

  it('styles the list and separator from the settings, with the 3 vh fallback', () => {
    const custom = setup([ev('E', D0 + 10 * HOUR)], D0, 'UTC', (s) => {
      s.colors.futureTrack = '#00ff00';
      s.colors.separators = '#ff0000';
      s.fontSizes.futureTrack = 4.5;
    });
    const list = custom.container.querySelector<HTMLElement>('.future-events')!;
    expect(list.style.color).toBe('rgb(0, 255, 0)');
    expect(list.style.fontSize).toBe('4.5vh');
    expect(custom.container.querySelector<HTMLElement>('hr')!.style.borderTopColor).toBe('rgb(255, 0, 0)');
    cleanup();
    const bare = setup([ev('E', D0 + 10 * HOUR)], D0, 'UTC', (s) => {
      s.fontSizes.futureTrack = 0;
      delete (s as Partial<Settings>).colors;
    });
    const list2 = bare.container.querySelector<HTMLElement>('.future-events')!;
    expect(list2.style.fontSize).toBe('3vh');
    expect(list2.style.color).toBe('');
  });
});
