// The built diagram page in Debian's Chromium, opened once for a test file.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, recordingHandlersScript, webContentDir } from '../../shared/testing/browser.mjs';

export const pageUrl = 'file://' + path.join(webContentDir(), 'index.html');

// `window.__pngPixels()`: the PNG export read back as pixels, for tests that look at it
const pixelsScript = `
  window.__pngPixels = async () => {
    const img = new Image();
    img.src = await window.exportPng();
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return { width: c.width, height: c.height, data: g.getImageData(0, 0, c.width, c.height).data };
  };
`;

/** Opens the page before the file's tests, hands `{ ctx, page }` to `opened`, and closes it after
 *  them. Gives the list the page's errors go to. */
export function openPage(opened) {
  const it = { ctx: null, page: null, errors: [] };
  before(async () => {
    assert.ok(existsSync(path.join(webContentDir(), 'index.html')), `built page in ${webContentDir()}`);
    it.ctx = await launchBrowser();
    it.page = await it.ctx.newPage();
    it.page.on('pageerror', e => it.errors.push(e.message));
    await it.page.addInitScript(recordingHandlersScript);
    await it.page.addInitScript(pixelsScript);
    await it.page.goto(pageUrl);
    opened(it);
  });
  after(async () => { await it.ctx?.close(); });
  return it.errors;
}
