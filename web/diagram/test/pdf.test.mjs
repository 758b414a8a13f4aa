// The PDF export in Debian's Chromium, read back with poppler: it prints what the screen shows,
// in a fallback face where the embedded ones lack a glyph, or says what it cannot print.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPage } from './page.mjs';

let page;
openPage(it => ({ page } = it));
const dir = mkdtempSync(path.join(os.tmpdir(), 'orvinta-pdf-'));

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

/** The PDF of a drawing as an RGB raster at two pixels per point. */
async function pdfRaster(text, name) {
  const { file, error } = await exportPdf(text, name);
  assert.equal(error, undefined, text);
  execFileSync('pdftoppm', ['-r', '144', '-singlefile', file, path.join(dir, name)]);
  const b = readFileSync(path.join(dir, `${name}.ppm`));
  const [, w, h] = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(b.subarray(0, 40).toString('latin1')).map(Number);
  const start = b.length - w * h * 3;
  return { w, h, px: (x, y) => Array.from(b.subarray(start + (y * w + x) * 3, start + (y * w + x) * 3 + 3)) };
}
/** The PNG export of a drawing (two pixels per point), read back in the page. */
async function pngRaster(text) {
  await draw(text);
  const { w, h, data } = await page.evaluate(async () => {
    const { width, height, data } = await window.__pngPixels();
    return { w: width, h: height, data: Array.from(data) };
  });
  return { w, h, px: (x, y) => data.slice((y * w + x) * 4, (y * w + x) * 4 + 3) };
}
/** The pixels of one colour, row by row: each row's count and x range. */
function inkOf(r, isColour) {
  const rows = [];
  for (let y = 0; y < r.h; y++) {
    let n = 0, lo = Infinity, hi = -Infinity;
    for (let x = 0; x < r.w; x++) if (isColour(r.px(x, y))) { n++; lo = Math.min(lo, x); hi = Math.max(hi, x); }
    if (n) rows.push({ y, n, lo, hi });
  }
  return rows;
}
const blue = ([r, g, b]) => b > 150 && r < 110 && g < 110;
const red = ([r, g, b]) => r > 150 && g < 110 && b < 110;
/** Where decorated words in blue are, and where their line is: the words' ink is the first block
 *  of rows, the line's the rows below it (in `lineColour` when it has one of its own). */
function placeOf(r, lineColour = blue) {
  const words = inkOf(r, blue);
  let end = 0;
  while (end + 1 < words.length && words[end + 1].y === words[end].y + 1) end++;
  const glyphs = words.slice(0, end + 1), last = glyphs[end].y;
  const below = inkOf(r, lineColour).filter(w => w.y > last);
  const line = below.reduce((m, w) => (w.n > m.n ? w : m), { n: 0 });
  return { lo: Math.min(...glyphs.map(g => g.lo)), hi: Math.max(...glyphs.map(g => g.hi)), line, lineRows: below.length };
}

test('PDF decorations run under their words, the words sit where the screen has them, waves stay waves', async () => {
  const line = deco => `@startuml\nA -> B : some <color:blue>${deco}</color> and **bold** __under__ ""mono"" <s>gone</s> end\n@enduml`;
  const cases = [
    ['underline', '<u>decorated words</u>', blue],
    ['creole underline', '__decorated words__', blue],
    ['red underline', '<u:red>decorated words</u>', red],
    ['wave', '~~decorated words~~', blue],
  ];
  for (const [name, deco, colour] of cases) {
    const pdf = placeOf(await pdfRaster(line(deco), 'deco'), colour);
    const png = placeOf(await pngRaster(line(deco)), colour);
    assert.ok(Math.abs(pdf.lo - png.lo) <= 4 && Math.abs(pdf.hi - png.hi) <= 4,
      `${name}: the words at ${pdf.lo}–${pdf.hi} in the PDF, at ${png.lo}–${png.hi} in the PNG`);
    for (const [what, at] of [['PDF', pdf], ['PNG', png]]) {
      assert.ok(Math.abs(at.line.lo - at.lo) <= 4 && Math.abs(at.line.hi - at.hi) <= 5,
        `${name}: in the ${what} the line runs over ${at.line.lo}–${at.line.hi}, the words over ${at.lo}–${at.hi}`);
      assert.ok(name === 'wave' ? at.lineRows >= 5 : at.lineRows <= 3, `${name}: ${at.lineRows} rows of line in the ${what}`);
    }
  }
  const svg = await (draw(line('~~decorated words~~')), page.evaluate(() => window.exportSvg()));
  assert.match(svg, /text-decoration-style:wavy/, 'the SVG keeps the wave');
});

test('every family and style the settings offer prints in the PDF in the face the screen draws', async () => {
  const text = '@startuml\nA -> B : slanted words and **bold ones** too\n@enduml';
  // the faces each family of the settings prints with: upright, bold, slanted, bold and slanted,
  // light (the sans family's extra light face; the others have none and draw light text upright)
  const faces = {
    sans: ['DejaVuSans', 'DejaVuSans-Bold', 'DejaVuSans-Oblique', 'DejaVuSans-BoldOblique', 'DejaVuSans-ExtraLight'],
    mono: ['DejaVuSansMono', 'DejaVuSansMono-Bold', 'DejaVuSansMono-Oblique', 'DejaVuSansMono-BoldOblique', 'DejaVuSansMono'],
    serif: ['DejaVuSerif', 'DejaVuSerif-Bold', 'DejaVuSerif-Italic', 'DejaVuSerif-BoldItalic', 'DejaVuSerif'],
    ...Object.fromEntries(['Sans', 'Serif', 'Mono'].map(kind => [`liberation${kind}`,
      ['Regular', 'Bold', 'Italic', 'BoldItalic', 'Regular'].map(face => `Liberation${kind}-${face}`)])),
  };
  const families = [['system', 'sans'], ['helveticaNeue', 'liberationSans'], ['courierNew', 'liberationMono'],
    ['menlo', 'mono'], ['georgia', 'serif'], ['timesNewRoman', 'liberationSerif']];
  try {
    for (const [family, kind] of families) {
      for (const [style, want] of [['regular', [0, 1]], ['italic', [2, 3]], ['light', [4, 1]]]) {
        await page.evaluate(([f, s]) => window.updateThemeSettings({ descriptionFontFamily: f, descriptionFontStyle: s }), [family, style]);
        const { file, error } = await exportPdf(text, `${family}-${style}`);
        assert.equal(error, undefined);
        const listed = pdffonts(file);
        const names = listed.split('\n').slice(2).map(l => l.split(/\s+/)[0].replace(/^[A-Z]{6}\+/, '')).filter(Boolean);
        for (const i of want) {
          assert.ok(names.includes(faces[kind][i]), `${family} ${style}: ${faces[kind][i]} among ${names.join(', ')}`);
        }
      }
    }
  } finally {
    await page.evaluate(() => window.updateThemeSettings({ descriptionFontFamily: 'system', descriptionFontStyle: 'regular' }));
  }
});

test('symbols a Liberation face lacks print in the DejaVu face behind it, as the screen draws them', async () => {
  try {
    await page.evaluate(() => window.updateThemeSettings({ descriptionFontFamily: 'helveticaNeue', descriptionFontStyle: 'regular' }));
    const { file, error } = await exportPdf('@startuml\nA -> B : done ✓ then ⇒ star ★\n@enduml', 'liberation-symbols');
    assert.equal(error, undefined);
    const names = pdffonts(file).split('\n').slice(2).map(l => l.split(/\s+/)[0].replace(/^[A-Z]{6}\+/, '')).filter(Boolean);
    assert.ok(names.includes('LiberationSans-Regular') && names.includes('DejaVuSans'), names.join(', '));
    assert.ok(!names.some(n => /Droid/.test(n)), names.join(', '));
    const text = pdftext(file);
    for (const want of ['✓', '⇒', '★']) assert.ok(text.includes(want), want);
  } finally {
    await page.evaluate(() => window.updateThemeSettings({ descriptionFontFamily: 'system', descriptionFontStyle: 'regular' }));
  }
});

test('colours with an opacity keep it in the PDF, as on screen and in the SVG', async () => {
  const near = (want, tolerance = 6) => ([r, g, b]) =>
    Math.abs(r - want[0]) <= tolerance && Math.abs(g - want[1]) <= tolerance && Math.abs(b - want[2]) <= tolerance;
  const count = (r, isColour) => inkOf(r, isColour).reduce((n, row) => n + row.n, 0);
  try {
    // the page's background as the settings give it: half-transparent red over the white page
    await page.evaluate(() => document.documentElement.style.setProperty('--html-bg-color', '#FF000080'));
    const bg = await pdfRaster('@startuml\nA -> B : hi\n@enduml', 'bg-alpha');
    assert.ok(near([255, 127, 127])(bg.px(1, 1)), `the corner is ${bg.px(1, 1)}`);
    assert.equal(count(bg, near([255, 0, 0])), 0, 'no solid red');
    assert.match(await page.evaluate(() => window.exportSvg()), /fill:#FF000080/i);
    await page.evaluate(() => document.documentElement.style.removeProperty('--html-bg-color'));
    // a document's own colour with an opacity, in the forms the page takes
    for (const colour of ['#0000FF80', 'rgba(0, 0, 255, 0.5)', 'hsla(240, 100%, 50%, 0.5)']) {
      const r = await pdfRaster(`@startuml\nskinparam participantBackgroundColor ${colour}\nA -> B : hi\n@enduml`, 'doc-alpha');
      // blue at half opacity over the page's #f5f5f5
      assert.ok(count(r, near([122, 122, 250])) > 100, `${colour}: the participants are half blue`);
      assert.equal(count(r, near([0, 0, 255], 20)), 0, `${colour}: nothing solid blue`);
    }
  } finally {
    await page.evaluate(() => document.documentElement.style.removeProperty('--html-bg-color'));
  }
});

test('the timeline opacity prints in the PDF, multiplied with the colour\'s own, as the PNG shows it', async () => {
  const near = (want, tolerance = 10) => ([r, g, b]) =>
    Math.abs(r - want[0]) <= tolerance && Math.abs(g - want[1]) <= tolerance && Math.abs(b - want[2]) <= tolerance;
  const count = (r, isColour) => inkOf(r, isColour).reduce((n, row) => n + row.n, 0);
  const text = '@startuml\nskinparam lifelineStrategy solid\nparticipant A\nparticipant B\nA -> B : hi\n@enduml';
  try {
    // half-transparent red at 30 % over yellow: 15 % red
    await page.evaluate(() => {
      document.documentElement.style.setProperty('--html-bg-color', '#FFFF00');
      document.documentElement.style.setProperty('--timeline-color', '#FF000080');
      window.updateThemeSettings({ timelineOpacity: 0.3 });
    });
    const faint = near([255, 217, 0]), halfRed = near([255, 128, 0], 20);
    const png = await pngRaster(text);
    const pdf = await pdfRaster(text, 'timeline-opacity');
    assert.ok(count(png, faint) > 100, `the PNG draws the lifelines at 15 % red: ${count(png, faint)} pixels`);
    assert.ok(count(pdf, faint) > 100, `the PDF draws the lifelines at 15 % red: ${count(pdf, faint)} pixels`);
    assert.equal(count(pdf, halfRed), 0, 'nothing at the colour\'s own half opacity in the PDF');
  } finally {
    await page.evaluate(() => {
      document.documentElement.style.removeProperty('--html-bg-color');
      document.documentElement.style.removeProperty('--timeline-color');
      window.updateThemeSettings({ timelineOpacity: 1 });
    });
  }
});

test('a diagram taller than a PDF page prints on several pages, every message whole on one of them', async () => {
  const n = 1000;
  const text = 'sequenceDiagram\n' + Array.from({ length: n }, (_, i) => `A->>B: message number ${i + 1}`).join('\n');
  const { file, error } = await exportPdf(text, 'tall');
  assert.equal(error, undefined);
  const info = execFileSync('pdfinfo', [file]).toString();
  const pages = Number(/Pages:\s+(\d+)/.exec(info)[1]);
  assert.ok(pages >= 3, `${pages} pages`);
  const seen = new Map();
  for (let p = 1; p <= pages; p++) {
    const size = execFileSync('pdfinfo', ['-f', String(p), '-l', String(p), file]).toString();
    const [, w, h] = /Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)/.exec(size).map(Number);
    assert.ok(w <= 14400 && h <= 14400, `page ${p}: ${w} × ${h}`);
    const printed = execFileSync('pdftotext', ['-f', String(p), '-l', String(p), file, '-']).toString();
    for (const [, k] of printed.matchAll(/message number (\d+)/g)) seen.set(k, (seen.get(k) ?? 0) + 1);
  }
  assert.equal(seen.size, n, `${seen.size} of ${n} messages in the PDF`);
  for (const [k, times] of seen) assert.equal(times, 1, `message ${k} printed ${times} times`);
});

test('right-to-left text prints in its order, where the screen has it', async () => {
  const text = 'sequenceDiagram\nparticipant U as משתמש\nparticipant S as Server\nU->>S: בקשה ראשונה\n' +
    'Note over U,S: הערה: world\nS->>U: ok سلام دنیا';
  const { file, error } = await exportPdf(text, 'rtl');
  assert.equal(error, undefined);
  // the reader's marks of direction aside, each text reads as written
  const printed = pdftext(file).replace(/[\u202A-\u202E]/g, '');
  for (const want of ['משתמש', 'בקשה ראשונה', 'הערה', 'world']) assert.ok(printed.includes(want), `${want} in ${JSON.stringify(printed)}`);
  assert.ok(!printed.includes('dlrow') && !printed.includes('שמתשמ'), printed);
  // every word lies where the screen draws it
  const screen = await page.evaluate(() => {
    const svg = document.querySelector('.msd-container svg');
    const [minX] = svg.getAttribute('viewBox').split(' ').map(Number);
    const out = {};
    for (const t of svg.querySelectorAll('text')) {
      const b = t.getBBox();
      out[t.textContent.trim()] = { lo: b.x - minX, hi: b.x + b.width - minX };
    }
    return out;
  });
  const html = execFileSync('pdftotext', ['-bbox', file, '-']).toString();
  const words = [...html.matchAll(/<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)<\/word>/g)]
    .map(([, lo, hi, w]) => ({ lo: Number(lo), hi: Number(hi), w: w.replace(/[\u202A-\u202E]/g, '') }));
  for (const [label, words2] of [['משתמש', ['משתמש']], ['בקשה ראשונה', ['בקשה', 'ראשונה']], ['הערה: world', ['world']], ['ok سلام دنیا', ['ok']]]) {
    const at = screen[label];
    assert.ok(at, `${label} on screen`);
    for (const w of words2) {
      // the reader gives each word's letters from left to right here
      const found = words.filter(x => x.w.includes(w) || x.w.includes([...w].reverse().join('')));
      assert.ok(found.length, `${w} in the PDF`);
      for (const f of found) assert.ok(f.lo >= at.lo - 3 && f.hi <= at.hi + 3, `${w} at ${f.lo}–${f.hi}, on screen in ${at.lo}–${at.hi}`);
    }
  }
});

test('characters XML forbids leave every export whole, each marked where it stood', async () => {
  for (const text of ['sequenceDiagram\nA->>B: hello\u0007world', 'sequenceDiagram\nA->>B: hi\nNote over A: x\u0001y \uFFFE z']) {
    await draw(text);
    const svg = await page.evaluate(() => window.exportSvg());
    const parsed = await page.evaluate(s => new DOMParser().parseFromString(s, 'image/svg+xml').documentElement.nodeName, svg);
    assert.equal(parsed, 'svg', `${JSON.stringify(text)}: the SVG is well-formed`);
    const { width } = await page.evaluate(() => window.__pngPixels());
    assert.ok(width > 100, 'the PNG is made');
    const { file, error } = await exportPdf(text, 'controls');
    assert.equal(error, undefined);
    const printed = pdftext(file);
    assert.ok(printed.includes('hello\uFFFDworld') || printed.includes('x\uFFFDy \uFFFD z'), printed);
  }
});

test('a PNG too large to hold the drawing readably is refused, naming the limit', async () => {
  const text = 'sequenceDiagram\n' + Array.from({ length: 1000 }, (_, i) => `A->>B: message number ${i + 1}`).join('\n');
  await draw(text);
  const r = await page.evaluate(() => window.exportPng().then(v => ({ v: v.slice(0, 30) }), e => ({ error: String(e && e.message) })));
  assert.equal(r.v, undefined, 'no image');
  assert.match(r.error, /too large for a PNG image/);
  assert.match(r.error, /16,000 pixels/);
  // a drawing that fits is made at two pixels to a unit, as before
  await draw('sequenceDiagram\nA->>B: small');
  const { width } = await page.evaluate(() => window.__pngPixels());
  const w = await page.evaluate(() => Number(document.querySelector('.msd-container svg').getAttribute('viewBox').split(' ')[2]));
  assert.equal(width, Math.round(w * 2));
});

test('right-to-left text with marks, digits, Latin words and brackets prints joined and whole in every family and style', async () => {
  // each text in a colour of its own, to find its ink in the PDF and in the PNG
  const lines = [
    ['blue', 'بِسْمِ اللَّهِ و بسم الله (مُحَمَّد) 123 ok', blue],
    ['#00A000', 'پرداخت //فوری// انجام شد [۱۲۳] می‌خواهم API', ([r, g, b]) => g > 110 && r < 90 && b < 90],
    ['red', 'שָׁלוֹם **עוֹלָם** (v2) ""קוד"" לְךָ', red],
  ];
  const text = '@startuml\nparticipant "كَتَبَ" as K\nparticipant "שרת" as S\n' +
    lines.map(([colour, words]) => `K -> S : <color:${colour}>${words}</color>`).join('\n') + '\n@enduml';
  const wordsOf = s => s.replace(/\/\/|\*\*|""|[()[\]]/g, ' ').split(/\s+/).filter(w => /\p{L}/u.test(w));
  const plain = s => s.normalize('NFKC').replace(/[\u202A-\u202E\u200C]/g, '');
  // the families of the settings (DejaVu and Liberation, sans, serif and mono), each in the
  // styles that take other faces for these scripts
  const table = [['system', ['regular', 'italic', 'light', 'bold']], ['georgia', ['regular', 'bold']],
    ['timesNewRoman', ['regular', 'italic']], ['courierNew', ['regular', 'bold']], ['menlo', ['italic']]];
  try {
    for (const [family, styles] of table) {
      for (const style of styles) {
        const name = `${family} ${style}`;
        await page.evaluate(([f, s]) => window.updateThemeSettings({ descriptionFontFamily: f, descriptionFontStyle: s }), [family, style]);
        const { file, error } = await exportPdf(text, `rtl-${family}-${style}`);
        assert.equal(error, undefined, `${name}: the PDF is made`);
        const printed = pdftext(file);
        // every word is there, with its marks
        for (const [, words] of lines) {
          for (const w of wordsOf(words)) assert.ok(plain(printed).includes(plain(w)), `${name}: ${w} in ${JSON.stringify(printed)}`);
        }
        // the letters print joined: every Arabic letter in the form its neighbours give it
        const loose = printed.match(/[\u0620-\u064A\u067E\u0686\u0698\u06A9\u06AF\u06CC]/g);
        assert.equal(loose, null, `${name}: letters printed unjoined in ${JSON.stringify(printed)}`);
        // and each text's ink lies where the PNG has it: about its middle, as high and as wide.
        // The screen moves marks on tall letters and under dots a little further out than the
        // faces place them on their own, and it may draw a word of a script the text's face lacks
        // in a narrower face than the nearest the PDF has.
        execFileSync('pdftoppm', ['-r', '144', '-singlefile', file, path.join(dir, 'rtl-table')]);
        const b = readFileSync(path.join(dir, 'rtl-table.ppm'));
        const [, w, h] = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(b.subarray(0, 40).toString('latin1')).map(Number);
        const start = b.length - w * h * 3;
        const pdf = { w, h, px: (x, y) => Array.from(b.subarray(start + (y * w + x) * 3, start + (y * w + x) * 3 + 3)) };
        const png = await pngRaster(text);
        // the box of each colour's ink, in one look at the pixels
        const boxes = r => {
          const out = lines.map(() => ({ lo: Infinity, hi: -Infinity, top: Infinity, bottom: -Infinity }));
          for (let y = 0; y < r.h; y++) {
            for (let x = 0; x < r.w; x++) {
              const p = r.px(x, y);
              lines.forEach(([, , isColour], k) => {
                if (!isColour(p)) return;
                const o = out[k];
                o.lo = Math.min(o.lo, x); o.hi = Math.max(o.hi, x); o.top = Math.min(o.top, y); o.bottom = Math.max(o.bottom, y);
              });
            }
          }
          return out;
        };
        const inPdf = boxes(pdf), inPng = boxes(png);
        for (const [k, [colour, words]] of lines.entries()) {
          const a = inPdf[k], e = inPng[k];
          const mid = x => (x.lo + x.hi) / 2, wide = x => x.hi - x.lo;
          assert.ok(Math.abs(mid(a) - mid(e)) <= 5 && Math.abs(wide(a) - wide(e)) <= 0.12 * wide(e) &&
            Math.abs(a.top - e.top) <= 8 && Math.abs(a.bottom - e.bottom) <= 8,
            `${name}, ${colour} «${words}»: ${JSON.stringify(a)} in the PDF, ${JSON.stringify(e)} in the PNG`);
        }
      }
    }
  } finally {
    await page.evaluate(() => window.updateThemeSettings({ descriptionFontFamily: 'system', descriptionFontStyle: 'regular' }));
  }
});

/** The words that lie wholly on each page of a PDF, page by page in the reader's order; every
 *  page is at most 14,400 units wide. */
function wordsOnPages(file) {
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file]).toString())[1]);
  return Array.from({ length: pages }, (_, i) => {
    const p = String(i + 1);
    const [, w] = /Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)/.exec(execFileSync('pdfinfo', ['-f', p, '-l', p, file]).toString()).map(Number);
    assert.ok(w <= 14400, `page ${p}: ${w} wide`);
    const html = execFileSync('pdftotext', ['-bbox', '-f', p, '-l', p, file, '-']).toString();
    return [...html.matchAll(/<word xMin="([\d.-]+)" yMin="[\d.-]+" xMax="([\d.-]+)" yMax="[\d.-]+">([^<]*)<\/word>/g)]
      .filter(([, lo, hi]) => Number(lo) >= 0 && Number(hi) <= w).map(m => m[3]);
  });
}

test('a diagram wider than a PDF page prints on several pages, cut between participants', async () => {
  const n = 119;
  const text = 'sequenceDiagram\n' + Array.from({ length: n }, (_, i) => `participant P${i + 1} as Service number ${i + 1}`).join('\n') +
    '\n' + Array.from({ length: n - 1 }, (_, i) => `P${i + 1}->>P${i + 2}: call ${i + 1}`).join('\n');
  const { file, error } = await exportPdf(text, 'wide');
  assert.equal(error, undefined);
  const pages = wordsOnPages(file);
  assert.ok(pages.length >= 2, `${pages.length} pages`);
  const seen = new Set();
  for (const words of pages) for (const [, k] of words.join(' ').matchAll(/Service number (\d+)/g)) seen.add(Number(k));
  // every participant's name whole on a page: none cut through
  const lost = Array.from({ length: n }, (_, i) => i + 1).filter(k => !seen.has(k));
  assert.deepEqual(lost, [], `names not whole on any page: ${lost.join(', ')}`);
});

// colours as ranges of red, green and blue, for looking at many pixels at once
const BLUE = [[0, 109], [0, 109], [151, 255]], RED = [[151, 255], [0, 109], [0, 109]];
const GREEN = [[0, 89], [111, 255], [0, 89]], MAGENTA = [[151, 255], [0, 89], [151, 255]], CYAN = [[0, 89], [111, 255], [111, 255]];
/** The box of each colour's ink in RGB(A) pixels. */
function inkBoxes(data, w, h, step, ranges) {
  const out = ranges.map(() => ({ lo: Infinity, hi: -Infinity, top: Infinity, bottom: -Infinity }));
  for (let y = 0, i = 0; y < h; y++) {
    for (let x = 0; x < w; x++, i += step) {
      ranges.forEach(([[r0, r1], [g0, g1], [b0, b1]], k) => {
        if (data[i] < r0 || data[i] > r1 || data[i + 1] < g0 || data[i + 1] > g1 || data[i + 2] < b0 || data[i + 2] > b1) return;
        const o = out[k];
        o.lo = Math.min(o.lo, x); o.hi = Math.max(o.hi, x); o.top = Math.min(o.top, y); o.bottom = Math.max(o.bottom, y);
      });
    }
  }
  return out;
}
/** The ink boxes of a PDF file at two pixels per point, and of the PNG of the drawing shown. */
async function pdfAndPngInk(file, ranges) {
  execFileSync('pdftoppm', ['-r', '144', '-singlefile', file, path.join(dir, 'ink')]);
  const b = readFileSync(path.join(dir, 'ink.ppm'));
  const [, w, h] = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(b.subarray(0, 40).toString('latin1')).map(Number);
  const pdf = inkBoxes(b.subarray(b.length - w * h * 3), w, h, 3, ranges);
  const png = await page.evaluate(async ([source, ranges]) => {
    const { width, height, data } = await window.__pngPixels();
    return new Function(`return ${source}`)()(data, width, height, 4, ranges);
  }, [inkBoxes.toString(), ranges]);
  return { pdf, png };
}
/** The words of a PDF with where they are, in points. */
const pdfWords = file => [...execFileSync('pdftotext', ['-bbox', file, '-']).toString()
  .matchAll(/<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)<\/word>/g)]
  .map(([, lo, top, hi, bottom, w]) => ({ lo: Number(lo), hi: Number(hi), top: Number(top), bottom: Number(bottom), w }));
// what the screen leaves undrawn: joiners, marks of direction, the soft hyphen (the reader's
// own marks of direction, U+202A–U+202E, aside)
const INVISIBLE = /[\u00AD\u061C\u200B-\u200F\u2060-\u2064\u2066-\u2069\uFEFF]/u;

test('right-to-left texts print what the screen shows in every family: no invisible character, marks on their letters, the spaces beside a Latin word', async () => {
  // each text in a colour of its own; `words` must be read back from the PDF as written (NFKC,
  // the reader's marks of direction aside; the marks of lam and alef after their ligature)
  const cases = [
    // Persian needs the zero-width non-joiner; Hebrew with marks of direction, a joiner, a variation
    // selector no face has
    ['blue', 'می\u200Cخواهم شب\u200Cها \u200Fשלום\u200F and \u200Eok\u200D x\u2060y\u180B', BLUE, ['میخواهم', 'شبها', 'שלום', 'ok', 'xy']],
    // vowelled Arabic, a lone shadda and tanwin, digits and brackets
    ['red', 'بِسْمِ اللَّهِ — فاتورة رقم 17 (مُسْتَعْجَلَة) تمّ شكرًا', RED, ['بِسْمِ', 'فاتورة', 'رقم', '17', 'مُسْتَعْجَلَة', 'تمّ', 'شكرًا']],
    ['#00A000', 'أهلًا وسهلًا ההזמנה אושרה\u200F (OK)', GREEN, ['أهلاً', 'وسهلاً', 'ההזמנה', 'אושרה', 'OK']],
    // a Latin word in right-to-left text, with the spaces either side of it; a soft hyphen
    ['magenta', 'اگر VerifyTransaction تا ۳۰ دقیقه soft\u00ADhyphen', MAGENTA, ['اگر', 'VerifyTransaction', 'دقیقه', 'softhyphen']],
    ['#00A0A0', 'אם **VerifyTransaction** תוך 30 דקות', CYAN, ['אם', 'VerifyTransaction', 'דקות']],
  ];
  const text = '@startuml\nparticipant A\nparticipant S\n' +
    cases.map(([colour, words]) => `A -> S : <color:${colour}>${words}</color>`).join('\n') + '\n@enduml';
  const plain = s => s.normalize('NFKC').replace(/[\u202A-\u202E]/g, '');
  const table = [['timesNewRoman', ['regular', 'bold']], ['helveticaNeue', ['regular']], ['courierNew', ['regular', 'bold']],
    ['menlo', ['regular', 'bold', 'italic']], ['consolas', ['regular']], ['system', ['regular', 'bold']], ['georgia', ['italic']]];
  try {
    for (const [family, styles] of table) {
      for (const style of styles) {
        const name = `${family} ${style}`;
        await page.evaluate(([f, s]) => window.updateThemeSettings({ descriptionFontFamily: f, descriptionFontStyle: s }), [family, style]);
        const { file, error } = await exportPdf(text, `rtl-print-${family}-${style}`);
        assert.equal(error, undefined, `${name}: the PDF is made`);
        const printed = pdftext(file);
        assert.ok(!INVISIBLE.test(plain(printed)), `${name}: an invisible character printed in ${JSON.stringify(printed)}`);
        for (const [, , , words] of cases) {
          for (const w of words) assert.ok(plain(printed).includes(plain(w)), `${name}: «${w}» in ${JSON.stringify(printed)}`);
        }
        // the screen's texts, each with where it lies and where its spaces are
        const screen = await page.evaluate(() => {
          const svg = document.querySelector('.msd-container svg');
          const [minX, minY] = svg.getAttribute('viewBox').split(' ').map(Number);
          return Array.from(svg.querySelectorAll('.message-text')).map(t => {
            const b = t.getBBox();
            return { lo: b.x - minX, hi: b.x + b.width - minX, top: b.y - minY, bottom: b.y + b.height - minY };
          });
        });
        const words = pdfWords(file);
        for (const [k, at] of screen.entries()) {
          // the words of one text, from the left: each within the text's place on screen, none over
          // another, and a space's room between a Latin word and a right-to-left one
          const own = words.filter(x => (x.top + x.bottom) / 2 > at.top && (x.top + x.bottom) / 2 < at.bottom).sort((a, b) => a.lo - b.lo);
          assert.ok(own.length >= 2, `${name}, «${cases[k][1]}»: ${own.length} words in the PDF`);
          // (a monospaced family draws Hebrew in a narrower face than any the PDF has)
          const slack = 3 + 0.05 * (at.hi - at.lo);
          for (const x of own) assert.ok(x.lo >= at.lo - slack && x.hi <= at.hi + slack, `${name}: «${x.w}» at ${x.lo}–${x.hi}, the text on screen at ${at.lo}–${at.hi}`);
          const latin = w => /^[A-Za-z]{3,}$/.test(w), rtl = w => /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF]/.test(w);
          for (let j = 1; j < own.length; j++) {
            const [p, q] = [own[j - 1], own[j]];
            const room = (latin(p.w) && rtl(q.w)) || (rtl(p.w) && latin(q.w)) ? 2 : -0.5;
            assert.ok(q.lo - p.hi >= room, `${name}: «${p.w}» ends at ${p.hi}, «${q.w}» starts at ${q.lo}`);
          }
        }
        // each text's ink lies where the PNG has it: about its middle, as high and as wide
        const { pdf: inPdf, png: inPng } = await pdfAndPngInk(file, cases.map(c => c[2]));
        for (const [k, [, words]] of cases.entries()) {
          const a = inPdf[k], e = inPng[k];
          const mid = x => (x.lo + x.hi) / 2, wide = x => x.hi - x.lo;
          assert.ok(Math.abs(mid(a) - mid(e)) <= 5 && Math.abs(wide(a) - wide(e)) <= 0.06 * wide(e) &&
            Math.abs(a.top - e.top) <= 8 && Math.abs(a.bottom - e.bottom) <= 8,
            `${name}, «${words}»: ${JSON.stringify(a)} in the PDF, ${JSON.stringify(e)} in the PNG`);
        }
      }
    }
  } finally {
    await page.evaluate(() => window.updateThemeSettings({ descriptionFontFamily: 'system', descriptionFontStyle: 'regular' }));
  }
});

test('a wide PDF is cut beside the labels of messages, not through them, where there is room', async () => {
  // short labels between neighbours, and a long one over four participants from every fifth
  const n = 150;
  const long = i => `a_long_label_of_a_message_over_four_participants_that_is_number_${i}`;
  const text = 'sequenceDiagram\n' + Array.from({ length: n }, (_, i) => `participant P${i + 1} as Service${i + 1}`).join('\n') + '\n' +
    Array.from({ length: n - 1 }, (_, i) => `P${i + 1}->>P${i + 2}: m${i + 1}`).join('\n') + '\n' +
    Array.from({ length: Math.floor((n - 5) / 5) }, (_, k) => `P${5 * k + 2}->>P${5 * k + 6}: ${long(5 * k + 2)}`).join('\n');
  const { file, error } = await exportPdf(text, 'wide-labels');
  assert.equal(error, undefined);
  const pages = wordsOnPages(file);
  assert.ok(pages.length >= 2, `${pages.length} pages`);
  const whole = new Set(pages.flat());
  const split = Array.from({ length: Math.floor((n - 5) / 5) }, (_, k) => long(5 * k + 2)).filter(l => !whole.has(l));
  assert.deepEqual(split, [], 'labels not whole on any page');
  const names = Array.from({ length: n }, (_, i) => `Service${i + 1}`).filter(l => !whole.has(l));
  assert.deepEqual(names, [], 'participants not whole on any page');
});
