// What the page test files share: a browser for each file's tests, and the
// answers the native side usually gives.
import { after, before } from 'node:test';
import { launch, ok } from './harness.mjs';

export const PLATFORM = { get_platform: ok('linux') };
export const DISK = { get_disk_space: ok({ available: 5e9, required: 123456 }) };

export const twoOptions = {
  options: [
    { id: 'vst3', label: 'VST3 plug-in', description: 'For hosts', default: null },
    { id: 'standalone', label: 'Standalone', description: null, default: true },
  ],
  files: [
    { source: 'Cindergate.vst3', option: 'vst3', dest: { linux: '~/.vst3' } },
    { source: 'Cindergate', option: 'standalone', dest: { linux: '~/bin' } },
    { source: 'docs', option: null, dest: { linux: '~/Documents/Cindergate' } },
  ],
};

/**
 * One browser for the tests of the file that calls this, launched before
 * them and closed after them; each file has its own, so that the files run
 * side by side.
 */
export function fileBrowser() {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser.close();
  });
  const open = (...args) => browser.open(...args);
  return {
    open,
    /** A page whose manifest answers `loaded`, on Linux with room on the disk; `extra` adds answers. */
    openWith: (loaded, extra = {}) => open({ load_manifest: ok(loaded), ...PLATFORM, ...DISK, ...extra }),
  };
}
