// The Monarch grammars of both notations, tokenised by Monaco in Chromium.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from '../../shared/testing/browser.mjs';
import { openEditor } from '../testing/page.mjs';

let context;
let page;
before(async () => {
  context = await launchBrowser();
  page = await openEditor(context);
});
after(async () => { await context?.close(); });

// Tokenises a document and returns, per line, the [text, token type] pieces.
async function tokens(text, notation) {
  const lines = text.split('\n');
  const result = await page.evaluate(([t, n]) => window.editorPage.tokenize(t, n), [text, notation]);
  return result.map((lineTokens, i) => lineTokens.map((tok, j) => {
    const end = j + 1 < lineTokens.length ? lineTokens[j + 1].offset : lines[i].length;
    return [lines[i].slice(tok.offset, end), tok.type.replace(/\.msd[mp]$/, '')];
  }));
}

// Checks that `piece` on line `line` (0-based) is one token of the given type; returns the
// mismatch as text, or null.
function mismatch(all, line, piece, type, label) {
  const found = all[line]?.find(([text]) => text.trim() === piece);
  if (!found) return `${label}: no token "${piece}" on line ${line}: ${JSON.stringify(all[line])}`;
  if (found[1] !== type) return `${label}: "${piece}" on line ${line} is ${found[1]}, not ${type}`;
  return null;
}

function expectTokens(all, cases, label) {
  const wrong = cases.map(([line, piece, type]) => mismatch(all, line, piece, type, label)).filter(Boolean);
  assert.deepEqual(wrong, []);
}

const mermaid = [
  'sequenceDiagram',                       // 0
  '    %% a comment',                      // 1
  '    participant A as Alice',            // 2
  '    actor B',                           // 3
  '    A->>+B: Hello <br/> there',         // 4
  '    B-->>-A: Fine',                     // 5
  '    A-)B: async',                       // 6
  '    A--xB: lost',                       // 7
  '    A<<->>B: both',                     // 8
  '    Note right of B: thinks',           // 9
  '    loop Every minute',                 // 10
  '    rect rgb(200, 150, 255)',           // 11
  '    end',                               // 12
  '    autonumber',                        // 13
  '    title: The title',                  // 14
].join('\n');

test('Mermaid-style keywords, arrows, activations, texts and comments', async () => {
  const t = await tokens(mermaid, 'mermaid');
  const cases = [
    [0, 'sequenceDiagram', 'keyword.header'],
    [1, '%% a comment', 'comment'],
    [2, 'participant', 'keyword'], [2, 'as', 'keyword'], [2, 'Alice', 'identifier'],
    [3, 'actor', 'keyword'],
    [4, '->>', 'operator.arrow'], [4, '+', 'keyword.modifier'], [4, '<br/>', 'tag'], [4, 'there', 'string'],
    [5, '-->>', 'operator.arrow'], [5, '-', 'keyword.modifier'], [5, 'Fine', 'string'],
    [6, '-)', 'operator.arrow'], [7, '--x', 'operator.arrow'], [8, '<<->>', 'operator.arrow'],
    [9, 'Note', 'keyword'], [9, 'right', 'keyword'], [9, 'of', 'keyword'], [9, 'thinks', 'string'],
    [10, 'loop', 'keyword.block'], [10, 'Every minute', 'string'],
    [11, 'rect', 'keyword.block'], [11, '200', 'number'],
    [12, 'end', 'keyword'], [13, 'autonumber', 'keyword'],
    [14, 'title', 'keyword'], [14, 'The title', 'string'],
  ];
  expectTokens(t, cases, 'mermaid');
});

const plantuml = [
  '@startuml',                                   // 0
  "' a line comment",                            // 1
  "/' a block",                                  // 2
  "   comment '/",                               // 3
  'participant "Long Name" as L #lightblue',     // 4
  'database DB',                                 // 5
  'skinparam sequence {',                        // 6
  '  ArrowColor #ff0000',                        // 7
  '}',                                           // 8
  'A -> B : **bold** and //it//',                // 9
  'A -[#red]> B ++ : coloured',                  // 10
  '[-> A : found',                               // 11
  'A ->x B',                                     // 12
  'note left of A',                              // 13
  '  a -> b is just text here',                  // 14
  'end note',                                    // 15
  '== Phase two ==',                             // 16
  '...',                                         // 17
  '||45||',                                      // 18
  'alt success case',                            // 19
  'else failure',                                // 20
  'end',                                         // 21
  'ref over A, B : see other',                   // 22
  'autonumber stop',                             // 23
  'hide unlinked',                               // 24
  'B <-> A',                                     // 25
  'A o-> B',                                     // 26
  'return done',                                 // 27
  '@enduml',                                     // 28
  '@startuml',                                   // 29
  'A -> B',                                      // 30
  'ref over A, B',                               // 31
  '  a -> b',                                    // 32
  'end ref',                                     // 33
  '@enduml',                                     // 34
].join('\n');

test('PlantUML-style keywords, arrows, blocks, dividers, comments and creole', async () => {
  const t = await tokens(plantuml, 'plantuml');
  const cases = [
    [0, '@startuml', 'keyword.header'],
    [1, "' a line comment", 'comment'],
    [2, "/' a block", 'comment'], [3, "comment '/", 'comment'],
    [4, 'participant', 'keyword'], [4, '"Long Name"', 'string'], [4, 'as', 'keyword'], [4, '#lightblue', 'number.hex'],
    [5, 'database', 'keyword'],
    [6, 'skinparam', 'keyword'], [7, 'ArrowColor', 'attribute.name'], [7, '#ff0000', 'number.hex'],
    [9, '->', 'operator.arrow'], [9, '**bold**', 'strong'], [9, '//it//', 'emphasis'],
    [10, '-[#red]>', 'operator.arrow'], [10, '++', 'keyword.modifier'], [10, 'coloured', 'string'],
    [11, '[->', 'operator.arrow'], [12, '->x', 'operator.arrow'],
    [13, 'note', 'keyword'], [13, 'left', 'keyword'], [13, 'A', 'identifier'], [14, 'a -> b is just text here', 'string'], [15, 'end note', 'keyword'],
    [16, '==', 'keyword.divider'], [16, 'Phase two', 'string'],
    [17, '...', 'keyword.divider'], [18, '||45||', 'keyword.divider'],
    [19, 'alt', 'keyword.block'], [19, 'success case', 'string'], [20, 'else', 'keyword.block'], [21, 'end', 'keyword.block'],
    [22, 'ref', 'keyword'], [22, 'see other', 'string'], [31, 'over', 'keyword'], [32, 'a -> b', 'string'], [33, 'end ref', 'keyword'],
    [23, 'autonumber', 'keyword'], [23, 'stop', 'keyword'], [24, 'hide', 'keyword'], [24, 'unlinked', 'keyword'],
    [25, '<->', 'operator.arrow'], [26, 'o->', 'operator.arrow'], [27, 'return', 'keyword'],
    [28, '@enduml', 'keyword.header'],
  ];
  expectTokens(t, cases, 'plantuml');
});

test('statements both references document: metadata, central connections, separators, page texts, anchors', async () => {
  const m = await tokens([
    'sequenceDiagram',                                     // 0
    '  participant Q@{ "type" : "queue" } as Jobs',        // 1
    '  Alice ()-->> Bob: wrap: a long text; Bob->>()Q: x', // 2
    '  # a comment',                                       // 3
    '  accTitle: The title',                               // 4
    '  accDescr {',                                        // 5
    '  described }',                                       // 6
    '  par_over Both',                                     // 7
  ].join('\n'), 'mermaid');
  expectTokens(m, [
    [1, '@{', 'annotation'], [1, '"type"', 'string'], [1, '"queue"', 'string'], [1, '}', 'annotation'], [1, 'as', 'keyword'],
    [2, '()-->>', 'operator.arrow'], [2, 'wrap:', 'keyword.modifier'], [2, 'a long text', 'string'],
    [2, ';', 'delimiter'], [2, '->>()', 'operator.arrow'],
    [3, '# a comment', 'comment'], [4, 'accTitle', 'keyword'], [4, 'The title', 'string'], [5, 'accDescr', 'keyword'],
    [6, 'described', 'string'], [6, '}', 'delimiter.bracket'], [7, 'par_over', 'keyword.block'],
  ], 'mermaid');
  const p = await tokens([
    '@startuml',                                           // 0
    'left header Page %page% of %lastpage%',               // 1
    'mainframe The frame',                                 // 2
    '{start} A -> B : go <U+221E> %autonumber%',           // 3
    '& B -> C : at once',                                  // 4
    '/ note over C : aligned',                             // 5
    'newpage Two',                                         // 6
    'participant S << (C,#ADD1B2) Testable >>',            // 7
    'endfooter',                                           // 8
  ].join('\n'), 'plantuml');
  expectTokens(p, [
    [1, 'left', 'keyword'], [1, 'header', 'keyword'], [1, '%page%', 'string.escape'], [1, '%lastpage%', 'string.escape'],
    [2, 'mainframe', 'keyword'], [2, 'The frame', 'string'],
    [3, '{start}', 'annotation'], [3, '->', 'operator.arrow'], [3, '<U+221E>', 'string.escape'], [3, '%autonumber%', 'string.escape'],
    [4, '&', 'keyword.modifier'], [4, '->', 'operator.arrow'],
    [5, '/', 'keyword.modifier'], [5, 'note', 'keyword'], [5, 'aligned', 'string'],
    [6, 'newpage', 'keyword'], [6, 'Two', 'string'], [7, '<< (C,#ADD1B2) Testable >>', 'annotation'], [8, 'endfooter', 'keyword'],
  ], 'plantuml');
});

test('a message text ends with its line: the next line starts fresh', async () => {
  // Each pair: a line that ends inside a text, then a line whose arrow must be an arrow again.
  const cases = [
    ['mermaid', 'sequenceDiagram\nA->>B: text ends here\nB->>A: back'],
    ['mermaid', 'sequenceDiagram\nloop forever\nB->>A: back'],
    ['plantuml', 'A -> B : text **open\nB -> A : back'],
    ['plantuml', 'title Something\nB -> A : back'],
    ['plantuml', 'skinparam monochrome true\nB -> A : back'],
  ];
  for (const [notation, doc] of cases) {
    const t = await tokens(doc, notation);
    const last = t.length - 1;
    expectTokens(t, [[last, notation === 'mermaid' ? '->>' : '->', 'operator.arrow'], [last, 'back', 'string']], doc);
  }
});
