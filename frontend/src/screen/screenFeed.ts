import { writable } from 'svelte/store';
import { activeSchedule, clockZoneStore, initialState, liveOf, stateStore } from '../lib/stores';
import type { ActiveSchedule, Settings } from '../lib/types';

/** Silence after which a screen says it has lost the main machine. */
export const LOST_AFTER_MS = 10_000;
/** Wait before a closed stream is opened again. */
export const REOPEN_MS = 2_000;

/** True while no news came from the main machine for LOST_AFTER_MS. */
export const connectionLost = writable<boolean>(false);
/** True once the main machine's board arrived: until then the page's defaults are no board to show. */
export const boardReceived = writable<boolean>(false);

interface SettingsMessage {
  settings: Settings;
  logo: string;
  clockZone: number | null;
}

/** Puts a "settings" message on the board. The logo comes from its own cached address. */
export function applySettings(data: string): void {
  const message = JSON.parse(data) as SettingsMessage;
  const logoData = message.logo ? `logo?v=${encodeURIComponent(message.logo)}` : '';
  stateStore.set({ ...initialState(), settings: { ...message.settings, logoData } });
  clockZoneStore.set(typeof message.clockZone === 'number' ? message.clockZone : null);
  boardReceived.set(true);
}

/** Puts a "schedule" message on the board. */
export function applySchedule(data: string): void {
  const schedule = JSON.parse(data) as ActiveSchedule;
  activeSchedule.set({
    events: schedule.events ?? [],
    nextTrackId: schedule.nextTrackId ?? '',
    nextOrgaId: schedule.nextOrgaId ?? '',
    timezone: schedule.timezone ?? '',
    ...liveOf(schedule),
  });
}

/** What followBoard needs of an EventSource (tests give a stand-in). */
export interface Source {
  readonly readyState: number;
  onopen: ((ev: Event) => unknown) | null;
  onerror: ((ev: Event) => unknown) | null;
  addEventListener(name: string, listener: (e: Event) => void): void;
  close(): void;
}

export interface FeedOptions {
  open?: () => Source;
  /** Called at every (re)connection: the time sync runs then. */
  onConnect?: () => void;
  clock?: () => number;
}

/**
 * Follows the main machine's board stream: every message is news; a stream the browser gives
 * up on is opened again. Returns the stop.
 */
export function followBoard({
  open = () => new EventSource('events'),
  onConnect = () => {},
  clock = () => performance.now(),
}: FeedOptions = {}): () => void {
  let lastNews = clock();
  let source: Source | undefined;
  let reopen: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;

  const news = () => {
    lastNews = clock();
    connectionLost.set(false);
  };
  const listen = (name: string, apply: (data: string) => void) =>
    source?.addEventListener(name, (e: Event) => {
      news();
      try {
        apply((e as MessageEvent<string>).data);
      } catch (err) {
        console.error(`bad ${name} message:`, err);
      }
    });

  const connect = () => {
    if (stopped) return;
    source = open();
    listen('settings', applySettings);
    listen('schedule', applySchedule);
    listen('alive', () => {});
    source.onopen = () => onConnect();
    source.onerror = () => {
      // The browser retries by itself unless it gave up (a refused answer such as a new key).
      if (source?.readyState === 2 && reopen === undefined) {
        source.close();
        reopen = setTimeout(() => {
          reopen = undefined;
          connect();
        }, REOPEN_MS);
      }
    };
  };

  connect();
  const watch = setInterval(() => {
    if (clock() - lastNews > LOST_AFTER_MS) connectionLost.set(true);
  }, 1000);
  return () => {
    stopped = true;
    clearInterval(watch);
    clearTimeout(reopen);
    source?.close();
  };
}
