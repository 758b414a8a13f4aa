// Fuzzes the diagram page: generated, mutated and hostile texts go through parse, layout and the element
// tree in node, and a smaller share through the built page in Chromium. Every input must come out as a
// drawing or a banner, within a time bound, without a page error, a network request or foreign CSS.
// Usage: node diagram/bench/fuzz.mjs [--inputs 100000] [--page 2000] [--seed 1]   (build the page first
// for the Chromium part; --page 0 skips it). The test suite runs a reduced form (diagram/test/fuzz.test.mjs).
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { core, templates } from '../test/core.mjs';

// small deterministic generator, so that a failure reproduces from its seed and index
export function rng(seed) {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 2 ** 32; };
}

const TOKENS = ['->', '-->', '->>', '-->>', '<<->>', '-x', '--x', '-)', '--)', '<-', '<->', '->o', 'x->', '-\\', '-//', '->>',
  '[', ']', '[->', '->]', '-[#red]>', '-[', '-[bold,#00ff00]->', '#', '"', ':', ',', ';', '\\n', '<br/>', '<b>', '</b>', '<u>',
  '<color:red>', '<color:url(x)>', '**', '//', '__', '--', '""', 'end', 'else', 'alt', 'opt', 'loop', 'par', 'and', 'critical',
  'option', 'break', 'group', 'rect', 'rect rgb(1,2,3)', 'rect red;mask-image:url(http://127.0.0.1:9/x)', 'note over',
  'note left of', 'note right of', 'Note over A,B:', 'hnote over', 'rnote left', 'end note', 'box', 'box Aqua', 'end box',
  'activate', 'deactivate', 'destroy', 'create', 'create participant', 'return', 'autonumber', 'autonumber 10 5',
  'autonumber "<b>[000]"', 'autonumber inc A', 'autonumber stop', 'autonumber resume', 'autoactivate on', '++', '**', '!!',
  '...', '... later ...', '==', '== part ==', '|||', '||45||', '||99999||', 'ref over', 'skinparam', 'skinparam ArrowColor #red',
  'skinparam noteBackgroundColor url(x)', '{', '}', '#9829;', '#infin;', '#x1F600;', '%%', "'", "/'", "'/", 'title', 'title:',
  'participant', 'actor', 'database', 'queue', 'as', 'order', '-1e309', '#red', '#ff000080', '#zz', 'rgb(1,2)', 'hsl(1deg 2% 3%)',
  '@{ "type" : "queue" }', '@{', '()', ';', '#', 'par_over', 'accTitle:', 'accDescr {', 'wrap:', 'nowrap:',
  'header', 'footer', 'endfooter', 'caption', 'legend', 'endlegend', 'newpage', 'mainframe', '{a}', '{a} <-> {b}', '&', '/ note over A',
  '<< (C,#ADD1B2) x >>', '<<', '>>', ' as Long', '~~', '<back:red>', '<size:30>', '<w:#00f>', '<U+1F600>', '%autonumber%',
  '%page%', '?->', '->?', 'skinparam lifelineStrategy solid',
  '\t', '\u0000', '\u2028', '\u202e', '😀', '\r', 'A', 'B', 'Bob', 'Alice', '"Long Name"', '@enduml', 'hide footbox', 'hide unlinked'];
const PUNCT = [' ', '-', '>', '<', '#', ':', ',', '"', '[', '(', '=', '.', '*', '/', '\\', '|', '+', '!', 'x', 'as '];

function pick(rand, list) { return list[Math.floor(rand() * list.length)]; }

function mutate(text, rand) {
  let lines = text.split('\n');
  const ops = 1 + Math.floor(rand() * 4);
  for (let k = 0; k < ops; k++) {
    const i = Math.floor(rand() * lines.length);
    const line = lines[i] ?? '';
    const at = Math.floor(rand() * (line.length + 1));
    const op = Math.floor(rand() * 8);
    if (op === 0) lines.splice(i, 1);
    else if (op === 1) lines.splice(i, 0, line);
    else if (op === 2) lines[i] = line.slice(0, at) + pick(rand, TOKENS) + line.slice(at);
    else if (op === 3) lines[i] = line.slice(0, at);
    else if (op === 4) { const j = Math.floor(rand() * lines.length); [lines[i], lines[j]] = [lines[j], lines[i]]; }
    else if (op === 5) lines.splice(i, 0, pick(rand, TOKENS));
    else if (op === 6) lines[i] = line.slice(0, at) + pick(rand, PUNCT).repeat(1 + Math.floor(rand() * 3000)) + line.slice(at);
    else lines = lines.slice(0, i + 1);
  }
  return lines.join(rand() < 0.05 ? '\r\n' : '\n');
}

function soup(rand) {
  const lines = [rand() < 0.5 ? 'sequenceDiagram' : '@startuml'];
  const n = Math.floor(rand() * 14);
  for (let k = 0; k < n; k++) {
    let s = '';
    const m = 1 + Math.floor(rand() * 6);
    for (let j = 0; j < m; j++) {
      s += (rand() < 0.5 ? ' ' : '') + pick(rand, TOKENS) + (rand() < 0.4 ? pick(rand, ['A', 'B', 'C']) : '');
      if (rand() < 0.05) s += pick(rand, PUNCT).repeat(1 + Math.floor(rand() * 5000));
    }
    lines.push(s);
  }
  return lines.join('\n');
}

function noise(rand) {
  const head = rand() < 0.5 ? 'sequenceDiagram\n' : '@startuml\n';
  let s = '';
  const n = Math.floor(rand() * 400);
  for (let i = 0; i < n; i++) {
    const r = rand();
    s += r < 0.6 ? String.fromCharCode(32 + Math.floor(rand() * 95)) : r < 0.8 ? '\n' : String.fromCodePoint(Math.floor(rand() * 0x10ffff) & ~0x800);
  }
  return head + s;
}

/** The input number `i` of the run started with `seed`. */
export function input(seed, i) {
  const rand = rng(seed * 1000003 + i);
  const r = rand();
  if (r < 0.5) return mutate(pick(rand, templates).text, rand);
  if (r < 0.85) return soup(rand);
  return noise(rand);
}

const COLOR_PROPS = new Set(['fill', 'stroke', 'color']);

// Every attribute of the element tree is one the renderer writes, and every colour in a style is plain.
function checkTree(node, label) {
  if (typeof node === 'string') return;
  for (const [k, v] of Object.entries(node.attrs)) {
    assert.ok(/^[a-zA-Z][a-zA-Z0-9-]*$/.test(k) && !/^on/i.test(k), `${label}: attribute ${k}`);
    const s = String(v);
    assert.ok(!/^(href|src|xlink:href)$/i.test(k), `${label}: attribute ${k}`);
    if (k === 'style') {
      assert.ok(!/url\(|expression\(|image-set|@import/i.test(s), `${label}: style="${s.slice(0, 80)}"`);
      for (const decl of s.split(';')) {
        const c = decl.indexOf(':');
        const prop = decl.slice(0, c), value = decl.slice(c + 1);
        if (COLOR_PROPS.has(prop)) assert.ok(value === 'inherit' || value === 'currentColor' || core.safeColor(value) === value, `${label}: ${decl.slice(0, 80)}`);
      }
    }
  }
  for (const c of node.children) checkTree(c, label);
}

/** One input through parse, the size limit, layout and the element tree, with the checks above. */
export function checkInNode(text, label, boundMs) {
  const t0 = performance.now();
  let r, tree;
  try {
    r = core.parse(text);
    const { diagram } = core.limitDiagram(r.diagram);
    const L = core.layout(diagram, { ...core.defaultTheme, showNumbers: true });
    for (const v of [L.width, L.height, L.minX]) assert.ok(Number.isFinite(v), `${label}: finite size`);
    tree = core.render(L, { dropped: [] });
    core.toXml(tree);
  } catch (e) {
    throw new Error(`${label} threw ${e?.stack ?? e}\n--- text ---\n${text.slice(0, 2000)}`);
  }
  const ms = performance.now() - t0;
  assert.ok(ms < boundMs, `${label} took ${ms.toFixed(0)} ms for ${text.length} characters`);
  const count = text.split(/\r\n|\n|\r/).length;
  for (const e of r.errors) assert.ok(Number.isInteger(e.line) && e.line >= 0 && e.line < count && e.message, `${label}: error line`);
  checkTree(tree, label);
}

export function runNode({ inputs, seed = 1, boundMs = 2000, log = () => {} }) {
  const t0 = performance.now();
  for (let i = 0; i < inputs; i++) {
    checkInNode(input(seed, i), `seed ${seed} input ${i}`, boundMs);
    if (i % 10000 === 9999) log(`node: ${i + 1} inputs, ${((performance.now() - t0) / 1000).toFixed(0)} s`);
  }
}

/** A share of the inputs through the built page: each ends as a drawing or a banner, with no request. */
export async function runPage({ inputs, seed = 1, from = 0, log = () => {} }) {
  const { launchBrowser, webContentDir } = await import('../../shared/testing/browser.mjs');
  const ctx = await launchBrowser();
  const problems = [];
  try {
    const page = await ctx.newPage();
    page.on('pageerror', e => problems.push(`page error: ${e.message}`));
    page.on('request', req => { if (!req.url().startsWith('file:') && !req.url().startsWith('data:')) problems.push(`request: ${req.url()}`); });
    await page.goto(pathToFileURL(path.join(webContentDir(), 'index.html')).href);
    // as the app does before the first document it shows: an empty text is then an empty document
    await page.evaluate(() => window.beginDocument());
    const batch = 50;
    for (let start = 0; start < inputs; start += batch) {
      const texts = [];
      for (let i = start; i < Math.min(inputs, start + batch); i++) texts.push([from + i, input(seed, from + i)]);
      const bad = await page.evaluate(async (texts) => {
        const out = [];
        for (const [i, t] of texts) {
          try { window.receiveContent(t); } catch (e) { out.push(`${i}: receiveContent threw ${e}`); continue; }
          const banner = document.getElementById('error-banner');
          const svg = document.querySelector('.msd-container svg');
          const empty = !document.getElementById('empty-state').hidden;
          if (banner.hidden && !svg && !(empty && !t.trim())) out.push(`${i}: neither a drawing nor a banner`);
          const styles = svg ? [...svg.querySelectorAll('[style]')].map(e => e.getAttribute('style')) : [];
          if (styles.some(st => /url\(|expression\(|image-set/i.test(st))) out.push(`${i}: foreign CSS in the drawing`);
        }
        const doc = new DOMParser().parseFromString(window.exportSvg() || '<svg/>', 'image/svg+xml');
        if ([...doc.querySelectorAll('[style]')].some(e => /url\(/i.test(e.getAttribute('style')))) {
          out.push(`${texts[texts.length - 1][0]}: url( in the exported styles`);
        }
        return out;
      }, texts);
      for (const b of bad) problems.push(`seed ${seed} input ${b}`);
      if ((start / batch) % 20 === 19) log(`page: ${start + batch} inputs`);
    }
  } finally {
    await ctx.close();
  }
  return problems;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const arg = (name, dflt) => { const i = process.argv.indexOf(name); return i > 0 ? Number(process.argv[i + 1]) : dflt; };
  const inputs = arg('--inputs', 100000), pageInputs = arg('--page', 2000), seed = arg('--seed', 1);
  const t0 = performance.now();
  runNode({ inputs, seed, log: console.log });
  console.log(`node: ${inputs} inputs passed in ${((performance.now() - t0) / 1000).toFixed(0)} s`);
  if (pageInputs > 0) {
    const problems = await runPage({ inputs: pageInputs, seed, from: inputs, log: console.log });
    for (const p of problems.slice(0, 20)) console.log(p);
    if (problems.length) { console.log(`page: ${problems.length} problems`); process.exit(1); }
    console.log(`page: ${pageInputs} inputs passed`);
  }
}
