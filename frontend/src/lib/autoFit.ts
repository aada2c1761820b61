// Keeps one line of board text inside its column by squeezing it horizontally.
// Usable as a Svelte action: `use:autoFit`.

export interface FitHandle {
  destroy(): void;
}

/** Running totals of the time spent measuring, read by the benchmark. */
export const fitStats = { passes: 0, totalMs: 0 };

export function autoFit(el: HTMLElement): FitHandle {
  el.style.whiteSpace = 'nowrap';
  let frame = 0;
  let scaled = false;

  function measure() {
    frame = 0;
    const t0 = performance.now();
    const parent = el.parentElement;
    const available = parent ? parent.clientWidth : window.innerWidth;
    const content = el.scrollWidth;
    if (content > available && available > 0) {
      el.style.transformOrigin = 'center';
      el.style.transform = `scaleX(${available / content})`;
      scaled = true;
    }
    // Our own write of the scale is no change of the content.
    observer.takeRecords();
    fitStats.passes += 1;
    fitStats.totalMs += performance.now() - t0;
  }

  function fit() {
    if (scaled) {
      el.style.transform = '';
      el.style.transformOrigin = '';
      scaled = false;
      observer.takeRecords();
    }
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
  fit();

  return {
    destroy() {
      observer.disconnect();
      window.removeEventListener('resize', fit);
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
    },
  };
}
