import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { boardOf, PUBLISH_GAP_MS, startPublishing } from './boardPublisher';
import { activeSchedule, initialSchedule, initialState, stateStore } from './stores';
import type { CurrentState, PublishedBoard } from './types';

function withTeam(name: string): CurrentState {
  const s = initialState();
  return { ...s, settings: { ...s.settings, teamname: name } };
}

describe('startPublishing', () => {
  let sent: PublishedBoard[];
  const client = {
    PublishBoard: vi.fn(async (text: string) => {
      sent.push(JSON.parse(text) as PublishedBoard);
    }),
  };

  beforeEach(() => {
    vi.useFakeTimers();
    sent = [];
    client.PublishBoard.mockClear();
    stateStore.set(withTeam('First'));
    activeSchedule.set(initialSchedule());
  });
  afterEach(() => vi.useRealTimers());

  it('publishes at once, then at most once per gap with the latest board', () => {
    const stop = startPublishing(client);
    vi.advanceTimersByTime(0);
    expect(sent.map((b) => b.settings.teamname)).toEqual(['First']);
    for (const name of ['a', 'ab', 'abc']) {
      vi.advanceTimersByTime(20);
      stateStore.set(withTeam(name));
    }
    expect(sent).toHaveLength(1);
    vi.advanceTimersByTime(PUBLISH_GAP_MS - 61);
    expect(sent).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(sent.map((b) => b.settings.teamname)).toEqual(['First', 'abc']);
    stop();
    stateStore.set(withTeam('after stop'));
    vi.advanceTimersByTime(10 * PUBLISH_GAP_MS);
    expect(sent).toHaveLength(2);
  });

  it('stores written together leave in one publication', () => {
    const stop = startPublishing(client);
    vi.advanceTimersByTime(PUBLISH_GAP_MS);
    const edited = withTeam('Both');
    stateStore.set(edited);
    activeSchedule.set({ events: [], nextTrackId: '', nextOrgaId: '', timezone: 'UTC+3' });
    vi.advanceTimersByTime(0);
    expect(sent).toHaveLength(2);
    expect(sent[1].settings.teamname).toBe('Both');
    expect(sent[1].schedule.timezone).toBe('UTC+3');
    vi.advanceTimersByTime(10 * PUBLISH_GAP_MS);
    expect(sent).toHaveLength(2);
    stop();
  });

  it('publishes the active schedule, not the edited state events', () => {
    const stop = startPublishing(client);
    const edited = withTeam('T');
    edited.events = [{ id: 'x', name: 'Not yet active', type: 0, startTime: 1, duration: 1, dateStr: '', timeStr: '', durationMin: 0 }];
    stateStore.set(edited);
    vi.advanceTimersByTime(PUBLISH_GAP_MS);
    expect(sent.at(-1)!.schedule.events).toEqual([]);
    activeSchedule.set({ events: edited.events, nextTrackId: 'x', nextOrgaId: '', timezone: 'UTC+2' });
    vi.advanceTimersByTime(PUBLISH_GAP_MS);
    expect(sent.at(-1)!.schedule).toEqual({ events: edited.events, nextTrackId: 'x', nextOrgaId: '', timezone: 'UTC+2' });
    stop();
  });

  it('a failed send is not reported and the next change is sent', async () => {
    client.PublishBoard.mockImplementationOnce(() => Promise.reject(new Error('gone')));
    const stop = startPublishing(client);
    vi.advanceTimersByTime(0);
    await Promise.resolve();
    expect(client.PublishBoard).toHaveBeenCalledTimes(1);
    stateStore.set(withTeam('again'));
    vi.advanceTimersByTime(PUBLISH_GAP_MS);
    expect(sent.map((b) => b.settings.teamname)).toEqual(['again']);
    stop();
  });
});

// Read before any fake timers stand in for the page's clock.
const pageLoadedAt = Math.floor(performance.timeOrigin);

describe('publication numbers', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('grow with every publication, from the page load time in ms times 1000, across restarts of the publisher', () => {
    const seqs: number[] = [];
    const client = { PublishBoard: vi.fn(async (text: string) => void seqs.push((JSON.parse(text) as { seq: number }).seq)) };
    for (let run = 0; run < 2; run++) {
      const stop = startPublishing(client);
      for (const name of ['a', 'b', 'c']) {
        stateStore.set(withTeam(name));
        vi.advanceTimersByTime(PUBLISH_GAP_MS);
      }
      stop();
    }
    expect(seqs.length).toBeGreaterThanOrEqual(6);
    const start = pageLoadedAt * 1000;
    expect(seqs[0]).toBeGreaterThanOrEqual(start);
    // A page loaded a millisecond later starts above all of these.
    expect(seqs.at(-1)!).toBeLessThan(start + 1000);
    seqs.slice(1).forEach((seq, i) => expect(seq).toBe(seqs[i] + 1));
    expect(Number.isSafeInteger(seqs.at(-1))).toBe(true);
  });
});

describe('boardOf', () => {
  it('names the clock zone of this computer in minutes east of UTC', () => {
    const now = Date.UTC(2026, 0, 1);
    expect(boardOf(initialState(), initialSchedule(), now).clockZone).toBe(-new Date(now).getTimezoneOffset());
  });
});
