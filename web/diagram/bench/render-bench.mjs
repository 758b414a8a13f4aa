// Draws generated diagrams of 10, 100 and 1,000 messages in headless Chromium and prints median times
// (parse + layout + SVG into the page, measured inside the page around receiveContent, then until
// the next frame is painted). Each run edits the last message's text, as typing does.
// Usage: node diagram/bench/render-bench.mjs [WebContent dir]   (build the page first)
import path from 'node:path';
import { launchBrowser } from '../../shared/testing/browser.mjs';

const dir = path.resolve(process.argv[2] ?? process.env.ORVINTA_WEBCONTENT ?? path.join(import.meta.dirname, '../../../build/WebContent'));
const RUNS = 21;

function generate(n, notation) {
  const ps = ['Client', 'Gateway', 'Auth', 'Orders', 'Billing', 'Store'];
  const lines = notation === 'mermaid' ? ['sequenceDiagram', '    autonumber'] : ['@startuml', 'title Benchmark', 'autonumber'];
  for (let i = 0; i < n; i++) {
    const a = ps[i % ps.length], b = ps[(i * 7 + 1) % ps.length];
    if (i % 25 === 0) lines.push(notation === 'mermaid' ? '    loop batch ' + i : 'loop batch ' + i);
    const text = `message number ${i} with some text`;
    lines.push(notation === 'mermaid' ? `    ${a}->>${b === a ? ps[(i + 1) % ps.length] : b}: ${text}` :
      `${a} -> ${b === a ? ps[(i + 1) % ps.length] : b} : ${text}`);
    if (i % 10 === 5) lines.push(notation === 'mermaid' ? `    Note over ${a}: note ${i}` : `note over ${a} : note ${i}`);
    if (i % 25 === 24) lines.push(notation === 'mermaid' ? '    end' : 'end');
  }
  if (n % 25 !== 0) lines.push(notation === 'mermaid' ? '    end' : 'end');
  if (notation === 'plantuml') lines.push('@enduml');
  return lines.join('\n');
}

const ctx = await launchBrowser();
const page = await ctx.newPage();
await page.goto('file://' + path.join(dir, 'index.html'));
console.log(`runs per size: ${RUNS} (median, ms)`);
console.log('notation   messages   draw (ms)   draw+paint (ms)');
for (const notation of ['mermaid', 'plantuml']) {
  for (const n of [10, 100, 1000]) {
    // each run edits the text of the last message, as typing does
    const base = generate(n, notation);
    const last = base.lastIndexOf(' with some text');
    const texts = Array.from({ length: RUNS + 2 }, (_, i) => base.slice(0, last) + ` with some text ${i}` + base.slice(last + 15));
    const r = await page.evaluate(async (texts) => {
      const draw = [], paint = [];
      for (const t of texts) {
        const t0 = performance.now();
        window.receiveContent(t);
        const t1 = performance.now();
        await new Promise(res => requestAnimationFrame(() => setTimeout(res, 0)));
        draw.push(t1 - t0); paint.push(performance.now() - t0);
      }
      const med = a => { const s = a.slice(2).sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
      return { draw: med(draw), paint: med(paint), banner: document.getElementById('error-banner').hidden };
    }, texts);
    if (!r.banner) throw new Error('generated diagram did not parse');
    console.log(`${notation.padEnd(10)} ${String(n).padStart(8)}   ${r.draw.toFixed(1).padStart(9)}   ${r.paint.toFixed(1).padStart(15)}`);
  }
}
// Draws each text in turn, waiting for the painted frame after each; medians of where the time went.
const timeDrawings = texts => page.evaluate(async (texts) => {
  const rows = [];
  for (const t of texts) {
    const t0 = performance.now();
    window.receiveContent(t);
    const t1 = performance.now();
    await new Promise(res => requestAnimationFrame(() => setTimeout(res, 0)));
    const tm = window.__diagram.timings;
    rows.push({ draw: t1 - t0, paint: performance.now() - t0, parse: tm.parse, layout: tm.layout, svg: tm.svg, mount: tm.mount });
  }
  const med = k => { const s = rows.slice(2).map(x => x[k]).sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
  return Object.fromEntries(['draw', 'paint', 'parse', 'layout', 'svg', 'mount'].map(k => [k, med(k)]));
}, texts);
const report = (what, r) => console.log(`${what}: draw ${r.draw.toFixed(1)} ms, with paint ${r.paint.toFixed(1)} ms ` +
  `(parse ${r.parse.toFixed(1)}, layout ${r.layout.toFixed(1)}, SVG ${r.svg.toFixed(1)}, on screen ${r.mount.toFixed(1)})`);

// A large document: a key typed in the first message of 20,000 (the first 5,000 are drawn), with
// where the time of one drawing goes.
const big = generate(20000, 'mermaid');
const at = big.indexOf(' with some text');
const withFirst = label => big.slice(0, at) + label + big.slice(at + 15);
report('20,000-message text, key in the first message',
  await timeDrawings(Array.from({ length: RUNS + 2 }, (_, i) => withFirst(` with some text${i % 2 ? 'x' : ''}`))));
// The same text, each key making the first message's label the widest between its two lifelines and
// then narrow again: the lifelines move, and so does every message below them.
const wide = ' with some text that is now by far the longest label between these two lifelines';
report('the same, each key moving the lifelines',
  await timeDrawings(Array.from({ length: RUNS + 2 }, (_, i) => withFirst(i % 2 ? wide : ' with some text'))));
await ctx.close();
