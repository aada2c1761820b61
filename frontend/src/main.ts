import { flushSync, mount } from 'svelte';
import './style.css';
import PageRoot from './PageRoot.svelte';
import { fitStats } from './lib/autoFit';
import { initialLoad, measureTicks, tickStats } from './lib/load';

// The benchmark reads the page's own timing of its work from here.
(window as unknown as { vantreoPerf: unknown }).vantreoPerf = { tickStats, fitStats, measureTicks };

const target = document.getElementById('app');
if (target) {
  // The state is asked for first, so the back end answers while the page is being built.
  const loaded = initialLoad();
  mount(PageRoot, { target, props: { loaded } });
  // Run the board's effects now: left to themselves they wait for the page's load event.
  flushSync();
}
