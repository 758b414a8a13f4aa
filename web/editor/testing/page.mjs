// Opens the built editor page in Chromium with recording message handlers, for tests and benches.
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { recordingHandlersScript, webContentDir } from '../../shared/testing/browser.mjs';

// The script-message names the native side registers for the editor page.
export const editorHandlerNames = [
  'astHandler', 'contentHandler', 'clipboardHandler', 'lineHighlightHandler', 'fileUtilityAPI',
  'consoleLogHandler', 'fileContentChangedHandler', 'contentChangeHandler',
  'getOriginalContentHandler', 'acceptChangesHandler', 'getCurrentFileHandler', 'titleHandler',
];

export const sidebarUrl = () => pathToFileURL(path.join(webContentDir(), 'sidebar.html')).href;

// Follows the texts the page posts as the native side does: a whole text, or a change made against
// the numbered text of the given length. Each recorded contentHandler and contentChangeHandler
// message gets the text it stands for as `text` (undefined when the change did not fit).
const heldTextScript = () => {
  const recording = window.webkit.messageHandlers;
  let held = null;
  let number = 0;
  const take = (body) => {
    if (typeof body === 'string') { held = body; number = 0; return; }
    if (typeof body?.content === 'string') { held = body.content; number = body.text; return; }
    const fits = held !== null && number !== 0 && body.base === number && body.length === held.length &&
      body.start >= 0 && body.removed >= 0 && body.start + body.removed <= held.length;
    if (!fits) { held = null; number = 0; return; }
    held = held.slice(0, body.start) + body.inserted + held.slice(body.start + body.removed);
    number = body.text;
  };
  window.webkit = { messageHandlers: new Proxy({}, {
    get(_t, name) {
      const handler = recording[name];
      if (!handler) return handler;
      return { postMessage(body) {
        handler.postMessage(body);
        const entry = window.__posted.at(-1);
        if (name === 'contentHandler') { take(body); entry.text = held ?? undefined; }
        if (name === 'contentChangeHandler') entry.text = body.text === number && held !== null ? held : undefined;
      } };
    },
  }) };
};

// The texts drawn (contentHandler) or the edits reported (contentChangeHandler, as
// `{content, session}`) since the last clearPosted.
export async function drawnTexts(page) {
  return (await page.evaluate(() => window.__posted)).filter((m) => m.name === 'contentHandler').map((m) => m.text);
}

export async function edits(page) {
  return (await page.evaluate(() => window.__posted)).filter((m) => m.name === 'contentChangeHandler')
    .map((m) => ({ content: m.text, ...(m.body.session === undefined ? {} : { session: m.body.session }) }));
}

// Opens sidebar.html in a new page of the context. Page errors, console warnings/errors and
// every request are collected on the returned page as page.problems and page.requests.
export async function openEditor(context, { viewport = { width: 900, height: 600 }, beforeLoad } = {}) {
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  page.problems = [];
  page.requests = [];
  page.on('pageerror', (e) => page.problems.push(`pageerror: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') page.problems.push(`${m.type()}: ${m.text()}`);
  });
  page.on('request', (r) => page.requests.push(r.url()));
  await page.addInitScript((names) => { window.__handlerNames = names; }, editorHandlerNames);
  await page.addInitScript(recordingHandlersScript);
  await page.addInitScript(heldTextScript);
  if (beforeLoad) await page.addInitScript(beforeLoad);
  await page.goto(sidebarUrl());
  await page.waitForFunction(() => window.editorPage && window.codeEditor);
  return page;
}

// Messages posted so far, optionally only those of one name (bodies only then).
export async function posted(page, name) {
  const all = await page.evaluate(() => window.__posted);
  return name ? all.filter((m) => m.name === name).map((m) => m.body) : all;
}

export async function clearPosted(page) {
  await page.evaluate(() => { window.__posted.length = 0; });
}

// Puts the caret at a 1-based line and column of the visible editor and gives it the focus.
export async function placeCaret(page, lineNumber, column) {
  await page.evaluate(([lineNumber, column]) => {
    const ed = window.editorPage.diffVisible ? window.editorPage.diffEditor().getModifiedEditor() : window.codeEditor.editor;
    ed.focus();
    ed.setPosition({ lineNumber, column });
  }, [lineNumber, column]);
}
