// The code editor page: Monaco with both notations, the review of proposed changes and the
// functions the native side calls. Messages go to the native side through
// window.webkit.messageHandlers.
import './style.css';
import { monaco, workerStats } from './monaco';
import { registerNotations } from './grammars';
import { detectNotation, extractTitleOfLines, languageIds, type Notation } from './notation';

type Editor = import('monaco-editor/esm/vs/editor/editor.api.js').editor.IStandaloneCodeEditor;
type DiffEditor = import('monaco-editor/esm/vs/editor/editor.api.js').editor.IStandaloneDiffEditor;

const w = window as any;

function post(name: string, body: unknown) {
  try {
    const handler = w.webkit?.messageHandlers?.[name];
    if (handler && typeof handler.postMessage === 'function') handler.postMessage(body);
  } catch (err) {
    console.error(`Could not post ${name}:`, err);
  }
}

function asText(value: unknown): string {
  return typeof value === 'string' ? value : value == null ? '' : String(value);
}

// The text goes out as soon as the key has been handled; the native side holds texts back while
// the diagram page is busy and sends only the newest, so nothing is gained by waiting here.

// When the last key reached the page and when its text was posted (ms since the epoch), for the
// benchmarks.
const timings = { keyAt: 0, changedAt: 0, postedAt: 0 };

// The keys this page has been handed, counted as they come (the native side counts the keys it
// hands to the view), and with them the presses and releases of mouse buttons. An edit names how many keys the page had when it was posted, and a step of
// the native side that must not run ahead of the user's keys (a switch, a save, a quit) asks the
// page to answer once it has handled a given number of them.
let keysSeen = 0;
let keyWaiters: { wanted: number; resolve: (keys: number) => void }[] = [];
// The key's own text goes in with the events that follow its keydown; the answer waits for them.
function answerKeyWaiters() {
  const ready = keyWaiters.filter((w) => w.wanted <= keysSeen);
  if (ready.length === 0) return;
  keyWaiters = keyWaiters.filter((w) => w.wanted > keysSeen);
  setTimeout(() => setTimeout(() => { for (const w of ready) w.resolve(keysSeen); }, 0), 0);
}
function inputSeen() {
  keysSeen++;
  answerKeyWaiters();
  if (waitingShows.length > 0) setTimeout(() => setTimeout(runWaitingShows, 0), 0);
}
window.addEventListener('keydown', (ev) => {
  timings.keyAt = performance.timeOrigin + ev.timeStamp; timings.changedAt = 0;
  if (!ev.isTrusted) return;
  inputSeen();
}, true);
// Every press and release of a mouse button counts as a key does (the native side counts them
// alike): a click accepts a completion or presses Replace All, a middle button's release pastes
// the primary selection. A button pressed while another is held comes as a pointermove naming
// the button. A drag that begins ends the press without a release on either side.
window.addEventListener('pointerdown', (ev) => { if (ev.isTrusted) inputSeen(); }, true);
window.addEventListener('pointerup', (ev) => { if (ev.isTrusted) inputSeen(); }, true);
window.addEventListener('pointermove', (ev) => { if (ev.isTrusted && ev.button !== -1) inputSeen(); }, true);

// What the native side puts here (another document's text, a proposal, an Edit menu command) is
// a numbered hand-off. It waits until the keys handed to the page before it was sent have been
// handled: they belong to the document shown when they were pressed, and their edits go out with
// its session. The native side holds the keys pressed after a hand-off until the page says it is
// in place; when keys were still held as a hand-off was made, how many came before it is named
// later (`editorKeysBefore`). Hand-offs run in the order they came; a key that never comes holds
// them back for a few seconds at most.
const SHOW_WAIT_MS = 3000;
type HandOff = { number: number | null; after: number | null; run: () => void };
let waitingShows: HandOff[] = [];
// The number of the last hand-off put in place, and those waiting to hear of it.
let handOffsPlaced = 0;
let handOffsSeen = 0;
let placedWaiters: { wanted: number; resolve: (placed: number) => void }[] = [];
// Keys-before counts named before their hand-off came.
const keysBefore = new Map<number, number>();
function handOffPlaced(number: number | null) {
  if (number === null || number <= handOffsPlaced) return;
  handOffsPlaced = number;
  const ready = placedWaiters.filter((w) => w.wanted <= handOffsPlaced);
  placedWaiters = placedWaiters.filter((w) => w.wanted > handOffsPlaced);
  for (const w of ready) w.resolve(handOffsPlaced);
}
// A hand-off whose text could not be put in (it threw) is not in place: those waiting to hear of
// it, and those who ask later, are told what is.
let handOffsFailed = 0;
function handOffFailed(number: number | null) {
  if (number === null) return;
  handOffsFailed = Math.max(handOffsFailed, number);
  const told = placedWaiters.filter((w) => w.wanted <= number);
  placedWaiters = placedWaiters.filter((w) => w.wanted > number);
  for (const w of told) w.resolve(handOffsPlaced);
}
function runWaitingShows() {
  while (waitingShows.length > 0 && waitingShows[0].after !== null && waitingShows[0].after <= keysSeen) {
    const next = waitingShows.shift()!;
    try {
      next.run();
    } catch (err) {
      console.error('Could not show a text:', err);
      handOffFailed(next.number);
      continue;
    }
    handOffPlaced(next.number);
  }
}
function waitAtMost(entry: HandOff) {
  setTimeout(() => {
    const index = waitingShows.indexOf(entry);
    if (index < 0) return;
    // this one and the texts before it go now
    for (let i = 0; i <= index; i++) waitingShows[i].after = 0;
    runWaitingShows();
  }, SHOW_WAIT_MS);
}
function asCount(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}
function handOff(number: unknown, after: unknown, run: unknown) {
  if (typeof run !== 'function') return;
  const n = asCount(number);
  if (n !== null) handOffsSeen = Math.max(handOffsSeen, n);
  const wanted = asCount(after) ?? (n !== null && keysBefore.has(n) ? keysBefore.get(n)! : n === null ? 0 : null);
  if (n !== null) keysBefore.delete(n);
  const entry: HandOff = { number: n, after: wanted, run: run as () => void };
  waitingShows.push(entry);
  if (waitingShows.length === 1 && wanted !== null && wanted <= keysSeen) {
    runWaitingShows();
    return;
  }
  if (wanted !== null) waitAtMost(entry);
}
function afterEditorKeys(after: unknown, run: unknown) {
  handOff(null, asCount(after) ?? 0, run);
}
// The native side has handed the page every key pressed before hand-off `number`: `after` of
// them.
function editorKeysBefore(number: unknown, after: unknown) {
  const n = asCount(number);
  const keys = asCount(after);
  if (n === null || keys === null) return;
  const entry = waitingShows.find((e) => e.number === n);
  if (!entry) {
    if (n > handOffsPlaced) keysBefore.set(n, keys);
    return;
  }
  if (entry.after !== null) return;
  entry.after = keys;
  waitAtMost(entry);
  runWaitingShows();
}
// Answers with the number of the last hand-off in place, once hand-off `wanted` is in place. One
// whose text could not be put in is answered at once, and one that never came (its script never
// reached this page, or failed before it was handed over) is not waited for long: the answer then
// names what is in place, short of `wanted`; neither is ever said to be in place.
function editorHandOffPlaced(wanted: unknown): Promise<number> {
  const n = asCount(wanted) ?? 0;
  return new Promise((resolve) => {
    if (n <= handOffsPlaced || n <= handOffsFailed) { resolve(handOffsPlaced); return; }
    const waiter = { wanted: n, resolve };
    placedWaiters.push(waiter);
    if (n > handOffsSeen) {
      setTimeout(() => {
        if (!placedWaiters.includes(waiter) || n <= handOffsSeen) return;
        placedWaiters = placedWaiters.filter((w) => w !== waiter);
        resolve(handOffsPlaced);
      }, SHOW_WAIT_MS);
    }
  });
}

registerNotations(monaco, languageIds);

const prefersDark = typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
let theme: 'dark' | 'light' = prefersDark ? 'dark' : 'light';
let wordWrap: 'on' | 'off' = 'off';
document.body.classList.toggle('dark', theme === 'dark');
monaco.editor.setTheme(theme === 'dark' ? 'orvinta-dark' : 'orvinta-light');

const model = monaco.editor.createModel('', languageIds.plantuml, monaco.Uri.parse('inmemory://orvinta/document'));
const originalModel = monaco.editor.createModel('', languageIds.plantuml, monaco.Uri.parse('inmemory://orvinta/original'));

const editorHost = document.getElementById('editor') as HTMLElement;
const diffHost = document.getElementById('diff') as HTMLElement;
const diffBar = document.getElementById('diff-bar') as HTMLElement;
const diffSummary = document.getElementById('diff-summary') as HTMLElement;

const sharedOptions = {
  automaticLayout: true,
  minimap: { enabled: false },
  fontSize: 13,
  lineNumbersMinChars: 3,
  scrollBeyondLastLine: false,
  wordWrap,
  renderLineHighlight: 'line' as const,
  unicodeHighlight: { ambiguousCharacters: false },
  fixedOverflowWidgets: true,
  tabSize: 4,
  insertSpaces: true,
  // Enter always starts a new line unless the user has moved into the suggestion list; Tab takes
  // the first suggestion (see below).
  suggest: { selectionMode: 'never' as const },
  // U+2028 and U+2029 are characters of the file like any other: never offered for removal (a
  // save changes only what the user changed).
  unusualLineTerminators: 'off' as const,
  // A paste goes in at once, as the key that made it. The editor's own "paste as" handling puts
  // it in only after a wait, and drops it when a key typed meanwhile changes the text: keys
  // pressed right after Ctrl+V (or reaching a busy page together with it) would lose the paste.
  pasteAs: { enabled: false },
};

const editor: Editor = monaco.editor.create(editorHost, { ...sharedOptions, model });
editor.addCommand(monaco.KeyCode.Tab, () => {
  editor.trigger('keyboard', 'selectFirstSuggestion', {});
  editor.trigger('keyboard', 'acceptSelectedSuggestion', {});
}, 'suggestWidgetVisible && !suggestWidgetHasFocusedSuggestion && textInputFocus');
let diffEditor: DiffEditor | null = null;
let diffVisible = false;

// The text user edits are compared with to tell the native side whether the file is modified;
// null when the page does not know it (then every edit counts as a modification).
let baseline: string | null = null;
// Above zero while the page replaces the text itself: such changes are not user edits.
let loading = 0;
let lastTitle: string | null = null;
let notation: Notation = 'plantuml';
let currentFilePath: string | null = null;

function activeEditor(): Editor {
  return diffVisible && diffEditor ? diffEditor.getModifiedEditor() : editor;
}

// ---- notation, title and the diagram text ----

function updateNotation() {
  const next = detectNotation(model.getLineCount(), (i) => model.getLineContent(i + 1));
  if (next === notation) return;
  notation = next;
  monaco.editor.setModelLanguage(model, languageIds[next]);
  monaco.editor.setModelLanguage(originalModel, languageIds[next]);
}

// The native side holds the text the page posted last and gets each edit as the change from it:
// where it starts, how many characters it removes and what it inserts, against the numbered text
// and its length. Reading the whole text of a long document for every key costs more than the key
// itself, so it is sent whole only after a text was put in place (or when the native side asks).
let textNumber = 0;
// the length of the text last posted; null when the next post is to be the whole text
let postedLength: number | null = null;
// the change since then: how far the texts agree from the start and from the end
let sameHead = Infinity;
let sameTail = Infinity;
// a user edit since the text was last put in place
let edited = false;

function noteChanges(changes: readonly { rangeOffset: number; rangeLength: number; text: string }[]) {
  let grown = 0;
  for (const c of changes) grown += c.text.length - c.rangeLength;
  const before = model.getValueLength() - grown;
  // The offsets of one event's changes all count in the text before it.
  for (const c of changes) {
    sameHead = Math.min(sameHead, c.rangeOffset);
    sameTail = Math.min(sameTail, before - c.rangeOffset - c.rangeLength);
  }
}

// Characters `start` to `end` of the text, exactly (the model's own reading widens a range that
// cuts a surrogate pair).
function textBetween(start: number, end: number): string {
  const a = model.getPositionAt(start);
  const b = model.getPositionAt(end);
  const first = model.getLineContent(a.lineNumber);
  if (a.lineNumber === b.lineNumber) return first.slice(a.column - 1, b.column - 1);
  const parts = [first.slice(a.column - 1)];
  for (let line = a.lineNumber + 1; line < b.lineNumber; line++) parts.push(model.getLineContent(line));
  parts.push(model.getLineContent(b.lineNumber).slice(0, b.column - 1));
  return parts.join(model.getEOL());
}

function charCodeAt(offset: number): number {
  const p = model.getPositionAt(offset);
  return model.getLineContent(p.lineNumber).charCodeAt(p.column - 1);
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

function postText() {
  const length = model.getValueLength();
  let body: object;
  if (postedLength === null) {
    body = { text: textNumber + 1, content: model.getValue() };
  } else if (sameHead === Infinity) {
    return;
  } else {
    // the change never starts or ends inside a surrogate pair, so what it inserts stays valid text
    let start = sameHead;
    let end = length - sameTail;
    if (start > 0 && isHighSurrogate(charCodeAt(start - 1)) && isLowSurrogate(charCodeAt(start))) start--;
    if (end > 0 && end < length && isHighSurrogate(charCodeAt(end - 1)) && isLowSurrogate(charCodeAt(end))) end++;
    const inserted = textBetween(start, end);
    body = { text: textNumber + 1, base: textNumber, length: postedLength, start,
      removed: postedLength - start - (length - end), inserted };
  }
  textNumber++;
  postedLength = length;
  sameHead = sameTail = Infinity;
  post('contentHandler', body);
  timings.postedAt = performance.timeOrigin + performance.now();
}

function flushDraw() {
  postText();
  updateNotation();
  if (titleTimer !== null) clearTimeout(titleTimer);
  titleTimer = setTimeout(flushTitle, TITLE_DELAY_MS);
}

// The window title follows the text a little later: keys typed in a quick run give one title.
const TITLE_DELAY_MS = 100;
let titleTimer: ReturnType<typeof setTimeout> | null = null;
function flushTitle() {
  if (titleTimer !== null) { clearTimeout(titleTimer); titleTimer = null; }
  const title = extractTitleOfLines(model.getLineCount(), (i) => model.getLineContent(i + 1));
  if (title !== lastTitle) {
    lastTitle = title;
    post('titleHandler', title);
  }
}

let drawQueued = false;
function scheduleDraw() {
  if (timings.keyAt && !timings.changedAt) timings.changedAt = performance.timeOrigin + performance.now();
  // The text goes out at once; the rest (grammar, title) after the current task, so a key that
  // makes several changes (a bracket and its closing one) costs that work once.
  postText();
  if (drawQueued) return;
  drawQueued = true;
  queueMicrotask(() => { drawQueued = false; flushDraw(); });
}

// Only a text of the baseline's length is read whole to compare it.
function isModified(): boolean {
  return baseline === null || model.getValueLength() !== baseline.length || model.getValue() !== baseline;
}

// The native side's number for the document being edited, set before it puts another
// document's text here; edits carry it, so one typed just before a switch stays with its document.
let session: number | null = null;

// An edit names the text it made, which has just been posted.
function reportEdit(changes?: readonly { rangeOffset: number; text: string }[]) {
  postText();
  edited = true;
  const tag = session === null ? {} : { session };
  // Where the caret is in the text just posted: keys this page had not handled when its process
  // ended are typed again there, into the page loaded in its place. While the model tells of a
  // change the caret has not moved yet: a key's one change leaves it after what went in.
  const typing = activeEditor();
  const position = typing.getModel() === model ? typing.getPosition() : null;
  const at = changes && changes.length === 1 ? changes[0].rangeOffset + changes[0].text.length
    : position ? model.getOffsetAt(position) : null;
  const caret = at === null ? {} : { caret: at };
  post('contentChangeHandler', { text: textNumber, keys: keysSeen, ...tag, ...caret });
  post('fileContentChangedHandler', { isModified: isModified(), ...tag });
}

model.onDidChangeContent((e) => {
  if (loading > 0 || e.isFlush) {
    // a text put in place goes out whole
    postedLength = null;
    return;
  }
  noteChanges(e.changes);
  scheduleDraw();
  reportEdit(e.changes);
});

// ---- loading texts ----

// Puts `text` in a model whole. Monaco takes a first U+FEFF for a byte-order mark and keeps it
// out of the text; a text that starts with one (a file's own, after the mark the native side
// keeps apart) keeps it as its first character, so the text shown is the text given.
function setModelText(target: typeof model, text: string) {
  target.setValue(text);
  if (text.charCodeAt(0) === 0xfeff) target.applyEdits([{ range: new monaco.Range(1, 1, 1, 1), text: '\ufeff' }]);
}

// Monaco keeps one line-ending style per document; compare texts in the form the model holds.
function normalised(text: string): string {
  if (!text.includes('\r')) return text;
  setModelText(originalModel, text);
  return originalModel.getValue();
}

// The session whose text the editor holds: a text put in under another one is another
// document's.
let shownSession: number | null = null;

// Replaces the whole text. The undo history starts afresh, so undo never brings back the text
// of a file shown before.
function replaceText(text: string) {
  loading++;
  try {
    const same = model.getValue() === text;
    // Another document opens at its start; the caret and scroll of the one left are not its.
    const another = session !== shownSession;
    shownSession = session;
    const view = same && !another ? activeEditor().saveViewState() : null;
    const posted = postedLength;
    // While the user types, the caret stays where it was (on the same line of the document's new
    // text, a proposal for instance).
    const typing = !another && activeEditor().hasTextFocus() ? activeEditor().getPosition() : null;
    setModelText(model, text);
    if (another) {
      for (const ed of diffEditor ? [editor, diffEditor.getModifiedEditor()] : [editor]) {
        ed.setPosition({ lineNumber: 1, column: 1 });
        ed.setScrollPosition({ scrollTop: 0, scrollLeft: 0 });
      }
    } else if (view) activeEditor().restoreViewState(view);
    else if (typing) {
      const line = Math.min(typing.lineNumber, model.getLineCount());
      activeEditor().setPosition({ lineNumber: line, column: Math.min(typing.column, model.getLineMaxColumn(line)) });
    }
    // the same text again: what was posted of it still holds
    if (same) postedLength = posted;
    else edited = false;
  } finally {
    loading--;
  }
  flushDraw();
  flushTitle();
}

function showText(text: string, original: string | null) {
  replaceText(text);
  if (original === null) {
    baseline = null;
    hideDiff();
    return;
  }
  baseline = normalised(original);
  if (baseline === model.getValue()) hideDiff();
  else showDiff(original);
}

// ---- the review of proposed changes ----

function ensureDiffEditor(): DiffEditor {
  if (diffEditor) return diffEditor;
  const created = monaco.editor.createDiffEditor(diffHost, {
    ...sharedOptions,
    originalEditable: false,
    renderSideBySide: true,
    useInlineViewWhenSpaceIsLimited: true,
    renderSideBySideInlineBreakpoint: 720,
    ignoreTrimWhitespace: false,
    renderOverviewRuler: true,
    renderMarginRevertIcon: false,
    // Long documents: fold the unchanged stretches so the changes are what the review shows.
    hideUnchangedRegions: { enabled: true, contextLineCount: 3, minimumLineCount: 5, revealLineCount: 20 },
  });
  created.onDidUpdateDiff(() => {
    const changes = created.getLineChanges() ?? [];
    diffSummary.textContent = changes.length === 1 ? '1 change' : `${changes.length} changes`;
  });
  diffEditor = created;
  return created;
}

function showDiff(original: string) {
  loading++;
  try {
    if (originalModel.getValue() !== original) setModelText(originalModel, original);
  } finally {
    loading--;
  }
  const diff = ensureDiffEditor();
  if (!diffVisible) {
    // Keys typed while the review opens go on into the text it shows.
    const hadFocus = editor.hasTextFocus();
    const position = editor.getPosition();
    diffSummary.textContent = '';
    diff.setModel({ original: originalModel, modified: model });
    editorHost.hidden = true;
    diffHost.hidden = false;
    diffBar.hidden = false;
    diffVisible = true;
    document.body.classList.add('reviewing');
    diff.layout();
    if (hadFocus) {
      const modified = diff.getModifiedEditor();
      if (position) modified.setPosition(position);
      modified.focus();
    }
  }
}

function hideDiff() {
  if (!diffVisible || !diffEditor) return;
  // The bar's own Accept or Reject clicked: the text takes the keys typed next, as it did before
  // the click (the button is hidden with the bar).
  const hadFocus = diffEditor.getModifiedEditor().hasTextFocus() || diffEditor.getOriginalEditor().hasTextFocus()
    || (document.activeElement !== null && diffBar.contains(document.activeElement));
  const view = diffEditor.getModifiedEditor().saveViewState();
  diffEditor.setModel(null);
  diffVisible = false;
  diffHost.hidden = true;
  diffBar.hidden = true;
  editorHost.hidden = false;
  document.body.classList.remove('reviewing');
  editor.layout();
  if (view) editor.restoreViewState(view);
  if (hadFocus) editor.focus();
}

function acceptAllChanges() {
  if (!diffVisible) return;
  hideDiff();
  // The proposed text is now the text being edited: record it like an edit.
  reportEdit();
}

// Only a review in progress is rejected: without one there is nothing proposed, and the text
// being edited is the user's own.
function rejectAllChanges() {
  if (!diffVisible) return;
  const restore = originalModel.getValue();
  hideDiff();
  if (restore !== model.getValue()) {
    // The caret stays where it was in the review, also while the page has no focus (the reject
    // came from another window): the keys typed next go where the user left it.
    const at = editor.getPosition();
    replaceText(restore);
    if (at) {
      const line = Math.min(at.lineNumber, model.getLineCount());
      editor.setPosition({ lineNumber: line, column: Math.min(at.column, model.getLineMaxColumn(line)) });
    }
  }
  baseline = restore;
  // the text put back goes with it: the native side does not put it in again over keys typed since.
  // The session names the document the review was rejected in, whichever is shown when this arrives.
  post('getOriginalContentHandler', { content: restore, ...(session === null ? {} : { session }) });
}

// The bar's Accept is the user's decision: the native side makes the text shown the file's and
// saves it, as an Accept All from the assistant does.
document.getElementById('accept-all')!.addEventListener('click', () => {
  if (!diffVisible) return;
  acceptAllChanges();
  post('acceptChangesHandler', { content: model.getValue(), ...(session === null ? {} : { session }) });
});
document.getElementById('reject-all')!.addEventListener('click', () => rejectAllChanges());

// ---- clipboard and edit commands ----

function selectedText(ed: Editor): string {
  const eol = model.getEOL();
  const selections = ed.getSelections() ?? [];
  if (selections.length === 0) return '';
  if (selections.every((s) => s.isEmpty())) {
    // Like the editor's own copy: an empty selection copies its whole line.
    const lines = [...new Set(selections.map((s) => s.positionLineNumber))].sort((a, b) => a - b);
    return lines.map((l) => model.getLineContent(l) + eol).join('');
  }
  return selections.filter((s) => !s.isEmpty()).map((s) => model.getValueInRange(s)).join(eol);
}

function performEditorCopy() {
  post('clipboardHandler', { type: 'copy', text: selectedText(activeEditor()) });
}

function performEditorCut() {
  const ed = activeEditor();
  const text = selectedText(ed);
  post('clipboardHandler', { type: 'cut', text });
  const selections = ed.getSelections() ?? [];
  ed.pushUndoStop();
  if (selections.every((s) => s.isEmpty())) {
    ed.trigger('cut', 'editor.action.deleteLines', null);
  } else {
    ed.executeEdits('cut', selections.filter((s) => !s.isEmpty()).map((range) => ({ range, text: '' })));
  }
  ed.pushUndoStop();
}

function performEditorPaste(text: unknown) {
  const ed = activeEditor();
  ed.focus();
  ed.trigger('keyboard', 'paste', { text: asText(text) });
}

function performEditorSelectAll() {
  const ed = activeEditor();
  ed.focus();
  ed.setSelection(model.getFullModelRange());
}

let flash: ReturnType<Editor['createDecorationsCollection']> | null = null;
let flashTimer: ReturnType<typeof setTimeout> | null = null;

// Selects a line (index from 0, as the diagram counts them) and scrolls it into view.
function highlightLineInEditor(lineIndex: unknown) {
  if (typeof lineIndex !== 'number' || !Number.isInteger(lineIndex)) return;
  const index = lineIndex;
  const line = Math.min(Math.max(index + 1, 1), model.getLineCount());
  const ed = activeEditor();
  const range = new monaco.Range(line, 1, line, model.getLineMaxColumn(line));
  ed.setSelection(range);
  ed.revealLineInCenterIfOutsideViewport(line);
  flash?.clear();
  flash = ed.createDecorationsCollection([{ range, options: { isWholeLine: true, className: 'line-flash' } }]);
  if (flashTimer !== null) clearTimeout(flashTimer);
  flashTimer = setTimeout(() => { flash?.clear(); flash = null; }, 1600);
}

function setEditorWordWrap(mode: unknown) {
  wordWrap = mode === 'on' || mode === true ? 'on' : 'off';
  editor.updateOptions({ wordWrap });
  diffEditor?.updateOptions({ wordWrap });
}

function setMacOSTheme(name: unknown) {
  theme = name === 'dark' ? 'dark' : 'light';
  document.body.classList.toggle('dark', theme === 'dark');
  monaco.editor.setTheme(theme === 'dark' ? 'orvinta-dark' : 'orvinta-light');
}

// ---- the functions the native side calls ----

w.codeEditor = {
  getValue: () => model.getValue(),
  setValue: (text: unknown) => showText(asText(text), null),
  trigger: (source: string, action: string, payload?: unknown) => {
    // Undo and redo act on the document's history directly: the editor's own commands only
    // run while it has the keyboard focus, and the Edit menu may be used without it.
    if (action === 'undo') return void (model as any).undo();
    if (action === 'redo') return void (model as any).redo();
    activeEditor().trigger(source, action, payload);
  },
  focus: () => activeEditor().focus(),
  getModel: () => model,
  editor,
};
w.__editorTimings = timings;

w.setEditorContentForRegularFile = (text: unknown, original?: unknown) => {
  const shown = asText(text);
  showText(shown, typeof original === 'string' ? original : shown);
};
w.setEditorContentWithoutChangeTracking = (text: unknown) => showText(asText(text), null);
// The file changed on disk and the editor shows its saved text: the new text takes its place,
// the cursor staying on its line. Nothing changes when the editor no longer shows `expected`
// (an edit is on its way) or a proposal is under review; the answer tells whether it was taken.
w.reloadEditorContentFromDisk = (text: unknown, expected: unknown): boolean => {
  if (diffVisible) return false;
  if (typeof expected === 'string' && normalised(expected) !== model.getValue()) return false;
  const shown = asText(text);
  const position = editor.getPosition();
  const scrollTop = editor.getScrollTop();
  showText(shown, shown);
  if (position) {
    const line = Math.min(position.lineNumber, model.getLineCount());
    editor.setPosition({ lineNumber: line, column: Math.min(position.column, model.getLineMaxColumn(line)) });
    editor.setScrollTop(scrollTop);
    editor.revealLineInCenterIfOutsideViewport(line);
  }
  return true;
};
// The native side wrote `text` to the file: it is what the modified mark compares with from now
// on (the undo history stays). A review keeps the text it compares against.
w.setEditorSavedText = (text: unknown) => {
  if (diffVisible || typeof text !== 'string') return;
  baseline = normalised(text);
};
// The native side lost track of the text (a change it could not apply): the next post is the
// whole text, and an edit it made is reported again.
w.resendEditorText = () => {
  postedLength = null;
  if (edited) reportEdit();
  else postText();
};
// The texts of the sessions left most recently, with the caret, as they were when left: a text
// the native side handed before the keys typed into it had come back to it may be shown again
// under a later session (`continueEditorSession`). Only the last few are asked for.
const KEPT_SESSIONS = 32;
const leftSessions = new Map<number, { text: string; position: ReturnType<Editor['getPosition']> }>();
w.setEditorSession = (value: unknown) => {
  const next = typeof value === 'number' && Number.isInteger(value) ? value : null;
  if (session !== null && next !== session && !diffVisible) {
    leftSessions.delete(session);
    leftSessions.set(session, { text: model.getValue(), position: editor.getPosition() });
    if (leftSessions.size > KEPT_SESSIONS) leftSessions.delete(leftSessions.keys().next().value as number);
  }
  session = next;
};
// Shows the text session `earlier` had when it was left, the caret where it was; false when the
// page holds none (loaded since).
w.continueEditorSession = (earlier: unknown): boolean => {
  const kept = typeof earlier === 'number' ? leftSessions.get(earlier) : undefined;
  if (!kept) return false;
  showText(kept.text, null);
  if (kept.position) editor.setPosition(kept.position);
  return true;
};
// The session of the text the editor holds: a save checks it names the file it writes.
w.editorSession = () => session;
w.afterEditorKeys = afterEditorKeys;
w.editorHandOff = handOff;
w.editorKeysBefore = editorKeysBefore;
w.editorHandOffPlaced = editorHandOffPlaced;
// Answers (with the number of keys handled) once the page has handled `wanted` keys and reported
// the edits they made.
w.editorKeysHandled = (wanted: unknown): Promise<number> => {
  const n = typeof wanted === 'number' && Number.isFinite(wanted) ? wanted : 0;
  return new Promise((resolve) => { keyWaiters.push({ wanted: n, resolve }); answerKeyWaiters(); });
};

w.handleGetCurrentFileResponse = (response: any) => {
  if (!response || typeof response.content !== 'string') {
    currentFilePath = null;
    showText('', null);
    return;
  }
  currentFilePath = typeof response.filePath === 'string' ? response.filePath : null;
  const original = typeof response.originalContent === 'string' ? response.originalContent : response.content;
  showText(response.content, original);
};

w.showDiffEditor = (original: unknown, proposed: unknown) => {
  const after = asText(proposed);
  // Already reviewing this proposal: keys typed into it since stay.
  if (diffVisible && baseline === normalised(asText(original))) return;
  if (model.getValue() !== after) replaceText(after);
  baseline = normalised(asText(original));
  if (baseline === model.getValue()) hideDiff();
  else showDiff(asText(original));
};
w.hideDiffEditor = () => hideDiff();
w.acceptAllChanges = acceptAllChanges;
w.rejectAllChanges = rejectAllChanges;

w.highlightLineInEditor = highlightLineInEditor;
w.performEditorCut = performEditorCut;
w.performEditorCopy = performEditorCopy;
w.performEditorSelectAll = performEditorSelectAll;
w.performEditorPaste = performEditorPaste;
w.setEditorWordWrap = setEditorWordWrap;
w.setMacOSTheme = setMacOSTheme;

// State the page tests read.
w.editorPage = {
  workerStats,
  get notation() { return notation; },
  get diffVisible() { return diffVisible; },
  get wordWrap() { return wordWrap; },
  get theme() { return theme; },
  get currentFilePath() { return currentFilePath; },
  // What the page reports as the modified state of the text it shows now.
  get isModified() { return isModified(); },
  diffEditor: () => diffEditor,
  flushDraw,
  tokenize: (text: string, which: Notation) => monaco.editor.tokenize(text, languageIds[which]),
};

// The view has the keyboard focus and nothing in the page has it (a page loaded again while the
// user types): the text takes the keys, as it would after a click into it.
function focusTextWithTheView() {
  if (document.hasFocus() && (!document.activeElement || document.activeElement === document.body)) activeEditor().focus();
}
window.addEventListener('focus', focusTextWithTheView);
focusTextWithTheView();

post('getCurrentFileHandler', {});
