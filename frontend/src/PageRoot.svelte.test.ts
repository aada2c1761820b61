import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { tick } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { probeFor, probes } from './frame/testing/probes';
import { settingsPanel } from './lib/dialogs.svelte';
import { activeSchedule, eventsPanelOpen, initialSchedule, initialState, nowStore, stateStore } from './lib/stores';
import type { CurrentState, DisplayEvent } from './lib/types';
import PageRoot from './PageRoot.svelte';

vi.mock('./events/EventsPanel.svelte', async () => ({ default: (await import('./frame/testing/probes')).probeFor('EventsPanel') }));
vi.mock('./events/EventForm.svelte', async () => ({ default: (await import('./frame/testing/probes')).probeFor('EventForm') }));
vi.mock('./events/EventConfigsDialog.svelte', async () => ({
  default: (await import('./frame/testing/probes')).probeFor('EventConfigsDialog'),
}));
vi.mock('./settings/SettingsPanel.svelte', async () => ({
  default: (await import('./frame/testing/probes')).probeFor('SettingsPanel'),
}));
void probeFor;

const T = Date.UTC(2026, 4, 16, 12, 0, 0);

function event(id: string, name: string, start: number): DisplayEvent {
  return { id, name, type: 0, startTime: start, duration: 3_600_000, dateStr: '', timeStr: '', durationMin: 60 };
}

function backendState(edit?: (s: CurrentState) => void): CurrentState {
  const s = initialState();
  s.settings.teamname = 'Scuderia Nord';
  s.events = [event('a1b2c3d4', 'Free Practice 1', T + 30 * 60_000)];
  s.timezone = 'UTC+1';
  s.nextTrackId = 'a1b2c3d4';
  edit?.(s);
  return s;
}

let app: Record<string, ReturnType<typeof vi.fn>>;
let openInBrowser: ReturnType<typeof vi.fn>;

function install(getState: () => Promise<unknown>) {
  app = {
    GetState: vi.fn(getState),
    ResetAll: vi.fn(() => Promise.resolve(null)),
  };
  openInBrowser = vi.fn();
  window.vantreo = { App: app as any, openInBrowser: openInBrowser as any };
}

async function settle() {
  for (let i = 0; i < 5; i++) await Promise.resolve();
  await tick();
}

const floating = (title: string) => screen.getByTitle(title);
// PageRoot hides the pointer with this class on the root element; style.css does the rest.
const pointerHidden = () => document.documentElement.classList.contains('pointer-hidden');

describe('PageRoot', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    vi.setSystemTime(T);
    stateStore.set(initialState());
    activeSchedule.set(initialSchedule());
    nowStore.set(T - 60_000);
    eventsPanelOpen.set(false);
    settingsPanel.close();
    for (const k of Object.keys(probes)) delete probes[k];
    install(() => Promise.resolve(backendState()));
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
    delete window.vantreo;
  });

  it('lays out the frame, the board and the hosts in order', async () => {
    const { container } = render(PageRoot);
    await settle();
    const root = container.querySelector('.page-root')!;
    const order = [...root.children].map((c) =>
      c.hasAttribute('data-probe') ? 'probe' : c.className.split(' ')[0],
    );
    expect(order).toEqual([
      'floating-icons',
      'probe', // events panel
      'header-block',
      'mainText',
      'mainTime',
      'table-separator',
      'future-events',
      'footer-bar',
      'floating-help',
      'probe', // event form
      'probe', // configurations dialog
      'probe', // settings panel
    ]);
  });

  it('loads the state into both stores and starts the tick only after the answer', async () => {
    let answer!: (s: CurrentState) => void;
    install(() => new Promise((r) => (answer = r)));
    render(PageRoot);
    await settle();
    vi.advanceTimersByTime(3000);
    expect(get(nowStore)).toBe(T - 60_000);

    answer(backendState());
    await settle();
    expect(get(stateStore).settings.teamname).toBe('Scuderia Nord');
    expect(get(activeSchedule)).toEqual({
      events: backendState().events,
      nextTrackId: 'a1b2c3d4',
      nextOrgaId: '',
      timezone: 'UTC+1',
      // No red flag and no message in this state.
      redFlagSince: 0,
      message: '',
      messageFlash: false,
      messageSince: 0,
    });
    expect(screen.getByText('Free Practice 1', { selector: '.mainText' })).toBeInTheDocument();

    // The tick lands just after each second boundary.
    vi.advanceTimersByTime(1004);
    expect(get(nowStore)).toBe(T - 60_000);
    vi.advanceTimersByTime(1);
    expect(get(nowStore)).toBe(T + 4005);
    vi.advanceTimersByTime(1000);
    expect(get(nowStore)).toBe(T + 5005);
    expect(app.GetState).toHaveBeenCalledTimes(1);
  });

  it('takes a load already asked for instead of asking again, and ticks once it is done', async () => {
    let done!: () => void;
    const loaded = new Promise<void>((r) => (done = r));
    render(PageRoot, { props: { loaded } });
    await settle();
    vi.advanceTimersByTime(3000);
    expect(get(nowStore)).toBe(T - 60_000);

    done();
    await settle();
    vi.advanceTimersByTime(1005);
    expect(get(nowStore)).toBe(T + 4005);
    expect(app.GetState).not.toHaveBeenCalled();
  });

  it('keeps the defaults when the load fails, logs it, and still ticks', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    install(() => Promise.reject(new Error('boom')));
    const { container } = render(PageRoot);
    await settle();
    expect(error).toHaveBeenCalledWith('Failed to load state:', expect.objectContaining({ message: 'boom' }));
    expect(container.querySelector('.headline')).toHaveTextContent('-Teamname-');
    expect(container.querySelector('.future-events')).toBeNull();
    const clock = container.querySelector('.dateTime')!.textContent;
    vi.advanceTimersByTime(1005);
    await tick();
    expect(get(nowStore)).toBe(T + 1005);
    expect(container.querySelector('.dateTime')!.textContent).not.toBe(clock);
  });

  it('stops the tick and the pointer timer when removed', async () => {
    const { unmount } = render(PageRoot);
    await settle();
    unmount();
    const before = get(nowStore);
    vi.advanceTimersByTime(10_000);
    expect(get(nowStore)).toBe(before);
    expect(pointerHidden()).toBe(false);
  });

  it('toggles the events panel with Events and always closes the settings', async () => {
    render(PageRoot);
    await settle();
    await fireEvent.click(floating('Events'));
    expect(get(eventsPanelOpen)).toBe(true);
    await fireEvent.click(floating('Events'));
    expect(get(eventsPanelOpen)).toBe(false);

    await fireEvent.click(floating('Settings'));
    expect(settingsPanel.isOpen).toBe(true);
    await fireEvent.click(floating('Events'));
    expect(settingsPanel.isOpen).toBe(false);
    expect(get(eventsPanelOpen)).toBe(true);
  });

  it('opens the settings with Settings, hides the events panel, and counts real openings only', async () => {
    render(PageRoot);
    await settle();
    eventsPanelOpen.set(true);
    await fireEvent.click(floating('Settings'));
    expect(get(eventsPanelOpen)).toBe(false);
    const first = settingsPanel.current;
    expect(first).not.toBeNull();

    await fireEvent.click(floating('Settings'));
    expect(settingsPanel.current).toBe(first);

    // The panel closes itself.
    settingsPanel.close();
    await tick();
    expect(settingsPanel.isOpen).toBe(false);

    await fireEvent.click(floating('Settings'));
    expect(settingsPanel.current).not.toBeNull();
    expect(settingsPanel.current).not.toBe(first);
  });

  it('shrinks the board into the space left of the settings panel while it is open', async () => {
    window.innerWidth = 1080;
    const { container } = render(PageRoot);
    await settle();
    const root = container.querySelector('.page-root') as HTMLElement;
    expect(root).not.toHaveClass('settings-beside');

    settingsPanel.open('settings', null);
    await tick();
    expect(root).toHaveClass('settings-beside');
    // 540 px of the 1080 go to the panel and its margins.
    expect(root.style.getPropertyValue('--board-zoom')).toBe('0.5');

    settingsPanel.close();
    await tick();
    expect(root).not.toHaveClass('settings-beside');
    expect(root.style.getPropertyValue('--board-zoom')).toBe('1');
    window.innerWidth = 1024;
  });

  it('keeps the floating buttons from passing a press to the page below', async () => {
    render(PageRoot);
    await settle();
    const below = vi.fn();
    document.body.addEventListener('click', below);
    await fireEvent.click(floating('Events'));
    await fireEvent.click(floating('Settings'));
    await fireEvent.click(screen.getByText('Free Practice 1', { selector: '.mainText' }));
    document.body.removeEventListener('click', below);
    // Only the press on the board itself travels on.
    expect(below).toHaveBeenCalledTimes(1);
  });

  it('disables help while the settings are open and closes help when they open', async () => {
    render(PageRoot);
    await settle();
    const help = screen.getByLabelText('Help');
    expect(help).toHaveAttribute('title', 'Help');
    await fireEvent.click(help);
    expect(screen.getByRole('dialog')).toHaveTextContent('Quick Start');

    settingsPanel.open('settings', null);
    await tick();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(help).toBeDisabled();
    expect(help).toHaveAttribute('title', 'Help unavailable while Settings is open');
    help.removeAttribute('disabled'); // a press that gets through anyway
    await fireEvent.click(help);
    expect(screen.queryByRole('dialog')).toBeNull();

    settingsPanel.close();
    await tick();
    expect(help).toBeEnabled();
    expect(help).toHaveAttribute('title', 'Help');
  });

  it('opens the event form for the panel and returns to the panel with a fresh time on close', async () => {
    render(PageRoot);
    await settle();
    const ev = get(stateStore).events[0];
    probes.EventsPanel.onOpenModal('edit', ev);
    await tick();
    const first = probes.EventForm.opening;
    expect(first).toMatchObject({ mode: 'edit', subject: ev });
    probes.EventsPanel.onOpenModal('create', null);
    await tick();
    expect(probes.EventForm.opening).toMatchObject({ mode: 'create', subject: null });
    expect(probes.EventForm.opening).not.toBe(first);

    eventsPanelOpen.set(false);
    vi.setSystemTime(T + 12_345);
    probes.EventForm.onclose();
    await tick();
    expect(probes.EventForm.opening).toBeNull();
    expect(get(eventsPanelOpen)).toBe(true);
    expect(get(nowStore)).toBe(T + 12_345);
  });

  it('opens the configurations dialog in save and load mode and blurs the panel meanwhile', async () => {
    render(PageRoot);
    await settle();
    expect(probes.EventsPanel.blurred).toBe(false);
    probes.EventsPanel.onSave();
    await tick();
    const first = probes.EventConfigsDialog.opening;
    expect(first).toMatchObject({ mode: 'save' });
    expect(probes.EventsPanel.blurred).toBe(true);

    vi.setSystemTime(T + 777);
    probes.EventConfigsDialog.onclose();
    await tick();
    expect(probes.EventConfigsDialog.opening).toBeNull();
    expect(probes.EventsPanel.blurred).toBe(false);
    expect(get(eventsPanelOpen)).toBe(true);
    expect(get(nowStore)).toBe(T + 777);

    probes.EventsPanel.onLoad();
    await tick();
    expect(probes.EventConfigsDialog.opening).toMatchObject({ mode: 'load' });
    expect(probes.EventConfigsDialog.opening).not.toBe(first);
  });

  it('resets the stored schedule and reloads the state but leaves the board schedule', async () => {
    render(PageRoot);
    await settle();
    const board = get(activeSchedule);
    app.GetState.mockImplementation(() => Promise.resolve(backendState((s) => (s.events = []))));
    probes.EventsPanel.onReset();
    await settle();
    expect(app.ResetAll).toHaveBeenCalledTimes(1);
    expect(app.ResetAll.mock.invocationCallOrder[0]).toBeLessThan(app.GetState.mock.invocationCallOrder[1]);
    expect(get(stateStore).events).toEqual([]);
    expect(get(activeSchedule)).toBe(board);
  });

  it('skips the reload when the reset fails and reports nothing', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(PageRoot);
    await settle();
    app.ResetAll.mockImplementation(() => Promise.reject(new Error('disk full')));
    const before = get(stateStore);
    probes.EventsPanel.onReset();
    await settle();
    expect(app.GetState).toHaveBeenCalledTimes(1);
    expect(get(stateStore)).toBe(before);
    expect(error).not.toHaveBeenCalled();
  });

  it('hides the pointer after 5 s of a still mouse and shows it on the next movement', async () => {
    const { container } = render(PageRoot);
    await settle();
    expect(pointerHidden()).toBe(false);
    vi.advanceTimersByTime(4999);
    expect(pointerHidden()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(pointerHidden()).toBe(true);

    await fireEvent.mouseMove(container.querySelector('.mainTime')!);
    expect(pointerHidden()).toBe(false);
    vi.advanceTimersByTime(3000);
    await fireEvent.mouseMove(screen.getByTitle('Events'));
    vi.advanceTimersByTime(3000);
    expect(pointerHidden()).toBe(false);
    // Clicks do not count as movement.
    await fireEvent.click(container.querySelector('.mainTime')!);
    vi.advanceTimersByTime(2000);
    expect(pointerHidden()).toBe(true);
  });

  it.each([
    ['#112233', 'rgb(17, 34, 51)'],
    ['', 'rgb(0, 0, 0)'],
    [undefined, 'rgb(0, 0, 0)'],
  ])('paints the background %s on the container and the body', async (colour, want) => {
    install(() =>
      Promise.resolve(
        backendState((s) => {
          if (colour === undefined) delete (s.settings.colors as Partial<typeof s.settings.colors>).background;
          else s.settings.colors.background = colour;
        }),
      ),
    );
    const { container } = render(PageRoot);
    await settle();
    expect((container.querySelector('.page-root') as HTMLElement).style.backgroundColor).toBe(want);
    expect(document.body.style.backgroundColor).toBe(want);
  });

  it('follows a live background change from the settings', async () => {
    const { container } = render(PageRoot);
    await settle();
    stateStore.update((s) => ({ ...s, settings: { ...s.settings, colors: { ...s.settings.colors, background: '#ff0000' } } }));
    await tick();
    expect((container.querySelector('.page-root') as HTMLElement).style.backgroundColor).toBe('rgb(255, 0, 0)');
    expect(document.body.style.backgroundColor).toBe('rgb(255, 0, 0)');
  });

  it('opens the footer link in the system browser without navigating', async () => {
    render(PageRoot);
    await settle();
    const link = screen.getByRole('link');
    expect(link.closest('.footer-bar')).toHaveTextContent(`For more tools visit: ${__MAKER_URL__.replace(/^https?:\/\//, '')}`);
    expect(link).toHaveAttribute('href', __MAKER_URL__);
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(openInBrowser).toHaveBeenCalledWith(__MAKER_URL__);
  });
});
