import { flushSync } from 'svelte';
import { bridgeClient, errorText } from './bridge';
import type { BridgeClient } from './bridge';
import { activeSchedule, nowStore, saveErrorStore, scheduleOf, stateStore } from './stores';
import type { CurrentState } from './types';

export const TICK_MS = 1000;

/** Fills both stores from the back end once; a failure leaves the defaults. */
export async function initialLoad(client: Pick<BridgeClient, 'GetState'> = bridgeClient): Promise<void> {
  try {
    const state = await client.GetState();
    stateStore.set(state);
    activeSchedule.set(scheduleOf(state));
  } catch (e) {
    console.error('Failed to load state:', e);
  }
}

/** How the back end begins a refusal for a state file that could not be written. */
const SAVE_FAILURE = 'cannot save the state';

/**
 * Runs a bridge call that changes what the back end stores, then reloads the
 * state into stateStore. Rejects with the first failure; a failed call reloads
 * nothing. A refused change (a state file that cannot be written) shows in
 * saveErrorStore until a change goes through.
 */
export async function callThenReload(
  call: () => Promise<unknown>,
  client: Pick<BridgeClient, 'GetState'> = bridgeClient,
): Promise<CurrentState> {
  try {
    await call();
  } catch (e) {
    // Only a change the state file did not take; a refusal ("nothing to undo") is the caller's.
    if (errorText(e).startsWith(SAVE_FAILURE)) saveErrorStore.set(errorText(e));
    throw e;
  }
  saveErrorStore.set('');
  const state = await client.GetState();
  stateStore.set(state);
  return state;
}

/**
 * Runs a bridge call that changes what the board shows now (a shift, the red flag, the
 * message), then puts the stored state on the board at once, as ACTIVATE does, so the main
 * window and every other screen follow without another press.
 */
export async function callThenShow(
  call: () => Promise<unknown>,
  client: Pick<BridgeClient, 'GetState'> = bridgeClient,
): Promise<CurrentState> {
  const state = await callThenReload(call, client);
  activeSchedule.set(scheduleOf(state));
  return state;
}

/**
 * Running totals of the page's own work per tick, read by the benchmark.
 * Kept as three numbers so a board that runs for days holds no growing list.
 */
export const tickStats = { ticks: 0, totalMs: 0, maxMs: 0 };

/**
 * Runs n redraws back to back, one simulated second apart, and gives the mean
 * ms of each; for the benchmark, where the live ticks' timing is blurred by
 * the scheduler of a busy machine. Leaves nowStore at the real time.
 */
export function measureTicks(n: number): number {
  const start = Date.now();
  const t0 = performance.now();
  for (let i = 1; i <= n; i++) flushSync(() => nowStore.set(start + i * TICK_MS));
  const ms = (performance.now() - t0) / n;
  flushSync(() => nowStore.set(Date.now()));
  return ms;
}

// How far past the second boundary a tick aims, so a timer that fires a little early still
// lands in the new second.
const TICK_MARGIN_MS = 5;

/**
 * Sets nowStore every second, just after each second boundary of now(): the main window
 * and every other screen (whose now() is the main machine's time) then flip their seconds
 * together. Returns the stop.
 */
export function startTick(now: () => number = Date.now): () => void {
  let id: ReturnType<typeof setTimeout> | undefined;
  const schedule = () => {
    id = setTimeout(tick, TICK_MS - (now() % TICK_MS) + TICK_MARGIN_MS);
  };
  const tick = () => {
    const t0 = performance.now();
    // Redraw now rather than in a later microtask, so the time below is the whole redraw.
    flushSync(() => nowStore.set(now()));
    const ms = performance.now() - t0;
    tickStats.ticks += 1;
    tickStats.totalMs += ms;
    if (ms > tickStats.maxMs) tickStats.maxMs = ms;
    schedule();
  };
  schedule();
  return () => clearTimeout(id);
}
