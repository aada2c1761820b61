import { activeSchedule, initialSchedule, initialState, nowStore, stateStore } from '../lib/stores';
import type { DisplayEvent, Settings } from '../lib/types';

const MIN = 60_000;

/** An event as the board reads it; the display texts stay empty. */
export function boardEvent(id: string, name: string, start: number, duration: number, type: number): DisplayEvent {
  return { id, name, type, startTime: start, duration, dateStr: '', timeStr: '', durationMin: duration / MIN };
}

/**
 * Sets what a board component reads: the default state with `edit` applied to
 * its settings, `events` as the active schedule (in `timezone` when given) and
 * the clock at `now`.
 */
export function setBoard(events: DisplayEvent[], now: number, timezone?: string, edit?: (s: Settings) => void) {
  const state = initialState();
  edit?.(state.settings);
  stateStore.set(state);
  const schedule = initialSchedule();
  activeSchedule.set({ ...schedule, events, timezone: timezone ?? schedule.timezone });
  nowStore.set(now);
}
