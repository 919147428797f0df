import { defineConfig } from 'vite';

// The shell serves these files from memory under its own address scheme, so
// every asset must be a real file below /assets/ (nothing inlined) and the
// output must not depend on a dev server.
export default defineConfig({
  base: '/',
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    cssCodeSplit: false,
    reportCompressedSize: false,
  },
});
