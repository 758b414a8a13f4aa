// Choosing the notation from the head of a document, and the title a document declares.
import { before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

let detectNotationOfText;
let extractTitle;
before(async () => {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const out = await esbuild.build({
    entryPoints: [path.join(here, '..', 'notation.ts')], bundle: true, format: 'esm', write: false,
  });
  const mod = await import(`data:text/javascript;base64,${Buffer.from(out.outputFiles[0].text).toString('base64')}`);
  ({ detectNotationOfText, extractTitle } = mod);
});

test('the first meaningful line decides the notation', () => {
  const cases = [
    ['sequenceDiagram\nA->>B: hi', 'mermaid'],
    ['\n\n   sequenceDiagram\n', 'mermaid'],
    ['%% comment first\n%%{init: {"theme": "dark"}}%%\nsequenceDiagram', 'mermaid'],
    ['---\ntitle: Front matter\n---\nsequenceDiagram', 'mermaid'],
    ['@startuml\nA -> B', 'plantuml'],
    ["' comment\n/' block\nsequenceDiagram '/\n@startuml", 'plantuml'],
    ["/' sequenceDiagram '/\nsequenceDiagram", 'mermaid'],
    ['title "Sequence Diagram"', 'plantuml'],
    ['A -> B\nsequenceDiagram', 'plantuml'],
    ['sequenceDiagrams', 'plantuml'],
    ['', 'plantuml'],
  ];
  for (const [text, expected] of cases) assert.equal(detectNotationOfText(text), expected, JSON.stringify(text));
});

test('the title line, with or without a colon, quotes or a block', () => {
  const cases = [
    ['title "Sequence Diagram"', 'Sequence Diagram'],
    ['sequenceDiagram\n    title: Login flow  \n', 'Login flow'],
    ['@startuml\ntitle Order <b>flow</b>\n@enduml', 'Order <b>flow</b>'],
    ['@startuml\ntitle\n  First line\n  Second line\nend title\n', 'First line'],
    ['@startuml\nA -> B : title of the book\n', ''],
    ['subtitle x\ntitles y', ''],
    ['', ''],
  ];
  for (const [text, expected] of cases) assert.equal(extractTitle(text), expected, JSON.stringify(text));
});

test('the title scan reads a 1 MB run in linear time', () => {
  // 100 ms, or ten times some plain linear work on 1 MB when this machine is too busy for that;
  // a quadratic scan of a 1 MB line takes minutes.
  const MB = 1 << 20;
  let base = Infinity;
  for (let i = 0; i < 3; i++) {
    const t0 = performance.now();
    'a '.repeat(MB / 2).split(' ').map(w => w.trim()).filter(Boolean);
    base = Math.min(base, performance.now() - t0);
  }
  const bound = Math.max(100, 10 * base);
  const cases = [
    ['title@x', [' ', '\t', ':']], ['title:@x', [' ', ':']], ['title @', [' ', '"']], ['title a@b', [' ', '\t']], ['@title x', ['\n', ' ', '\r\n']],
    ['title\n@', ['title\n', ' ', '\n', 'end ']], ['@end title', ['title\n', 'title \n']], ['sequenceDiagram\n@', ['title\n', ' title']],
  ];
  const slow = [];
  for (const [tpl, chars] of cases) {
    for (const ch of chars) {
      const time = size => {
        const text = tpl.split('@').join(ch.repeat(Math.ceil(size / ch.length)));
        const t0 = performance.now();
        extractTitle(text);
        return performance.now() - t0;
      };
      // shorter runs first, so that a quadratic scan fails in seconds rather than running for minutes
      const first = time(32 * 1024);
      const small = first > bound ? first : Math.max(first, time(128 * 1024));
      const ms = small > bound ? Infinity : Math.min(time(MB), time(MB));
      if (ms > bound) slow.push(`${JSON.stringify(tpl)} with ${JSON.stringify(ch)}: ${small.toFixed(0)} ms for a short run, ${ms.toFixed(0)} ms for 1 MB`);
    }
  }
  assert.deepEqual(slow, [], `bound ${bound.toFixed(0)} ms`);
});
