import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import css from './style.css?raw';

// What the page's style sheet does once the pointer has been still for 5 s
// (PageRoot puts the class on the root element). The cursor itself is checked
// in the real web engine (e2e/pointer.test.mjs): jsdom's cascade knows no !important.
describe('a hidden pointer', () => {
  let sheet: HTMLStyleElement;

  beforeEach(() => {
    sheet = document.createElement('style');
    sheet.textContent = css;
    document.head.append(sheet);
  });

  afterEach(() => {
    sheet.remove();
  });

  it('leaves no hover look: every :hover rule asks for a visible pointer', () => {
    const hover = [...sheet.sheet!.cssRules]
      .filter((r): r is CSSStyleRule => r instanceof CSSStyleRule && r.selectorText.includes(':hover'))
      .flatMap((r) => r.selectorText.split(','));
    expect(hover.length).toBeGreaterThan(5);
    for (const selector of hover) expect(selector.trim()).toMatch(/^:root:not\(\.pointer-hidden\) /);
  });
});
