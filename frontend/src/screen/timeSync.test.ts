import { describe, expect, it } from 'vitest';
import { measureOffset, offsetFrom } from './timeSync';

describe('offsetFrom', () => {
  it('takes the sample with the shortest round trip and half of it as the delay', () => {
    const samples = [
      { sent: 1000, received: 1400, main: 301_100 }, // 400 ms trip
      { sent: 2000, received: 2020, main: 302_013 }, // 20 ms trip: offset 302 013 + 10 - 2020
      { sent: 3000, received: 3100, main: 303_070 },
    ];
    expect(offsetFrom(samples)).toBe(302_013 + 10 - 2020);
  });

  it('gives nothing without a usable sample', () => {
    expect(offsetFrom([])).toBeNull();
    expect(offsetFrom([{ sent: 10, received: 5, main: 1 }])).toBeNull();
  });
});

describe('measureOffset', () => {
  it('asks several times and finds a clock five minutes off within the shortest trip', async () => {
    // This device is 300 s behind; trips take 80, 12, 50, 200 and 30 ms, the answer written halfway.
    const trips = [80, 12, 50, 200, 30];
    let local = 1_000_000;
    let asked = 0;
    const clock = () => local;
    const askMain = async () => {
      const trip = trips[asked++];
      local += trip / 2;
      const main = local + 300_000;
      local += trip / 2;
      return main;
    };
    const offset = await measureOffset(askMain, clock, trips.length);
    expect(asked).toBe(5);
    expect(offset).toBe(300_000);
  });

  it('skips failed requests and gives nothing when all fail', async () => {
    let n = 0;
    const offset = await measureOffset(
      async () => {
        if (n++ % 2 === 0) throw new Error('lost');
        return 5000;
      },
      () => 1000,
      4,
    );
    expect(offset).toBe(4000);
    expect(await measureOffset(() => Promise.reject(new Error('down')), () => 0, 3)).toBeNull();
  });
});
