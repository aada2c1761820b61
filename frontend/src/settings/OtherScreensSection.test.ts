import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ScreensStatus } from '../lib/types';
import { settle } from '../lib/testing/fakeApp';
import { CONFIRM_MS } from '../lib/twoPress.svelte';
import OtherScreensSection from './OtherScreensSection.svelte';

const off: ScreensStatus = { enabled: false, port: 47100, addresses: [], qrPath: '', qrSize: 0, connected: 0, error: '' };
const on: ScreensStatus = {
  enabled: true,
  port: 47100,
  addresses: ['http://192.168.1.20:47100/board/KEY', 'http://[2001:db8::5]:47100/board/KEY'],
  qrPath: 'M4 4h1v1h-1z',
  qrSize: 29,
  connected: 2,
  error: '',
};

function client(first: ScreensStatus) {
  return {
    GetScreens: vi.fn(async () => first),
    SetScreens: vi.fn(async (enabled: boolean, port: number) => ({ ...(enabled ? on : off), port })),
    NewScreensAddress: vi.fn(async () => ({ ...on, addresses: ['http://192.168.1.20:47100/board/NEW'] })),
  };
}

describe('Other screens section', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('switches serving on and shows the addresses, the QR code and the count', async () => {
    const c = client(off);
    render(OtherScreensSection, { client: c });
    await settle();
    const toggle = screen.getByRole('switch', { name: 'Show the board on other screens' });
    expect(toggle).toHaveAttribute('aria-checked', 'false');
    expect(screen.queryByRole('img', { name: 'QR code of the address' })).toBeNull();
    await fireEvent.click(toggle);
    await settle();
    expect(c.SetScreens).toHaveBeenCalledWith(true, 47100);
    expect(toggle).toHaveAttribute('aria-checked', 'true');
    expect(screen.getByText('http://192.168.1.20:47100/board/KEY')).toBeInTheDocument();
    expect(screen.getByText('http://[2001:db8::5]:47100/board/KEY')).toBeInTheDocument();
    const qr = screen.getByRole('img', { name: 'QR code of the address' });
    expect(qr).toHaveAttribute('viewBox', '0 0 29 29');
    expect(qr.querySelector('path')).toHaveAttribute('d', 'M4 4h1v1h-1z');
    expect(screen.getByText('2 screens connected')).toBeInTheDocument();
  });

  it('New address takes a second press within 3 s ("Confirm?") and then shows the new one', async () => {
    const c = client(on);
    render(OtherScreensSection, { client: c });
    await settle();
    await fireEvent.click(screen.getByRole('button', { name: 'New address' }));
    await settle();
    expect(c.NewScreensAddress).not.toHaveBeenCalled();
    // Unpressed, the button turns back after the wait.
    await vi.advanceTimersByTimeAsync(CONFIRM_MS - 10);
    expect(screen.getByRole('button', { name: 'Confirm?' })).toBeInTheDocument();
    await vi.advanceTimersByTimeAsync(10);
    expect(screen.queryByRole('button', { name: 'Confirm?' })).toBeNull();
    await fireEvent.click(screen.getByRole('button', { name: 'New address' }));
    await vi.advanceTimersByTimeAsync(CONFIRM_MS - 10);
    await fireEvent.click(screen.getByRole('button', { name: 'Confirm?' }));
    await settle();
    expect(c.NewScreensAddress).toHaveBeenCalledTimes(1);
    expect(screen.getByText('http://192.168.1.20:47100/board/NEW')).toBeInTheDocument();
    // Done: the next press arms again.
    expect(screen.getByRole('button', { name: 'New address' })).toBeInTheDocument();
  });

  it('the port is sent when committed; a bad port is refused here', async () => {
    const c = client(on);
    render(OtherScreensSection, { client: c });
    await settle();

    const port = screen.getByLabelText('Port') as HTMLInputElement;
    port.value = '47200';
    await fireEvent.change(port);
    await settle();
    expect(c.SetScreens).toHaveBeenLastCalledWith(true, 47200);

    port.value = '70000';
    await fireEvent.change(port);
    await settle();
    expect(c.SetScreens).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('alert')).toHaveTextContent('The port must be a whole number from 1 to 65535');
    expect(port.value).toBe('47200');
  });

  it('shows the serving error and refreshes the count while shown', async () => {
    const c = client({ ...on, addresses: [], error: 'Port 47100 is in use' });
    const { unmount } = render(OtherScreensSection, { client: c });
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent('Port 47100 is in use');
    expect(c.GetScreens).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2000);
    expect(c.GetScreens).toHaveBeenCalledTimes(2);
    unmount();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(c.GetScreens).toHaveBeenCalledTimes(2);
  });
});
