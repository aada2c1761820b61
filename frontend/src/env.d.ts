/// <reference types="svelte" />
/// <reference types="vite/client" />

/** The maker's web address, fixed at build time. */
declare const __MAKER_URL__: string;
