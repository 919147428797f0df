// The page's only way to the native side: the bridge the shell injects
// before any of the page's scripts run.

function bridge() {
  const found = window.installerBridge;
  if (!found) throw new Error('The installer bridge is missing.');
  return found;
}

/** Resolves with the command's JSON result, rejects with its error text. */
export function invoke(name, args = {}) {
  try {
    return bridge().invoke(name, args);
  } catch (error) {
    return Promise.reject(error.message);
  }
}

/** Returns the function that ends the subscription. */
export function listen(event, handler) {
  return bridge().listen(event, handler);
}

export function closeWindow() {
  bridge().closeWindow();
}

export function openUrl(url) {
  bridge().openUrl(url);
}

export function revealPath(paths) {
  bridge().revealPath(paths);
}
