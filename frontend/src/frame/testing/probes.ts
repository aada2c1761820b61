import type { Component } from 'svelte';
import Probe from './Probe.svelte';

/** Live props of each stand-in, by the name of the component it replaces. */
export const probes: Record<string, Record<string, any>> = {};

/** A component that records its props under the name and renders the probe. */
export function probeFor(name: string): Component<any> {
  const wrapper = (anchor: any, props: Record<string, any>) => {
    probes[name] = props;
    return (Probe as any)(anchor, props);
  };
  return wrapper as unknown as Component<any>;
}
