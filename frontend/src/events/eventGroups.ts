import type { ActiveSchedule, CurrentState, DisplayEvent } from '../lib/types';

export interface DateGroup {
  date: string;
  events: DisplayEvent[];
}

/** Cuts an ordered event list into runs of equal `dateStr`; the back end's order gives one run per day. */
export function dateGroups(events: readonly DisplayEvent[]): DateGroup[] {
  const groups: DateGroup[] = [];
  let current: DateGroup | null = null;
  for (const ev of events) {
    if (current === null || ev.dateStr !== current.date) {
      current = { date: ev.dateStr, events: [] };
      groups.push(current);
    }
    current.events.push(ev);
  }
  return groups;
}

/** An event is past once its end lies strictly before the effective now. */
export function isPast(ev: DisplayEvent, now: number, offset: number): boolean {
  return ev.startTime + ev.duration < now + offset;
}

/**
 * Whether the board's schedule differs from the stored one. Only what the
 * board draws counts: zone, order, and each event's id, name, times and type.
 */
export function schedulesDiffer(active: ActiveSchedule, stored: CurrentState): boolean {
  if (active.timezone !== stored.timezone) return true;
  const a = active.events;
  const b = stored.events;
  if (a.length !== b.length) return true;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (
      x.id !== y.id ||
      x.name !== y.name ||
      x.startTime !== y.startTime ||
      x.duration !== y.duration ||
      x.type !== y.type
    ) {
      return true;
    }
  }
  return false;
}
