import { get } from 'svelte/store';
import { bridgeClient, type BridgeClient } from './bridge';
import { activeSchedule, stateStore } from './stores';
import type { ActiveSchedule, CurrentState, PublishedBoard } from './types';

/** The shortest gap between two publications of the board. */
export const PUBLISH_GAP_MS = 200;
/** Published again this often even when nothing changed (the clock's zone may have). */
export const REPUBLISH_MS = 60_000;

// Each publication carries a number larger than any before it, also across a reload of the page
// (a later load starts higher: at most 5 publications a second never reach the next millisecond's
// thousand), so the back end can drop one that arrives after a newer one.
let lastSeq = Math.floor(performance.timeOrigin) * 1000 - 1;

/** The number of the next publication. */
export function nextSeq(): number {
  lastSeq += 1;
  return lastSeq;
}

/** The board as the main window shows it: settings as edited, schedule as last activated. */
export function boardOf(state: CurrentState, schedule: ActiveSchedule, now: number): PublishedBoard {
  return {
    settings: state.settings,
    schedule: {
      events: schedule.events,
      nextTrackId: schedule.nextTrackId,
      nextOrgaId: schedule.nextOrgaId,
      timezone: schedule.timezone,
    },
    clockZone: -new Date(now).getTimezoneOffset(),
  };
}

/**
 * Sends the board to the back end for other screens whenever either store changes: right away
 * when the last send is PUBLISH_GAP_MS ago, else once at the end of the gap with the latest
 * board. Returns the stop.
 */
export function startPublishing(client: Pick<BridgeClient, 'PublishBoard'> = bridgeClient): () => void {
  let lastSent = -Infinity;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const send = () => {
    timer = undefined;
    lastSent = Date.now();
    const text = JSON.stringify({ ...boardOf(get(stateStore), get(activeSchedule), lastSent), seq: nextSeq() });
    client.PublishBoard(text).catch(() => {
      // Not reported: the screens keep the board they had, and the next change tries again.
    });
  };
  // Even without a wait the send goes to a task of its own, so the stores written together
  // (ACTIVATE writes both) leave in one publication.
  const changed = () => {
    if (timer !== undefined) return;
    timer = setTimeout(send, Math.max(0, lastSent + PUBLISH_GAP_MS - Date.now()));
  };

  const stops = [stateStore.subscribe(changed), activeSchedule.subscribe(changed)];
  const again = setInterval(changed, REPUBLISH_MS);
  return () => {
    stops.forEach((stop) => stop());
    clearInterval(again);
    clearTimeout(timer);
  };
}
