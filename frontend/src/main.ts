import { flushSync, mount } from 'svelte';
import './style.css';
import PageRoot from './PageRoot.svelte';
import { fitStats } from './lib/autoFit';
import { measureTicks, tickStats } from './lib/load';

// The benchmark reads the page's own timing of its work from here.
(window as unknown as { vantreoPerf: unknown }).vantreoPerf = { tickStats, fitStats, measureTicks };

const target = document.getElementById('app');
if (target) {
  mount(PageRoot, { target });
  // Run the board's effects now: left to themselves they wait for the page's load event,
  // and the first of them asks the back end for the state (about 60 ms sooner this way).
  flushSync();
}
