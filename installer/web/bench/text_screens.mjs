// How soon the README and licence screens show the largest texts accepted and
// answer a click, in the page's own Chromium harness: medians of several runs,
// each in a fresh page. The goals: each text shown and answered within 1 s of
// its arrival, and a click answered within 500 ms whenever it comes, also once
// the whole of a README has been rendered.
//
//   node bench/text_screens.mjs [RUNS]     (7 by default; the page built as for the tests)
import { launch } from '../tests/harness.mjs';
import { LAST_LINE, largestTexts, openTextScreens, timeTextScreen } from '../tests/text_screens.mjs';

const runs = Number(process.argv[2] ?? 7);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Waits until the README box shows its last line: everything has been rendered.
const rendered = (page) => async () => {
  await page.waitForFunction(
    (last) => document.querySelector('.readme-content').lastElementChild?.textContent.trimEnd().endsWith(last),
    LAST_LINE,
    { timeout: 120000, polling: 250 },
  );
};

const readmes = { mixed: largestTexts.readme, ...largestTexts.readmes };
const cases = [];
for (const [name, text] of Object.entries(readmes)) {
  cases.push({ name: `readme ${name}, clicked at once`, screen: 'readme', text, before: () => async () => {} });
  cases.push({ name: `readme ${name}, clicked a second on`, screen: 'readme', text, before: (page) => () => page.waitForTimeout(1000) });
  cases.push({ name: `readme ${name}, clicked when rendered`, screen: 'readme', text, before: rendered });
}
cases.push({ name: 'licence', screen: 'license', text: largestTexts.license, before: () => async () => {} });

const browser = await launch();
const seen = new Map(cases.map((c) => [c.name, []]));
try {
  for (let run = 0; run <= runs; run++) {
    for (const c of cases) {
      const page = await browser.open(largestTexts.auto);
      await openTextScreens(page);
      if (c.screen === 'license') await timeTextScreen(page, 'readme', async () => {}, 'Short.');
      const marks = await timeTextScreen(page, c.screen, c.before(page), c.text);
      if (run > 0) seen.get(c.name).push(marks); // the first run warms the browser and is not counted
      await page.close();
    }
  }
} finally {
  await browser.close();
}
for (const c of cases) {
  const all = seen.get(c.name);
  const shown = median(all.map((m) => m.shown));
  const answer = median(all.map((m) => m.answer));
  const worst = Math.max(...all.map((m) => m.answer));
  const longest = median(all.map((m) => m.longest));
  console.log(
    `${c.name.padEnd(36)} ${all[0].bytes} bytes, medians of ${runs}: shown ${shown.toFixed(0)} ms, ` +
      `click answered ${answer.toFixed(0)} ms later (at most ${worst.toFixed(0)} ms; goal 500 ms), ` +
      `longest task ${longest.toFixed(0)} ms`,
  );
}
