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

test('every text drawn in part is named with its line and what it loses; the drawing ends with a note listing every cut', () => {
  const long = n => 'x'.repeat(n);
  const note = Array.from({ length: 600 }, (_, i) => `line ${i}`).join('\n');
  // [text, the cuts named]
  const cases = [
    ['@startuml\nA -> B : ' + long(6000) + '\n@enduml',
      [{ line: 1, message: 'a message\'s text is cut: a line longer than 5,000 characters is drawn up to the first 5,000; 1,000 characters are left out' }]],
    ['@startuml\nA -> B : hi\nnote over A\n' + note + '\nend note\n@enduml',
      [{ line: 603, message: 'a note is cut: only its first 500 lines are drawn; 100 more are left out' }]],
    ['sequenceDiagram\nA->>B: ' + long(150000),
      [{ line: 1, message: 'a message\'s text is cut: only its first 100,000 characters are drawn; 50,000 more are left out; ' +
        'a line longer than 5,000 characters is drawn up to the first 5,000; 95,001 characters are left out' }]],
    ['@startuml\nparticipant "' + long(5001) + '\\n' + long(5002) + '" as P\nP -> Q\nalt ' + long(5003) + '\nQ -> P\nelse ' + long(5004) + '\nP -> Q\nend\n@enduml', [
      { line: 1, message: 'the name of “P” is cut: 2 lines longer than 5,000 characters are drawn up to the first 5,000; 3 characters are left out' },
      { line: 3, message: 'a frame\'s label is cut: a line longer than 5,000 characters is drawn up to the first 5,000; 5 characters are left out' },
      { line: 5, message: 'a frame\'s label is cut: a line longer than 5,000 characters is drawn up to the first 5,000; 6 characters are left out' }]],
    ['@startuml\ntitle ' + long(5001) + '\nA -> B : ' + 'a\\n'.repeat(501) + '\n@enduml', [
      { line: 0, message: 'the title is cut: a line longer than 5,000 characters is drawn up to the first 5,000; 1 character is left out' },
      { line: 2, message: 'a message\'s text is cut: only its first 500 lines are drawn; 2 more are left out' }]],
    ['@startuml\nA -> B : ' + long(5000) + '\nnote over A : ' + 'a\\n'.repeat(499) + 'a\n@enduml', []],
  ];
  for (const [text, want] of cases) {
    const r = core.parse(text);
    assert.deepEqual(r.errors, [], text.slice(0, 40));
    const L = core.layout(r.diagram, core.defaultTheme);
    const cuts = core.textCuts(L);
    assert.deepEqual(cuts, want, text.slice(0, 40));
    const marked = core.withLeftOut(L, cuts, 11, core.approxMeasure);
    const notes = marked.items.filter(i => i.k === 'pagetext' && i.what === 'leftout');
    if (!want.length) { assert.equal(marked, L); continue; }
    assert.equal(notes.length, 1);
    const [n] = notes;
    assert.deepEqual(n.text.lines.map(l => l.map(s => s.text).join('')),
      ['Left out of this drawing:', ...want.map(c => `Line ${c.line + 1}: ${c.message}`)]);
    // the note lies below everything else, inside the drawing's bounds
    assert.ok(n.y >= L.minY + L.height && n.y + n.text.height <= marked.minY + marked.height, 'below the drawing');
    assert.ok(n.x - n.text.width / 2 >= marked.minX && n.x + n.text.width / 2 <= marked.minX + marked.width, 'inside it');
  }
  // a long list of cuts ends by saying how many more there are
  const many = Array.from({ length: 25 }, (_, i) => ({ line: i, message: 'cut' }));
  const L = core.layout(core.parse('sequenceDiagram\nA->>B: x').diagram, core.defaultTheme);
  const last = core.withLeftOut(L, many, 11, core.approxMeasure).items.at(-1).text.lines;
  assert.equal(last.length, 22);
  assert.equal(last.at(-1)[0].text, 'and 5 more cuts, named in the banner');
});
