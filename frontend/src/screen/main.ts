import { mount } from 'svelte';
import '../style.css';
import ScreenRoot from './ScreenRoot.svelte';

const target = document.getElementById('app');
if (target) mount(ScreenRoot, { target });
