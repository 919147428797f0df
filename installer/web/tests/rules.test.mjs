import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatSize, spaceIsShort } from '../src/rules.js';

test('size formatting', () => {
  const table = [
    [0, '0 B'],
    [999, '999 B'],
    [1000, '1.0 KB'],
    [1050, '1.1 KB'],
    [1150, '1.2 KB'],
    [1500, '1.5 KB'],
    [4350000, '4.4 MB'],
    [999999, '1000.0 KB'],
    [1e6, '1.0 MB'],
    [123456789, '123.5 MB'],
    [999999999, '1000.0 MB'],
    [1e9, '1.0 GB'],
    [2 ** 64 - 1, '18446744073.7 GB'],
  ];
  for (const [bytes, shown] of table) assert.equal(formatSize(bytes), shown, String(bytes));
});

test('unknown free space never makes the space short', () => {
  assert.equal(spaceIsShort({ available: 18446744073709551615, required: 2 ** 63 }), false);
  assert.equal(spaceIsShort({ available: 1000, required: 1500 }), true);
  assert.equal(spaceIsShort({ available: 1500, required: 1500 }), false);
});
