// How soon the README and licence screens show the largest texts accepted and
// answer a click, in the page's own Chromium harness: medians of several runs,
// each in a fresh page. The goals: each text shown and answered within 1 s of
// its arrival, and a click answered within 500 ms whenever it comes, also once
// the whole of a README has been rendered. Then how long a README of one long
// table takes to be rendered whole, at two lengths within one part of a table:
// the goal is time in proportion to the length, so that four times the rows
// take at most four times as long.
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

// A README of one table of `rows` rows, and the time from its arrival until its last line shows.
const tableOf = (rows) =>
  ['| Name | Value | Notes |', '|---|:---:|---|', ...Array.from({ length: rows }, (_, i) => `| row ${i} | **${i}** | a cell with a few words in it, and a few more words |`)].join('\n') +
  '\n\n' +
  LAST_LINE;

async function timeWhole(browser, text) {
  const page = await browser.open(largestTexts.auto);
  await openTextScreens(page);
  const ms = await page.evaluate(
    ([given, last]) =>
      new Promise((resolve) => {
        const start = performance.now();
        new MutationObserver((changes, observer) => {
          const end = document.querySelector('.readme-content')?.lastElementChild;
          if (end?.textContent.trimEnd().endsWith(last)) {
            observer.disconnect();
            resolve(performance.now() - start);
          }
        }).observe(document.body, { subtree: true, childList: true });
        window.__native.answer('read_text_asset', { ok: true, value: given });
      }),
    [text, LAST_LINE],
  );
  await page.close();
  return ms;
}

const lengths = [625, 2500];
const whole = new Map(lengths.map((rows) => [rows, []]));
const tables = await launch();
try {
  for (let run = 0; run <= runs; run++) {
    for (const rows of lengths) {
      const ms = await timeWhole(tables, tableOf(rows));
      if (run > 0) whole.get(rows).push(ms);
    }
  }
} finally {
  await tables.close();
}
const [short, long] = lengths.map((rows) => median(whole.get(rows)));
for (const rows of lengths) console.log(`readme of a table of ${rows} rows, rendered whole: median of ${runs} ${median(whole.get(rows)).toFixed(0)} ms`);
console.log(`four times the rows took ${(long / short).toFixed(2)} times as long (goal at most 4)`);
