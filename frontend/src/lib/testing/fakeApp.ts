import { vi, type Mock } from 'vitest';

type Impl = (...args: any[]) => unknown;

/**
 * Installs a fake native transport for the bridge client. Each operation is a
 * mock answering from `answers`; an operation without an answer rejects, so an
 * unexpected call fails the test that made it.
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

/** Lets pending promise reactions and Svelte's updates run under fake timers. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await Promise.resolve();
  await vi.advanceTimersByTimeAsync(0);
}

/** An answer the test gives when it chooses, for a bridge call still running. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
