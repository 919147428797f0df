// How soon the README and licence screens show the largest texts accepted and
// answer a click, in the page's own Chromium harness: medians of several runs,
// each in a fresh page. The goal is both within 1 s of the text's arrival.
//
//   node bench/text_screens.mjs [RUNS]     (7 by default; the page built as for the tests)
import { launch } from '../tests/harness.mjs';
import { largestTexts, openTextScreens, timeTextScreen } from '../tests/text_screens.mjs';

const runs = Number(process.argv[2] ?? 7);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const browser = await launch();
const seen = { readme: [], license: [] };
try {
  for (let run = 0; run <= runs; run++) {
    const page = await browser.open(largestTexts.auto);
    await openTextScreens(page);
    for (const screen of ['readme', 'license']) {
      const marks = await timeTextScreen(page, screen);
      if (run > 0) seen[screen].push(marks); // the first run warms the browser and is not counted
    }
    await page.close();
  }
} finally {
  await browser.close();
}
for (const [screen, all] of Object.entries(seen)) {
  const shown = median(all.map((m) => m.shown));
  const answer = median(all.map((m) => m.answer));
  const total = median(all.map((m) => m.shown + m.answer));
  const longest = median(all.map((m) => m.longest));
  console.log(
    `${screen.padEnd(7)} ${all[0].bytes} bytes, medians of ${runs}: shown ${shown.toFixed(0)} ms, ` +
      `click answered ${answer.toFixed(0)} ms later, shown and answered ${total.toFixed(0)} ms ` +
      `(longest task ${longest.toFixed(0)} ms; goal within 1000 ms)`,
  );
}
