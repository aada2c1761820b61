import { defaultHighlights } from '../lib/defaults';
import { MINUTE_MS, nextEventOfType } from '../lib/time';
import { TRACK, type DisplayEvent, type HighlightRule, type HighlightSettings } from '../lib/types';

type RuleKey = keyof HighlightSettings;

/** The stored rule, or the built-in one in its place when it is missing. */
export function ruleOf(highlights: Partial<HighlightSettings> | null | undefined, key: RuleKey): HighlightRule {
  return highlights?.[key] ?? defaultHighlights[key];
}

/**
 * The rule for the countdown line. timeToStart is Infinity while the event runs
 * or when there is no next event.
 */
export function trackRule(
  highlights: Partial<HighlightSettings> | null | undefined,
  active: boolean,
  timeToStart: number,
): HighlightRule | null {
  if (active) return ruleOf(highlights, 'trackActive');
  const urgent = ruleOf(highlights, 'trackUrgent');
  if (timeToStart < urgent.threshold * MINUTE_MS) return urgent;
  const warning = ruleOf(highlights, 'trackWarning');
  if (timeToStart < warning.threshold * MINUTE_MS) return warning;
  return null;
}

/** The orga bar's rule; a started event has an unbounded time to start. */
export function orgaRule(
  highlights: Partial<HighlightSettings> | null | undefined,
  timeToStart: number,
): HighlightRule | null {
  const warning = ruleOf(highlights, 'orgaWarning');
  return timeToStart < warning.threshold * MINUTE_MS ? warning : null;
}

/** The countdown's band while the red flag is out: red and steady, whatever the settings say. */
export const RED_FLAG_RULE: HighlightRule = { threshold: 0, color: '#ff0000', flashing: false, speed: 1 };

/** The track event that runs at a moment of the computer's clock, as the board finds it then. */
export function runningAt<E extends Pick<DisplayEvent, 'type' | 'startTime' | 'duration'>>(
  events: readonly E[] | null | undefined,
  at: number,
  offset: number,
): E | undefined {
  const session = nextEventOfType(events, TRACK, at, offset);
  return session && session.startTime < at + offset ? session : undefined;
}

// The shortest flash cycle honoured (the settings panel's lower bound), so a
// tiny speed from a hand-edited state file cannot spin the timer.
const MIN_CYCLE_S = 0.1;

/**
 * Svelte action that shows a highlight rule on an element: a steady background,
 * or the hl-flash blink. The blink toggles a class every half cycle instead of
 * running a keyframe animation, which on this web engine repaints every frame.
 * Writes happen only when the rule's look changes, so the once-a-second redraw
 * costs nothing here.
 */
export function highlight(node: HTMLElement, rule: HighlightRule | null) {
  let shown: string | undefined;
  let timer: ReturnType<typeof setInterval> | undefined;

  function stopFlash() {
    if (timer !== undefined) clearInterval(timer);
    timer = undefined;
    node.classList.remove('hl-flash', 'hl-flash-off');
  }

  function apply(r: HighlightRule | null) {
    const key = r ? `${r.color}\n${r.flashing ? 1 : 0}\n${r.speed}` : '';
    if (key === shown) return;
    const wasFlashing = timer !== undefined;
    const oldSpeed = shown?.split('\n')[2];
    shown = key;
    const style = node.style;
    if (style.animation !== 'none') style.animation = 'none';
    if (!r) {
      stopFlash();
      style.removeProperty('--hl-color');
      style.removeProperty('background-color');
      return;
    }
    style.setProperty('--hl-color', r.color);
    if (!r.flashing) {
      stopFlash();
      style.setProperty('background-color', r.color);
      return;
    }
    style.removeProperty('background-color');
    // A colour change alone keeps the blink's rhythm.
    if (wasFlashing && oldSpeed === String(r.speed)) return;
    stopFlash();
    const speed = Number(r.speed);
    // A cycle of no length never shows, as a zero-length animation would not.
    if (!Number.isFinite(speed) || speed <= 0) return;
    const cycle = Math.max(speed, MIN_CYCLE_S);
    node.classList.add('hl-flash');
    timer = setInterval(() => node.classList.toggle('hl-flash-off'), (cycle * 1000) / 2);
  }

  apply(rule);
  return {
    update: apply,
    destroy: stopFlash,
  };
}
