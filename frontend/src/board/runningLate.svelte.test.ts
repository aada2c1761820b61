import { cleanup, render } from '@testing-library/svelte';
import { tick } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { activeSchedule, nowStore } from '../lib/stores';
import type { DisplayEvent, LiveBoard } from '../lib/types';
import HeaderBlock from './HeaderBlock.svelte';
import MessageBand from './MessageBand.svelte';
import OrgaBar from './OrgaBar.svelte';
import UpcomingEvents from './UpcomingEvents.svelte';
import { MESSAGE_FLASH_MS } from './message';
import { boardEvent, setBoard } from './testBoard';

const MIN = 60_000;
const T = Date.UTC(2026, 4, 16, 13, 0);

function shifted(id: string, name: string, start: number, planned: number, type = 0): DisplayEvent {
  return { ...boardEvent(id, name, start, 30 * MIN, type), plannedStart: planned };
}

// A day shifted from Q1 on by 20 min, the orga debrief 5 min early.
const day = [
  boardEvent('fp', 'FP1', T - 60 * MIN, 30 * MIN, 0),
  shifted('q1', 'Q1', T + 20 * MIN, T),
  shifted('q2', 'Q2', T + 80 * MIN, T + 60 * MIN),
  shifted('q3', 'Q3', T + 140 * MIN, T + 140 * MIN),
  shifted('db', 'Debrief', T + 55 * MIN, T + 60 * MIN, 1),
];

function board(events: DisplayEvent[], now: number, live: LiveBoard = {}) {
  setBoard(events, now, 'UTC');
  activeSchedule.update((s) => ({ ...s, ...live }));
  const header = render(HeaderBlock).container;
  const upcoming = render(UpcomingEvents).container;
  const orga = render(OrgaBar).container;
  const message = render(MessageBand).container;
  const text = (c: Element, sel: string) => [...c.querySelectorAll(sel)].map((e) => e.textContent);
  return {
    name: () => header.querySelector('.mainText')!.textContent!.trim(),
    time: () => header.querySelector<HTMLElement>('.mainTime')!,
    startColumn: () => text(upcoming, '.future-event-row .future-col:last-child'),
    orgaCells: () => text(orga, '.orga-col'),
    band: () => message.querySelector<HTMLElement>('.message-band'),
  };
}

describe('the board of a day running late', () => {
  afterEach(() => cleanup());

  it('shows each delay beside the main line, the upcoming start and the orga time', () => {
    const b = board(day, T - 10 * MIN);
    expect(b.name()).toBe('Q1+20 min');
    expect(b.startColumn()).toEqual(['13:20+20 min', '14:20+20 min']);
    expect(b.orgaCells()[0]).toBe('13:55\u22125 min');
  });

  it('shows no delay for the running session nor for an event back on its plan', () => {
    const b = board(day, T + 25 * MIN);
    expect(b.name()).toBe('PITLANE OPEN');
    // Q3 was shifted and brought back: its plan equals its start.
    expect(b.startColumn()).toEqual(['14:20+20 min', '15:20']);
  });

  it('freezes the countdown of the stopped session on a steady red band', async () => {
    // Q1 runs 13:20 to 13:50; the red flag came out at 13:32:15.
    const since = T + 32 * MIN + 15_000;
    const b = board(day, since + 5 * MIN, { redFlagSince: since });
    expect(b.name()).toBe('RED FLAG');
    expect(b.time().textContent).toBe('17:45');
    expect(b.time().style.backgroundColor).toBe('rgb(255, 0, 0)');
    expect(b.time().classList.contains('hl-flash')).toBe(false);
    // Past the session's planned end the board still stands on it.
    nowStore.set(T + 90 * MIN);
    await tick();
    expect(b.name()).toBe('RED FLAG');
    expect(b.time().textContent).toBe('17:45');
    // Resumed: the session counts down again.
    activeSchedule.update((s) => ({ ...s, redFlagSince: 0 }));
    nowStore.set(since + 5 * MIN);
    await tick();
    expect(b.name()).toBe('PITLANE OPEN');
    expect(b.time().textContent).toBe('12:45');
    expect(b.time().style.backgroundColor).toBe('rgb(0, 255, 0)');
  });

  it('says RED FLAG even when the stopped session left the schedule', () => {
    const b = board([boardEvent('x', 'Race', T + 60 * MIN, 30 * MIN, 0)], T, { redFlagSince: T - MIN });
    expect(b.name()).toBe('RED FLAG');
    expect(b.time().style.backgroundColor).toBe('rgb(255, 0, 0)');
  });

  it('flashes a message for its first 10 s, in step on every screen, then holds it steady', async () => {
    const since = T + 400;
    const b = board(day, since, { message: 'Q2 delayed', messageFlash: true, messageSince: since });
    const looks: string[] = [];
    for (let s = 0; s <= MESSAGE_FLASH_MS / 1000 + 1; s++) {
      nowStore.set(since + s * 1000);
      await tick();
      const band = b.band()!;
      expect(band.textContent!.trim()).toBe('Q2 delayed');
      looks.push(band.classList.contains('message-dark') ? 'dark' : band.classList.contains('message-flash') ? 'lit' : 'steady');
    }
    expect(looks).toEqual(['lit', 'dark', 'lit', 'dark', 'lit', 'dark', 'lit', 'dark', 'lit', 'dark', 'steady', 'steady']);
    activeSchedule.update((s) => ({ ...s, message: '' }));
    await tick();
    expect(b.band()).toBeNull();
  });

  it('holds a message without flash steady from the start', () => {
    const b = board(day, T, { message: 'Track closed', messageFlash: false, messageSince: T });
    expect(b.band()!.classList.contains('message-flash')).toBe(false);
    expect(b.band()!.getAttribute('role')).toBe('status');
  });
});
