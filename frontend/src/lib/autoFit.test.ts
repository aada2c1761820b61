import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { autoFit } from './autoFit';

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

  it('never wraps and squeezes a too-wide line about its centre in the next frame', () => {
    widths(el, parent, 1000, 400);
    const fit = autoFit(el);
    expect(el.style.whiteSpace).toBe('nowrap');
    expect(el.style.transform).toBe('');
    runFrames();
    expect(el.style.transform).toBe('scaleX(0.4)');
    expect(el.style.transformOrigin).toBe('center');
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
    expect(loose.style.transform).toBe('scaleX(0.5)');
    fit.destroy();
  });

  it('refits after a text change and drops the scale when the text fits again', async () => {
    let content = 1000;
    Object.defineProperty(el, 'scrollWidth', { configurable: true, get: () => content });
    Object.defineProperty(parent, 'clientWidth', { configurable: true, get: () => 500 });
    const fit = autoFit(el);
    runFrames();
    expect(el.style.transform).toBe('scaleX(0.5)');

    content = 300;
    el.firstChild!.nodeValue = 'FP1';
    await flushMutations();
    // The scale is removed at once; the new measure waits for the frame.
    expect(el.style.transform).toBe('');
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
    expect(el.style.transform).toBe('scaleX(0.5)');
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
    expect(el.style.transform).toBe('scaleX(0.5)');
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
    expect(el.style.transform).toBe('scaleX(0.625)');
    fit.destroy();
  });

  it('refits on a window resize and stops watching once detached', async () => {
    let available = 500;
    Object.defineProperty(el, 'scrollWidth', { configurable: true, get: () => 1000 });
    Object.defineProperty(parent, 'clientWidth', { configurable: true, get: () => available });
    const fit = autoFit(el);
    runFrames();
    expect(el.style.transform).toBe('scaleX(0.5)');

    available = 250;
    window.dispatchEvent(new Event('resize'));
    runFrames();
    expect(el.style.transform).toBe('scaleX(0.25)');

    fit.destroy();
    available = 100;
    window.dispatchEvent(new Event('resize'));
    el.textContent = 'changed';
    await flushMutations();
    expect(frames).toHaveLength(0);
    expect(el.style.transform).toBe('scaleX(0.25)');
  });
});
