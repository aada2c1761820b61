import { afterEach, describe, expect, it, vi } from 'vitest';
import { bridgeClient } from './bridge';

describe('bridgeClient', () => {
  afterEach(() => {
    delete window.vantreo;
  });

  function install(impl: (...args: unknown[]) => Promise<unknown>) {
    const calls: [string, unknown[]][] = [];
    const App = new Proxy({} as Record<string, (...a: unknown[]) => Promise<unknown>>, {
      get: (_t, name: string) => (...args: unknown[]) => {
        calls.push([name, args]);
        return impl(...args);
      },
    });
    const openInBrowser = vi.fn();
    window.vantreo = { App, openInBrowser };
    return { calls, openInBrowser };
  }

  it('passes the arguments through in their order under the method name', async () => {
    const { calls } = install(() => Promise.resolve(null));
    const settings = { offset: 0 } as never;
    await bridgeClient.AddEvent('Race 1', 1000, 2000, 0);
    await bridgeClient.UpdateEvent('0a1b2c3d', 'Race 2', 3000, 4000, 1);
    await bridgeClient.RenameConfig('old', 'new');
    await bridgeClient.RenameSettingsConfig('a', 'b');
    await bridgeClient.UpdateSettings(settings);
    await bridgeClient.SetTimezone('UTC+2');
    await bridgeClient.GetState();
    expect(calls).toEqual([
      ['AddEvent', ['Race 1', 1000, 2000, 0]],
      ['UpdateEvent', ['0a1b2c3d', 'Race 2', 3000, 4000, 1]],
      ['RenameConfig', ['old', 'new']],
      ['RenameSettingsConfig', ['a', 'b']],
      ['UpdateSettings', [settings]],
      ['SetTimezone', ['UTC+2']],
      ['GetState', []],
    ]);
  });

  it('fails with the back end message and does not retry', async () => {
    const { calls } = install(() => Promise.reject(new Error('event "x" not found')));
    await expect(bridgeClient.DeleteEvent('x')).rejects.toThrow('event "x" not found');
    expect(calls).toHaveLength(1);
  });

  it('fails instead of throwing when the bridge is missing', async () => {
    await expect(bridgeClient.GetState()).rejects.toThrow();
  });

  it('hands the address to the shell for the system browser', () => {
    const { openInBrowser, calls } = install(() => Promise.resolve(null));
    expect(bridgeClient.openInBrowser('https://example.org/tools')).toBeUndefined();
    expect(openInBrowser).toHaveBeenCalledWith('https://example.org/tools');
    expect(calls).toEqual([]);
  });
});
