import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { autoFit, fitScales, MIN_SQUEEZE } from './autoFit';

let frames: FrameRequestCallback[] = [];
function runFrames() {
  const due = frames;
  frames = [];
  due.forEach((cb) => cb(0));
}
const flushMutations = () => new Promise<void>((r) => setTimeout(r, 0));

function widths(el: HTMLElement, parent: HTMLElement | null, content: number, available: number) {
  Object.defineProperty(el, 'scrollWidth', { configurable: true, get: () => content });
  if (parent) Object.defineProperty(parent, 'clientWidth', { configurable: true, get: () => available });
}

describe('autoFit', () => {
  let parent: HTMLDivElement;
  let el: HTMLDivElement;

  beforeEach(() => {
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal('cancelAnimationFrame', () => {});
    parent = document.createElement('div');
    el = document.createElement('div');
    el.textContent = 'Free Practice 1';
    parent.appendChild(el);
    document.body.appendChild(parent);
  });
  afterEach(() => {
    parent.remove();
    vi.unstubAllGlobals();
  });

  it('never wraps and squeezes a slightly too-wide line about its centre in the next frame', () => {
    widths(el, parent, 1000, 900);
    const fit = autoFit(el);
    expect(el.style.whiteSpace).toBe('nowrap');
    expect(el.style.transform).toBe('');
    runFrames();
    expect(el.style.transform).toBe('scaleX(0.9)');
    expect(el.style.transformOrigin).toBe('center top');
    expect(el.style.marginBottom).toBe('');
    fit.destroy();
  });

  it.each([
    // content, available: horizontal, vertical scale
    [400, 500, 1, 1],
    [1000, 0, 1, 1],
    [1000, 900, 0.9, 1],
    [1000, 1000 * MIN_SQUEEZE, MIN_SQUEEZE, 1],
    [1000, 400, 0.4, 0.5],
    [2000, 320, 0.16, 0.2],
  ])('a line %i wide in %i is scaled %f across and %f down', (content, available, x, y) => {
    const scales = fitScales(content, available);
    expect(scales.x).toBeCloseTo(x, 10);
    expect(scales.y).toBeCloseTo(y, 10);
  });

  it('a much too wide line shrinks as a whole and gives back the height it no longer needs', async () => {
    let content = 1000;
    Object.defineProperty(el, 'scrollWidth', { configurable: true, get: () => content });
    Object.defineProperty(el, 'offsetHeight', { configurable: true, get: () => 100 });
    Object.defineProperty(parent, 'clientWidth', { configurable: true, get: () => 400 });
    const fit = autoFit(el);
    runFrames();
    expect(el.style.transform).toBe('scale(0.4, 0.5)');
    expect(el.style.marginBottom).toBe('-50px');
    content = 300;
    el.firstChild!.nodeValue = 'FP1';
    await flushMutations();
    runFrames();
    expect(el.style.transform).toBe('');
    expect(el.style.marginBottom).toBe('');
    fit.destroy();
  });

  it.each([
    // content, available: transform, with the whole board at half its size
    [400, 500, 'scale(0.5)'],
    [1500, 500, `scale(${(2 / 3) * 0.5}, ${(2 / 3 / MIN_SQUEEZE) * 0.5})`],
  ])('beside the settings panel a line %i wide in %i is made smaller with the whole board: %s', (content, available, transform) => {
    widths(el, parent, content, available);
    Object.defineProperty(el, 'offsetHeight', { configurable: true, get: () => 100 });
    el.style.setProperty('--board-zoom', '0.5');
    const fit = autoFit(el);
    runFrames();
    expect(el.style.transform).toBe(transform);
    expect(parseFloat(el.style.marginBottom)).toBeLessThan(-49);
    fit.destroy();
  });

  it("measures the column without its padding (the board beside the settings panel)", () => {
    widths(el, parent, 500, 1000);
    parent.style.paddingRight = '540px';
    const fit = autoFit(el);
    runFrames();
    expect(el.style.transform).toBe('scaleX(0.92)');
    fit.destroy();
  });

  it.each([
    ['fits', 400, 400],
    ['no available width', 1000, 0],
  ])('leaves the line unscaled when %s', (_what, content, available) => {
    widths(el, parent, content, available);
    const fit = autoFit(el);
    runFrames();
    expect(el.style.transform).toBe('');
    fit.destroy();
  });

  it('uses the window width when the element has no parent', () => {
    const loose = document.createElement('div');
    Object.defineProperty(loose, 'scrollWidth', { configurable: true, get: () => window.innerWidth * 2 });
    const fit = autoFit(loose);
    runFrames();
    expect(loose.style.transform).toBe('scale(0.5, 0.625)');
    fit.destroy();
  });

  it('refits after a text change and drops the scale when the text fits again', async () => {
    let content = 1000;
    Object.defineProperty(el, 'scrollWidth', { configurable: true, get: () => content });
    Object.defineProperty(parent, 'clientWidth', { configurable: true, get: () => 500 });
    const fit = autoFit(el);
    runFrames();
    expect(el.style.transform).toBe('scale(0.5, 0.625)');

    content = 300;
    el.firstChild!.nodeValue = 'FP1';
    await flushMutations();
    // The old fit stays until the new measure in the next frame.
    expect(el.style.transform).toBe('scale(0.5, 0.625)');
    expect(frames).toHaveLength(1);
    runFrames();
    expect(el.style.transform).toBe('');
    fit.destroy();
  });

  it('does not react to its own scale', async () => {
    widths(el, parent, 1000, 500);
    const fit = autoFit(el);
    runFrames();
    await flushMutations();
    expect(frames).toHaveLength(0);
    expect(el.style.transform).toBe('scale(0.5, 0.625)');
    fit.destroy();
  });

  it.each([
    ['an inline style of the element', (e: HTMLElement) => e.style.setProperty('font-size', '30vh')],
    ['a new child', (e: HTMLElement) => e.appendChild(document.createElement('b'))],
  ])('refits on %s', async (_what, change) => {
    let content = 400;
    Object.defineProperty(el, 'scrollWidth', { configurable: true, get: () => content });
    Object.defineProperty(parent, 'clientWidth', { configurable: true, get: () => 500 });
    const fit = autoFit(el);
    runFrames();
    expect(el.style.transform).toBe('');
    content = 1000;
    change(el);
    await flushMutations();
    runFrames();
    expect(el.style.transform).toBe('scale(0.5, 0.625)');
    fit.destroy();
  });

  it('refits when a descendant changes its colour', async () => {
    const span = document.createElement('span');
    el.appendChild(span);
    let content = 400;
    Object.defineProperty(el, 'scrollWidth', { configurable: true, get: () => content });
    Object.defineProperty(parent, 'clientWidth', { configurable: true, get: () => 500 });
    const fit = autoFit(el);
    runFrames();
    content = 800;
    span.style.color = 'red';
    await flushMutations();
    runFrames();
    expect(el.style.transform).toBe('scale(0.625, 0.78125)');
    fit.destroy();
  });

  it('refits on a window resize and stops watching once detached', async () => {
    let available = 500;
    Object.defineProperty(el, 'scrollWidth', { configurable: true, get: () => 1000 });
    Object.defineProperty(parent, 'clientWidth', { configurable: true, get: () => available });
    const fit = autoFit(el);
    runFrames();
    expect(el.style.transform).toBe('scale(0.5, 0.625)');

    available = 250;
    window.dispatchEvent(new Event('resize'));
    runFrames();
    expect(el.style.transform).toBe('scale(0.25, 0.3125)');

    fit.destroy();
    available = 100;
    window.dispatchEvent(new Event('resize'));
    el.textContent = 'changed';
    await flushMutations();
    expect(frames).toHaveLength(0);
    expect(el.style.transform).toBe('scale(0.25, 0.3125)');
  });

  describe('a line that may wrap', () => {
    const LINE = 50;
    // Lays the text out as a browser would: at a set width it wraps into as many lines as the
    // text needs, each LINE high; unwrapped it is one line 2000 wide.
    beforeEach(() => {
      el.style.lineHeight = `${LINE}px`;
      const wraps = () => el.style.whiteSpace === 'normal' && el.style.width !== '';
      const height = () => (wraps() ? LINE * Math.ceil(2000 / parseFloat(el.style.width)) : LINE);
      Object.defineProperty(el, 'scrollWidth', { configurable: true, get: () => (wraps() ? parseFloat(el.style.width) : 2000) });
      Object.defineProperty(el, 'scrollHeight', { configurable: true, get: height });
      Object.defineProperty(el, 'offsetHeight', { configurable: true, get: height });
      Object.defineProperty(parent, 'clientWidth', { configurable: true, get: () => 400 });
    });
    const page = (width: number, height: number) => {
      vi.stubGlobal('innerWidth', width);
      vi.stubGlobal('innerHeight', height);
    };

    it('on a page taller than wide wraps onto two lines when that shows it larger, in the height of one', () => {
      page(400, 800);
      const fit = autoFit(el, { lines: 2 });
      runFrames();
      // One line would be scaled 0.2 across and 0.25 down; two lines at 0.4 take 2 × 50 × 0.4 = 40.
      expect(el.style.whiteSpace).toBe('normal');
      expect(el.style.width).toBe('1000px');
      expect(el.style.transform).toBe('scale(0.4)');
      expect(el.style.marginBottom).toBe('-60px');
      fit.destroy();
    });

    it.each([
      ['wider than tall', 800, 400, 2],
      ['not allowed to', 400, 800, 1],
    ])('stays on one line on a page %s', (_what, w, h, lines) => {
      page(w, h);
      const fit = autoFit(el, { lines });
      runFrames();
      expect(el.style.whiteSpace).toBe('nowrap');
      expect(el.style.width).toBe('');
      expect(el.style.transform).toBe('scale(0.2, 0.25)');
      fit.destroy();
    });

    it('goes back to one line when the page turns', () => {
      page(400, 800);
      const fit = autoFit(el, { lines: 2 });
      runFrames();
      expect(el.style.whiteSpace).toBe('normal');
      page(800, 400);
      window.dispatchEvent(new Event('resize'));
      runFrames();
      expect(el.style.whiteSpace).toBe('nowrap');
      expect(el.style.width).toBe('');
      expect(el.style.transform).toBe('scale(0.2, 0.25)');
      fit.destroy();
    });
  });
});
