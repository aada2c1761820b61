import '@testing-library/jest-dom/vitest';
import { beforeEach } from 'vitest';
import { saveErrorStore } from './src/lib/stores';

// A refused save of one test must not show in the next.
beforeEach(() => saveErrorStore.set(''));
