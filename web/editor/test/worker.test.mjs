// Monaco's worker from a file:// page in a browser without extra file permissions: the diff of
// two 10,000-line texts is computed in the worker, not on the page's thread.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { chromiumPath } from '../../shared/testing/browser.mjs';
import { openEditor } from '../testing/page.mjs';

test('the editor worker starts from the bundle under file:// without file access flags', async () => {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(await mkdtemp(path.join(os.tmpdir(), 'orvinta-editor-')), {
    executablePath: chromiumPath, headless: true, args,
  });
  try {
    const page = await openEditor(context);
    await page.evaluate(() => {
      const original = Array.from({ length: 10000 }, (_, i) => `A -> B : message ${i}`).join('\n');
      const proposed = original.replace('message 5000', 'changed 5000').replace('message 9000\n', '');
      window.setEditorContentForRegularFile(proposed, original);
    });
    await page.waitForFunction(() => window.editorPage.diffEditor()?.getLineChanges()?.length === 2);
    assert.deepEqual(await page.evaluate(() => window.editorPage.workerStats), { created: 1, failed: 0 });
    // Monaco warns on the console when it falls back to running the worker code on the page.
    assert.deepEqual(page.problems, []);
  } finally {
    await context.close();
  }
});
