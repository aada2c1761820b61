/// <reference types="svelte" />
/// <reference types="vite/client" />

/** The maker's web address, fixed at build time. */
declare const __MAKER_URL__: string;
/** The program's version (X.Y.Z from the CMake project), fixed at build time. */
declare const __VERSION__: string;
