import { MINUTE_MS } from './time';
import type { DisplayEvent } from './types';

/**
 * How late (or early) a shifted event starts against its plan: "+15 min", "−5 min" with a
 * real minus sign, rounded to whole minutes; empty when it has no plan or starts on it.
 */
export function delayText(ev: Pick<DisplayEvent, 'startTime' | 'plannedStart'>): string {
  const planned = Number(ev.plannedStart) || 0;
  if (planned === 0) return '';
  const diff = ev.startTime - planned;
  const minutes = Math.sign(diff) * Math.round(Math.abs(diff) / MINUTE_MS);
  if (minutes === 0) return '';
  return minutes > 0 ? `+${minutes} min` : `\u2212${-minutes} min`;
}
