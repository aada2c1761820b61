import { errorText } from './bridge';
import { callThenReload } from './load';

export const DELETE_ARM_MS = 3000;
export const CLOSE_AFTER_SAVE_MS = 1200;

/** The bridge operations on one folder of named files. */
export interface NamedFileCalls {
  list(): Promise<string[] | null>;
  save(name: string): Promise<unknown>;
  load(name: string): Promise<unknown>;
  rename(oldName: string, newName: string): Promise<unknown>;
  remove(name: string): Promise<unknown>;
}

export interface NamedFilesOptions {
  calls: NamedFileCalls;
  texts: {
    /** The green line after a save. */
    saved: string;
    /** Alert prefix when a load fails. */
    loadFailed: string;
    /** Console label when a delete fails. */
    deleteFailed: string;
  };
  /** The opening on screen, null while closed; an answer acts only on the opening that asked. */
  current(): object | null;
  /** Reports "close" to the host, which hides the dialog. */
  close(): void;
}

/**
 * What a dialog for named copies (event configurations, settings presets)
 * keeps between its openings: the save form and the list with its delete
 * arming and rename state. The dialog decides what an opening sets up.
 */
export class NamedFiles {
  saveName = $state('');
  /** The name is fixed by the dialog: the field is disabled and Save replaces without asking. */
  saveLocked = $state(false);
  saveError = $state('');
  overwriteArmed = $state(false);
  successMessage = $state('');
  names = $state<string[]>([]);
  loading = $state(false);
  deleteArmedFor = $state('');
  renaming = $state('');
  renameText = $state('');
  renameError = $state('');

  private readonly options: NamedFilesOptions;
  private lastOpening: object | null = null;
  private closeTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(options: NamedFilesOptions) {
    this.options = options;
  }

  /** True when `opening` is a new one, which then has to be set up. */
  beginOpening(opening: object | null): boolean {
    if (opening === null || opening === this.lastOpening) return false;
    this.lastOpening = opening;
    // A close still pending from the last save must not close this opening.
    this.cancelClose();
    return true;
  }

  /** Stops a pending close; for the owner's destruction. */
  cancelClose() {
    clearTimeout(this.closeTimer);
    this.closeTimer = undefined;
  }

  close() {
    this.options.close();
  }

  /** Whether `asked` is still the opening on screen. */
  private holds(asked: object | null): boolean {
    return asked !== null && this.options.current() === asked;
  }

  resetSave() {
    this.saveError = '';
    this.overwriteArmed = false;
    this.successMessage = '';
    this.saveLocked = false;
  }

  /** Any non-empty change of the name asks the overwrite question again. */
  setSaveName(value: string) {
    this.saveName = value;
    if (value !== '' && !this.saveLocked) {
      this.overwriteArmed = false;
      this.successMessage = '';
    }
  }

  async save() {
    const asked = this.options.current();
    const name = this.saveName.trim();
    if (name === '') {
      this.saveError = 'Please enter a name.';
      return;
    }
    if (!this.overwriteArmed && !this.saveLocked) {
      let existing: string[] | null = null;
      try {
        existing = await this.options.calls.list();
      } catch {
        // The check is a courtesy; without a list the save goes ahead.
      }
      if (!this.holds(asked)) return;
      if (existing?.includes(name)) {
        this.saveError = '';
        this.overwriteArmed = true;
        return;
      }
    }
    try {
      await this.options.calls.save(name);
    } catch (e) {
      if (!this.holds(asked)) return;
      this.saveError = 'Error: ' + errorText(e);
      this.overwriteArmed = false;
      return;
    }
    // The copy is saved; a later opening or a closed dialog hears nothing of it.
    if (!this.holds(asked)) return;
    this.overwriteArmed = false;
    this.saveError = '';
    this.successMessage = this.options.texts.saved;
    // The first success closes; a later one within the delay finds it pending.
    this.closeTimer ??= setTimeout(() => {
      this.closeTimer = undefined;
      if (this.holds(asked)) this.close();
    }, CLOSE_AFTER_SAVE_MS);
  }

  async refresh() {
    const asked = this.options.current();
    this.loading = true;
    this.deleteArmedFor = '';
    this.renaming = '';
    this.renameError = '';
    let names: string[];
    try {
      names = (await this.options.calls.list()) ?? [];
    } catch {
      names = [];
    }
    if (!this.holds(asked)) return;
    this.names = names;
    this.loading = false;
  }

  async load(name: string) {
    const asked = this.options.current();
    try {
      await callThenReload(() => this.options.calls.load(name));
    } catch (e) {
      // Told also when the dialog has gone: the operator asked for this load.
      window.alert(this.options.texts.loadFailed + errorText(e));
      return;
    }
    if (this.holds(asked)) this.close();
  }

  async deletePressed(name: string) {
    if (this.deleteArmedFor !== name) {
      this.deleteArmedFor = name;
      // Never cancelled: an earlier row's timer also disarms a row armed after it.
      setTimeout(() => (this.deleteArmedFor = ''), DELETE_ARM_MS);
      return;
    }
    const asked = this.options.current();
    try {
      await this.options.calls.remove(name);
    } catch (e) {
      console.error(this.options.texts.deleteFailed, e);
      return;
    }
    if (!this.holds(asked)) return;
    this.deleteArmedFor = '';
    await this.refresh();
  }

  startRename(name: string) {
    this.renaming = name;
    this.renameText = name;
    this.renameError = '';
  }

  cancelRename() {
    this.renaming = '';
    this.renameText = '';
    this.renameError = '';
  }

  async commitRename() {
    const oldName = this.renaming;
    const newName = this.renameText.trim();
    if (newName === '') {
      this.renameError = 'Name cannot be empty.';
      return;
    }
    if (newName === oldName) {
      this.cancelRename();
      return;
    }
    const asked = this.options.current();
    try {
      await this.options.calls.rename(oldName, newName);
    } catch (e) {
      if (this.holds(asked)) this.renameError = errorText(e);
      return;
    }
    if (!this.holds(asked)) return;
    this.cancelRename();
    await this.refresh();
  }
}
