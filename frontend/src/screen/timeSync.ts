/** One request for the main machine's time: when it left and came back here, and the answer. */
export interface TimeSample {
  sent: number;
  received: number;
  main: number;
}

/** Pairs asked at each measurement. */
export const SAMPLES = 5;
/** A new measurement this often. */
export const RESYNC_MS = 60_000;

/**
 * The offset to add to this device's clock to read the main machine's: from the sample with
 * the shortest round trip, taking half of that trip as the answer's delay. Null without samples.
 */
export function offsetFrom(samples: readonly TimeSample[]): number | null {
  let best: TimeSample | undefined;
  for (const s of samples) {
    if (s.received < s.sent) continue;
    if (!best || s.received - s.sent < best.received - best.sent) best = s;
  }
  if (!best) return null;
  return best.main + (best.received - best.sent) / 2 - best.received;
}

/** Asks the main machine's time n times, one after the other; failed requests give no sample. */
export async function measureOffset(
  askMain: () => Promise<number>,
  clock: () => number = Date.now,
  n: number = SAMPLES,
): Promise<number | null> {
  const samples: TimeSample[] = [];
  for (let i = 0; i < n; i++) {
    try {
      const sent = clock();
      const main = await askMain();
      samples.push({ sent, received: clock(), main });
    } catch {
      // A lost answer is simply one sample fewer.
    }
  }
  return offsetFrom(samples);
}

/** The main machine's time as the screen's own "time" resource gives it. */
export async function fetchMainTime(): Promise<number> {
  const answer = await fetch('time', { cache: 'no-store' });
  if (!answer.ok) throw new Error(`time: ${answer.status}`);
  const body = (await answer.json()) as { now?: unknown };
  if (typeof body.now !== 'number') throw new Error('time: no number');
  return body.now;
}
