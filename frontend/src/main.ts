import { mount } from 'svelte';
import PageRoot from './PageRoot.svelte';

const target = document.getElementById('app');
if (target) mount(PageRoot, { target });
