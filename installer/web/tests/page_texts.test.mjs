// The page in the browser: the README and licence screens, and every screen under the
// desktop's text scale.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { answer, button, calls, err, manifest, native, ok, screen, shoot, waitScreen } from './harness.mjs';
import { fileBrowser, PLATFORM, DISK, twoOptions } from './page_fixtures.mjs';
import { largestTexts, openTextScreens, timeTextScreen } from './text_screens.mjs';

const browser = fileBrowser();
const { openWith } = browser;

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
    // The box is filled after the screen has shown, a frame later or more on a busy machine.
    await page.waitForFunction(() => document.querySelector('.readme-content')?.innerText === 'Loading...');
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
      // The screen as it stands once the disk's answer shows under the options.
      await forward.locator('.disk-info').waitFor();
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
