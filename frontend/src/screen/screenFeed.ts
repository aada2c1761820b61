import { writable } from 'svelte/store';
import { activeSchedule, clockZoneStore, initialState, stateStore } from '../lib/stores';
import type { ActiveSchedule, Settings } from '../lib/types';

/**
 * Silence after which a screen says it has lost the main machine, and replaces a stream that
 * stays open without news (the main machine sends news every few seconds).
 */
export const LOST_AFTER_MS = 10_000;
/** Wait before a closed stream is opened again. */
export const REOPEN_MS = 2_000;
/** The longest wait between two tries while the main machine refuses or cannot be reached. */
export const MAX_REOPEN_MS = 60_000;

/** True while no news came from the main machine for LOST_AFTER_MS. */
export const connectionLost = writable<boolean>(false);
/** True once the main machine refused this page's key: the operator made a new address. */
export const keyRefused = writable<boolean>(false);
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
  /** Called once when the key is refused; nothing is tried after it. */
  onRefused?: () => void;
  /** The status of a small request to the main machine, 0 when none came (why a stream closed). */
  probe?: () => Promise<number>;
  clock?: () => number;
  random?: () => number;
}

/** The status the main machine gives this page's address now, 0 when it cannot be reached. */
export async function probeMain(): Promise<number> {
  try {
    return (await fetch('time', { cache: 'no-store' })).status;
  } catch {
    return 0;
  }
}

/**
 * Follows the main machine's board stream: every message is news. A stream the browser gives up
 * on (refused, e.g. "too many screens") is opened again after a wait that doubles with every
 * failed try, with some spread so refused screens do not all come back at once; a stream silent
 * for LOST_AFTER_MS is replaced; a refused key ends it all. Returns the stop.
 */
export function followBoard({
  open = () => new EventSource('events'),
  onConnect = () => {},
  onRefused = () => {},
  probe = probeMain,
  clock = () => performance.now(),
  random = Math.random,
}: FeedOptions = {}): () => void {
  let lastNews = clock();
  let openedAt = lastNews;
  let source: Source | undefined;
  let reopen: ReturnType<typeof setTimeout> | undefined;
  let failures = 0;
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

  const drop = () => {
    if (!source) return;
    source.onopen = null;
    source.onerror = null;
    source.close();
    source = undefined;
  };

  const stop = () => {
    stopped = true;
    clearInterval(watch);
    clearTimeout(reopen);
    reopen = undefined;
    drop();
  };

  const tryAgain = () => {
    const wait = Math.min(MAX_REOPEN_MS, REOPEN_MS * 2 ** failures) * (1 + random() / 2);
    failures += 1;
    reopen = setTimeout(() => {
      reopen = undefined;
      connect();
    }, wait);
  };

  const closed = (gone: Source) => {
    if (gone !== source) return;
    // Without a source the silence watch leaves the wait alone.
    drop();
    void probe().then((status) => {
      if (stopped) return;
      if (status === 403) {
        stop();
        connectionLost.set(false);
        keyRefused.set(true);
        onRefused();
        return;
      }
      tryAgain();
    });
  };

  function connect() {
    if (stopped) return;
    const current = open();
    source = current;
    openedAt = clock();
    listen('settings', applySettings);
    listen('schedule', applySchedule);
    listen('alive', () => {});
    current.onopen = () => {
      failures = 0;
      onConnect();
    };
    // The browser retries by itself unless it gave up (a refused answer: a new key, too many screens).
    current.onerror = () => {
      if (current.readyState === 2) closed(current);
    };
  }

  connect();
  const watch = setInterval(() => {
    const now = clock();
    if (now - lastNews > LOST_AFTER_MS) connectionLost.set(true);
    // An open stream that brings nothing (a sleeping access point, a stale NAT entry) never ends
    // by itself: a new one finds out whether the main machine is there.
    if (source && now - Math.max(lastNews, openedAt) > LOST_AFTER_MS) {
      drop();
      connect();
    }
  }, 1000);
  return stop;
}
