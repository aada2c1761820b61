import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { copyDefaultSettings } from '../lib/defaults';
import { fakeApp, settle } from '../lib/testing/fakeApp';
import type { Settings } from '../lib/types';
import { flushSettingsSend, resetSettingsSender, scheduleSettingsSend } from './settingsSender';

const named = (teamname: string): Settings => ({ ...copyDefaultSettings(), teamname });

beforeEach(() => {
  vi.useFakeTimers();
  resetSettingsSender();
});

afterEach(() => {
  resetSettingsSender();
  vi.useRealTimers();
  delete window.vantreo;
});

describe('settings sender', () => {
  it('sends the last record of a burst once, 300 ms after the last change', async () => {
    const app = fakeApp({ UpdateSettings: () => undefined });
    scheduleSettingsSend(named('A'));
    await vi.advanceTimersByTimeAsync(200);
    scheduleSettingsSend(named('B'));
    await vi.advanceTimersByTimeAsync(299);
    expect(app.UpdateSettings).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(app.UpdateSettings).toHaveBeenCalledTimes(1);
    expect(app.UpdateSettings.mock.calls[0][0].teamname).toBe('B');
  });

  it('flushing sends the pending record at once and resolves after its answer', async () => {
    let answer!: () => void;
    const app = fakeApp({ UpdateSettings: () => new Promise<void>((resolve) => (answer = resolve)) });
    scheduleSettingsSend(named('A'));
    let done = false;
    void flushSettingsSend().then(() => (done = true));
    await settle();
    expect(app.UpdateSettings).toHaveBeenCalledTimes(1);
    expect(done).toBe(false);
    answer();
    await settle();
    expect(done).toBe(true);
    // Nothing is left to send when the timer would have run.
    await vi.advanceTimersByTimeAsync(300);
    expect(app.UpdateSettings).toHaveBeenCalledTimes(1);
  });

  it('starts a send only after the one before has answered, so an older record never lands last', async () => {
    const answers: (() => void)[] = [];
    const app = fakeApp({ UpdateSettings: () => new Promise<void>((resolve) => answers.push(resolve)) });
    scheduleSettingsSend(named('old'));
    await vi.advanceTimersByTimeAsync(300);
    scheduleSettingsSend(named('new'));
    await vi.advanceTimersByTimeAsync(300);
    expect(app.UpdateSettings).toHaveBeenCalledTimes(1);
    answers[0]();
    await settle();
    expect(app.UpdateSettings).toHaveBeenCalledTimes(2);
    expect(app.UpdateSettings.mock.calls[1][0].teamname).toBe('new');
  });

  it('a failed send does not stop the next one', async () => {
    const app = fakeApp({ UpdateSettings: () => Promise.reject(new Error('x')) });
    scheduleSettingsSend(named('A'));
    await flushSettingsSend();
    scheduleSettingsSend(named('B'));
    await flushSettingsSend();
    expect(app.UpdateSettings).toHaveBeenCalledTimes(2);
  });
});
