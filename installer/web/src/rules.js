// The page's decisions, kept apart from rendering so they read as rules.

export const INSTALLER_VERSION = '1.0.0';
export const MAKER_SITE = 'https://quernworks.com/';

export const DEFAULT_COLORS = {
  background: '#1a1a2e',
  surface: '#0f0f1e',
  surface_alt: '#2d2d4e',
  primary: '#6c5ce7',
  text: '#e0e0e0',
  text_muted: '#a0a0b0',
  text_bright: '#ffffff',
  danger: '#e74c3c',
};

/** A manifest text counts only when it is a non-empty string. */
export function present(text) {
  return typeof text === 'string' && text !== '';
}

function hasOwn(object, key) {
  return object != null && Object.prototype.hasOwnProperty.call(object, key);
}

/**
 * Sets the eight colour properties on `root`. A manifest colour replaces the
 * default; a null one removes the property so the style sheet's fallback
 * (the same default) applies.
 */
export function applyColors(root, colors) {
  const merged = { ...DEFAULT_COLORS };
  if (colors && typeof colors === 'object') {
    for (const key of Object.keys(colors)) merged[key] = colors[key];
  }
  for (const [key, value] of Object.entries(merged)) {
    const property = '--color-' + key.replaceAll('_', '-');
    if (value === null || value === undefined) root.style.removeProperty(property);
    else root.style.setProperty(property, String(value));
  }
}

export function welcomeHeading(manifest) {
  const ui = manifest.ui || {};
  return present(ui.heading) ? ui.heading : 'Install ' + manifest.name;
}

/** The screen that follows the options rule, with the options it fixes. */
function optionsRule(manifest) {
  const ui = manifest.ui || {};
  if (ui.show_options === true && Array.isArray(manifest.options) && manifest.options.length > 0) {
    return { screen: 'options' };
  }
  return { screen: 'install', chosen: [] };
}

function licenseRule(manifest) {
  const ui = manifest.ui || {};
  if (ui.show_license === true && present(ui.license_file)) return { screen: 'license' };
  return optionsRule(manifest);
}

export function nextAfter(screen, manifest) {
  const ui = manifest.ui || {};
  switch (screen) {
    case 'welcome':
      if (ui.show_readme === true && present(ui.readme_file)) return { screen: 'readme' };
      return licenseRule(manifest);
    case 'readme':
      return licenseRule(manifest);
    case 'license':
      return optionsRule(manifest);
    default:
      throw new Error('no next screen after ' + screen);
  }
}

/** Every option not explicitly defaulted to false, shown or not, in manifest order. */
export function initialSelection(manifest) {
  const options = Array.isArray(manifest.options) ? manifest.options : [];
  return options.filter((option) => option.default !== false).map((option) => option.id);
}

const DEST_KEYS = ['linux', 'macos', 'windows'];

function entriesOf(manifest, id) {
  const files = Array.isArray(manifest.files) ? manifest.files : [];
  return files.filter((entry) => entry.option === id);
}

export function shownOptions(manifest, platform) {
  const options = Array.isArray(manifest.options) ? manifest.options : [];
  const keys = [platform, ...DEST_KEYS];
  return options.filter((option) => {
    if (option.id === 'au' && platform !== 'macos') return false;
    return entriesOf(manifest, option.id).some((entry) => keys.some((key) => hasOwn(entry.dest, key)));
  });
}

/** One destination line per entry of the option, as written in the manifest. */
export function destinationLines(manifest, platform, id) {
  const keys = [platform, ...DEST_KEYS];
  const lines = [];
  for (const entry of entriesOf(manifest, id)) {
    for (const key of keys) {
      const dest = hasOwn(entry.dest, key) ? entry.dest[key] : undefined;
      if (present(dest)) {
        lines.push(dest);
        break;
      }
    }
  }
  return lines;
}

export function toggle(selection, id) {
  return selection.includes(id) ? selection.filter((chosen) => chosen !== id) : [...selection, id];
}

const SIZE_UNITS = [
  [1_000_000_000n, ' GB'],
  [1_000_000n, ' MB'],
  [1_000n, ' KB'],
];

/**
 * Decimal units with one decimal; the unit is picked before rounding, so
 * 999999 B is 1000.0 KB. Whole-number arithmetic, so that a tie such as
 * 1150 B rounds up to 1.2 KB (binary fractions would make it 1.1).
 */
export function formatSize(bytes) {
  const value = Number(bytes);
  const whole = BigInt(Number.isFinite(value) ? Math.trunc(value) : 0);
  for (const [unit, name] of SIZE_UNITS) {
    if (whole >= unit) {
      const tenths = (whole * 10n + unit / 2n) / unit;
      return `${tenths / 10n}.${tenths % 10n}${name}`;
    }
  }
  return whole + ' B';
}

// The native side's figure for free space it could not measure: 2^64 - 1,
// which arrives as the nearest double, 2^64.
const UNKNOWN_SPACE = 2 ** 64;

/** The free space, or "unknown" where it could not be measured. */
export function formatAvailable(bytes) {
  return Number(bytes) >= UNKNOWN_SPACE ? 'unknown' : formatSize(bytes);
}

export function spaceIsShort(disk) {
  return disk != null && Number(disk.available) < Number(disk.required);
}

/** By the bytes written when the install has told them, else by the entries copied. */
export function progressPercent(progress) {
  if (progress.size > 0) return Math.floor((Math.min(progress.written, progress.size) / progress.size) * 100);
  return progress.total > 0 ? Math.round((progress.done / progress.total) * 100) : 0;
}

/** The text of a failed call as the bridge hands it over. */
export function failureText(failure) {
  if (typeof failure === 'string') return failure;
  if (failure && typeof failure.message === 'string') return failure.message;
  return '';
}
