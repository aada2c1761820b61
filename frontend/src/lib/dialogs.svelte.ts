/**
 * One opening of a dialog or panel. Every opening is a new value, so an answer
 * that arrives after its opening was closed (or replaced by another) can tell
 * and leaves the dialog on screen alone.
 */
export class Opening<M = string, S = null> {
  constructor(
    readonly mode: M,
    readonly subject: S,
  ) {}
}

/** Whether a dialog or panel is shown, and as which opening. */
export class Dialog<M = string, S = null> {
  // Raw: an opening is compared by identity, never proxied.
  current = $state.raw<Opening<M, S> | null>(null);

  get isOpen(): boolean {
    return this.current !== null;
  }

  /** A new opening, also when one is on screen. */
  open(mode: M, subject: S): Opening<M, S> {
    const opening = new Opening(mode, subject);
    this.current = opening;
    return opening;
  }

  /** Opens unless already open; the opening on screen stays. */
  show(mode: M, subject: S): Opening<M, S> {
    return this.current ?? this.open(mode, subject);
  }

  close(): void {
    this.current = null;
  }
}

/** The settings panel: the one place that knows whether it is open. */
export const settingsPanel = new Dialog<'settings'>();
