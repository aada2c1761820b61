import { cleanup, render } from '@testing-library/svelte';
import { tick } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { nowStore } from '../lib/stores';
import type { DisplayEvent, Settings } from '../lib/types';
import OrgaBar from './OrgaBar.svelte';
import { boardEvent, setBoard } from './testBoard';

const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;
const D0 = Date.UTC(2026, 4, 16);

function ev(id: string, start: number, duration = 30 * MIN, type = 1): DisplayEvent {
  return boardEvent(id, id, start, duration, type);
}

function setup(events: DisplayEvent[], now: number, timezone = 'UTC', edit?: (s: Settings) => void) {
  setBoard(events, now, timezone, edit);
  const r = render(OrgaBar);
  const bar = () => r.container.querySelector<HTMLElement>('.orgaText');
  const cells = () => [...(bar()?.querySelectorAll('.orga-col') ?? [])].map((c) => c.textContent);
  const look = () => ({
    background: bar()!.style.backgroundColor,
    hl: bar()!.style.getPropertyValue('--hl-color'),
    flash: bar()!.classList.contains('hl-flash'),
  });
  return { ...r, bar, cells, look };
}

const NONE = { background: '', hl: '', flash: false };
const FLASH_RED = { background: '', hl: '#ff0000', flash: true };

describe('OrgaBar', () => {
  afterEach(() => cleanup());

  it('flashes 8 minutes ahead, reads "now" while running, then moves on', async () => {
    const events = [ev('Drivers briefing', D0 + 10 * HOUR), ev('Track walk', D0 + 11 * HOUR, HOUR, 0), ev('Debrief', D0 + 15 * HOUR)];
    const { cells, look, container } = setup(events, D0 + 10 * HOUR - 8 * MIN);
    expect(container.querySelector('hr.orga-separator')).not.toBeNull();
    expect(cells()).toEqual(['10:00', 'Drivers briefing', '08:00']);
    expect(look()).toEqual(FLASH_RED);

    nowStore.set(D0 + 10 * HOUR + 1);
    await tick();
    expect(cells()).toEqual(['10:00', 'Drivers briefing', 'now']);
    expect(look()).toEqual(NONE);

    nowStore.set(D0 + 10 * HOUR + 30 * MIN + 1);
    await tick();
    expect(cells()).toEqual(['15:00', 'Debrief', '04:29:59']);
    expect(look()).toEqual(NONE);
  });

  it('draws nothing when no organisational event is ahead', () => {
    const { container } = setup([ev('Done', D0), ev('Race', D0 + 5 * HOUR, HOUR, 0)], D0 + HOUR);
    expect(container.querySelector('hr')).toBeNull();
    expect(container.querySelector('.orgaText')).toBeNull();
  });

  it.each([
    ['10:00.000 ahead', 10 * MIN, NONE],
    ['9:59.999 ahead', 10 * MIN - 1, FLASH_RED],
    ['the start instant', 0, FLASH_RED],
  ])('at %s', (_at, ahead, want) => {
    const { look } = setup([ev('Briefing', D0 + 12 * HOUR)], D0 + 12 * HOUR - ahead);
    expect(look()).toEqual(want);
  });

  it('shows time, name and day count for a later day and highlights only within the threshold', async () => {
    const start = D0 + DAY + 5 * MIN;
    const { cells, look } = setup([ev('Scrutineering', start)], D0 + 20 * HOUR);
    expect(cells()).toEqual(['00:05', 'Scrutineering', '1 Day']);
    expect(look()).toEqual(NONE);
    nowStore.set(D0 + 23 * HOUR + 58 * MIN);
    await tick();
    expect(cells()).toEqual(['00:05', 'Scrutineering', '1 Day']);
    expect(look()).toEqual(FLASH_RED);
  });

  it('shows a negative day count for an event still running from an earlier zone day', () => {
    const { cells } = setup([ev('Night shift', D0 + 22 * HOUR, 4 * HOUR)], D0 + DAY + HOUR, 'UTC');
    expect(cells()).toEqual(['22:00', 'Night shift', '-1 Days']);
  });

  it('reads the start in the schedule zone', () => {
    const { cells } = setup([ev('Briefing', D0 + 22 * HOUR)], D0 + 21 * HOUR, 'UTC+3');
    // 22:00 UTC is 01:00 of the next day at UTC+3, and so is the effective now (00:00).
    expect(cells()).toEqual(['01:00', 'Briefing', '01:00:00']);
  });

  it('shows a steady rule as a background and never applies a threshold of 0', () => {
    const steady = setup([ev('Briefing', D0 + 12 * HOUR)], D0 + 12 * HOUR - 20 * MIN, 'UTC', (s) => {
      s.highlights.orgaWarning = { threshold: 30, color: '#ffaa00', flashing: false, speed: 1 };
    });
    expect(steady.look()).toEqual({ background: 'rgb(255, 170, 0)', hl: '#ffaa00', flash: false });
    cleanup();
    const never = setup([ev('Briefing', D0 + 12 * HOUR)], D0 + 12 * HOUR, 'UTC', (s) => {
      s.highlights.orgaWarning.threshold = 0;
    });
    expect(never.look()).toEqual(NONE);
  });

  it('falls back to the built-in rule and size and uses the orgaBar colour, not futureOrga', () => {
    const { bar, look } = setup([ev('Briefing', D0 + 12 * HOUR)], D0 + 12 * HOUR - 5 * MIN, 'UTC', (s) => {
      delete (s as Partial<Settings>).highlights;
      s.fontSizes.orgaBar = 0;
      s.colors.futureOrga = '#0000ff';
      s.colors.orgaBar = '#00ff00';
    });
    expect(look()).toEqual(FLASH_RED);
    expect(bar()!.style.fontSize).toBe('5vh');
    expect(bar()!.style.color).toBe('rgb(0, 255, 0)');
  });
});
