// The README and licence screens with the largest texts the native side hands
// over, and when they show and answer a click: shared by the page test, which
// reports the times, and bench/text_screens.mjs, which takes their medians.
import { button, manifest, ok, waitScreen } from './harness.mjs';

// The last line of every text below, by which a test sees that all of it is rendered.
export const LAST_LINE = 'The end.';

const LIMIT = 1 << 20; // the native side's limit for a README or licence

function largestReadme() {
  // Ordinary Markdown: every kind of block the renderer meets in a README.
  const unit = [
    '## Section',
    '',
    'Some *text* with a [link](https://example.com/page), `code`, https://example.com/bare and **bold** words.',
    '',
    '- [ ] task',
    '- [x] done',
    '- item with [a reference][ref]',
    '',
    '| a | b |',
    '|---|---|',
    '| 1 | 2 |',
    '',
    '```',
    'code block',
    '```',
    '',
    '> quoted',
    '',
  ].join('\n');
  const definition = '\n[ref]: https://example.com/ref\n\n' + LAST_LINE + '\n';
  return (unit.repeat(Math.floor((LIMIT - definition.length) / unit.length)) + definition).padEnd(LIMIT, '\n');
}

/** Lines made by `line(i)` up to `bytes`, the last one `last`. */
function linesUpTo(bytes, line, last) {
  const lines = [];
  let size = last.length;
  for (let i = 0; size + line(i).length + 1 <= bytes; i++) {
    lines.push(line(i));
    size += line(i).length + 1;
  }
  return [...lines, last].join('\n');
}

// One long list without a blank line, and one long table: each one block that a
// piece of the text cannot end inside.
const longList = (bytes) => linesUpTo(bytes, (i) => `- item ${i} with *some* text and a [link](https://example.com/${i})`, '- ' + LAST_LINE);
const longTable = (bytes) =>
  linesUpTo(bytes, (i) => (i === 0 ? '| Name | Kind | Notes |' : i === 1 ? '|---|:---:|---|' : `| row ${i} | **b** | c |`), '| x | y | ' + LAST_LINE + ' |');

export const largestTexts = {
  readme: largestReadme(),
  // Other READMEs as large as the limit, by name.
  readmes: { list: longList(LIMIT), table: longTable(LIMIT) },
  license: 'Permission is hereby granted, free of charge, to any person obtaining a copy. '.repeat(LIMIT / 80).padEnd(LIMIT, '.'),
  // What the page is answered at once; the texts are answered by timeTextScreen.
  auto: {
    load_manifest: ok(manifest({ ui: { show_readme: true, readme_file: 'README.md', show_license: true, license_file: 'LICENSE' } })),
    get_platform: ok('linux'),
    get_disk_space: ok({ available: 5e9, required: 123456 }),
    install: ok([]),
  },
};

export { longList, longTable };

/** From the welcome screen of a page opened with `largestTexts.auto` to the README screen. */
export async function openTextScreens(page) {
  await waitScreen(page, 'welcome');
  await button(page, 'Install').click();
  await waitScreen(page, 'readme');
}

const STEPS = {
  readme: { click: 'Continue', next: 'license' },
  license: { click: 'Agree & Continue', next: 'complete' },
};

/**
 * Answers the screen's text and clicks its button once the text shows (after
 * `beforeClick`, when given). Times in milliseconds, taken in the page itself
 * from the answer's arrival: `shown` when the box first shows the text, `sent`
 * when the click is sent; `answer` from the click to the next screen standing;
 * `longest` the longest task after the arrival.
 */
export async function timeTextScreen(page, screen, beforeClick = async () => {}, text = largestTexts[screen]) {
  const { click, next } = STEPS[screen];
  await page.waitForFunction(() => window.__native.pending.some((call) => call.name === 'read_text_asset'));
  await page.evaluate(() => {
    const marks = (window.__marks = {});
    const screen = document.querySelector('.app-container').dataset.screen;
    new MutationObserver(() => {
      const start = marks.shown === undefined && document.querySelector('.readme-content, .license-content')?.firstElementChild;
      if (start && !start.textContent.startsWith('Loading')) marks.shown = performance.now();
      const now = document.querySelector('.app-container').dataset.screen;
      if (marks.next === undefined && now !== screen) marks.next = performance.now();
    }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    // A click waits at most for the task that runs when it comes.
    marks.longest = 0;
    new PerformanceObserver((list) => {
      for (const task of list.getEntries()) {
        if (marks.answered !== undefined && task.startTime >= marks.answered) marks.longest = Math.max(marks.longest, task.duration);
      }
    }).observe({ type: 'longtask' });
  });
  await page.evaluate((given) => {
    window.__marks.answered = performance.now();
    window.__native.answer('read_text_asset', { ok: true, value: given });
  }, text);
  await page.waitForFunction(() => window.__marks.shown !== undefined);
  await beforeClick();
  // Clicked with the mouse where the button is, as a person would: the harness's own
  // checks before a click walk the whole page, which takes long on a large text.
  const target = await button(page, click).boundingBox();
  await page.evaluate(() => (window.__marks.sent = performance.now()));
  await page.mouse.click(target.x + target.width / 2, target.y + target.height / 2);
  await waitScreen(page, next);
  const marks = await page.evaluate(() => window.__marks);
  return {
    bytes: text.length,
    shown: marks.shown - marks.answered,
    sent: marks.sent - marks.answered,
    answer: marks.next - marks.sent,
    longest: marks.longest,
  };
}
