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
