import { vi, type Mock } from 'vitest';
import { initialState } from '../lib/stores';
import type { CurrentState, DisplayEvent } from '../lib/types';

type Impl = (...args: any[]) => unknown;

/**
 * Installs a fake native transport. Every operation is a mock; one without an
 * answer given here rejects, so a call the test did not expect shows up.
 */
export function fakeApp(answers: Record<string, Impl> = {}): Record<string, Mock> {
  const mocks: Record<string, Mock> = {};
  const App = new Proxy(mocks, {
    get(target, name: string) {
      if (!(name in target)) {
        target[name] = vi.fn(async (...args: unknown[]) => {
          const impl = answers[name];
          if (!impl) throw new Error(`unexpected call ${name}`);
          return impl(...args);
        });
      }
      return target[name];
    },
  });
  window.vantreo = { App, openInBrowser: vi.fn() };
  return App;
}

export function stateWith(events: DisplayEvent[], timezone = 'UTC', offset = 0): CurrentState {
  const s = initialState();
  s.settings.offset = offset;
  return { ...s, events, timezone };
}
