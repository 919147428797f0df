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
    assert.ok(!/^\s/.test(piece.text), 'no piece starts indented');
    const fences = piece.text.split('\n').filter((line) => line.startsWith('```')).length;
    assert.equal(fences % 2, 0, 'every fence a piece opens, it closes');
  }
  // Without the fence markers added at a cut, the pieces are the text.
  const rejoined = pieces.map((piece) => piece.text).join('\n').replace(/\n```\n```js\n/g, '\n');
  assert.equal(rejoined.replace(/\n+/g, '\n'), text.replace(/\n+/g, '\n'));
  assert.deepEqual([...splitMarkdown('')], [{ text: '', join: null }]);
});

test('a long list or table is cut only between its items or rows', async () => {
  const { splitMarkdown } = await import('../src/markdown.js');
  const rows = Array.from({ length: 300 }, (_, i) => `| ${i} | cell |`);
  const items = (marker) => Array.from({ length: 300 }, (_, i) => `${marker} item ${i}\n  more of item ${i}`);
  const table = ['| a | b |', '|---|---|', ...rows];
  // Each row: the text, and what every piece after the first starts with and goes on with.
  const cases = [
    ['table', table.join('\n'), /^\| a \| b \|\n\|---\|---\|\n\| \d+ \| cell \|/, 'table'],
    ['list', items('-').join('\n'), /^- item \d+\n/, 'list'],
    ['loose list', items('*').join('\n\n'), /^\* item \d+\n/, 'list'],
    ['numbered list', Array.from({ length: 900 }, (_, i) => `${i + 1}) step ${i}`).join('\n'), /^\d+\) step/, 'list'],
    // Inside quotes and list items, a piece opens them again before the header rows.
    ['table in a quote', table.map((line) => '> ' + line).join('\n'), /^> \| a \| b \|\n> \|---\|---\|\n> \| \d+ \| cell \|/, 'table'],
    ['table in a list item', ['10. Formats:', '', ...table.map((line) => '    ' + line)].join('\n'), /^10\. \| a \| b \|\n {4}\|---\|---\|\n {4}\| \d+ /, 'table'],
    [
      'table in a nested list in a quote',
      ['> 1. outer', '>    - inner', '>', ...table.map((line) => '>      ' + line)].join('\n'),
      /^> 1\. - \| a \| b \|\n> {6}\|---\|---\|\n> {6}\| \d+ /,
      'table',
    ],
  ];
  for (const [name, text, start, join] of cases) {
    const pieces = [...splitMarkdown(text + '\n\nafter')];
    assert.ok(pieces.length > 2, name);
    for (const piece of pieces.slice(1, -1)) {
      assert.match(piece.text, start, name);
      assert.equal(piece.join, join, name);
    }
    const body = (piece) => (piece.join === 'table' ? piece.body : piece.text);
    assert.equal(pieces.map(body).join('\n'), text + '\n\nafter', name + ': nothing lost or doubled');
  }
  // Another kind of item starts another list; a line after a blank one ends the list.
  const separate = [...items('-').slice(0, 150), ...items('+').slice(0, 150)].join('\n') + '\n\nText.\n\n' + items('-').join('\n');
  const pieces = [...splitMarkdown(separate)];
  pieces.forEach((piece, i) => {
    if (piece.join !== 'list') return;
    const lastItem = pieces[i - 1].text.split('\n').filter((line) => /^[-+] /.test(line)).at(-1);
    assert.equal(piece.text[0], lastItem[0], 'a piece goes on only with a list of its own kind');
  });
  // The second list of "-" items does not go on with the first.
  const after = pieces.findIndex((piece) => piece.text.includes('Text.'));
  assert.ok(pieces.slice(after + 1).every((piece) => piece.join === 'list'));
  assert.equal(pieces.slice(0, after + 1).filter((piece) => piece.text.includes('- item 0\n')).length, 2);
});
