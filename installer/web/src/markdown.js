import MarkdownIt from 'markdown-it';
import taskLists from 'markdown-it-task-lists';
import DOMPurify from 'dompurify';

// Raw HTML stays text and script-scheme links stay text (the renderer's own
// link check); the sanitiser is a second wall should either ever slip.
const renderer = new MarkdownIt({ html: false, linkify: true, breaks: false, typographer: false }).use(taskLists, {
  enabled: false,
});

/** Markdown text as sanitised nodes ready to be put into the page. */
export function renderMarkdownNodes(text, env) {
  return DOMPurify.sanitize(renderer.render(text, env), { USE_PROFILES: { html: true }, RETURN_DOM_FRAGMENT: true });
}

// A long README is rendered a piece at a time, so that the page answers
// clicks in between; a piece of a few kilobytes renders in a few milliseconds.
// Pieces end between blocks once they are this long, or between the items of
// a list or the rows of a table, which the page joins again...
const PIECE = 2 * 1024;
// ...and at a line break when no such place comes (a paragraph or a code
// block this long then continues in the next piece).
const LONGEST = 64 * 1024;

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const RULE = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/;
const BULLET = /^([-*+])(?:[ \t]|$)/;
const ORDERED = /^\d{1,9}([.)])(?:[ \t]|$)/;
const DELIMITER_ROW = /^ {0,3}\|?[ \t]*:?-+:?[ \t]*(?:\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$/;
// Lines that end a table or a paragraph: headings, quotes, fences, rules and list items.
const BLOCK_START = /^ {0,3}(?:#{1,6}(?:[ \t]|$)|>|`{3}|~{3}|[-*+](?:[ \t]|$)|\d{1,9}[.)](?:[ \t]|$))/;

function closesFence(line, fence) {
  const match = /^ {0,3}(`{3,}|~{3,})\s*$/.exec(line);
  return match !== null && match[1][0] === fence[0] && match[1].length >= fence.length;
}

/** The kind of list item a line starts in the first column ("-", "*", "+", "." or ")"), or null. */
function itemKind(line) {
  if (RULE.test(line)) return null;
  const bullet = BULLET.exec(line);
  if (bullet) return bullet[1];
  const ordered = ORDERED.exec(line);
  return ordered ? ordered[1] : null;
}

function cellCount(row) {
  const cells = row.trim().split(/(?<!\\)\|/);
  if (cells[0].trim() === '') cells.shift();
  if (cells.length > 0 && cells[cells.length - 1].trim() === '') cells.pop();
  return cells.length;
}

function startsTable(header, delimiter) {
  if (header === null || !header.includes('|') || /^ {4}/.test(header) || BLOCK_START.test(header)) return false;
  if (!DELIMITER_ROW.test(delimiter) || /^ {0,3}- /.test(delimiter)) return false;
  return cellCount(header) === cellCount(delimiter);
}

/**
 * The block quotes and list items a line stands in: those of `open` (the line before's) that it
 * goes on with, then those it opens itself, each `{ open, cont }` with the text that opens it and
 * the text that goes on with it on a later line; `rest` is the line after them. A blank line
 * closes the quotes it does not go on with and keeps the items open. Lazy lines are not followed.
 */
function containersOf(line, open) {
  const chain = [];
  let rest = line;
  for (const container of open) {
    if (container.quote) {
      const quote = QUOTE.exec(rest);
      if (quote === null) break;
      rest = rest.slice(quote[0].length);
    } else if (rest.trim() !== '') {
      if (!rest.startsWith(container.cont)) break;
      rest = rest.slice(container.cont.length);
    }
    chain.push(container);
  }
  for (let opener; rest.trim() !== ''; ) {
    if ((opener = QUOTE.exec(rest)) !== null) {
      chain.push({ quote: true, open: opener[0], cont: '> ' });
    } else if ((opener = ITEM.exec(rest)) !== null && !RULE.test(rest)) {
      chain.push({ quote: false, open: opener[0], cont: ' '.repeat(opener[0].length) });
    } else {
      break;
    }
    rest = rest.slice(opener[0].length);
  }
  return { chain, rest };
}

const QUOTE = /^ {0,3}> ?/;
const ITEM = /^ {0,3}(?:[-*+]|\d{1,9}[.)]) {1,4}(?=\S)/;

const sameChain = (a, b) => a.length === b.length && a.every((container, i) => container === b[i]);

/**
 * Cuts Markdown text into pieces that render on their own as the whole
 * would, made as they are asked for, so that the first shows before the
 * whole text has been looked at. A piece is `{ text, join }`: `join` is null
 * for a piece that starts a new block; "list" for one that goes on with the
 * list the piece before ended in (its items belong to that list), "table" for
 * one that goes on with a table (its text starts with the table's header rows
 * again, inside the block quotes and list items the table stands in, `body`
 * being the rows alone), and "code" for one that goes on with a fenced code
 * block (its text opens the fence again).
 */
export function* splitMarkdown(text) {
  let lines = [];
  let size = 0;
  let join = null;
  let body = 0; // where a joined table's own rows start in `lines`
  let fence = null; // the open fence's marker and its opening line
  let list = null; // the kind of the top-level list the text is in
  let table = null; // the table the text is in: its header rows as they open it again, its containers
  let previous = null;
  let open = []; // the block quotes and list items the line before stands in
  let previousRest = null; // the line before, without them
  const take = () => {
    const piece = { text: lines.join('\n'), join };
    if (join === 'table') piece.body = lines.slice(body).join('\n');
    lines = [];
    size = 0;
    join = null;
    return piece;
  };
  for (let at = 0; at <= text.length; ) {
    const end = text.indexOf('\n', at);
    let line = text.slice(at, end < 0 ? text.length : end);
    at = end < 0 ? text.length + 1 : end + 1;
    // A line longer than a piece is cut into pieces of its own.
    while (line.length > LONGEST) {
      if (lines.length > 0) yield take();
      yield { text: line.slice(0, LONGEST), join: null };
      line = line.slice(LONGEST);
      list = table = null;
    }
    const blank = line.trim() === '';
    const inner = fence === null ? containersOf(line, open) : null;
    if (fence === null && !blank) {
      const kind = /^\s/.test(line) ? null : itemKind(line);
      if (table !== null && table.chain.length === 0 && (/^ {4}/.test(line) || BLOCK_START.test(line))) table = null;
      // A table inside quotes or items ends where a line leaves them or starts another block in them.
      const leaves = (rest) => rest.trim() === '' || /^ {4}/.test(rest) || BLOCK_START.test(rest);
      if (table !== null && table.chain.length > 0 && (!sameChain(inner.chain, table.chain) || leaves(inner.rest)))
        table = null;
      if (list !== null && previous !== null && !/^\s/.test(line) && kind !== list) {
        // After a blank line an unindented line ends the list; right after an item only
        // the start of another block does (else it goes on with the item's paragraph).
        if (previous.trim() === '' || BLOCK_START.test(line) || RULE.test(line) || FENCE.test(line)) list = null;
      }
      if (size >= PIECE) {
        if (list !== null && kind === list) {
          yield take();
          join = 'list';
        } else if (table !== null) {
          yield take();
          lines.push(...table.reopen);
          size = table.reopen[0].length + table.reopen[1].length + 2;
          body = 2;
          join = 'table';
        } else if (previous !== null && previous.trim() === '' && !/^\s/.test(line)) {
          yield take();
        }
      }
      if (list === null && table === null && kind !== null) list = kind;
      if (list === null && table === null && startsTable(previous, line)) {
        table = { reopen: [previous, line], chain: [] };
      } else if (table === null && inner.chain.length > 0 && sameChain(inner.chain, open) && startsTable(previousRest, inner.rest)) {
        // Its containers are opened again before the header rows: a quote by its marker, an item by
        // one of its kind, the delimiter row indented as the item's lines are.
        const chain = inner.chain;
        table = {
          reopen: [chain.map((c) => c.open).join('') + previousRest, chain.map((c) => c.cont).join('') + inner.rest],
          chain,
        };
      }
    } else if (fence === null && blank) {
      table = null;
    }
    // Inside a fenced code block the containers stay as they were.
    if (inner !== null) open = inner.chain;
    previousRest = inner !== null && !blank ? inner.rest : null;
    if (fence !== null) {
      if (closesFence(line, fence.marker)) fence = null;
    } else {
      const opening = FENCE.exec(line);
      if (opening && !(opening[1][0] === '`' && line.slice(opening[0].length).includes('`'))) fence = { marker: opening[1], line };
    }
    lines.push(line);
    size += line.length + 1;
    previous = line;
    if (size >= LONGEST) {
      if (fence !== null) {
        lines.push(fence.marker);
        yield take();
        lines.push(fence.line);
        size = fence.line.length + 1;
        join = 'code';
      } else {
        yield take();
        list = table = null;
      }
    }
  }
  if (lines.length > 0) yield take();
}

const DEFINITIONS = /^ {0,3}\[[^\]\n]+\]:.*(?:\n.*)?/gm;

/**
 * The link definitions of the whole text, so that a piece can use one that
 * a later piece defines.
 */
export function definitionsOf(text) {
  const env = {};
  const found = text.match(DEFINITIONS);
  if (found) renderer.parse(found.join('\n\n'), env);
  return env;
}

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/**
 * The payload file a README image address names, relative to the README's
 * own folder; null for an address with a scheme, an absolute one, or one
 * that would leave the payload folder.
 */
export function payloadPath(address, readmeName) {
  if (typeof address !== 'string' || address === '' || SCHEME.test(address)) return null;
  if (/^[/\\#?]/.test(address) || typeof readmeName !== 'string' || readmeName.startsWith('/')) return null;
  let relative;
  try {
    relative = decodeURIComponent(address.replace(/[?#].*$/s, ''));
  } catch {
    return null;
  }
  const folder = readmeName.split('/').slice(0, -1);
  const parts = [];
  for (const part of [...folder, ...relative.split(/[/\\]/)]) {
    if (part === '' || part === '.') continue;
    if (part === '..') {
      if (parts.length === 0) return null;
      parts.pop();
    } else if (part.includes('\0')) {
      return null;
    } else {
      parts.push(part);
    }
  }
  if (parts.length === 0 || relative.endsWith('/')) return null;
  return parts.join('/');
}
