import { useEffect, useRef, useState } from 'preact/hooks';
import { closeWindow, invoke, listen, openUrl, revealPath } from './shell.js';
import { definitionsOf, payloadPath, renderMarkdownNodes, splitMarkdown } from './markdown.js';
import {
  INSTALLER_VERSION,
  MAKER_SITE,
  applyColors,
  destinationLines,
  failureText,
  formatAvailable,
  formatSize,
  initialSelection,
  nextAfter,
  present,
  progressPercent,
  shownOptions,
  spaceIsShort,
  toggle,
  welcomeHeading,
} from './rules.js';
import wordmark from './wordmark.png';

export function App() {
  const [screen, setScreen] = useState('loading');
  const [manifest, setManifest] = useState(null);
  const [platform, setPlatform] = useState('');
  const [chosen, setChosen] = useState([]);
  const [installed, setInstalled] = useState([]);
  const [errorText, setErrorText] = useState('');
  // Whether an install is still copying: the window waits for it to end before it closes.
  const [copying, setCopying] = useState(false);
  // How often the window was asked to close (by the window manager, too) while copying.
  const [closeRequests, setCloseRequests] = useState(0);
  useEffect(() => listen('close-requested', () => setCloseRequests((count) => count + 1)), []);
  // What the native side did about an install that was killed, told as it loads the manifest.
  const [repaired, setRepaired] = useState([]);
  useEffect(() => listen('install-repaired', (line) => setRepaired((lines) => [...lines, line])), []);

  useEffect(() => {
    Promise.all([invoke('load_manifest', {}), invoke('get_platform', {})]).then(
      ([loaded, answeredPlatform]) => {
        setManifest(loaded);
        setPlatform(answeredPlatform);
        applyColors(document.documentElement, loaded.ui ? loaded.ui.colors : null);
        if (loaded.ui && present(loaded.ui.title)) document.title = loaded.ui.title;
        setScreen('welcome');
      },
      (failure) => {
        setErrorText(failureText(failure) || 'Failed to load install manifest.');
        setScreen('error');
      },
    );
  }, []);

  const advance = (from) => {
    const next = nextAfter(from, manifest);
    if (next.chosen) setChosen(next.chosen);
    setScreen(next.screen);
  };
  const fail = (text) => {
    setErrorText(text);
    setScreen('error');
  };

  let content;
  switch (screen) {
    case 'loading':
      content = <LoadingScreen />;
      break;
    case 'welcome':
      content = <WelcomeScreen manifest={manifest} onQuit={closeWindow} onInstall={() => advance('welcome')} />;
      break;
    case 'readme':
      content = <ReadmeScreen manifest={manifest} onContinue={() => advance('readme')} />;
      break;
    case 'license':
      content = <LicenseScreen manifest={manifest} onDecline={closeWindow} onAgree={() => advance('license')} />;
      break;
    case 'options':
      content = (
        <OptionsScreen
          manifest={manifest}
          platform={platform}
          onBack={() => setScreen('welcome')}
          onInstall={(selection) => {
            setChosen(selection);
            setScreen('install');
          }}
        />
      );
      break;
    case 'install':
      content = (
        <InstallScreen
          chosen={chosen}
          closing={closeRequests > 0}
          onCopying={setCopying}
          onDone={(list) => {
            setInstalled(list);
            setScreen('complete');
          }}
          onError={fail}
        />
      );
      break;
    case 'complete':
      content = (
        <CompleteScreen
          manifest={manifest}
          canView={installed.length > 0}
          onView={() => setScreen('files')}
          onClose={closeWindow}
        />
      );
      break;
    case 'files':
      content = <FilesScreen installed={installed} onBack={() => setScreen('complete')} onClose={closeWindow} />;
      break;
    default:
      content = <ErrorScreen manifest={manifest} text={errorText} copying={copying} closeRequests={closeRequests} onClose={closeWindow} />;
  }
  return (
    <div class="app-container" data-screen={screen} onClickCapture={ignoreRepeatedClick}>
      {repaired.length > 0 && screen === 'welcome' && <p class="repair-note">{repaired.join(' ')}</p>}
      {content}
    </div>
  );
}

/**
 * The second click of a double click lands on whatever the first one brought up,
 * and forward buttons of consecutive screens share a place: a double click on
 * "Continue" would agree to a licence never shown. Only single clicks press buttons.
 */
function ignoreRepeatedClick(event) {
  if (event.detail > 1 && event.target instanceof Element && event.target.closest('button')) {
    event.stopPropagation();
    event.preventDefault();
  }
}

/**
 * Asks for an image once per screen visit; an answer after the screen is gone
 * is dropped. Gives the image's data address, or the reason it could not be read.
 */
function useImage(name) {
  const [image, setImage] = useState({ source: null, failure: null });
  useEffect(() => {
    if (!present(name)) return undefined;
    let alive = true;
    invoke('read_image_asset', { path: name }).then(
      (address) => alive && setImage({ source: address, failure: null }),
      (failure) => alive && setImage({ source: null, failure: failureText(failure) }),
    );
    return () => {
      alive = false;
    };
  }, [name]);
  return image;
}

function Picture({ image, ...rest }) {
  const [broken, setBroken] = useState(false);
  if (!image.source) return null;
  return <img {...rest} src={image.source} style={broken ? { display: 'none' } : undefined} onError={() => setBroken(true)} />;
}

/** A screenshot, or in its place the reason it could not be read. */
function Screenshot({ image }) {
  if (image.failure !== null) return <div class="image-failure screenshot-failure">{unshownImage('Screenshot', image.failure)}</div>;
  return <Picture class="screenshot" image={image} alt="Screenshot" />;
}

function unshownImage(what, reason) {
  return what + ' could not be shown' + (present(reason) ? ': ' + reason : '.');
}

/**
 * Loads a text asset, falling back to fixed texts when there is none or it
 * fails; a failure also gives its reason. `status` is "loading", "shown"
 * (the file's own text) or "none".
 */
function useText(name, initial, missing, failed) {
  const [text, setText] = useState({ text: initial, reason: '', status: 'loading' });
  useEffect(() => {
    if (!present(name)) {
      setText({ text: missing, reason: '', status: 'none' });
      return undefined;
    }
    let alive = true;
    invoke('read_text_asset', { path: name }).then(
      (content) => alive && setText({ text: content, reason: '', status: 'shown' }),
      (failure) => alive && setText({ text: failed, reason: failureText(failure), status: 'none' }),
    );
    return () => {
      alive = false;
    };
  }, [name]);
  return text;
}

// A turn of rendering lasts at least TURN milliseconds, and as long as the
// page took between the turn before and this one (to lay out and paint what
// it added), up to LONGEST_TURN, which keeps a click's wait short. A table or
// list that grows is laid out anew, whole, in every frame: with turns of a
// fixed length the frames would come as often however long it grew, and its
// rendering would take time that grows with the square of its length; with
// turns as long as the frames between them, about half of the time goes into
// laying it out, whatever its length.
const TURN = 8;
const LONGEST_TURN = 40;

/**
 * Renders Markdown into the box a piece at a time, a few milliseconds' worth
 * in each turn of the event loop, so that the screen shows at once and
 * answers clicks while a long README is still being rendered.
 */
function MarkdownBox({ text, reason, readmeName, ...rest }) {
  const box = useRef(null);
  useEffect(() => {
    const root = box.current;
    root.replaceChildren();
    const pieces = splitMarkdown(text);
    const env = definitionsOf(text);
    let alive = true;
    let timer = null;
    let yielded = null; // when the turn before gave the page back
    const render = () => {
      const start = performance.now();
      const between = yielded === null ? 0 : start - yielded;
      const until = start + Math.min(LONGEST_TURN, Math.max(TURN, between));
      let piece;
      while (!(piece = pieces.next()).done) {
        const nodes = renderPiece(piece.value, root.lastElementChild, env);
        for (const image of nodes.querySelectorAll('img')) showPayloadImage(image, readmeName, () => alive);
        joinPiece(piece.value.join, root.lastElementChild, nodes);
        if (nodes.firstElementChild !== null) {
          // Each piece in a block of its own, which the web view lays out only when it
          // scrolls into sight.
          const block = document.createElement('div');
          block.className = 'text-piece';
          block.append(nodes);
          root.append(block);
        }
        if (performance.now() >= until) break;
      }
      if (!piece.done) {
        yielded = performance.now();
        timer = setTimeout(render, 0);
      } else if (present(reason)) {
        const line = document.createElement('p');
        line.className = 'load-reason';
        line.textContent = reason;
        root.append(line);
      }
    };
    render();
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [text, reason, readmeName]);
  return <div ref={box} {...rest} />;
}

/** The block a joined piece goes on with: the last one of the pieces before, when it is of the kind. */
function continued(join, block) {
  const last = block ? block.lastElementChild : null;
  if (last === null) return null;
  if (join === 'list') return last.tagName === 'UL' || last.tagName === 'OL' ? last : null;
  if (join === 'table') return lastTable(last) !== null ? last : null;
  if (join === 'code') return last.tagName === 'PRE' ? last : null;
  return null;
}

const CONTAINERS = ['BLOCKQUOTE', 'UL', 'OL', 'LI'];

/** The table an element ends with, inside the quotes and list items it ends with; else null. */
function lastTable(element) {
  let at = element;
  while (at !== null && CONTAINERS.includes(at.tagName)) at = at.lastElementChild;
  return at !== null && at.tagName === 'TABLE' ? at : null;
}

function renderPiece(piece, block, env) {
  // A table's rows that find no table before them are rendered as they are written.
  const text = piece.join === 'table' && continued('table', block) === null ? piece.body : piece.text;
  return renderMarkdownNodes(text, env);
}

// A list or table that grows is laid out anew, whole, in each frame while the
// rest of the text arrives (a table of some thousand rows takes a tenth of a
// second): past this many rows or items it goes on in a part of its own, laid
// out only when in sight, that joins the part before without a gap.
const PART = 2500;

/**
 * Moves the start of a piece that goes on with a list, table or code block
 * into that block, so that a long list stays one list, a long table one
 * table and a long code block one block, as in the whole text.
 */
function joinPiece(join, block, nodes) {
  const into = continued(join, block);
  const first = nodes.firstElementChild;
  if (into === null || first === null || first.tagName !== into.tagName || nodes.firstChild !== first) return;
  if (join === 'table' && into.tagName !== 'TABLE') {
    joinContainer(into, first);
    return;
  }
  const length = join === 'table' ? rowCount(into) : join === 'list' ? into.children.length : 0;
  if (length >= PART) {
    into.classList.add('goes-on');
    first.classList.add('going-on');
    // The part goes on with the rows under the header already shown.
    if (join === 'table') first.tHead?.remove();
    return;
  }
  if (join === 'list') {
    into.append(...first.children);
    first.remove();
  } else if (join === 'table') {
    joinRows(into, first);
  } else {
    into.lastElementChild.append(first.textContent);
    first.remove();
  }
}

const rowCount = (table) => table.tBodies[0]?.rows.length ?? 0;

/** Moves the rows of a table that goes on with `into` there, or past a part's length, its body after it. */
function joinRows(into, from) {
  if (rowCount(into) >= PART) {
    from.tHead?.remove();
    into.classList.add('goes-on');
    from.classList.add('going-on');
    into.after(from);
    return;
  }
  const rows = from.tBodies[0];
  if (rows) (into.tBodies[0] || into.appendChild(document.createElement('tbody'))).append(...rows.rows);
  from.remove();
}

/**
 * A table inside quotes or list items goes on in the next piece inside the same quotes and items,
 * opened again there: each of them goes on in the one before, down to the table, whose rows join
 * the table before; what follows in each goes on in its container before.
 */
function joinContainer(into, from) {
  const first = from.firstElementChild;
  const last = into.lastElementChild;
  const leading = first === null ? [] : [...from.childNodes].slice(0, [...from.childNodes].indexOf(first));
  if (last !== null && first !== null && first.tagName === last.tagName && leading.every((node) => node.textContent.trim() === '')) {
    if (first.tagName === 'TABLE') {
      joinRows(last, first);
    } else if (CONTAINERS.includes(first.tagName)) {
      joinContainer(last, first);
    }
  }
  into.append(...from.childNodes);
  from.remove();
}

/**
 * A README image with a relative address is read from the payload folder,
 * as the other images are; until it has arrived it is not shown, and when it
 * cannot be read its place says why. Other addresses are left to the web view.
 */
function showPayloadImage(image, readmeName, alive) {
  const address = image.getAttribute('src');
  if (address === null || SCHEMED.test(address)) return;
  image.removeAttribute('src');
  const path = payloadPath(address, readmeName);
  if (path === null) return;
  invoke('read_image_asset', { path }).then(
    (source) => alive() && image.setAttribute('src', source),
    (failure) => {
      if (!alive()) return;
      const note = document.createElement('span');
      note.className = 'image-failure';
      note.textContent = unshownImage('Image', failureText(failure));
      image.replaceWith(note);
    },
  );
}

const SCHEMED = /^[a-z][a-z0-9+.-]*:/i;

function Header({ title, line }) {
  return (
    <div class="screen-header">
      <h1>{title}</h1>
      {present(line) && <p>{line}</p>}
    </div>
  );
}

function LoadingScreen() {
  return (
    <div class="screen screen-center">
      <p class="loading-text">Loading...</p>
    </div>
  );
}

function WelcomeScreen({ manifest, onQuit, onInstall }) {
  const ui = manifest.ui || {};
  const background = useImage(ui.background);
  const icon = useImage(ui.icon);
  const screenshot = useImage(ui.screenshot);
  return (
    <div class="screen screen-center">
      <Picture class="splash-background" image={background} alt="" />
      <img class="installer-logo" src={wordmark} alt="Quern Works" onClick={() => openUrl(MAKER_SITE)} />
      <div class="screen-body">
        <Picture class="splash-icon" image={icon} alt="" />
        <span class="version-badge">{manifest.name + ' ' + manifest.version}</span>
        <Header title={welcomeHeading(manifest)} line={ui.message} />
        <Screenshot image={screenshot} />
      </div>
      <div class="button-row">
        <button class="btn btn-secondary" onClick={onQuit}>
          Quit
        </button>
        <button class="btn btn-primary" onClick={onInstall}>
          Install
        </button>
      </div>
      {present(ui.footer) && <div class="footer">{ui.footer}</div>}
      <div class="installer-version">{'qwinstaller v' + INSTALLER_VERSION}</div>
    </div>
  );
}

function ReadmeScreen({ manifest, onContinue }) {
  const readme = useText(manifest.ui.readme_file, 'Loading...', 'No README file specified.', 'Could not load README file.');
  const onClick = (event) => {
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || typeof link.href !== 'string' || !link.href.startsWith('http')) return;
    event.preventDefault();
    openUrl(link.href);
  };
  // An image the page cannot show would leave a broken-image box; it is
  // hidden instead.
  const onImageError = (event) => {
    if (event.target instanceof HTMLImageElement) event.target.style.display = 'none';
  };
  return (
    <div class="screen">
      <div class="scroll-content">
        <Header title={welcomeHeading(manifest)} line="Please review the information below before continuing." />
        <MarkdownBox
          class="readme-content"
          tabIndex={0}
          text={readme.text}
          reason={readme.reason}
          readmeName={manifest.ui.readme_file}
          onClick={onClick}
          onErrorCapture={onImageError}
        />
      </div>
      <div class="button-row">
        <button class="btn btn-primary" onClick={onContinue}>
          Continue
        </button>
      </div>
    </div>
  );
}

/**
 * Plain text in pieces of about 8 KB that end after a line break (or,
 * in a line far longer than that, after a space), so that the web view
 * lays out only the pieces in sight.
 */
function textPieces(text) {
  const pieces = [];
  for (let at = 0; at < text.length; ) {
    let cut = text.indexOf('\n', at + 8192);
    if (cut < 0 || cut - at > 65536) cut = text.indexOf(' ', at + 8192);
    if (cut < 0 || cut - at > 65536) cut = at + 65535;
    const end = Math.min(cut + 1, text.length);
    pieces.push(text.slice(at, end));
    at = end;
  }
  return pieces;
}

function LicenseScreen({ manifest, onDecline, onAgree }) {
  const license = useText(
    manifest.ui.license_file,
    'Loading license...',
    'No license file specified.',
    'Could not load license file. Please contact the vendor.',
  );
  // Only a license that is shown can be agreed to.
  return (
    <div class="screen">
      <div class="scroll-content">
        <Header title="License Agreement" line="Please read the following license agreement carefully." />
        {/* Focusable, as the README box is, so that the keyboard can scroll it: Tab reaches it first. */}
        <div class="license-content" tabIndex={0}>
          {textPieces(license.text).map((piece, index) => (
            <div key={index} class="text-piece">
              {piece}
            </div>
          ))}
          {present(license.reason) && <div class="load-reason">{license.reason}</div>}
        </div>
        {license.status === 'none' && <p class="license-note">The install cannot go on without the license. Decline closes the installer.</p>}
      </div>
      <div class="button-row">
        <button class="btn btn-danger" onClick={onDecline}>
          Decline
        </button>
        <button class="btn btn-primary" disabled={license.status !== 'shown'} onClick={onAgree}>
          Agree &amp; Continue
        </button>
      </div>
    </div>
  );
}

function OptionsScreen({ manifest, platform, onBack, onInstall }) {
  const [selection, setSelection] = useState(() => initialSelection(manifest));
  const [disk, setDisk] = useState(null);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );
  useEffect(() => {
    invoke('get_disk_space', { options: selection }).then(
      (answer) => alive.current && setDisk(answer),
      () => {},
    );
  }, [selection]);

  const short = spaceIsShort(disk);
  const shown = shownOptions(manifest, platform);
  return (
    <div class="screen">
      <div class="scroll-content">
        <Header title="Install Options" line="Select the components to install." />
        <div class="option-list">
          {shown.map((option, index) => {
            const chosen = selection.includes(option.id);
            const dests = destinationLines(manifest, platform, option.id);
            return (
              <div
                key={index}
                class={chosen ? 'option-item selected' : 'option-item'}
                role="checkbox"
                aria-checked={chosen ? 'true' : 'false'}
                tabIndex={0}
                onClick={() => setSelection((current) => toggle(current, option.id))}
                onKeyDown={(event) => {
                  // A row is a check box for the keyboard too: Tab reaches it, Space or Return ticks it.
                  if (event.key !== ' ' && event.key !== 'Enter') return;
                  event.preventDefault();
                  setSelection((current) => toggle(current, option.id));
                }}
              >
                <div class="option-checkbox" />
                <div class="option-text">
                  <div class="option-label">{option.label}</div>
                  {present(option.description) && <div class="option-description">{option.description}</div>}
                  {dests.length > 0 && (
                    <div class="option-dests">
                      {dests.map((dest, line) => (
                        <div key={line} class="option-dest">
                          {dest}
                        </div>
                      ))}
                    </div>
                  )}
                </div>
              </div>
            );
          })}
        </div>
        {disk && (
          <div class="disk-info">
            <span>
              Required: <b>{formatSize(disk.required)}</b>
            </span>
            <span>
              {'Available: '}
              <b class={short ? 'disk-warning' : undefined}>{formatAvailable(disk.available)}</b>
            </span>
          </div>
        )}
        {short && <div class="disk-warning disk-warning-line">Not enough disk space. Free up space and try again.</div>}
      </div>
      <div class="button-row">
        <button class="btn btn-secondary" onClick={onBack}>
          Back
        </button>
        <button class="btn btn-primary" disabled={short || selection.length === 0} onClick={() => onInstall(selection)}>
          Install
        </button>
      </div>
    </div>
  );
}

function InstallScreen({ chosen, closing, onCopying, onDone, onError }) {
  // done: entries copied; written and size: bytes of the whole install.
  const [progress, setProgress] = useState({ done: 0, total: 0, written: 0, size: 0 });
  const [status, setStatus] = useState('Preparing...');
  useEffect(() => {
    let alive = true;
    let reported = false;
    let timer = null;
    const report = (text) => {
      reported = true;
      onError(text);
    };
    const stopProgress = listen('install-progress', (payload) => {
      if (!alive) return;
      setProgress((last) => ({ ...last, done: payload.current, total: payload.total }));
    });
    // Names the entry as its copy starts and moves the bar as its bytes are written.
    const stopCopying = listen('install-copying', (payload) => {
      if (!alive) return;
      setProgress((last) => ({ ...last, total: payload.total, written: payload.written, size: payload.size }));
      setStatus('Copying ' + payload.file + '...');
    });
    // Removing what the install replaced is a step of its own, with its own bar.
    const stopRemoving = listen('install-removing', (payload) => {
      if (!alive) return;
      setProgress((last) => ({ ...last, written: payload.current, size: payload.total }));
      setStatus('Removing old files...');
    });
    const stopError = listen('install-error', (payload) => {
      if (!alive || reported) return;
      report(payload.file + ': ' + payload.error);
    });
    onCopying(true);
    invoke('install', { options: chosen })
      .finally(() => onCopying(false))
      .then(
        (list) => {
          if (!alive) return;
          setStatus('Done!');
          timer = setTimeout(() => alive && onDone(list), 500);
        },
        (failure) => {
          if (!alive || reported) return;
          report(failureText(failure) || 'Installation failed.');
        },
      );
    return () => {
      alive = false;
      clearTimeout(timer);
      stopProgress();
      stopCopying();
      stopRemoving();
      stopError();
    };
  }, []);

  return (
    <div class="screen">
      <div class="progress-container">
        <div class="progress-bar-track">
          <div class="progress-bar-fill" style={{ width: progressPercent(progress) + '%' }} />
        </div>
        {progress.total > 0 && <div class="progress-text">{progress.done + ' of ' + progress.total + ' files'}</div>}
        <div class="progress-file">{status}</div>
        {closing && <p class="closing-note">{CLOSING_NOTE}</p>}
      </div>
    </div>
  );
}

function CompleteScreen({ manifest, canView, onView, onClose }) {
  const ui = manifest.ui || {};
  const screenshot = useImage(ui.screenshot);
  return (
    <div class="screen screen-center">
      <div class="screen-body">
        <div class="complete-icon" />
        <Header title={present(ui.complete_message) ? ui.complete_message : 'Install complete.'} />
        <Screenshot image={screenshot} />
      </div>
      <div class="button-row">
        {canView && (
          <button class="btn btn-secondary" onClick={onView}>
            View
          </button>
        )}
        <button class="btn btn-primary" onClick={onClose}>
          Close
        </button>
      </div>
      {present(ui.footer) && <div class="footer">{ui.footer}</div>}
    </div>
  );
}

function FilesScreen({ installed, onBack, onClose }) {
  return (
    <div class="screen">
      <div class="scroll-content">
        <Header title="Installed Files" line="The following items were installed." />
        <div class="file-list">
          {installed.map((file, index) => (
            <div key={index} class="file-item">
              <div class="file-item-name">{file.source}</div>
              <button class="file-item-location" onClick={() => revealPath([file.dest])}>
                {file.dest}
              </button>
            </div>
          ))}
        </div>
      </div>
      <div class="button-row">
        <button class="btn btn-secondary" onClick={onBack}>
          Back
        </button>
        <button class="btn btn-primary" onClick={onClose}>
          Close
        </button>
      </div>
    </div>
  );
}

const CLOSING_NOTE = 'The window closes when the copy ends.';

function ErrorScreen({ manifest, text, copying, closeRequests, onClose }) {
  const ui = (manifest && manifest.ui) || {};
  const [closing, setClosing] = useState(false);
  // A close asked for before this screen came up is not carried out when the copy
  // fails after it: the window stays for this error.
  const [requestsBefore] = useState(closeRequests);
  const close = () => {
    setClosing(true);
    onClose();
  };
  return (
    <div class="screen screen-center">
      <div class="screen-body">
        <Header title={present(ui.error_message) ? ui.error_message : 'Installation failed.'} />
        <div class="error-box">{text}</div>
        {(closing || closeRequests > requestsBefore) && copying && <p class="closing-note">{CLOSING_NOTE}</p>}
      </div>
      <div class="button-row">
        <button class="btn btn-primary" onClick={close}>
          Close
        </button>
      </div>
    </div>
  );
}
