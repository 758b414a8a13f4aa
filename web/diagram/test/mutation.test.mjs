// Damaged and random texts: the parsers and the renderer never throw, errors name real lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { core, templates } from './core.mjs';

// small deterministic generator so failures reproduce
function rng(seed) {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 2 ** 32; };
}
const TOKENS = ['->', '-->', '->>', '<<->>', '-x', '--)', '[', ']', '#', '"', ':', '\\n', '<br/>', '<b>', '</u>',
  'end', 'else', 'alt', 'loop', 'note over', 'note left', 'end note', 'box', 'end box', 'activate', 'deactivate',
  'destroy', 'create', 'return', 'autonumber', 'autonumber inc A', 'autonumber stop', '++', '--', '**', '!!',
  '...', '==', '||', '||99999||', 'ref over', 'skinparam', '{', '}', '#9829;', '#infin;', '%%', "'", "/'", "'/",
  '\u0000', '\u202e', '😀', '-[#red]>', '-[', 'participant', 'actor', 'as', 'order', '-1e309', '\t', '@enduml'];

function mutate(text, rand) {
  let lines = text.split('\n');
  const ops = 1 + Math.floor(rand() * 4);
  for (let k = 0; k < ops; k++) {
    const i = Math.floor(rand() * lines.length);
    const op = Math.floor(rand() * 7);
    const tok = TOKENS[Math.floor(rand() * TOKENS.length)];
    const line = lines[i] ?? '';
    const at = Math.floor(rand() * (line.length + 1));
    if (op === 0) lines.splice(i, 1);
    else if (op === 1) lines.splice(i, 0, line);
    else if (op === 2) lines[i] = line.slice(0, at) + tok + line.slice(at);
    else if (op === 3) lines[i] = line.slice(0, at);
    else if (op === 4) { const j = Math.floor(rand() * lines.length); [lines[i], lines[j]] = [lines[j], lines[i]]; }
    else if (op === 5) lines.splice(i, 0, tok);
    else lines = lines.slice(0, i + 1);
  }
  return lines.join('\n');
}

function check(text, label) {
  let r;
  try {
    r = core.parse(text);
    const L = core.layout(r.diagram, { ...core.defaultTheme, showNumbers: true });
    core.toXml(core.render(L));
    for (const v of [L.width, L.height, L.minX]) assert.ok(Number.isFinite(v), `${label}: finite size`);
  } catch (e) {
    assert.fail(`${label} threw ${e?.stack ?? e}\n--- text ---\n${text}`);
  }
  const count = text.split(/\r\n|\n|\r/).length;
  for (const e of r.errors) {
    assert.ok(Number.isInteger(e.line) && e.line >= 0 && e.line < count, `${label}: error line in range`);
    assert.ok(e.message.length > 0);
  }
}

test('mutated templates never throw', () => {
  const rand = rng(20240611);
  for (const t of templates) {
    for (let i = 0; i < 60; i++) check(mutate(t.text, rand), `${t.file} #${i}`);
  }
});

test('random token soup never throws', () => {
  const rand = rng(7);
  for (let i = 0; i < 400; i++) {
    const header = rand() < 0.5 ? 'sequenceDiagram' : '@startuml';
    const lines = [header];
    const n = Math.floor(rand() * 12);
    for (let k = 0; k < n; k++) {
      let s = '';
      const m = 1 + Math.floor(rand() * 5);
      for (let j = 0; j < m; j++) s += (rand() < 0.5 ? ' ' : '') + TOKENS[Math.floor(rand() * TOKENS.length)] + (rand() < 0.4 ? 'A' : 'B');
      lines.push(s);
    }
    check(lines.join(rand() < 0.1 ? '\r\n' : '\n'), `soup #${i}`);
  }
});

test('odd inputs', () => {
  for (const text of ['', '\n\n', 'sequenceDiagram', '@startuml', '@startuml\n@enduml', 'sequenceDiagram\nend',
    'sequenceDiagram\n' + 'loop x\n'.repeat(200), '@startuml\n' + 'alt x\n'.repeat(200) + 'A -> B', 'x'.repeat(100000),
    '@startuml\n' + 'A -> A\n'.repeat(50) + 'activate A\n'.repeat(100), '@startuml\nautonumber inc A\nA -> B']) {
    check(text, JSON.stringify(text.slice(0, 30)));
  }
});
