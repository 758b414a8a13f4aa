// Launches Debian's Chromium through playwright-core for the page tests.
import { chromium } from 'playwright-core';
import { mkdtemp } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

export const chromiumPath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

export async function launchBrowser() {
  const userDataDir = await mkdtemp(path.join(os.tmpdir(), 'orvinta-chromium-'));
  const args = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--allow-file-access-from-files',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath,
    headless: true,
    args,
  });
  return context;
}

// Directory that holds the built pages (set by CMake / the test script).
export function webContentDir() {
  return process.env.ORVINTA_WEBCONTENT || path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../../build/WebContent');
}

// A recording stand-in for window.webkit.messageHandlers, installed before the page's scripts run.
export const recordingHandlersScript = `
  window.__posted = [];
  window.webkit = { messageHandlers: new Proxy({}, {
    get(target, name) {
      if (typeof name !== 'string') return undefined;
      if (window.__handlerNames && !window.__handlerNames.includes(name)) return undefined;
      return { postMessage(body) { window.__posted.push({ name, body: JSON.parse(JSON.stringify(body ?? null)) }); } };
    },
    has(target, name) { return !window.__handlerNames || window.__handlerNames.includes(name); }
  }) };
`;
