// The page in the browser: the install, completion and error screens, and long manifest texts.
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
import { fileBrowser } from './page_fixtures.mjs';

const browser = fileBrowser();
const { openWith } = browser;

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
