import type { CurrentState, DisplayEvent, ImportPreview, ScreenState, ScreensStatus, Settings } from './types';

// The only module that touches the native transport. The window shell installs
// window.vantreo.App (one promise-returning function per bound operation) and
// window.vantreo.openInBrowser.

type Transport = {
  App: Record<string, (...args: unknown[]) => Promise<unknown>>;
  openInBrowser: (url: string) => Promise<unknown> | void;
};

declare global {
  interface Window {
    vantreo?: Transport;
  }
}

function transport(): Transport {
  const t = window.vantreo;
  if (!t) throw new Error('bridge not available');
  return t;
}

function call<T>(name: string, ...args: unknown[]): Promise<T> {
  try {
    return transport().App[name](...args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e instanceof Error ? e : new Error(String(e)));
  }
}

export const bridgeClient = {
  GetState: () => call<CurrentState>('GetState'),
  AddEvent: (name: string, startTime: number, duration: number, type: number) =>
    call<DisplayEvent>('AddEvent', name, startTime, duration, type),
  UpdateEvent: (id: string, name: string, startTime: number, duration: number, type: number) =>
    call<void>('UpdateEvent', id, name, startTime, duration, type),
  DeleteEvent: (id: string) => call<void>('DeleteEvent', id),
  ResetAll: () => call<void>('ResetAll'),
  SetTimezone: (label: string) => call<void>('SetTimezone', label),
  GetAvailableTimezones: () => call<string[]>('GetAvailableTimezones'),
  ExportEventsCSV: () => call<void>('ExportEventsCSV'),
  /** Resolves to the number of events left out for instants the calendar format cannot hold. */
  ExportEventsICS: () => call<number>('ExportEventsICS'),
  /** Null when the operator cancelled the dialog. */
  PreviewImport: () => call<ImportPreview | null>('PreviewImport'),
  ApplyImport: (removeMissing: boolean) => call<void>('ApplyImport', removeMissing),
  SaveConfig: (name: string) => call<void>('SaveConfig', name),
  LoadConfig: (name: string) => call<void>('LoadConfig', name),
  DeleteConfig: (name: string) => call<void>('DeleteConfig', name),
  RenameConfig: (oldName: string, newName: string) => call<void>('RenameConfig', oldName, newName),
  ListConfigs: () => call<string[] | null>('ListConfigs'),
  SaveSettingsConfig: (name: string) => call<void>('SaveSettingsConfig', name),
  LoadSettingsConfig: (name: string) => call<void>('LoadSettingsConfig', name),
  DeleteSettingsConfig: (name: string) => call<void>('DeleteSettingsConfig', name),
  RenameSettingsConfig: (oldName: string, newName: string) =>
    call<void>('RenameSettingsConfig', oldName, newName),
  ListSettingsConfigs: () => call<string[] | null>('ListSettingsConfigs'),
  GetDefaultSettings: () => call<Settings>('GetDefaultSettings'),
  PickLogo: () => call<string>('PickLogo'),
  UpdateSettings: (settings: Settings) => call<void>('UpdateSettings', settings),
  GetScreen: () => call<ScreenState>('GetScreen'),
  SetFullscreen: (on: boolean) => call<ScreenState>('SetFullscreen', on),
  SetMonitor: (id: string) => call<ScreenState>('SetMonitor', id),
  SetKeepScreenOn: (on: boolean) => call<ScreenState>('SetKeepScreenOn', on),
  SetStartWithComputer: (on: boolean) => call<ScreenState>('SetStartWithComputer', on),
  GetScreens: () => call<ScreensStatus>('GetScreens'),
  SetScreens: (enabled: boolean, port: number) => call<ScreensStatus>('SetScreens', enabled, port),
  NewScreensAddress: () => call<ScreensStatus>('NewScreensAddress'),
  /** The board as the main window shows it, as JSON text, for the other screens. */
  PublishBoard: (board: string) => call<void>('PublishBoard', board),
  /** Opens the address in the system browser; not awaited by callers. */
  openInBrowser: (url: string): void => {
    try {
      void Promise.resolve(transport().openInBrowser(url)).catch((e) => console.error(e));
    } catch (e) {
      console.error(e);
    }
  },
};

export type BridgeClient = typeof bridgeClient;

/** Message text of a failed bridge call, as the back end wrote it. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return String(e);
}
