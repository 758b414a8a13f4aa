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
