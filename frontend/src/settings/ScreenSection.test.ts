import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ScreenState } from '../lib/types';
import { fakeApp, settle } from '../lib/testing/fakeApp';
import ScreenSection from './ScreenSection.svelte';

function state(over: Partial<ScreenState> = {}): ScreenState {
  return {
    monitors: [
      { id: 'eDP-1', label: 'eDP-1 1920 × 1080', primary: true, connected: true },
      { id: 'LG TV', label: 'LG TV 3840 × 2160', primary: false, connected: true },
    ],
    monitor: 'eDP-1',
    fullscreen: false,
    keepScreenOn: true,
    startWithComputer: false,
    startWithComputerBuild: '',
    ...over,
  };
}

const switchOf = (name: string) => screen.getByRole('switch', { name });

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.clearAllTimers();
  vi.useRealTimers();
});

describe('Screen section', () => {
  it('lists the monitors with the primary one marked and shows the switches as stored', async () => {
    fakeApp({ GetScreen: () => state({ monitor: 'LG TV', fullscreen: true }) });
    render(ScreenSection);
    await settle();
    const select = screen.getByLabelText('Monitor') as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(['eDP-1 1920 × 1080 (primary)', 'LG TV 3840 × 2160']);
    expect(select.value).toBe('LG TV');
    expect(switchOf('Full screen')).toHaveAttribute('aria-checked', 'true');
    expect(switchOf('Keep the screen on')).toHaveAttribute('aria-checked', 'true');
    expect(switchOf('Start with this computer')).toHaveAttribute('aria-checked', 'false');
    expect(screen.getByText('F11')).toBeInTheDocument();
  });

  it('shows a chosen monitor that is unplugged without letting it be picked', async () => {
    const away = state({ monitor: 'LG TV' });
    away.monitors[1] = { id: 'LG TV', label: 'LG TV', primary: false, connected: false };
    fakeApp({ GetScreen: () => away });
    render(ScreenSection);
    await settle();
    const option = screen.getByRole('option', { name: 'LG TV (not connected)' }) as HTMLOptionElement;
    expect(option.disabled).toBe(true);
    expect((screen.getByLabelText('Monitor') as HTMLSelectElement).value).toBe('LG TV');
  });

  it.each([
    ['Full screen', 'SetFullscreen', true],
    ['Keep the screen on', 'SetKeepScreenOn', false],
    ['Start with this computer', 'SetStartWithComputer', true],
  ] as const)('the %s switch sends the flipped value and shows the answer', async (label, operation, sent) => {
    const App = fakeApp({
      GetScreen: () => state(),
      SetFullscreen: (on: boolean) => state({ fullscreen: on }),
      SetKeepScreenOn: (on: boolean) => state({ keepScreenOn: on }),
      SetStartWithComputer: (on: boolean) => state({ startWithComputer: on }),
    });
    render(ScreenSection);
    await settle();
    await fireEvent.click(switchOf(label));
    await settle();
    expect(App[operation]).toHaveBeenCalledWith(sent);
    expect(switchOf(label)).toHaveAttribute('aria-checked', String(sent));
  });

  it.each([
    [true, '/home/crew/vantreo/build/release/src/shell/vantreo', true],
    [true, '', false],
    [false, '/home/crew/vantreo/build/release/src/shell/vantreo', false],
  ])('with the switch %s and the program %j it says so only for a build folder', async (on, build, said) => {
    fakeApp({ GetScreen: () => state({ startWithComputer: on, startWithComputerBuild: build }) });
    render(ScreenSection);
    await settle();
    const note = screen.queryByText(/Starts the program in a build folder/);
    if (said) {
      expect(note).toHaveTextContent(
        `Starts the program in a build folder (${build}): install Vantreo so that it still starts when that folder is gone.`,
      );
    } else {
      expect(note).toBeNull();
    }
  });

  it('choosing a monitor sends its id', async () => {
    const App = fakeApp({ GetScreen: () => state(), SetMonitor: (id: string) => state({ monitor: id }) });
    render(ScreenSection);
    await settle();
    await fireEvent.change(screen.getByLabelText('Monitor'), { target: { value: 'LG TV' } });
    await settle();
    expect(App.SetMonitor).toHaveBeenCalledWith('LG TV');
  });

  it('shows a refused change and keeps the switch as it was', async () => {
    fakeApp({
      GetScreen: () => state(),
      SetStartWithComputer: () => {
        throw new Error('cannot write the autostart entry: permission denied');
      },
    });
    render(ScreenSection);
    await settle();
    await fireEvent.click(switchOf('Start with this computer'));
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent('cannot write the autostart entry: permission denied');
    expect(switchOf('Start with this computer')).toHaveAttribute('aria-checked', 'false');
  });

  it('follows changes made elsewhere (F11) while shown', async () => {
    let fullscreen = false;
    fakeApp({ GetScreen: () => state({ fullscreen }) });
    render(ScreenSection);
    await settle();
    expect(switchOf('Full screen')).toHaveAttribute('aria-checked', 'false');
    fullscreen = true;
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    expect(switchOf('Full screen')).toHaveAttribute('aria-checked', 'true');
  });
});
