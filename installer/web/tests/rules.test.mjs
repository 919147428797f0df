import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatAvailable, formatSize, spaceIsShort } from '../src/rules.js';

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

test('unknown free space reads as unknown and never makes the space short', () => {
  assert.equal(formatAvailable(18446744073709551615), 'unknown');
  assert.equal(formatAvailable(2 ** 63), '9223372036.9 GB');
  assert.equal(formatAvailable(1000), '1.0 KB');
  assert.equal(spaceIsShort({ available: 18446744073709551615, required: 2 ** 63 }), false);
  assert.equal(spaceIsShort({ available: 1000, required: 1500 }), true);
  assert.equal(spaceIsShort({ available: 1500, required: 1500 }), false);
});

test('README image addresses that name a payload file', async () => {
  const { payloadPath } = await import('../src/markdown.js');
  const table = [
    ['images/logo.png', 'README.md', 'images/logo.png'],
    ['images/logo.png', 'docs/README.md', 'docs/images/logo.png'],
    ['./a/../b.png?x=1#top', 'docs/README.md', 'docs/b.png'],
    ['../shared/b.png', 'docs/README.md', 'shared/b.png'],
    ['my%20logo.png', 'README.md', 'my logo.png'],
    ['../b.png', 'README.md', null],
    ['../../secret.png', 'docs/README.md', null],
    ['..%2F..%2Fsecret.png', 'docs/README.md', null],
    ['..\\secret.png', 'README.md', null],
    ['/usr/share/x.png', 'README.md', null],
    ['https://example.com/x.png', 'README.md', null],
    ['images/', 'README.md', null],
    ['%E0%A4%A.png', 'README.md', null],
    ['a.png', '/opt/README.md', null],
    ['a.png', '../README.md', null],
  ];
  for (const [address, readme, path] of table) assert.equal(payloadPath(address, readme), path, address + ' from ' + readme);
});

test('a long README is cut where each piece renders as the whole would', async () => {
  const { splitMarkdown } = await import('../src/markdown.js');
  const paragraph = 'word '.repeat(100).trim();
  const list = ['- item', '', '    indented code inside the item', ''].join('\n');
  const fence = ['```js', ...Array.from({ length: 4000 }, (_, i) => 'line ' + i), '```'].join('\n');
  const text = [...Array(40).fill(paragraph), list, fence, 'after'].join('\n\n');
  const pieces = [...splitMarkdown(text)];
  assert.ok(pieces.length > 5);
  for (const piece of pieces) {
    assert.ok(!/^\s/.test(piece), 'no piece starts indented');
    const fences = piece.split('\n').filter((line) => line.startsWith('```')).length;
    assert.equal(fences % 2, 0, 'every fence a piece opens, it closes');
  }
  // Without the fence markers added at a cut, the pieces are the text.
  const rejoined = pieces.join('\n').replace(/\n```\n```js\n/g, '\n');
  assert.equal(rejoined.replace(/\n+/g, '\n'), text.replace(/\n+/g, '\n'));
  assert.deepEqual([...splitMarkdown('')], ['']);
});
