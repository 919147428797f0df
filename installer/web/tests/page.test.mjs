import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  answer,
  button,
  calls,
  emit,
  err,
  launch,
  manifest,
  native,
  ok,
  pageTimersPassed,
  screen,
  shoot,
  waitScreen,
} from './harness.mjs';
import { largestTexts, openTextScreens, timeTextScreen } from './text_screens.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser.close();
});

const PLATFORM = { get_platform: ok('linux') };
const DISK = { get_disk_space: ok({ available: 5e9, required: 123456 }) };

function openWith(loaded, extra = {}) {
  return browser.open({ load_manifest: ok(loaded), ...PLATFORM, ...DISK, ...extra });
}

const twoOptions = {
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

describe('screen flow', () => {
  // Each row: which screens are switched on, and the screens passed through
  // after the welcome screen's Install, up to and including the install screen.
  const cases = [
    { name: 'everything on', ui: { show_readme: true, readme_file: 'R.md', show_license: true, license_file: 'L.txt', show_options: true }, withOptions: true, path: ['readme', 'license', 'options', 'install'] },
    { name: 'everything off', ui: {}, withOptions: true, path: ['install'] },
    { name: 'readme on without a file', ui: { show_readme: true, show_license: true, license_file: 'L.txt' }, withOptions: false, path: ['license', 'install'] },
    { name: 'licence file without the switch', ui: { show_readme: true, readme_file: 'R.md', license_file: 'L.txt', show_options: true }, withOptions: true, path: ['readme', 'options', 'install'] },
    { name: 'options switched on but none listed', ui: { show_license: true, license_file: 'L.txt', show_options: true }, withOptions: false, path: ['license', 'install'] },
    { name: 'empty file names', ui: { show_readme: true, readme_file: '', show_license: true, license_file: '' }, withOptions: false, path: ['install'] },
  ];
  for (const row of cases) {
    test(row.name, async () => {
      const page = await openWith(manifest({ ui: row.ui, ...(row.withOptions ? twoOptions : {}) }), {
        read_text_asset: ok('text'),
      });
      await waitScreen(page, 'welcome');
      await button(page, 'Install').click();
      const seen = [];
      for (;;) {
        const now = await screen(page);
        seen.push(now);
        if (now === 'install') break;
        const forward = { readme: 'Continue', license: 'Agree & Continue', options: 'Install' }[now];
        assert.ok(forward, 'unexpected screen ' + now);
        await button(page, forward).click();
      }
      assert.deepEqual(seen, row.path);
      const expected = row.path.includes('options') ? ['vst3', 'standalone'] : [];
      assert.deepEqual(await calls(page, 'install', 1), [{ options: expected }]);
      await page.close();
    });
  }

  test('an install put right at the start is told in one line on the welcome screen', async () => {
    const line = 'An install that was interrupted has been undone: the files in place are as they were before it.';
    const page = await browser.open({});
    // Told while the manifest loads, before its answer.
    await page.waitForFunction(() => window.__native.pending.some((call) => call.name === 'load_manifest'));
    await emit(page, 'install-repaired', line);
    await answer(page, 'load_manifest', ok(manifest()));
    await answer(page, 'get_platform', ok('linux'));
    await waitScreen(page, 'welcome');
    assert.equal(await page.locator('.repair-note').textContent(), line);
    await button(page, 'Install').click();
    await waitScreen(page, 'install');
    assert.equal(await page.locator('.repair-note').count(), 0);
    await page.close();
  });

  test('load failure shows its text, or a fallback when empty', async () => {
    for (const [text, shown] of [
      ['Could not find install.json. Make sure the installer is in the correct directory.', null],
      ['', 'Failed to load install manifest.'],
    ]) {
      const page = await browser.open({ load_manifest: err(text), ...PLATFORM });
      await waitScreen(page, 'error');
      assert.equal(await page.locator('.error-box').textContent(), shown ?? text);
      assert.equal(await page.locator('h1').textContent(), 'Installation failed.');
      await page.close();
    }
  });

  test('welcome waits for both answers, then dresses itself from the manifest', async () => {
    const page = await browser.open({});
    assert.equal(await screen(page), 'loading');
    await shoot(page, '01-loading');
    const ui = { title: 'Cindergate Setup', message: 'Welcome aboard.', footer: 'Made with care', icon: 'icon.png' };
    await answer(page, 'load_manifest', ok(manifest({ ui })));
    assert.equal(await screen(page), 'loading');
    await answer(page, 'get_platform', ok('linux'));
    await waitScreen(page, 'welcome');
    assert.equal(await page.title(), 'Cindergate Setup');
    assert.equal(await page.locator('.version-badge').textContent(), 'Cindergate 1.1.1');
    assert.equal(await page.locator('h1').textContent(), 'Install Cindergate');
    assert.equal(await page.locator('.footer').textContent(), 'Made with care');
    assert.equal(await page.locator('.installer-version').textContent(), 'qwinstaller v1.0.0');
    assert.deepEqual(await calls(page, 'read_image_asset', 1), [{ path: 'icon.png' }]);
    assert.equal(await page.locator('.splash-icon').count(), 0, 'no image before its answer');
    await page.locator('.installer-logo').click();
    assert.deepEqual((await native(page)).opened, ['https://quernworks.com/']);
    await page.close();
  });

  test('welcome images appear as they arrive; one that cannot be shown hides itself', async () => {
    const svg = (body) =>
      'data:image/svg+xml;base64,' +
      Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200">${body}</svg>`).toString('base64');
    const ui = { icon: 'icon.png', background: 'bg.png', screenshot: 'shot.png', message: 'A stereo multi-effect.', footer: 'Quernworks' };
    const page = await openWith(manifest({ ui }));
    await waitScreen(page, 'welcome');
    await answer(page, 'read_image_asset', ok(svg('<rect width="300" height="200" fill="#e0a040"/>')));
    await answer(page, 'read_image_asset', ok(svg('<circle cx="150" cy="100" r="90" fill="#40c0e0"/>')));
    await page.locator('.splash-icon').waitFor();
    assert.equal(await page.locator('.splash-background').evaluate((el) => getComputedStyle(el).pointerEvents), 'none');
    const icon = await page.locator('.splash-icon').boundingBox();
    assert.deepEqual([icon.width, icon.height], [80, 80]);
    await shoot(page, '02b-welcome-dressed');
    await answer(page, 'read_image_asset', ok('data:image/png;base64,bm90IGFuIGltYWdl'));
    await page.waitForFunction(() => document.querySelector('.screenshot')?.style.display === 'none');
    await page.close();
  });

  test('a double click on a forward button moves one screen on', async () => {
    const everything = manifest({ ui: { show_readme: true, readme_file: 'R.md', show_license: true, license_file: 'L.txt', show_options: true }, ...twoOptions });
    const page = await openWith(everything, { read_text_asset: ok('text') });
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    // Continue lies where the licence's Agree & Continue comes up, and that one where the options' Install does.
    for (const [name, next] of [['Continue', 'license'], ['Agree & Continue', 'options']]) {
      await page.locator('.btn:enabled', { hasText: name }).waitFor();
      const box = await button(page, name).boundingBox();
      await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
      await pageTimersPassed(page, 0);
      assert.equal(await screen(page), next, 'after a double click on ' + name);
    }
    assert.equal(await page.evaluate(() => window.__native.calls.filter((call) => call.name === 'install').length), 0);
    await page.close();
  });

  test('Quit, Decline and Close close the window', async () => {
    const everything = manifest({ ui: { show_license: true, license_file: 'L.txt' } });
    const page = await openWith(everything, { read_text_asset: ok('terms'), install: ok([]) });
    await waitScreen(page, 'welcome');
    await button(page, 'Quit').click();
    await button(page, 'Install').click();
    await waitScreen(page, 'license');
    await button(page, 'Decline').click();
    await button(page, 'Agree & Continue').click();
    await waitScreen(page, 'complete');
    assert.equal(await button(page, 'View').count(), 0, 'nothing installed, nothing to view');
    await button(page, 'Close').click();
    assert.equal((await native(page)).closed, 3);
    await page.close();

    const failing = await browser.open({ load_manifest: err('broken'), ...PLATFORM });
    await waitScreen(failing, 'error');
    await button(failing, 'Close').click();
    assert.equal((await native(failing)).closed, 1);
    await failing.close();
  });
});

describe('options screen', () => {
  const withAu = manifest({
    ui: { show_options: true },
    options: [
      { id: 'vst3', label: 'VST3', description: 'The plug-in', default: false },
      { id: 'au', label: 'AU', description: null, default: true },
      { id: 'clap', label: 'Unlisted', description: null, default: true },
      { id: 'extras', label: 'Extras', description: null, default: null },
      { id: 'mac', label: 'Mac only', description: null, default: false },
    ],
    files: [
      { source: 'a.vst3', option: 'vst3', dest: { linux: '~/.vst3', windows: 'C:\\VST3' } },
      { source: 'b.vst3', option: 'vst3', dest: { linux: '', macos: '/Library/VST3' } },
      { source: 'c.vst3', option: 'vst3', dest: { linux: '~/.vst3' } },
      { source: 'x.component', option: 'au', dest: { macos: '/Library/Components' } },
      { source: 'extras', option: 'extras', dest: { linux: '~/extras' } },
      { source: 'm.app', option: 'mac', dest: { macos: '' } },
      { source: 'free', option: null, dest: { linux: '/opt' } },
    ],
  });

  test('defaults, shown options and destination lines', async () => {
    const page = await openWith(withAu);
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'options');
    const rows = page.locator('.option-item');
    assert.deepEqual(await rows.locator('.option-label').allTextContents(), ['VST3', 'Extras', 'Mac only']);
    assert.deepEqual(await rows.nth(0).locator('.option-dest').allTextContents(), ['~/.vst3', '/Library/VST3', '~/.vst3']);
    assert.equal(await rows.nth(2).locator('.option-dest').count(), 0);
    assert.deepEqual(await page.locator('.option-item.selected .option-label').allTextContents(), ['Extras']);
    assert.deepEqual(await calls(page, 'get_disk_space', 1), [{ options: ['au', 'clap', 'extras'] }]);
    await shoot(page, '05-options');
    await page.close();
  });

  test('toggling keeps the order of choice; Back starts afresh', async () => {
    const page = await openWith(withAu, { install: ok([]) });
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'options');
    const row = (label) => page.locator('.option-item', { hasText: label });
    await row('Extras').click();
    await row('VST3').click();
    await row('Extras').click();
    assert.deepEqual((await calls(page, 'get_disk_space', 4)).map((args) => args.options), [
      ['au', 'clap', 'extras'],
      ['au', 'clap'],
      ['au', 'clap', 'vst3'],
      ['au', 'clap', 'vst3', 'extras'],
    ]);
    await button(page, 'Back').click();
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'options');
    assert.deepEqual(await page.locator('.option-item.selected .option-label').allTextContents(), ['Extras']);
    await row('VST3').click();
    await button(page, 'Install').click();
    await waitScreen(page, 'complete');
    assert.deepEqual(await calls(page, 'install', 1), [{ options: ['au', 'clap', 'extras', 'vst3'] }]);
    await page.close();
  });

  test('Install needs a selection; all defaults false start empty', async () => {
    const allOff = manifest({
      ui: { show_options: true },
      options: [{ id: 'one', label: 'One', description: null, default: false }],
      files: [{ source: 'one', option: 'one', dest: { linux: '~/one' } }],
    });
    const page = await browser.open({ load_manifest: ok(allOff), ...PLATFORM });
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'options');
    assert.ok(await button(page, 'Install').isDisabled(), 'empty selection before any disk answer');
    await page.locator('.option-item').click();
    assert.ok(await button(page, 'Install').isEnabled());
    await page.locator('.option-item').click();
    assert.ok(await button(page, 'Install').isDisabled());
    await page.close();
  });

  test('the keyboard reaches every row: Tab, then Space or Return ticks it', async () => {
    const page = await openWith(withAu);
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'options');
    await calls(page, 'get_disk_space', 1);
    await page.keyboard.press('Tab');
    await page.keyboard.press(' ');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    const rows = page.locator('.option-item');
    assert.deepEqual(await rows.evaluateAll((all) => all.map((row) => row.getAttribute('aria-checked'))), ['true', 'false', 'false']);
    assert.deepEqual((await calls(page, 'get_disk_space', 3)).map((args) => args.options), [
      ['au', 'clap', 'extras'],
      ['au', 'clap', 'extras', 'vst3'],
      ['au', 'clap', 'vst3'],
    ]);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Back', 'the buttons follow the rows');
    await page.close();
  });

  test('disk line: short space, unknown space, failures and late answers', async () => {
    const page = await browser.open({ load_manifest: ok(withAu), ...PLATFORM });
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'options');
    assert.equal(await page.locator('.disk-info').count(), 0);

    await answer(page, 'get_disk_space', ok({ available: 1000, required: 1500 }));
    await page.locator('.disk-info').waitFor();
    assert.equal(await page.locator('.disk-info').innerText(), 'Required: 1.5 KB\tAvailable: 1.0 KB'.replace('\t', '\n'));
    assert.equal(await page.locator('.disk-info b.disk-warning').textContent(), '1.0 KB');
    assert.equal(await page.locator('.disk-warning-line').textContent(), 'Not enough disk space. Free up space and try again.');
    assert.ok(await button(page, 'Install').isDisabled());
    await shoot(page, '05b-options-short');

    await page.locator('.option-item', { hasText: 'Extras' }).click();
    await answer(page, 'get_disk_space', err('df failed'));
    assert.ok(await page.locator('.disk-warning-line').isVisible(), 'a failed call keeps the last answer');

    await page.locator('.option-item', { hasText: 'Extras' }).click();
    await answer(page, 'get_disk_space', ok({ available: 18446744073709551615, required: 99 }));
    await page.locator('.disk-warning-line').waitFor({ state: 'detached' });
    assert.match(await page.locator('.disk-info').innerText(), /Available: unknown$/);
    assert.ok(await button(page, 'Install').isEnabled());

    await page.locator('.option-item', { hasText: 'Extras' }).click();
    await calls(page, 'get_disk_space', 4);
    await button(page, 'Back').click();
    await answer(page, 'get_disk_space', ok({ available: 1, required: 2 }));
    assert.equal(await screen(page), 'welcome');
    await page.close();
  });
});

describe('install screen', () => {
  const three = manifest({
    ui: { complete_message: 'All set.', screenshot: 'shot.png' },
    files: [
      { source: 'a.txt', option: null, dest: { linux: '~/x' } },
      { source: 'b.txt', option: null, dest: { linux: '~/x' } },
      { source: 'c.txt', option: null, dest: { linux: '~/x' } },
    ],
  });
  const rows = [
    { source: 'a.txt', dest: '/home/user/x/a.txt' },
    { source: 'c.txt', dest: '/home/user/x/a-very-long-folder-name-that-does-not-fit-on-one-line/and/goes/on/c.txt' },
  ];

  test('progress, Done!, completion after half a second, files and reveal', async () => {
    const page = await openWith(three, { read_image_asset: err('Failed to read shot.png: File too large (os error 27)') });
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'install');
    assert.equal(await page.locator('.progress-file').textContent(), 'Preparing...');
    assert.equal(await page.locator('.progress-text').count(), 0);
    // The screen subscribes to the events just before it calls install.
    await calls(page, 'install', 1);
    const bar = () => page.locator('.progress-bar-fill').evaluate((el) => el.style.width);
    const caption = () => page.locator('.progress-file').textContent();
    // The entry is named as its copy starts, and the bar moves with its bytes.
    await emit(page, 'install-copying', { current: 1, total: 3, file: 'a.txt', written: 0, size: 400 });
    assert.equal(await caption(), 'Copying a.txt...');
    assert.equal(await bar(), '0%');
    await emit(page, 'install-copying', { current: 1, total: 3, file: 'a.txt', written: 100, size: 400 });
    assert.equal(await bar(), '25%');
    await emit(page, 'install-progress', { current: 1, total: 3, file: 'a.txt' });
    assert.equal(await page.locator('.progress-text').textContent(), '1 of 3 files');
    assert.equal(await bar(), '25%');
    await emit(page, 'install-copying', { current: 2, total: 3, file: 'b.txt', written: 300, size: 400 });
    assert.equal(await caption(), 'Copying b.txt...');
    assert.equal(await bar(), '75%');
    await shoot(page, '06-install');
    await emit(page, 'install-progress', { current: 3, total: 3, file: 'c.txt' });
    // What the install replaced is removed as a step of its own.
    await emit(page, 'install-removing', { current: 0, total: 4, file: '' });
    assert.equal(await caption(), 'Removing old files...');
    assert.equal(await bar(), '0%');
    await emit(page, 'install-removing', { current: 2, total: 4, file: '' });
    assert.equal(await bar(), '50%');
    // Every change of the status line, with the screen at that moment.
    await page.evaluate(() => {
      window.__statusSeen = [];
      new MutationObserver(() => {
        const status = document.querySelector('.progress-file');
        if (status) window.__statusSeen.push([status.textContent, document.querySelector('.app-container').dataset.screen]);
      }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    await answer(page, 'install', ok(rows));
    await waitScreen(page, 'complete');
    assert.deepEqual(await page.evaluate(() => window.__statusSeen), [['Done!', 'install']], 'Done! shows before the completion screen');
    assert.equal(await page.locator('h1').textContent(), 'All set.');
    await calls(page, 'read_image_asset', 1);
    assert.equal(await page.locator('.screenshot').count(), 0, 'a failed image is not shown');
    assert.equal(
      await page.locator('.screenshot-failure').textContent(),
      'Screenshot could not be shown: Failed to read shot.png: File too large (os error 27)',
      'its place says why',
    );
    await shoot(page, '07-complete');
    await button(page, 'View').click();
    await waitScreen(page, 'files');
    assert.deepEqual(await page.locator('.file-item-name').allTextContents(), ['a.txt', 'c.txt']);
    await page.locator('.file-item-location').nth(1).click();
    assert.deepEqual((await native(page)).revealed, [[rows[1].dest]]);
    await shoot(page, '08-files');
    await button(page, 'Back').click();
    await waitScreen(page, 'complete');
    await page.close();
  });

  test('the first missing source ends on the error screen; later news changes nothing', async () => {
    const page = await openWith(manifest({ ...three, ui: { error_message: 'Setup failed' } }));
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'install');
    await calls(page, 'install', 1);
    await emit(page, 'install-progress', { current: 1, total: 3, file: 'a.txt' });
    await emit(page, 'install-error', { file: 'b.txt', error: 'Source file not found' });
    await waitScreen(page, 'error');
    await emit(page, 'install-error', { file: 'c.txt', error: 'Source file not found' });
    await answer(page, 'install', ok(rows));
    // Past the half second after which a successful answer would open the completion screen.
    await pageTimersPassed(page, 600);
    assert.equal(await screen(page), 'error');
    assert.equal(await page.locator('h1').textContent(), 'Setup failed');
    assert.equal(await page.locator('.error-box').textContent(), 'b.txt: Source file not found');
    await shoot(page, '09-error');
    await page.close();
  });

  test('Close on the error screen while the copy goes on says when the window closes', async () => {
    const page = await openWith(three);
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await calls(page, 'install', 1);
    await emit(page, 'install-error', { file: 'b.txt', error: 'Source file not found' });
    await waitScreen(page, 'error');
    await button(page, 'Close').click();
    assert.equal((await native(page)).closed, 1);
    assert.equal(await page.locator('.closing-note').textContent(), 'The window closes when the copy ends.');
    await shoot(page, '09c-error-closing');
    await answer(page, 'install', ok(rows));
    await page.locator('.closing-note').waitFor({ state: 'detached' });
    await page.close();

    // Once the copy has ended, Close closes at once and says nothing.
    const ended = await openWith(three, { install: err('Failed to copy file a.txt: Permission denied (os error 13)') });
    await waitScreen(ended, 'welcome');
    await button(ended, 'Install').click();
    await waitScreen(ended, 'error');
    await button(ended, 'Close').click();
    assert.equal((await native(ended)).closed, 1);
    assert.equal(await ended.locator('.closing-note').count(), 0);
    await ended.close();
  });

  test("the window manager's close while copying is acknowledged; a failure after it still shows", async () => {
    const page = await openWith(three);
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await calls(page, 'install', 1);
    await emit(page, 'install-progress', { current: 1, total: 3, file: 'a.txt' });
    // What the shell sends when it keeps a close for the end of the copy.
    await emit(page, 'close-requested', null);
    await page.locator('.closing-note').waitFor();
    assert.equal(await page.locator('.closing-note').textContent(), 'The window closes when the copy ends.');
    await shoot(page, '06b-install-closing');
    await answer(page, 'install', err('Failed to copy file b.txt: File too large (os error 27)'));
    await waitScreen(page, 'error');
    assert.equal(await page.locator('.error-box').textContent(), 'Failed to copy file b.txt: File too large (os error 27)');
    assert.equal(await page.locator('.closing-note').count(), 0, 'the copy has ended: the window stays for the error');
    await page.close();

    // A source that fails while the copy goes on: the window stays for it, and says so
    // only when it is asked to close again.
    const going = await openWith(three);
    await waitScreen(going, 'welcome');
    await button(going, 'Install').click();
    await calls(going, 'install', 1);
    await emit(going, 'close-requested', null);
    await going.locator('.closing-note').waitFor();
    await emit(going, 'install-error', { file: 'b.txt', error: 'Source file not found' });
    await waitScreen(going, 'error');
    assert.equal(await going.locator('.closing-note').count(), 0);
    await emit(going, 'close-requested', null);
    await going.locator('.closing-note').waitFor();
    await going.close();
  });

  test('a failed install shows its text, or the fallback', async () => {
    for (const [text, shown] of [
      ['Failed to copy file a.txt: Permission denied (os error 13)', null],
      ['Failed to copy file a.txt: No space left on device (os error 28)\nNothing was installed.', null],
      ['', 'Installation failed.'],
    ]) {
      const page = await openWith(three, { install: err(text) });
      await waitScreen(page, 'welcome');
      await button(page, 'Install').click();
      await waitScreen(page, 'error');
      assert.equal(await page.locator('.error-box').textContent(), shown ?? text);
      // What the failure left changed stands on a line of its own.
      assert.equal(await page.locator('.error-box').innerText(), shown ?? text);
      await page.close();
    }
  });
});

describe('error screen', () => {
  test('a long error scrolls inside its box under a heading that stays', async () => {
    const text = 'Failed to copy file payload: ' + 'a long reason '.repeat(400);
    const page = await openWith(manifest({}), { install: err(text) });
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'error');
    const box = page.locator('.error-box');
    assert.equal(await box.textContent(), text);
    const heading = await page.locator('h1').boundingBox();
    const boxFrame = await box.boundingBox();
    const close = await button(page, 'Close').boundingBox();
    assert.ok(heading.y >= 0, 'the heading stays in the window');
    assert.ok(boxFrame.y >= heading.y + heading.height, 'the box starts under the heading');
    assert.ok(boxFrame.y + boxFrame.height <= close.y, 'Close lies under the box, not over the text');
    assert.ok(close.y + close.height <= 700, 'Close stays in the window');
    assert.equal(await box.evaluate((el) => el.scrollHeight > el.clientHeight && getComputedStyle(el).overflowY), 'auto');
    await shoot(page, '09b-error-long');
    await page.close();
  });
});

describe('README and licence', () => {
  const readme = [
    '# Read me',
    'First line',
    'same paragraph. See https://example.com/bare and [docs](https://example.com/docs).',
    '',
    '<script>window.__ran = true</script>',
    '',
    '<img src=x onerror="window.__ran = true">',
    '',
    '[click](javascript:window.__ran=true) and [mail](mailto:someone@example.com)',
    '',
    '| a | b |',
    '|---|---|',
    '| 1 | ~~2~~ |',
    '',
    '- [x] done',
    '- [ ] open',
    '',
    '```',
    'code',
    '```',
  ].join('\n');
  const ui = { show_readme: true, readme_file: 'README.md', show_license: true, license_file: 'LICENSE' };

  test('Markdown renders as GitHub does, and nothing in it runs', async () => {
    const page = await openWith(manifest({ ui }), {});
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'readme');
    const box = page.locator('.readme-content');
    assert.equal(await box.innerText(), 'Loading...');
    await answer(page, 'read_text_asset', ok(readme));
    await box.locator('table').waitFor();
    assert.equal(await box.locator('p').first().textContent(), 'First line\nsame paragraph. See https://example.com/bare and docs.');
    assert.equal(await box.locator('br').count(), 0);
    assert.deepEqual(await box.locator('a').evaluateAll((links) => links.map((a) => a.getAttribute('href'))), [
      'https://example.com/bare',
      'https://example.com/docs',
      'mailto:someone@example.com',
    ]);
    assert.match(await box.innerText(), /<script>window.__ran = true<\/script>/);
    assert.match(await box.innerText(), /<img src=x onerror=/);
    assert.match(await box.innerText(), /\[click\]\(javascript:window.__ran=true\)/);
    assert.equal(await box.locator('script, img').count(), 0);
    assert.equal(await box.locator('s').textContent(), '2');
    assert.equal(await box.locator('input[type=checkbox]').count(), 2);
    assert.equal(await box.locator('pre code').textContent(), 'code\n');
    assert.equal(
      await box.evaluate((el) => [...el.querySelectorAll('*')].some((node) => [...node.attributes].some((a) => a.name.startsWith('on')))),
      false,
      'no element carries an event handler',
    );
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    await shoot(page, '03-readme');

    await box.locator('a', { hasText: 'docs' }).click();
    await box.locator('a', { hasText: 'mail' }).click();
    assert.deepEqual((await native(page)).opened, ['https://example.com/docs']);
    assert.equal(await screen(page), 'readme');
    await page.close();
  });

  test('README images: payload files are read like other images; what cannot be shown hides', async () => {
    const dot = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
    const png = `data:image/png;base64,${dot}`;
    const text = [
      '![logo](images/logo.png)',
      '![missing](images/gone.png)',
      '![broken](images/broken.png)',
      '![outside](../../secret.png) ![encoded](..%2F..%2Fsecret.png) ![absolute](/usr/share/x.png)',
      `![inline](${png})`,
    ].join('\n\n');
    const page = await openWith(manifest({ ui: { show_readme: true, readme_file: 'docs/README.md' } }), { read_text_asset: ok(text) });
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'readme');
    const box = page.locator('.readme-content');
    // Relative to the README's folder, and only what stays inside the payload folder.
    assert.deepEqual(await calls(page, 'read_image_asset', 3), [
      { path: 'docs/images/logo.png' },
      { path: 'docs/images/gone.png' },
      { path: 'docs/images/broken.png' },
    ]);
    await answer(page, 'read_image_asset', ok(png));
    await answer(page, 'read_image_asset', err('Failed to read docs/images/gone.png: File too large (os error 27)'));
    await answer(page, 'read_image_asset', ok('data:image/png;base64,bm90IGFuIGltYWdl'));
    await page.waitForFunction(() => document.querySelector('.readme-content img[alt="logo"]')?.complete);
    await page.waitForFunction(() => document.querySelector('.readme-content img[alt="broken"]')?.style.display === 'none');
    const shown = await box.locator('img').evaluateAll((images) => images.filter((image) => image.checkVisibility()).map((image) => image.alt));
    assert.deepEqual(shown, ['logo', 'inline']);
    // An image that could not be read says so in its place.
    assert.deepEqual(await box.locator('.image-failure').allTextContents(), [
      'Image could not be shown: Failed to read docs/images/gone.png: File too large (os error 27)',
    ]);
    assert.equal(await box.locator('p').nth(1).locator('.image-failure').count(), 1, 'in the place of the image');
    await shoot(page, '03d-readme-images');
    assert.equal((await calls(page, 'read_image_asset', 3)).length, 3, 'nothing outside the payload folder is asked for');
    await page.close();
  });

  test('task items: no bullet; an open item is an empty box, a done one is ticked', async () => {
    const page = await openWith(manifest({ ui: { show_readme: true, readme_file: 'README.md' } }), {
      read_text_asset: ok(['- [x] done', '- [ ] open', '- plain'].join('\n')),
    });
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'readme');
    const box = page.locator('.readme-content');
    await box.locator('li').first().waitFor();
    assert.deepEqual(await box.locator('li').evaluateAll((items) => items.map((li) => getComputedStyle(li).listStyleType)), ['none', 'none', 'disc']);
    const looks = await box.locator('input[type=checkbox]').evaluateAll((boxes) =>
      boxes.map((input) => {
        const style = getComputedStyle(input);
        return { appearance: style.appearance, fill: style.backgroundColor, border: style.borderTopStyle };
      }),
    );
    assert.deepEqual(looks, [
      { appearance: 'none', fill: 'rgb(108, 92, 231)', border: 'solid' },
      { appearance: 'none', fill: 'rgba(0, 0, 0, 0)', border: 'solid' },
    ]);
    await shoot(page, '03b-readme-tasks');
    await page.close();
  });

  describe('a long block stays one block', () => {
    const lines = (count, line) => Array.from({ length: count }, (_, i) => line(i));
    const cell = 'a cell with a few words in it';
    // Each text is far longer than the pieces a README is rendered in.
    const cases = [
      {
        name: 'a table of 2,000 rows',
        text: ['| Name | Value | Notes |', '|---|:---:|---|', ...lines(2000, (i) => `| row ${i} | **${i}** | ${cell} ${cell} |`)].join('\n'),
        check: async (box) => {
          assert.equal(await box.locator('table').count(), 1);
          assert.equal(await box.locator('thead tr').count(), 1);
          const rows = await box.locator('tbody tr').evaluateAll((all) => all.map((row) => row.cells[0].textContent));
          assert.deepEqual(rows, lines(2000, (i) => `row ${i}`));
          assert.deepEqual(await box.locator('p').allTextContents(), ['The end.'], 'no row runs on as text');
        },
      },
      {
        name: 'a table longer than one part: its header once',
        text: ['| Name | Value |', '|---|---|', ...lines(6000, (i) => `| row ${i} | ${cell} |`)].join('\n'),
        check: async (box) => {
          assert.equal(await box.locator('thead tr').count(), 1);
          const rows = await box.locator('tbody tr').evaluateAll((all) => all.map((row) => row.cells[0].textContent));
          assert.deepEqual(rows, lines(6000, (i) => `row ${i}`));
        },
      },
      ...[
        ['in a quote', (row) => '> ' + row, [], 'blockquote', 1, 2000],
        ['in a list item', (row) => '   ' + row, ['1. Formats:', ''], 'ol > li', 1, 2000],
        ['in a nested list in a quote', (row) => '>      ' + row, ['> 1. outer', '>    - inner', '>'], 'blockquote > ol > li > ul > li', 3, 2000],
        // Past one part, the table goes on in a second one, in the same place, under the same header.
        ['in a quote', (row) => '> ' + row, [], 'blockquote', 1, 6000],
      ].map(([where, put, before, path, containers, count]) => ({
        name: `a table of ${count.toLocaleString('en')} rows ${where}`,
        text: [...before, ...['| Name | Value |', '|---|---|', ...lines(count, (i) => `| row ${i} | **${i}** ${cell} ${cell} |`)].map(put)].join('\n'),
        check: async (box) => {
          const tables = await box.locator(path + ' > table').count();
          assert.ok(count > 2500 ? tables > 1 : tables === 1, tables + ' tables, where it was written');
          assert.equal(await box.locator('thead tr').count(), 1);
          const rows = await box.locator('tbody tr').evaluateAll((all) => all.map((row) => row.cells[0].textContent));
          assert.deepEqual(rows, lines(count, (i) => `row ${i}`));
          assert.equal(await box.locator('blockquote, ol, ul').count(), containers, 'no quote or list opened twice');
          assert.ok((await box.locator('p').allTextContents()).every((text) => !text.includes('|')), 'no row runs on as text');
        },
      })),
      {
        name: 'a list without blank lines',
        text: lines(2000, (i) => `- item ${i} with a [link](https://example.com/${i}) and *some* words`).join('\n'),
        check: async (box) => {
          assert.equal(await box.locator('ul').count(), 1);
          assert.deepEqual(await box.locator('li > a').allTextContents(), lines(2000, () => 'link'));
        },
      },
      {
        name: 'a numbered list with blank lines between its items',
        text: lines(1500, (i) => `${i + 1}. step ${i + 1}\n`).join('\n'),
        check: async (box) => {
          assert.equal(await box.locator('ol').count(), 1);
          assert.deepEqual(await box.locator('ol > li > p').allTextContents(), lines(1500, (i) => `step ${i + 1}`));
        },
      },
      {
        name: 'a code block',
        text: ['```', ...lines(6000, (i) => `line ${i} of code  | - [ ] not a task`), '```'].join('\n'),
        check: async (box) => {
          assert.equal(await box.locator('pre').count(), 1);
          assert.equal(await box.locator('pre code').textContent(), lines(6000, (i) => `line ${i} of code  | - [ ] not a task\n`).join(''));
        },
      },
    ];
    for (const row of cases) {
      test(row.name, async () => {
        const text = row.text + '\n\nThe end.';
        const page = await openWith(manifest({ ui }), { read_text_asset: ok(text) });
        await waitScreen(page, 'welcome');
        await button(page, 'Install').click();
        await waitScreen(page, 'readme');
        const box = page.locator('.readme-content');
        await box.locator('p', { hasText: 'The end.' }).waitFor();
        await row.check(box);
        await page.close();
      });
    }

    test('a list longer than one part goes on in parts that join without a gap', async () => {
      const text = lines(6000, (i) => `- item ${i}`).join('\n') + '\n\nThe end.';
      const page = await openWith(manifest({ ui }), { read_text_asset: ok(text) });
      await waitScreen(page, 'welcome');
      await button(page, 'Install').click();
      await waitScreen(page, 'readme');
      const box = page.locator('.readme-content');
      await box.locator('p', { hasText: 'The end.' }).waitFor();
      assert.deepEqual(await box.locator('li').allTextContents(), lines(6000, (i) => `item ${i}`));
      // Wherever one part ends and the next begins, the items stand as far apart as within a part.
      const steps = await box.evaluate(async (el) => {
        const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        const found = new Set();
        for (const part of el.querySelectorAll('ul')) {
          const [first, second] = part.children;
          first.scrollIntoView({ block: 'center' });
          await frame();
          await frame();
          const top = (item) => item.getBoundingClientRect().top;
          found.add(Math.round(top(second) - top(first)));
          // The last item of the part before, in the piece before.
          const end = part.parentElement.previousElementSibling?.lastElementChild?.lastElementChild;
          if (end) found.add(Math.round(top(first) - top(end)));
        }
        return [...found];
      });
      assert.equal(steps.length, 1, 'items at one distance: ' + steps);
      await page.close();
    });
  });

  test('the largest README and licence accepted show at once and answer a click', async (t) => {
    const page = await browser.open(largestTexts.auto);
    const report = (name, marks) =>
      t.diagnostic(
        `${name} of ${marks.bytes} bytes: shown ${Math.round(marks.shown)} ms after it arrived; a click sent ` +
          `${Math.round(marks.sent)} ms after it arrived was answered ${Math.round(marks.answer)} ms later; ` +
          `longest task over 50 ms: ${Math.round(marks.longest)} ms`,
      );
    await openTextScreens(page);
    report(
      'README',
      await timeTextScreen(page, 'readme', async () => {
        // Where one piece of the text ends and the next begins, nothing shows.
        await page.evaluate(() => {
          const box = document.querySelector('.readme-content');
          box.scrollTop = box.querySelectorAll('.text-piece')[3]?.offsetTop - 200;
        });
        await shoot(page, '03c-readme-long');
      }),
    );
    report('licence', await timeTextScreen(page, 'license'));
    await page.close();
  });

  test('texts when a file cannot be read, with the reason', async () => {
    const reason = 'Failed to read README.md: File too large (os error 27)';
    const page = await openWith(manifest({ ui }), { read_text_asset: err(reason) });
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'readme');
    await page.locator('.readme-content .load-reason').waitFor();
    assert.deepEqual(await page.locator('.readme-content p').allTextContents(), ['Could not load README file.', reason]);
    await button(page, 'Continue').click();
    await waitScreen(page, 'license');
    await page.locator('.license-content .load-reason').waitFor();
    assert.equal(
      await page.locator('.license-content').innerText(),
      'Could not load license file. Please contact the vendor.\n' + reason,
    );
    // A license that is not shown cannot be agreed to; the screen says how to go on.
    assert.ok(await button(page, 'Agree & Continue').isDisabled());
    assert.equal(await page.locator('.license-note').textContent(), 'The install cannot go on without the license. Decline closes the installer.');
    await shoot(page, '04b-license-unreadable');
    await button(page, 'Decline').click();
    assert.equal((await native(page)).closed, 1);
    await page.close();
  });

  test('a wide README table and a licence line without spaces can be read to their ends', async () => {
    const table = ['| Format | Folder | Notes | More | Even more columns |', '|---|---|---|---|---|', '| VST3 | ~/.vst3/Cindergate.vst3/Contents/x86_64-linux | for hosts | yes | another_long_cell_value_here |'];
    const address = 'https://example.com/licenses/' + 'anaddresswithoutabreak'.repeat(8) + '.html';
    const page = await openWith(manifest({ ui }), { read_text_asset: ok(['# Formats', ...table].join('\n')) });
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'readme');
    const lastCell = page.locator('.readme-content th').last();
    await lastCell.waitFor();
    const box = await page.locator('.readme-content').boundingBox();
    // Scrolled sideways as far as it goes, whatever holds the table shows its last column whole.
    await page.locator('.readme-content table').evaluate((table) => {
      for (let el = table; el; el = el.parentElement) el.scrollLeft = el.scrollWidth;
    });
    const cell = await lastCell.boundingBox();
    assert.ok(cell.x >= box.x && cell.x + cell.width <= box.x + box.width, 'the last column lies inside the box: ' + JSON.stringify([cell, box]));

    await page.evaluate((text) => {
      window.__native.auto.read_text_asset = { ok: true, value: text };
    }, 'Terms.\nSee ' + address + ' for details.\n');
    await button(page, 'Continue').click();
    await waitScreen(page, 'license');
    await page.locator('.license-content', { hasText: 'for details.' }).waitFor();
    const hidden = await page.locator('.license-content .text-piece').evaluateAll((pieces) => pieces.filter((piece) => piece.scrollWidth > piece.clientWidth).length);
    assert.equal(hidden, 0, 'no part of a licence line runs past its piece');
    await page.close();
  });

  test('the licence is plain text with its line breaks', async () => {
    const page = await openWith(manifest({ ui: { show_license: true, license_file: 'LICENSE' } }), {});
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'license');
    assert.equal(await page.locator('.license-content').textContent(), 'Loading license...');
    assert.ok(await button(page, 'Agree & Continue').isDisabled(), 'nothing to agree to before the license shows');
    const text = 'GNU GENERAL PUBLIC LICENSE\n   Version 3\n\n# not a heading <b>bold</b>\n' + 'Long line. '.repeat(300);
    await answer(page, 'read_text_asset', ok(text));
    assert.equal(await page.locator('.license-content').textContent(), text);
    assert.equal(await page.locator('.license-content').evaluate((el) => el.scrollHeight > el.clientHeight), true);
    assert.ok(await button(page, 'Agree & Continue').isVisible(), 'buttons stay in place under a long text');
    assert.ok(await button(page, 'Agree & Continue').isEnabled());
    assert.equal(await page.locator('.license-note').count(), 0);
    await shoot(page, '04-license');
    await page.close();
  });
});

describe('shell bridge', () => {
  // Which clicks the bridge's opener takes over: sent to the default browser
  // and their default action cancelled.
  const cases = [
    { href: 'https://example.com/', target: '_blank', opened: true },
    { href: 'http://example.com/', target: '', modifiers: ['Control'], opened: true },
    { href: 'mailto:someone@example.com', target: '', modifiers: ['Shift'], opened: true },
    { href: 'tel:+123', target: '_blank', opened: true },
    { href: 'https://example.com/', target: '', opened: false },
    { href: 'https://example.com/', target: '_blank', modifiers: ['Alt'], opened: false },
    { href: 'https://example.com/', target: '_blank', modifiers: ['Meta'], opened: false },
    { href: 'ftp://example.com/', target: '_blank', opened: false },
    { href: 'javascript:void 0', target: '_blank', opened: false },
    { href: 'https://example.com/', target: '_blank', handled: true, opened: false },
    { href: 'https://example.com/', target: '_blank', nested: true, opened: true },
  ];

  test('opener click table', async () => {
    const page = await browser.open({ load_manifest: err('x'), ...PLATFORM });
    await waitScreen(page, 'error');
    for (const row of cases) {
      const result = await page.evaluate(async (spec) => {
        const link = document.createElement('a');
        link.href = spec.href;
        if (spec.target) link.target = spec.target;
        const inner = document.createElement('span');
        inner.textContent = 'link';
        link.append(inner);
        document.body.append(link);
        if (spec.handled) link.addEventListener('click', (event) => event.preventDefault());
        let cancelled = null;
        const last = (event) => {
          cancelled = event.defaultPrevented;
          event.preventDefault();
        };
        window.addEventListener('click', last);
        const before = window.__native.opened.length;
        const keys = spec.modifiers || [];
        (spec.nested ? inner : link).dispatchEvent(
          new MouseEvent('click', {
            bubbles: true,
            cancelable: true,
            button: 0,
            ctrlKey: keys.includes('Control'),
            shiftKey: keys.includes('Shift'),
            altKey: keys.includes('Alt'),
            metaKey: keys.includes('Meta'),
          }),
        );
        window.removeEventListener('click', last);
        link.remove();
        const opened = window.__native.opened.slice(before);
        return { opened, cancelled };
      }, row);
      const label = JSON.stringify(row);
      if (row.opened) {
        assert.deepEqual(result.opened, [row.href], label);
        assert.equal(result.cancelled, true, label);
      } else {
        assert.deepEqual(result.opened, [], label);
        assert.equal(result.cancelled, !!row.handled, label);
      }
    }
    await page.close();
  });

  test('events reach every listener until it unsubscribes; errors keep their text', async () => {
    const page = await browser.open({ load_manifest: err('x'), ...PLATFORM, read_text_asset: err('Base path not loaded') });
    await waitScreen(page, 'error');
    const result = await page.evaluate(async () => {
      const seen = [];
      const stopA = window.installerBridge.listen('install-progress', (payload) => seen.push(['a', payload.current]));
      window.installerBridge.listen('install-progress', (payload) => seen.push(['b', payload.current]));
      window.__installerBridgeEmit('install-progress', '{"current":1,"total":2,"file":"f"}');
      stopA();
      window.__installerBridgeEmit('install-progress', '{"current":2,"total":2,"file":"f"}');
      window.__installerBridgeEmit('install-done', 'null');
      const failure = await window.installerBridge.invoke('read_text_asset', { path: 'x' }).catch((text) => text);
      return { seen, failure };
    });
    assert.deepEqual(result.seen, [['a', 1], ['b', 1], ['b', 2]]);
    assert.equal(result.failure, 'Base path not loaded');
    await page.close();
  });
});

describe('colours', () => {
  const NAMES = ['background', 'surface', 'surface-alt', 'primary', 'text', 'text-muted', 'text-bright', 'danger'];
  const rootColours = (page) =>
    page.evaluate((names) => names.map((name) => document.documentElement.style.getPropertyValue('--color-' + name)), NAMES);

  test('defaults without colours; one manifest colour changes only its users', async () => {
    const plain = await openWith(manifest({}));
    await waitScreen(plain, 'welcome');
    assert.deepEqual(await rootColours(plain), ['#1a1a2e', '#0f0f1e', '#2d2d4e', '#6c5ce7', '#e0e0e0', '#a0a0b0', '#ffffff', '#e74c3c']);
    await shoot(plain, '02-welcome');
    const looks = (page) =>
      page.evaluate(() => {
        const style = (selector, property) => getComputedStyle(document.querySelector(selector))[property];
        return {
          body: style('body', 'backgroundColor'),
          install: style('.btn-primary', 'backgroundColor'),
          quit: style('.btn-secondary', 'backgroundColor'),
          badge: style('.version-badge', 'color'),
          heading: style('h1', 'color'),
        };
      });
    const before = await looks(plain);
    await plain.close();

    const colors = { background: null, surface: null, surface_alt: null, primary: '#ff8800', text: null, text_muted: null, text_bright: null, danger: null };
    const tinted = await openWith(manifest({ ui: { colors } }));
    await waitScreen(tinted, 'welcome');
    assert.deepEqual(await rootColours(tinted), ['', '', '', '#ff8800', '', '', '', '']);
    const after = await looks(tinted);
    assert.deepEqual(after, { ...before, install: 'rgb(255, 136, 0)', badge: 'rgb(255, 136, 0)' });
    await tinted.close();
  });
});

describe("the desktop's text scale", () => {
  // On a screen 600 pixels tall the window is 552 pixels high; at a text scale of 1.5
  // the page sees 320 by 368.
  const cases = [
    { name: 'text scale 1.5', textScale: 1.5, window: { width: 480, height: 700 } },
    { name: 'text scale 1.5 on a short screen', textScale: 1.5, window: { width: 480, height: 552 } },
    { name: 'text scale 2', textScale: 2, window: { width: 480, height: 700 } },
  ];
  const everything = manifest({
    ui: { show_readme: true, readme_file: 'R.md', show_license: true, license_file: 'L.txt', show_options: true, message: 'A stereo multi-effect.', footer: 'Quernworks' },
    ...twoOptions,
  });
  const installed = twoOptions.files.map((file) => ({ source: file.source, dest: '/home/user/' + file.source }));

  // Every button whole inside the window's width, and in sight once scrolled to.
  async function controlsReachable(page, where) {
    const problems = await page.evaluate(async () => {
      const found = [];
      const wide = document.documentElement.scrollWidth;
      if (wide > innerWidth) found.push('the page is ' + wide + ' wide');
      for (const control of document.querySelectorAll('button, .option-item')) {
        control.scrollIntoView({ block: 'nearest' });
        await new Promise((resolve) => requestAnimationFrame(resolve));
        const box = control.getBoundingClientRect();
        const name = control.textContent.trim().slice(0, 20);
        if (box.left < 0 || box.right > innerWidth) found.push(name + ' cut off at the side');
        if (box.top < 0 || box.bottom > innerHeight) found.push(name + ' not in sight');
        const seen = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        if (!control.contains(seen)) found.push(name + ' covered');
      }
      const boxes = '.readme-content, .license-content, .option-list, .file-list, .screen-body';
      for (const box of document.querySelectorAll(boxes)) {
        if (box.clientHeight < 100) found.push(box.className + ' only ' + box.clientHeight + ' high');
      }
      // Nothing outside the boxes, which clip their content, runs into a button.
      const buttons = [...document.querySelectorAll('.button-row .btn')].map((b) => b.getBoundingClientRect());
      for (const element of document.querySelectorAll('.screen *')) {
        if (element.closest('.button-row') || element.parentElement.closest(boxes) || element.contains(document.querySelector('.button-row'))) continue;
        const r = element.getBoundingClientRect();
        if (r.width === 0 || r.height === 0) continue;
        if (buttons.some((b) => r.left < b.right && b.left < r.right && r.top < b.bottom && b.top < r.bottom)) found.push(element.className + ' runs into a button');
      }
      return found;
    });
    assert.deepEqual(problems, [], where);
  }

  for (const row of cases) {
    test(row.name + ': every screen can be used, nothing is cut off', async () => {
      const page = await browser.open(
        { load_manifest: ok(everything), ...PLATFORM, ...DISK, read_text_asset: err('Failed to read L.txt: File too large (os error 27)'), install: ok(installed) },
        row,
      );
      const tag = row.name.replaceAll(' ', '-').replaceAll('.', '');
      await waitScreen(page, 'welcome');
      await controlsReachable(page, 'welcome');
      await shoot(page, '10-' + tag + '-welcome');
      await button(page, 'Install').click();
      await waitScreen(page, 'readme');
      await page.locator('.readme-content .load-reason').waitFor();
      await controlsReachable(page, 'readme');
      await button(page, 'Continue').click();
      await waitScreen(page, 'license');
      await page.locator('.license-note').waitFor();
      await controlsReachable(page, 'license');
      await shoot(page, '10-' + tag + '-license');
      await page.evaluate(() => {
        window.__native.auto.read_text_asset = { ok: true, value: 'Terms.' };
      });
      await button(page, 'Decline').click();
      await page.close();

      const forward = await browser.open({ load_manifest: ok(everything), ...PLATFORM, ...DISK, read_text_asset: ok('Terms.'), install: ok(installed) }, row);
      await waitScreen(forward, 'welcome');
      await button(forward, 'Install').click();
      await button(forward, 'Continue').click();
      await button(forward, 'Agree & Continue').click();
      await waitScreen(forward, 'options');
      await calls(forward, 'get_disk_space', 1);
      await controlsReachable(forward, 'options');
      await shoot(forward, '10-' + tag + '-options');
      await button(forward, 'Install').click();
      await waitScreen(forward, 'complete');
      await controlsReachable(forward, 'complete');
      await button(forward, 'View').click();
      await waitScreen(forward, 'files');
      await controlsReachable(forward, 'files');
      await forward.close();
    });
  }
});

describe('long texts', () => {
  test('manifest words longer than the column break inside it', async () => {
    const word = (stem) => stem + '_without_a_single_space'.repeat(4);
    const long = manifest({
      name: word('Productname'),
      version: word('1.0.0-beta'),
      ui: { message: 'See ' + word('identifier') + ' here.', footer: word('footer'), complete_message: word('done'), show_options: true },
      options: [{ id: 'a', label: word('Label'), description: word('Description'), default: true }],
      files: [{ source: 'a', option: 'a', dest: { linux: '~/a' } }],
    });
    const page = await openWith(long, { install: ok([{ source: 'a', dest: '/home/user/a' }]) });
    // Every element of the texts lies inside the window, and nothing scrolls sideways.
    const inside = async (selectors) => {
      for (const selector of selectors) {
        const box = await page.locator(selector).first().boundingBox();
        assert.ok(box.x >= 0 && box.x + box.width <= 480, selector + ' spans ' + box.x + ' to ' + (box.x + box.width));
      }
      const sideways = await page.evaluate(() => [...document.querySelectorAll('*')].filter((el) => el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== 'visible').map((el) => el.className));
      assert.deepEqual(sideways, []);
    };
    await waitScreen(page, 'welcome');
    await inside(['.version-badge', 'h1', '.screen-header p', '.footer']);
    await button(page, 'Install').click();
    await waitScreen(page, 'options');
    await inside(['.option-label', '.option-description']);
    await button(page, 'Install').click();
    await waitScreen(page, 'complete');
    await inside(['h1', '.footer']);
    await page.close();
  });

  test('a long message scrolls between the logo and the buttons, from its top', async () => {
    const message = 'A sentence of the welcome message that goes on. '.repeat(60);
    const page = await openWith(manifest({ ui: { message, complete_message: message } }), { install: ok([]) });
    for (const [name, top] of [['welcome', '.version-badge'], ['complete', '.complete-icon']]) {
      if (name === 'complete') await button(page, 'Install').click();
      await waitScreen(page, name);
      const body = await page.locator('.screen-body').boundingBox();
      const first = await page.locator(top).boundingBox();
      const row = await page.locator('.button-row').boundingBox();
      assert.ok(first.y >= body.y, name + ': the first line is not cut off above the body');
      assert.ok(body.y + body.height <= row.y, name + ': the body ends above the buttons');
      if (name === 'welcome') {
        const logo = await page.locator('.installer-logo').boundingBox();
        assert.ok(logo.y + logo.height <= body.y, 'the body starts under the logo');
      }
      assert.equal(await page.locator('.screen-body').evaluate((el) => el.scrollHeight > el.clientHeight && getComputedStyle(el).overflowY), 'auto');
    }
    await page.close();
  });
});
