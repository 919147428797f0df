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
// clicks in between. Pieces end at a blank line once they are this long...
const PIECE = 2 * 1024;
// ...and at a line break when no such line comes (a paragraph, a table or a
// code block this long then continues in the next piece).
const LONGEST = 64 * 1024;

const FENCE = /^ {0,3}(`{3,}|~{3,})/;

function closesFence(line, fence) {
  const match = /^ {0,3}(`{3,}|~{3,})\s*$/.exec(line);
  return match !== null && match[1][0] === fence[0] && match[1].length >= fence.length;
}

/**
 * Cuts Markdown text into pieces that render on their own as the whole
 * would: at blank lines outside code fences, before a line that starts
 * in the first column (so that no indented continuation becomes code).
 * The pieces are made as they are asked for, so that the first shows
 * before the whole text has been looked at.
 */
export function* splitMarkdown(text) {
  let lines = [];
  let size = 0;
  let fence = null; // the open fence's marker and its opening line
  let previous = null;
  const take = () => {
    const piece = lines.join('\n');
    lines = [];
    size = 0;
    return piece;
  };
  for (let at = 0; at <= text.length; ) {
    const end = text.indexOf('\n', at);
    let line = text.slice(at, end < 0 ? text.length : end);
    at = end < 0 ? text.length + 1 : end + 1;
    // A line longer than a piece is cut into pieces of its own.
    while (line.length > LONGEST) {
      if (lines.length > 0) yield take();
      yield line.slice(0, LONGEST);
      line = line.slice(LONGEST);
    }
    if (fence === null && size >= PIECE && previous !== null && previous.trim() === '' && line !== '' && !/^\s/.test(line)) {
      yield take();
    }
    if (fence !== null) {
      if (closesFence(line, fence.marker)) fence = null;
    } else {
      const open = FENCE.exec(line);
      if (open && !(open[1][0] === '`' && line.slice(open[0].length).includes('`'))) fence = { marker: open[1], line };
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
      } else {
        yield take();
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
