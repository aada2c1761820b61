// Records as the back end sends and receives them; keys match the JSON forms.

export interface ColorSettings {
  background: string;
  teamname: string;
  clock: string;
  nextName: string;
  nextCountdown: string;
  futureTrack: string;
  futureOrga: string;
  orgaBar: string;
  separators: string;
}

export interface FontSizeSettings {
  teamname: number;
  clock: number;
  nextName: number;
  nextCountdown: number;
  futureTrack: number;
  orgaBar: number;
}

export interface HighlightRule {
  threshold: number;
  color: string;
  flashing: boolean;
  speed: number;
}

export interface HighlightSettings {
  trackWarning: HighlightRule;
  trackUrgent: HighlightRule;
  trackActive: HighlightRule;
  orgaWarning: HighlightRule;
}

export interface Settings {
  offset: number;
  teamname: string;
  logoData: string;
  showLogo: boolean;
  colors: ColorSettings;
  fontSizes: FontSizeSettings;
  highlights: HighlightSettings;
}

/** 0 track event, 1 organisational event. */
export type EventType = number;
export const TRACK = 0;
export const ORGA = 1;

export interface DisplayEvent {
  id: string;
  name: string;
  type: EventType;
  startTime: number;
  duration: number;
  dateStr: string;
  timeStr: string;
  durationMin: number;
}

/** What importing a timetable file would change, before anything changes. */
export interface ImportPreview {
  file: string;
  added: DisplayEvent[];
  changed: { before: DisplayEvent; after: DisplayEvent }[];
  missing: DisplayEvent[];
  skipped: { entry: string; reason: string }[];
}

export interface CurrentState {
  settings: Settings;
  events: DisplayEvent[];
  nextTrackId: string;
  nextOrgaId: string;
  timezone: string;
}

export interface ActiveSchedule {
  events: DisplayEvent[];
  nextTrackId: string;
  nextOrgaId: string;
  timezone: string;
}

/** A monitor the window can be put on, as the Screen section lists it. */
export interface MonitorChoice {
  id: string;
  label: string;
  primary: boolean;
  /** False for the chosen monitor while it is unplugged. */
  connected: boolean;
}

/** The machine-local screen choices (window.json and the autostart entry). */
export interface ScreenState {
  monitors: MonitorChoice[];
  monitor: string;
  fullscreen: boolean;
  keepScreenOn: boolean;
  startWithComputer: boolean;
  /** The program starting with the computer starts when it is in a build folder, not installed; else empty. */
  startWithComputerBuild: string;
}

/** What the "Other screens" section shows. */
export interface ScreensStatus {
  enabled: boolean;
  port: number;
  /** The addresses to open on another screen; empty while off or failing. */
  addresses: string[];
  /** The first address's QR code as an SVG path of unit squares, qrSize modules a side. */
  qrPath: string;
  qrSize: number;
  connected: number;
  /** Why serving failed, such as "Port 47100 is in use"; empty when all is well. */
  error: string;
}

/** The board as the main window shows it, published to other screens. */
export interface PublishedBoard {
  settings: Settings;
  schedule: ActiveSchedule;
  /** Minutes east of UTC of the main machine's local clock. */
  clockZone: number;
}
