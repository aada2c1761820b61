/** How long a destructive button waits for its second press, showing "Confirm?". */
export const CONFIRM_MS = 3000;

/**
 * A destructive action takes two presses: the first arms the button ("Confirm?") for CONFIRM_MS,
 * the second within that time acts.
 */
export class TwoPress {
  armed = $state(false);
  #timer: ReturnType<typeof setTimeout> | undefined;

  /** True when this press is the second one and the action should run now. */
  press(): boolean {
    clearTimeout(this.#timer);
    if (this.armed) {
      this.armed = false;
      return true;
    }
    this.armed = true;
    this.#timer = setTimeout(() => (this.armed = false), CONFIRM_MS);
    return false;
  }

  disarm(): void {
    clearTimeout(this.#timer);
    this.armed = false;
  }
}
