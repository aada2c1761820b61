// Keeps one line of board text inside its column: the one place every board line is fitted.
// A line a little too wide is squeezed horizontally; beyond MIN_SQUEEZE it shrinks as a whole
// (the rest of the width taken off its height too), and the room it no longer needs below is
// given back, so a long name on a phone is small but never distorted or cut. On a page taller
// than wide a line given `lines` may wrap onto that many lines when that shows it larger.
// Usable as a Svelte action: `use:autoFit` or `use:autoFit={{ lines: 2 }}`.

export interface FitHandle {
  update(options?: FitOptions): void;
  destroy(): void;
}

export interface FitOptions {
  /** At most this many lines when the page is taller than wide (default 1: never wraps). */
  lines?: number;
}

/** The narrowest a line's glyphs are squeezed before the whole line shrinks instead. */
export const MIN_SQUEEZE = 0.8;

/** Running totals of the time spent measuring, read by the benchmark. */
export const fitStats = { passes: 0, totalMs: 0 };

/** Horizontal and vertical scale that bring a line of the given width into the available one. */
export function fitScales(content: number, available: number): { x: number; y: number } {
  if (content <= available || available <= 0) return { x: 1, y: 1 };
  const x = available / content;
  return { x, y: Math.min(1, x / MIN_SQUEEZE) };
}

function transformOf(x: number, y: number): string {
  if (x === 1 && y === 1) return '';
  if (y === 1) return `scaleX(${x})`;
  return x === y ? `scale(${x})` : `scale(${x}, ${y})`;
}

const px = (value: string) => parseFloat(value) || 0;

/** The content width of the line's column: the parent without its padding, else the window. */
function availableWidth(el: HTMLElement): number {
  const parent = el.parentElement;
  if (!parent) return window.innerWidth;
  const style = getComputedStyle(parent);
  return parent.clientWidth - px(style.paddingLeft) - px(style.paddingRight);
}

export function autoFit(el: HTMLElement, options: FitOptions = {}): FitHandle {
  el.style.whiteSpace = 'nowrap';
  let lines = Math.max(1, Math.floor(options.lines ?? 1));
  let frame = 0;
  let fitted = false;

  // The largest scale at which the text, wrapped, takes at most `lines` lines of the column and
  // no more height than the line unwrapped at its full size, so the board below keeps its room
  // (0 when none of a few tries does); the line is laid out that much wider and scaled down.
  function wrappedScale(available: number, content: number): number {
    const style = getComputedStyle(el);
    const lineHeight = px(style.lineHeight) || px(style.fontSize) * 1.2;
    const padding = px(style.paddingTop) + px(style.paddingBottom);
    const room = el.offsetHeight;
    el.style.whiteSpace = 'normal';
    let scale = Math.min(1, (lines * available) / content);
    for (let i = 0; i < 16; i++, scale *= 0.92) {
      const width = available / scale;
      el.style.width = `${width}px`;
      const height = el.scrollHeight;
      if (height - padding <= lines * lineHeight * 1.05 && height * scale <= room + 1 && el.scrollWidth <= width + 1) {
        return scale;
      }
    }
    el.style.whiteSpace = 'nowrap';
    el.style.width = '';
    return 0;
  }

  // Back to the line as laid out unfitted (a transform alone does not change what is measured,
  // but a given-back height or a wrap width does).
  function reset() {
    if (!fitted) return;
    el.style.transform = '';
    el.style.transformOrigin = '';
    el.style.marginBottom = '';
    el.style.width = '';
    el.style.whiteSpace = 'nowrap';
    fitted = false;
  }

  function measure() {
    frame = 0;
    const t0 = performance.now();
    reset();
    const available = availableWidth(el);
    const content = el.scrollWidth;
    // The whole board made smaller (beside the settings panel): every line by the same factor,
    // then a line still too wide is fitted as usual.
    const zoom = Math.min(1, px(getComputedStyle(el).getPropertyValue('--board-zoom')) || 1);
    const squeeze = fitScales(content * zoom, available);
    let x = squeeze.x * zoom;
    let y = squeeze.y * zoom;
    if (squeeze.x < 1 && lines > 1 && window.innerHeight >= window.innerWidth) {
      const wrapped = wrappedScale(available, content);
      if (wrapped > y) x = y = wrapped;
      else {
        el.style.whiteSpace = 'nowrap';
        el.style.width = '';
      }
    }
    if (x < 1) {
      el.style.transformOrigin = 'center top';
      el.style.transform = transformOf(x, y);
      if (y < 1) el.style.marginBottom = `${-(1 - y) * el.offsetHeight}px`;
      fitted = true;
    }
    // Our own writes are no change of the content.
    observer.takeRecords();
    fitStats.passes += 1;
    fitStats.totalMs += performance.now() - t0;
  }

  // The old fit stays until the next frame measures anew: on a busy page the frame can be late,
  // and a line shown unfitted meanwhile would run off the page.
  function fit() {
    if (!frame) frame = requestAnimationFrame(measure);
  }

  const observer = new MutationObserver(fit);
  observer.observe(el, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
    attributeFilter: ['style'],
  });
  window.addEventListener('resize', fit);
  // The column narrows without a window resize when a panel takes room beside the board;
  // only a change of its width counts (a line's own fit changes the column's height).
  let columnWidth = -1;
  const column =
    typeof ResizeObserver === 'undefined' || !el.parentElement
      ? null
      : new ResizeObserver((entries) => {
          const width = entries[entries.length - 1].contentRect.width;
          if (width === columnWidth) return;
          const first = columnWidth < 0;
          columnWidth = width;
          if (!first) fit();
        });
  if (el.parentElement) column?.observe(el.parentElement);
  fit();

  return {
    update(next: FitOptions = {}) {
      lines = Math.max(1, Math.floor(next.lines ?? 1));
      fit();
    },
    destroy() {
      column?.disconnect();
      observer.disconnect();
      window.removeEventListener('resize', fit);
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
    },
  };
}
