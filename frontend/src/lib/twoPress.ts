/** A destructive action asks for a second press within this time; otherwise it disarms. */
export const DISARM_MS = 3000;

/**
 * The two-press rule of destructive actions: the first press arms, a second press within
 * DISARM_MS acts. onArmed tells the page to show or hide its "press again" hint.
 */
export class TwoPress {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly onArmed: (armed: boolean) => void) {}

  get armed(): boolean {
    return this.timer !== null;
  }

  /** True on the press that acts. */
  press(): boolean {
    if (this.timer === null) {
      this.timer = setTimeout(() => this.disarm(), DISARM_MS);
      this.onArmed(true);
      return false;
    }
    this.disarm();
    return true;
  }

  disarm(): void {
    if (this.timer === null) return;
    clearTimeout(this.timer);
    this.timer = null;
    this.onArmed(false);
  }
}
