// The page in the browser: a README block far longer than the pieces a README is rendered in.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { button, manifest, ok, waitScreen } from './harness.mjs';
import { fileBrowser } from './page_fixtures.mjs';

const browser = fileBrowser();
const { openWith } = browser;

describe('README and licence', () => {
  const ui = { show_readme: true, readme_file: 'README.md', show_license: true, license_file: 'LICENSE' };
  // The README screen showing `text` to its last paragraph, "The end.".
  const readmeRead = async (text) => {
    const page = await openWith(manifest({ ui }), { read_text_asset: ok(text) });
    await waitScreen(page, 'welcome');
    await button(page, 'Install').click();
    await waitScreen(page, 'readme');
    const box = page.locator('.readme-content');
    await box.locator('p', { hasText: 'The end.' }).waitFor();
    return { page, box };
  };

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
        const { page, box } = await readmeRead(row.text + '\n\nThe end.');
        await row.check(box);
        await page.close();
      });
    }

    test('a list longer than one part goes on in parts that join without a gap', async () => {
      const { page, box } = await readmeRead(lines(6000, (i) => `- item ${i}`).join('\n') + '\n\nThe end.');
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
});
