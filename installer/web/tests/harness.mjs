// Drives the built page in Debian's Chromium with the shell's real bridge
// script on top of a scripted native side.
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const distDir = path.resolve(process.env.INSTALLER_PAGE_DIST || path.join(here, '..', 'dist'));
const bridgeFile = path.resolve(here, '..', '..', 'shell', 'bridge.js');
export const screenshotDir = process.env.INSTALLER_SCREENSHOTS || '';
const ORIGIN = 'http://installer.test';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };

/** Stands in for the native side: records every message and answers invocations. */
function fakeNative(config) {
  const state = { calls: [], pending: [], auto: config.auto, closed: 0, opened: [], revealed: [] };
  window.__native = state;
  const reply = (answer) => (answer.ok ? { ok: true, text: JSON.stringify(answer.value) } : { ok: false, text: answer.error });
  state.answer = (name, answer) => {
    const index = state.pending.findIndex((call) => call.name === name);
    if (index < 0) throw new Error('no pending call of ' + name);
    const [call] = state.pending.splice(index, 1);
    call.resolve(reply(answer));
  };
  window.webkit = {
    messageHandlers: {
      installer: {
        postMessage(message) {
          switch (message.kind) {
            case 'invoke': {
              const args = JSON.parse(message.args);
              state.calls.push({ name: message.name, args });
              const auto = state.auto[message.name];
              if (auto) return Promise.resolve(reply(auto));
              return new Promise((resolve) => state.pending.push({ name: message.name, args, resolve }));
            }
            case 'close':
              state.closed += 1;
              break;
            case 'open':
              state.opened.push(message.url);
              break;
            case 'reveal':
              state.revealed.push(message.paths);
              break;
            default:
              throw new Error('unknown message ' + message.kind);
          }
          return Promise.resolve(undefined);
        },
      },
    },
  };
}

export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'installer-page-'));
  // The browser keeps more than its profile (crash reports under ~/.config, caches under
  // ~/.cache): a home of its own beside the profile, so that a test run leaves nothing in
  // the home of whoever runs it.
  const home = path.join(profile, 'home');
  const homeVariables = {
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_STATE_HOME: path.join(home, '.local', 'state'),
  };
  const context = await chromium.launchPersistentContext(path.join(profile, 'profile'), {
    executablePath: '/usr/bin/chromium',
    env: { ...process.env, ...homeVariables },
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    viewport: { width: 480, height: 700 },
    deviceScaleFactor: 1,
  });
  context.setDefaultTimeout(15000);
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) return route.abort();
    const file = path.join(distDir, url.pathname === '/' ? 'index.html' : url.pathname);
    if (!file.startsWith(distDir) || !fs.existsSync(file)) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: TYPES[path.extname(file)] || 'application/octet-stream', body: fs.readFileSync(file) });
  });
  const bridge = fs.readFileSync(bridgeFile, 'utf8');
  return {
    /**
     * Opens the page; `auto` holds answers given at once, by command name. With
     * `textScale`, the page sees the window as the shell's web view shows it under
     * a desktop's large-text setting: enlarged by the scale, in a window of `window` pixels.
     */
    async open(auto = {}, { textScale = 1, window = { width: 480, height: 700 } } = {}) {
      const page = await context.newPage();
      // The layout is the web view's; the pictures are taken at the page's own size.
      await page.setViewportSize({ width: Math.round(window.width / textScale), height: Math.round(window.height / textScale) });
      await page.addInitScript(fakeNative, { auto });
      await page.addInitScript(bridge);
      await page.goto(ORIGIN + '/index.html');
      return page;
    },
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

export const ok = (value) => ({ ok: true, value });
export const err = (error) => ({ ok: false, error });

/** A manifest in the written form `load_manifest` answers with. */
export function manifest({ ui = {}, options = null, files = [], name = 'Cindergate', version = '1.1.1' } = {}) {
  const keys = [
    'title', 'heading', 'message', 'footer', 'icon', 'background', 'screenshot', 'show_readme', 'readme_file',
    'show_license', 'license_file', 'show_options', 'complete_message', 'error_message', 'already_installed_message',
    'colors',
  ];
  const full = Object.fromEntries(keys.map((key) => [key, key in ui ? ui[key] : null]));
  return { name, version, ui: full, options, files };
}

export async function screen(page) {
  return page.locator('.app-container').getAttribute('data-screen');
}

export async function waitScreen(page, name) {
  await page.locator(`.app-container[data-screen="${name}"]`).waitFor();
}

export function button(page, name) {
  return page.getByRole('button', { name, exact: true });
}

/**
 * The arguments of every call of `name`, once the page has made at least
 * `count` of them. The page makes its calls from effects that run after the
 * next frame, so a test never reads them right after a click or a new screen.
 */
export async function calls(page, name, count) {
  if (!Number.isInteger(count) || count < 0) throw new Error('calls() needs the number of calls to wait for');
  await page.waitForFunction(
    ([wanted, least]) => window.__native.calls.filter((call) => call.name === wanted).length >= least,
    [name, count],
  );
  return page.evaluate((wanted) => window.__native.calls.filter((call) => call.name === wanted).map((call) => call.args), name);
}

/**
 * Resolves once the page's timers of up to `ms` milliseconds, started before
 * this call, have fired: a timer due later fires later, however loaded the
 * machine is.
 */
export async function pageTimersPassed(page, ms) {
  await page.evaluate((delay) => new Promise((resolve) => setTimeout(resolve, delay)), ms);
}

/** Answers the oldest outstanding call of `name`, waiting for the page to make it. */
export async function answer(page, name, reply) {
  await page.waitForFunction((wanted) => window.__native.pending.some((call) => call.name === wanted), name);
  await page.evaluate(([wanted, given]) => window.__native.answer(wanted, given), [name, reply]);
}

export async function emit(page, event, payload) {
  await page.evaluate(([name, json]) => window.__installerBridgeEmit(name, json), [event, JSON.stringify(payload)]);
}

export async function native(page) {
  return page.evaluate(() => ({ closed: window.__native.closed, opened: window.__native.opened, revealed: window.__native.revealed }));
}

export async function shoot(page, name) {
  if (!screenshotDir) return;
  fs.mkdirSync(screenshotDir, { recursive: true });
  await page.mouse.move(0, 0);
  // Hover and progress transitions settle before the picture is taken.
  await page.waitForFunction(() => document.getAnimations().every((animation) => animation.playState !== 'running'));
  await page.screenshot({ path: path.join(screenshotDir, name + '.png') });
}
