import MarkdownIt from 'markdown-it';
import taskLists from 'markdown-it-task-lists';
import DOMPurify from 'dompurify';

// Raw HTML stays text and script-scheme links stay text (the renderer's own
// link check); the sanitiser is a second wall should either ever slip.
const renderer = new MarkdownIt({ html: false, linkify: true, breaks: false, typographer: false }).use(taskLists, {
  enabled: false,
});

export function renderMarkdown(text) {
  return DOMPurify.sanitize(renderer.render(text), { USE_PROFILES: { html: true } });
}
