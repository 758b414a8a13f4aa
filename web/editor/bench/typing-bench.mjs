// Typing benchmark for the editor page: types into a 2,000-line document (and 10,000- and
// 20,000-line ones) and reports the median time from the key event to the posted
// contentChangeHandler message (the change itself went out just before it, as contentHandler).
//
//   node web/editor/bench/typing-bench.mjs            builds the page into a temp folder
//   ORVINTA_WEBCONTENT=/path node web/editor/bench/typing-bench.mjs
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../shared/testing/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
if (!process.env.ORVINTA_WEBCONTENT) {
  const out = mkdtempSync(path.join(os.tmpdir(), 'orvinta-bench-'));
  execFileSync(process.execPath, [path.join(here, '..', '..', 'build.mjs'), out, 'editor'], { stdio: 'inherit' });
  process.env.ORVINTA_WEBCONTENT = out;
}
const { openEditor } = await import('../testing/page.mjs');

const KEYS = Number(process.env.BENCH_KEYS || 300);

// Message handlers that time each post after serialising it, as the native bridge's channel does.
function timingHandlers() {
  window.__keyTimes = [];
  window.__postTimes = [];
  window.addEventListener('keydown', () => window.__keyTimes.push(performance.now()), true);
  window.webkit = { messageHandlers: new Proxy({}, {
    get(_t, name) {
      return { postMessage(body) {
        JSON.stringify({ type: 6, object: 'orvintaNative', method: 'post', args: [name, body], id: 1 });
        if (name === 'contentChangeHandler') window.__postTimes.push(performance.now());
      } };
    },
  }) };
}

function documentOf(lines) {
  const out = ['@startuml', 'title Benchmark'];
  for (let i = 0; out.length < lines - 1; i++) {
    out.push(i % 10 === 0 ? `note over A : step ${i}` : `A -> B : message number ${i} with some text`);
  }
  out.push('@enduml');
  return out.join('\n');
}

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p95: at(0.95), max: s[s.length - 1], n: s.length };
}

async function run(context, lines) {
  const page = await openEditor(context, { beforeLoad: timingHandlers, viewport: { width: 900, height: 700 } });
  await page.evaluate((t) => window.setEditorContentForRegularFile(t), documentOf(lines));
  await page.evaluate((line) => {
    const ed = window.codeEditor.editor;
    ed.focus();
    ed.setPosition({ lineNumber: line, column: 10 });
    ed.revealLineInCenter(line);
  }, Math.floor(lines / 2));
  // Warm up, then measure.
  for (const ch of 'warm up ') await page.keyboard.press(ch === ' ' ? 'Space' : ch);
  await page.evaluate(() => { window.__keyTimes.length = 0; window.__postTimes.length = 0; });
  const text = 'the quick brown fox jumps over the lazy dog ';
  for (let i = 0; i < KEYS; i++) {
    const ch = text[i % text.length];
    await page.keyboard.press(ch === ' ' ? 'Space' : ch);
  }
  const { keys, posts } = await page.evaluate(() => ({ keys: window.__keyTimes, posts: window.__postTimes }));
  if (keys.length !== posts.length) throw new Error(`${keys.length} keys but ${posts.length} posts`);
  await page.close();
  return stats(keys.map((k, i) => posts[i] - k));
}

const context = await launchBrowser();
try {
  for (const lines of [2000, 10000, 20000]) {
    const r = await run(context, lines);
    console.log(`${lines} lines: key to contentChangeHandler median ${r.median.toFixed(2)} ms, p95 ${r.p95.toFixed(2)} ms, max ${r.max.toFixed(2)} ms (${r.n} keys)`);
  }
} finally {
  await context.close();
}
