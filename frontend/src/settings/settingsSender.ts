import { bridgeClient, errorText } from '../lib/bridge';
import { saveErrorStore } from '../lib/stores';
import type { Settings } from '../lib/types';

// Sends the panel's settings to the back end 300 ms after the last change of a
// burst. Sends go out one after another: each bridge call runs on a thread of
// its own, so two overlapping sends could land in the wrong order and leave an
// older record stored. A preset save or load first waits for the pending send,
// or that send would land afterwards and silently overwrite what was loaded.

export const SEND_DELAY_MS = 300;

let timer: ReturnType<typeof setTimeout> | undefined;
let pending: Settings | null = null;
let sending: Promise<void> = Promise.resolve();

/** Sends the record once the burst of changes has been quiet for 300 ms. */
export function scheduleSettingsSend(record: Settings): void {
  pending = record;
  clearTimeout(timer);
  timer = setTimeout(() => void flushSettingsSend(), SEND_DELAY_MS);
}

/** Sends a pending record at once; resolves when every send so far has answered. */
export function flushSettingsSend(): Promise<void> {
  clearTimeout(timer);
  timer = undefined;
  if (pending) {
    const record = pending;
    pending = null;
    // A refused send shows in the panels; a later send carries the whole record again.
    sending = sending
      .then(() => bridgeClient.UpdateSettings(record))
      .then(
        () => saveErrorStore.set(''),
        (e) => saveErrorStore.set(errorText(e)),
      );
  }
  return sending;
}

/** Forgets any pending send; for tests. */
export function resetSettingsSender(): void {
  clearTimeout(timer);
  timer = undefined;
  pending = null;
  sending = Promise.resolve();
}
