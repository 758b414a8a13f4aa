// Huge diagrams: no stack overflow, and the drawn part is cut to a size the page can handle.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { core } from './core.mjs';

const ids = n => Array.from({ length: n }, (_, i) => 'P' + i);

test('a note, a ref or a box over 150,000 participants lays out', () => {
  const many = ids(150000);
  for (const text of [
    'sequenceDiagram\nnote over ' + many.join(',') + ': all',
    '@startuml\nref over ' + many.join(', ') + ' : all\n@enduml',
    '@startuml\nbox "all"\n' + many.map(p => 'participant ' + p).join('\n') + '\nend box\n@enduml',
  ]) {
    const r = core.parse(text);
    assert.deepEqual(r.errors, []);
    const L = core.layout(r.diagram, core.defaultTheme);
    assert.ok(Number.isFinite(L.width) && L.width > 150000 * 48, text.slice(0, 30));
  }
});

test('huge diagrams are cut to their first participants and messages, with a notice naming the line', () => {
  const messages = 'sequenceDiagram\n' + Array.from({ length: 100000 }, (_, i) => `A->>B${i % 3}: m${i}`).join('\n');
  const note = 'sequenceDiagram\nnote over ' + ids(150000).join(',') + ': all\nP0->>P1: kept\nP0->>P149999: gone';
  const cases = [
    [messages, 4, 5000, [{ line: 5001, message: 'only the first 5,000 messages are drawn; 95,000 more are left out' }]],
    [note, 1000, 1, [{ line: 1, message: 'only the first 1,000 participants are drawn; 149,000 more are left out' }]],
    ['sequenceDiagram\nA->>B: small', 2, 1, []],
  ];
  for (const [text, participants, drawn, notices] of cases) {
    const { diagram } = core.parse(text);
    const r = core.limitDiagram(diagram);
    assert.equal(r.diagram.participants.length, participants);
    assert.equal(r.diagram.events.filter(e => e.type === 'message').length, drawn);
    assert.deepEqual(r.notices, notices);
    if (!notices.length) assert.equal(r.diagram, diagram);
    const n = r.diagram.events.find(e => e.type === 'note');
    if (n) assert.equal(n.targets.length, 1000);
  }
});

test('a text is drawn up to 500 lines of 5,000 characters, then an ellipsis', () => {
  const cases = [
    ['hello' + ' '.repeat(1 << 20) + 'x', 'mermaid', 1, 5001],
    ['a\\n'.repeat(100000), 'plantuml', 501, 1],
    ['<b>' + 'b'.repeat(4000) + '</b>' + 'c'.repeat(4000), 'plantuml', 1, 5001],
    ['short', 'mermaid', 1, 5],
  ];
  for (const [text, notation, lines, chars] of cases) {
    const t = core.textBlock(text, notation, 14, core.approxMeasure);
    assert.equal(t.lines.length, lines);
    assert.equal(t.lines[0].reduce((n, s) => n + s.text.length, 0), chars);
    if (chars > 5000) assert.ok(t.lines[0].at(-1).text.endsWith('…'));
  }
});

test('reading stops where the drawing does: the same drawing, without notices about blocks closed further on', () => {
  const body = i => [`A->>B: m${i}`, `A -> B : m${i}`];
  for (const [k, head, open, close, tail] of [[0, 'sequenceDiagram', 'loop all', 'end', ''], [1, '@startuml', 'group all', 'end', '@enduml']]) {
    const lines = [head, open];
    for (let i = 0; i < 20000; i++) lines.push(body(i)[k]);
    lines.push(close, 'this line cannot be read', tail);
    const text = lines.join('\n');
    const whole = core.limitDiagram(core.parse(text).diagram);
    const read = core.parse(text, 5000);
    assert.deepEqual(read.errors, [], head);
    assert.equal(read.diagram.readUpTo, 5003, head);
    const cut = core.limitDiagram(read.diagram);
    assert.deepEqual(cut.diagram.events, whole.diagram.events, head);
    assert.deepEqual(cut.diagram.participants, whole.diagram.participants, head);
    assert.deepEqual(cut.notices, [{ line: 5002, message: 'only the first 5,000 messages are drawn; the rest is left out' }], head);
    // below the limit everything is read
    assert.equal(core.parse(lines.slice(0, 100).join('\n'), 5000).diagram.readUpTo, undefined);
  }
});
