import { initialState } from '../lib/stores';
import type { CurrentState, DisplayEvent } from '../lib/types';

/** A display event with plausible texts; tests override what they look at. */
export function ev(over: Partial<DisplayEvent> & { id: string }): DisplayEvent {
  return {
    name: over.id,
    type: 0,
    startTime: Date.UTC(2026, 5, 12, 9, 0),
    duration: 45 * 60_000,
    dateStr: '12.06.2026',
    timeStr: '09:00',
    durationMin: 45,
    ...over,
  };
}

export function stateWith(events: DisplayEvent[], timezone = 'UTC', offset = 0): CurrentState {
  const s = initialState();
  s.settings.offset = offset;
  return { ...s, events, timezone };
}
