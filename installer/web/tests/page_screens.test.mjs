// The page in the browser: from the welcome screen through the options, the ways out, the
// bridge the shell puts on the page, and the manifest's colours.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  answer,
  button,
  calls,
  emit,
  err,
  manifest,
  native,
  ok,
  pageTimersPassed,
  screen,
  shoot,
  waitScreen,
} from './harness.mjs';
import { fileBrowser, PLATFORM, twoOptions } from './page_fixtures.mjs';

const browser = fileBrowser();
const { openWith } = browser;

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
