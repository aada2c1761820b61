import { describe, expect, it } from 'vitest';
import defaultsTable from '../../../tests/fixtures/state/default_settings.json';
import { copyDefaultSettings, defaultSettings } from './defaults';

describe('default settings', () => {
  // The back end's tests compare defaultSettings() and its first start with the same file.
  it("equal the back end's, as the shared table holds them", () => {
    expect(defaultSettings).toEqual(defaultsTable);
    expect(copyDefaultSettings()).toEqual(defaultsTable);
  });
});
