// The PDF export in Debian's Chromium, read back with poppler: it prints what the screen shows,
// in a fallback face where the embedded ones lack a glyph, or says what it cannot print.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser, recordingHandlersScript, webContentDir } from '../../shared/testing/browser.mjs';

const pageUrl = 'file://' + path.join(webContentDir(), 'index.html');
let ctx, page;
const dir = mkdtempSync(path.join(os.tmpdir(), 'orvinta-pdf-'));

before(async () => {
  assert.ok(existsSync(path.join(webContentDir(), 'index.html')), `built page in ${webContentDir()}`);
  ctx = await launchBrowser();
  page = await ctx.newPage();
  await page.addInitScript(recordingHandlersScript);
  await page.goto(pageUrl);
});
after(async () => { await ctx?.close(); });

const draw = text => page.evaluate(t => window.receiveContent(t), text);
/** Exports the drawing of `text` as a PDF file; gives its path, or the error the export gave. */
async function exportPdf(text, name) {
  await draw(text);
  const r = await page.evaluate(() => window.exportPdf().then(v => ({ v }), e => ({ error: String(e && e.message) })));
  if (r.error !== undefined) return { error: r.error };
  assert.match(r.v, /^data:application\/pdf;(filename=[^;]*;)?base64,/, name);
  const file = path.join(dir, `${name}.pdf`);
  writeFileSync(file, Buffer.from(r.v.split('base64,')[1], 'base64'));
  return { file };
}
const pdftext = file => execFileSync('pdftotext', [file, '-'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
const pdffonts = file => execFileSync('pdffonts', [file], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();

test('characters the embedded faces lack print in the fallback face, loaded only when needed', async () => {
  const latin = await exportPdf('@startuml\nparticipant Alice\nAlice -> Bob : plain ∞\n@enduml', 'latin');
  assert.ok(!/orvintafallback/.test(pdffonts(latin.file)));
  assert.equal(await page.evaluate(() => window.__orvintaPdfFallback === undefined), true, 'the fallback face is not loaded');
  const cases = [
    ['@startuml\nparticipant "東京 サーバー" as T\nT -> Bob : <b>請求</b> sent\n@enduml', ['東京 サーバー', '請求 sent']],
    ['sequenceDiagram\nparticipant T as 東京 サーバー\nT->>B: 中文 and ""mono""\nNote right of B: 日本語のメモ', ['東京 サーバー', '中文 and', '日本語のメモ']],
  ];
  for (const [i, [text, want]] of cases.entries()) {
    const { file, error } = await exportPdf(text, `cjk${i}`);
    assert.equal(error, undefined, text);
    const printed = pdftext(file);
    for (const w of want) assert.ok(printed.includes(w), `${w} in ${JSON.stringify(printed)}`);
    assert.match(pdffonts(file), /orvintafallback\s+CID TrueType\s+Identity-H\s+yes/);
  }
});

test('a PDF that would drop characters no font has is refused, naming them', async () => {
  const { error } = await exportPdf('@startuml\nparticipant "Scribe 𓀀" as S\nS -> B : clef 𝄞 and 𓀀 again\n@enduml', 'missing');
  assert.ok(error, 'the export is refused');
  assert.match(error, /“𓀀” \(U\+13000\)/);
  assert.match(error, /“𝄞” \(U\+1D11E\)/);
  // the next export of a drawing it can print goes on as before
  const { file } = await exportPdf('@startuml\nA -> B : fine 東京\n@enduml', 'after');
  assert.ok(pdftext(file).includes('fine 東京'));
});
