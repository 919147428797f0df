// Injected by the installer shell at document start, before any page script.
// It gives the page `window.installerBridge` and routes certain link clicks to
// the default browser. The native side answers only the page it serves.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.installer;
  if (!channel || window.installerBridge) return;

  const post = (message) => channel.postMessage(message);
  const listeners = new Map();

  function invoke(name, args) {
    const message = { kind: 'invoke', name: String(name), args: JSON.stringify(args === undefined ? {} : args) };
    return Promise.resolve(post(message)).then(
      (reply) => {
        if (reply && reply.ok === true) return JSON.parse(reply.text);
        throw reply && typeof reply.text === 'string' ? reply.text : 'The installer did not answer.';
      },
      (failure) => {
        throw failure && typeof failure.message === 'string' ? failure.message : String(failure);
      },
    );
  }

  function listen(event, handler) {
    const name = String(event);
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = { handler };
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  // Called by the native side for every event, payload as JSON text.
  function emit(event, payloadJson) {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    const payload = JSON.parse(payloadJson);
    for (const entry of Array.from(set)) {
      if (!set.has(entry)) continue;
      try {
        entry.handler(payload);
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
  }

  const openUrl = (url) => {
    post({ kind: 'open', url: String(url) });
  };

  const bridge = Object.freeze({
    invoke,
    listen,
    closeWindow: () => {
      post({ kind: 'close' });
    },
    openUrl,
    revealPath: (paths) => {
      post({ kind: 'reveal', paths: (Array.isArray(paths) ? paths : [paths]).map(String) });
    },
  });
  Object.defineProperty(window, 'installerBridge', { value: bridge });
  Object.defineProperty(window, '__installerBridgeEmit', { value: emit });

  const OPENED_OUTSIDE = ['http:', 'https:', 'mailto:', 'tel:'];

  function linkAddress(element) {
    const link = element && typeof element.closest === 'function' ? element.closest('a') : null;
    if (!link) return null;
    const href = link.href;
    if (typeof href === 'string') return href ? { link, href } : null;
    // SVG links keep their address in an animated string.
    const base = href && typeof href.baseVal === 'string' ? href.baseVal : '';
    return base ? { link, href: base } : null;
  }

  function linkTarget(link) {
    const target = link.target;
    if (typeof target === 'string') return target;
    return target && typeof target.baseVal === 'string' ? target.baseVal : '';
  }

  // Registered on the window so that the page's own handlers run first and a
  // click they already handled is left alone.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const found = linkAddress(event.target);
    if (!found) return;
    if (linkTarget(found.link) !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let address;
    try {
      address = new URL(found.href, document.baseURI);
    } catch (error) {
      return;
    }
    if (!OPENED_OUTSIDE.includes(address.protocol)) return;
    event.preventDefault();
    openUrl(address.href);
  });
})();
