import { writable } from 'svelte/store';
import { copyDefaultSettings } from './defaults';
import type { ActiveSchedule, CurrentState, LiveBoard } from './types';

// svelte/store's writable already has the wanted notify rule: an equal plain
// value notifies nobody, an object or array always notifies.

export function initialState(): CurrentState {
  return { settings: copyDefaultSettings(), events: [], nextTrackId: '', nextOrgaId: '', timezone: '' };
}

export function initialSchedule(): ActiveSchedule {
  return { events: [], nextTrackId: '', nextOrgaId: '', timezone: '' };
}

export const stateStore = writable<CurrentState>(initialState());
export const activeSchedule = writable<ActiveSchedule>(initialSchedule());
export const nowStore = writable<number>(Date.now());
export const eventsPanelOpen = writable<boolean>(false);
/**
 * Minutes east of UTC in which the header clock reads; null reads the computer's own local
 * time. Another screen sets it to the main machine's, so both clocks show the same time.
 */
export const clockZoneStore = writable<number | null>(null);

/** Copies the schedule part of a state answer, as ACTIVATE and the initial load do. */
export function scheduleOf(state: CurrentState): ActiveSchedule {
  return {
    events: state.events,
    nextTrackId: state.nextTrackId,
    nextOrgaId: state.nextOrgaId,
    timezone: state.timezone,
    ...liveOf(state),
  };
}

/** The red flag and the message of a state answer or a published schedule; absent keys are none. */
export function liveOf(from: LiveBoard): Required<LiveBoard> {
  return {
    redFlagSince: Number(from.redFlagSince) || 0,
    message: typeof from.message === 'string' ? from.message : '',
    messageFlash: from.messageFlash === true,
    messageSince: Number(from.messageSince) || 0,
  };
}

/**
 * Why the last change of the schedule or the settings did not reach the state file (the back
 * end then keeps what the file holds); empty once a change is saved again.
 */
export const saveErrorStore = writable<string>('');
