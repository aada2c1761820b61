import { cleanup, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import CellText from './CellText.svelte';

// What a change of the text does to the document: the records of a MutationObserver.
function mutationsOf(change: () => void, root: Node): MutationRecord[] {
  const observer = new MutationObserver(() => {});
  observer.observe(root, { subtree: true, childList: true, characterData: true, attributes: true });
  change();
  const records = observer.takeRecords();
  observer.disconnect();
  return records;
}

describe('CellText', () => {
  afterEach(cleanup);

  it.each([
    ['12:34:56', ['1', '2', '3', '4', '5', '6']],
    ['05', ['0', '5']],
    ['2 Days 03:00', ['2', '0', '3', '0', '0']],
    ['now', []],
    ['', []],
  ])('shows %j with each digit in a cell of its own', (text, digits) => {
    const { container } = render(CellText, { text });
    expect(container.textContent).toBe(text);
    expect([...container.querySelectorAll('.cell')].map((c) => c.textContent)).toEqual(digits);
  });

  it('rewrites only the digits that changed, and nothing for the same text', () => {
    const { container, rerender } = render(CellText, { text: '1:09:59' });
    const cells = [...container.querySelectorAll('.cell')];
    const tick = mutationsOf(() => flushSync(() => rerender({ text: '1:10:00' })), container);
    // 0→1, 9→0, 5→0, 9→0: four text nodes, every one inside a cell; the rest untouched.
    expect(tick.map((r) => r.type)).toEqual(['characterData', 'characterData', 'characterData', 'characterData']);
    expect(tick.map((r) => cells.indexOf(r.target.parentElement!))).toEqual([1, 2, 3, 4]);
    expect(container.textContent).toBe('1:10:00');
    expect(mutationsOf(() => flushSync(() => rerender({ text: '1:10:00' })), container)).toEqual([]);
  });

  it('follows a change of shape', () => {
    const { container, rerender } = render(CellText, { text: '1:00:00' });
    flushSync(() => rerender({ text: '59:59' }));
    expect(container.textContent).toBe('59:59');
    expect(container.querySelectorAll('.cell')).toHaveLength(4);
    flushSync(() => rerender({ text: '1 Day 00:00' }));
    expect(container.textContent).toBe('1 Day 00:00');
    expect(container.querySelectorAll('.cell')).toHaveLength(5);
  });
});
