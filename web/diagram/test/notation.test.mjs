// The notations' documented statements: each reads into the model it stands for, never into labels or
// participants made of its syntax, and the drawing places what it adds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { core } from './core.mjs';

const mmd = body => core.parse(`sequenceDiagram\n${body}`);
const puml = body => core.parse(`@startuml\n${body}\n@enduml`);
const messages = d => d.events.filter(e => e.type === 'message');
const parts = d => d.participants.map(p => [p.id, p.label, p.kind]);
const spans = (text, notation = 'plantuml') =>
  core.richText(text, notation).map(l => l.map(s => Object.fromEntries(Object.entries(s).filter(([k]) => k !== 'w'))));

// [feature, parse, what the model holds]
const FEATURES = [
  ['mermaid: participant types in metadata, with `as` and inline aliases', () => mmd([
    'participant A@{ "type" : "boundary" }', 'participant C@{ "type" : "control" } as Ctrl', 'participant E@{"type":"entity"}',
    'participant D@{ "type": "database", "alias": "Store" }', 'participant K@{ "type" : "collections" }',
    'participant Q@{ "type" : "queue" }', 'actor U@{ "type" : "actor" }', 'A->>Q: hi',
  ].join('\n')), d => assert.deepEqual(parts(d), [
    ['A', 'A', 'boundary'], ['C', 'Ctrl', 'control'], ['E', 'E', 'entity'], ['D', 'Store', 'database'],
    ['K', 'K', 'collections'], ['Q', 'Q', 'queue'], ['U', 'U', 'actor'],
  ])],
  ['mermaid: central connections `()` at either end of the arrow', () => mmd(
    'Alice->>()John: a\nAlice()->>John: b\nJohn()->>()Alice: c\nAlice ()-->> Bob: d',
  ), d => {
    assert.deepEqual(messages(d).map(m => [m.from, m.to, !!m.tailCircle, !!m.headCircle, m.text]), [
      ['Alice', 'John', false, true, 'a'], ['Alice', 'John', true, false, 'b'], ['John', 'Alice', true, true, 'c'],
      ['Alice', 'Bob', true, false, 'd'],
    ]);
    assert.deepEqual(parts(d).map(p => p[0]), ['Alice', 'John', 'Bob']);
  }],
  ['mermaid: `;` separates statements, except where it closes an entity code', () => mmd(
    'participant A; participant B\nA->>B: I #9829; you; B->>A: me #59; too;',
  ), d => {
    assert.deepEqual(parts(d).map(p => p[0]), ['A', 'B']);
    assert.deepEqual(messages(d).map(m => [m.from, m.text, m.line]), [['A', 'I #9829; you', 2], ['B', 'me #59; too', 2]]);
  }],
  ['mermaid: `#` comments run to the end of the line', () => mmd('# a comment; A->>B: not drawn\nA->>B: x\n  # indented'),
    d => assert.deepEqual(messages(d).map(m => m.text), ['x'])],
  ['mermaid: `wrap:` and `nowrap:` before message and note texts', () => mmd(
    'A->>B: wrap: long text\nA->>B:nowrap: kept\nNote over A: wrap: note',
  ), d => {
    assert.deepEqual(messages(d).map(m => [m.text, !!m.wrap]), [['long text', true], ['kept', false]]);
    assert.deepEqual([d.events[2].text, d.events[2].wrap], ['note', true]);
  }],
  ['mermaid: accTitle and accDescr, on one line and as a block', () => mmd(
    'accTitle: The title\naccDescr: one line\nA->>B: x\naccDescr {\n  first\n  second\n}\nB->>A: y',
  ), d => {
    assert.equal(d.accTitle, 'The title');
    assert.equal(d.accDescr, 'first\nsecond');
    assert.deepEqual(messages(d).map(m => [m.text, m.line]), [['x', 3], ['y', 8]]);
  }],
  ['mermaid: front matter before the header gives the title, its settings change nothing', () => core.parse(
    '---\ntitle: "Front page"\nconfig:\n  theme: dark\n---\nsequenceDiagram\nA->>B: x',
  ), d => {
    assert.equal(d.title, 'Front page');
    assert.deepEqual(messages(d).map(m => [m.text, m.line]), [['x', 6]]);
    assert.ok(!d.hideFootbox);
  }],
  ['mermaid: front matter after blank lines and a comment', () => core.parse('\n%% about\n---\ntitle: T\n---\n\nsequenceDiagram\nA->>B: x'),
    d => assert.deepEqual([d.title, messages(d).map(m => m.line)], ['T', [7]])],
  ['mermaid: settings in the front matter: no participants at the foot, numbers, texts aligned', () => core.parse(
    '---\nconfig:\n  sequence:\n    mirrorActors: false\n    showSequenceNumbers: true\n    messageAlign: left\n---\nsequenceDiagram\nA->>B: x\nB->>A: y',
  ), d => {
    assert.equal(d.hideFootbox, true);
    assert.deepEqual(messages(d).map(m => m.number), ['1', '2']);
    assert.equal(d.skin.sequencemessagealign, 'left');
  }],
  ['mermaid: a directive with `;` inside is read whole', () => core.parse(
    "%%{init: {'theme': 'dark'; 'sequence': {'mirrorActors': false}}}%%\nsequenceDiagram\nA->>B: x; B->>A: y",
  ), d => {
    assert.equal(d.hideFootbox, true);
    assert.deepEqual(messages(d).map(m => m.text), ['x', 'y']);
  }],
  ['mermaid: par_over opens a parallel block with `and` branches', () => mmd('par_over Overlap\nA->>B: x\nand two\nB->>A: y\nend'),
    d => assert.deepEqual(d.events.map(e => [e.type, e.kind ?? e.label ?? e.text]),
      [['group', 'par'], ['message', 'x'], ['else', 'two'], ['message', 'y'], ['end', undefined]])],

  ['plantuml: stereotypes and spots', () => puml(
    'participant "Famous Bob" as Bob << Generated >>\nparticipant Alice << (C,#ADD1B2) Testable >>\nparticipant S << (X) >>\nBob -> Alice',
  ), d => assert.deepEqual(d.participants.map(p => [p.id, p.label, p.stereotype, p.spot]), [
    ['Bob', 'Famous Bob', 'Generated', undefined], ['Alice', 'Alice', 'Testable', { char: 'C', color: '#ADD1B2' }],
    ['S', 'S', undefined, { char: 'X' }],
  ])],
  ['plantuml: header, footer, caption, legend, one line and as blocks', () => puml(
    'header Page %page% of %lastpage%\nleft footer\nfoot\nend footer\ncaption figure 1\nlegend right\n  Short\nendlegend\nA -> B',
  ), d => assert.deepEqual([d.header, d.footer, d.caption, d.legend], ['Page %page% of %lastpage%', 'foot', 'figure 1', 'Short'])],
  ['plantuml: newpage with and without a title', () => puml('A -> B\nnewpage\nB -> A\nnewpage Part two'),
    d => assert.deepEqual(d.events.filter(e => e.type === 'newpage').map(e => [e.text, e.line]), [['', 2], ['Part two', 4]])],
  ['plantuml: mainframe', () => puml('mainframe This is a **mainframe**\nA -> B'), d => assert.equal(d.mainframe, 'This is a **mainframe**')],
  ['plantuml: aligned notes `/ note`', () => puml('note over A : one\n/ note over B : two'),
    d => assert.deepEqual(d.events.map(e => [e.targets[0], e.text, !!e.aligned]), [['A', 'one', false], ['B', 'two', true]])],
  ['plantuml: nested boxes', () => puml('box Outer\nparticipant A\nbox Inner #Pink\nparticipant B\nend box\nparticipant C\nend box\nparticipant D'),
    d => {
      assert.deepEqual(d.boxes.map(b => [b.label, b.parent, b.color]), [['Outer', undefined, undefined], ['Inner', 0, 'pink']]);
      assert.deepEqual(d.participants.map(p => [p.id, p.box]), [['A', 0], ['B', 1], ['C', 0], ['D', undefined]]);
    }],
  ['plantuml: anchors and durations', () => puml('{start} A -> B : go\nB -> A\n{end} B -> A : done\n{start} <-> {end} : some time'),
    d => {
      assert.deepEqual(messages(d).map(m => m.anchor), ['start', undefined, 'end']);
      assert.deepEqual(d.events.at(-1), { type: 'duration', from: 'start', to: 'end', text: 'some time', line: 4 });
    }],
  ['plantuml: parallel messages `&`', () => puml('A -> B : one\n& B -> C : two'),
    d => assert.deepEqual(messages(d).map(m => [m.from, m.to, !!m.parallel]), [['A', 'B', false], ['B', 'C', true]])],
  ['plantuml: an alias declared inside a message', () => puml(
    'Alice -> "Bob()" : Hello\n"Bob()" -> "This is very\\nlong" as Long\nLong --> "Bob()" : ok\nLong -> Other as "Other one"',
  ), d => {
    assert.deepEqual(parts(d), [['Alice', 'Alice', 'participant'], ['Bob()', 'Bob()', 'participant'],
      ['Long', 'This is very\\nlong', 'participant'], ['Other', 'Other one', 'participant']]);
    assert.deepEqual(messages(d).map(m => `${m.from}>${m.to}`), ['Alice>Bob()', 'Bob()>Long', 'Long>Bob()', 'Long>Other']);
  }],
  ['plantuml: %autonumber% in a message or note text', () => puml(
    'note over A : none yet %autonumber%\nautonumber 10\nA -> B : first\nnote right : after %autonumber%\nA -> B : number %autonumber% here\nnote left\n<U+0025>autonumber<U+0025> is %autonumber%\nend note'),
  d => {
    assert.deepEqual(messages(d).map(m => m.text), ['first', 'number 11 here']);
    assert.deepEqual(d.events.filter(e => e.type === 'note').map(e => e.text), ['none yet ', 'after 10', '<U+0025>autonumber<U+0025> is 11']);
  }],
  ['plantuml: short arrows `?->` and `->?` from and to the border, decorated at the border end', () => puml(
    '?-> A : in\nA ->? : out\n[-> A : long\n?x-> A\n?o->o A\nA x<->x?\nA o->?'),
  d => {
    assert.deepEqual(messages(d).map(m => [m.from, m.to, !!m.short]), [['[', 'A', true], ['A', ']', true], ['[', 'A', false],
      ['[', 'A', true], ['[', 'A', true], ['A', ']', true], ['A', ']', true]]);
    assert.deepEqual(d.participants.map(p => p.id), ['A']);
    assert.deepEqual(messages(d).slice(3).map(m => [m.head, m.tail, !!m.headCircle, !!m.tailCircle]), [
      ['cross', 'none', false, false], ['filled', 'none', true, true], ['cross', 'cross', false, false], ['filled', 'none', false, true],
    ]);
  }],
  ['plantuml: a name of several lines, and a participant named like a keyword', () => puml(
    'participant Participant [\n  =Title\n  ----\n  ""SubTitle""\n]\nParticipant -> Bob',
  ), d => {
    assert.deepEqual(parts(d), [['Participant', '=Title\\n----\\n""SubTitle""', 'participant'], ['Bob', 'Bob', 'participant']]);
    assert.equal(d.participants[0].line, 1);
    assert.equal(messages(d).length, 1);
  }],
  ['plantuml: slanted arrows, the number beside the end that lies lower', () => puml('A ->(10) B: a\nA (20)<- B: b\nA -> B\n& B ->(5) C: c'),
    d => assert.deepEqual(messages(d).map(m => [m.from, m.to, m.text, m.slant]),
      [['A', 'B', 'a', 10], ['A', 'B', 'b', -20], ['A', 'B', '', undefined], ['B', 'C', 'c', 5]])],
  ['plantuml: a participant\'s stereotype, order and colour in either order after its name', () => puml(
    'participant "Billing" as B <<service>> order 5 #LightBlue\nparticipant "Store" as S <<db>> #c0c0c0 order 2\n' +
    'participant Q #red <<queue>>\nparticipant "Cache" as C order 1 <<mem>>\nB -> S'),
  d => assert.deepEqual(d.participants.map(p => [p.id, p.label, p.stereotype, p.order, p.color]), [
    ['Q', 'Q', 'queue', undefined, 'red'], ['C', 'Cache', 'mem', 1, undefined], ['S', 'Store', 'db', 2, '#c0c0c0'],
    ['B', 'Billing', 'service', 5, 'lightblue'],
  ])],
  ['plantuml: `return` right after a message that opened no bar answers it', () => puml('A -> B : ask\nreturn answer\nB -> C : go'),
    d => {
      assert.deepEqual(messages(d).map(m => [m.from, m.to, m.text, m.style, !!m.isReturn]),
        [['A', 'B', 'ask', 'solid', false], ['B', 'A', 'answer', 'dotted', true], ['B', 'C', 'go', 'solid', false]]);
      assert.ok(!d.events.some(e => e.type === 'deactivate'));
    }],
  ['plantuml: a `group` label with a link keeps it; a second label in brackets stays one', () => puml(
    'group check [[https://g.example.org group link]]\nA -> B\nend\ngroup [[https://h.example.org]]\nA -> B\nend\n' +
    'group check [second [[https://i.example.org x]]]\nA -> B\nend\ngroup plain [aside]\nA -> B\nend'),
  d => assert.deepEqual(d.events.filter(e => e.type === 'group').map(g => [g.label, g.secondLabel]), [
    ['check [[https://g.example.org group link]]', undefined], ['[[https://h.example.org]]', undefined],
    ['check', 'second [[https://i.example.org x]]'], ['plain', 'aside'],
  ])],
  ['plantuml: skinparam lifelineStrategy', () => puml('skinparam lifelineStrategy solid\nA -> B'),
    d => assert.equal(d.skin.lifelinestrategy, 'solid')],
  ['plantuml: links on participants, in their declared place, and in message and note texts', () => puml(
    'participant "Payment gateway" as GW [[https://wiki.example/gw]]\nparticipant Bank [[https://bank.example{The bank} home]] #lightblue\n' +
    'actor "U [[x]]" as U\nClient -> GW : score [[https://x{tip} see risk doc]]\nnote over GW : [[https://n.example]]'),
  d => {
    assert.deepEqual(d.participants.map(p => [p.id, p.label, p.link, p.tip, p.color]), [
      ['GW', 'Payment gateway', 'https://wiki.example/gw', undefined, undefined],
      ['Bank', 'Bank', 'https://bank.example', 'The bank', 'lightblue'],
      ['U', 'U [[x]]', undefined, undefined, undefined], ['Client', 'Client', undefined, undefined, undefined]]);
    const texts = d.events.filter(e => e.type === 'message' || e.type === 'note').map(e => spans(e.text));
    assert.deepEqual(texts, [[[{ text: 'score ' }, { text: 'see risk doc', link: 'https://x', tip: 'tip' }]],
      [[{ text: 'https://n.example', link: 'https://n.example' }]]]);
  }],
];

test('each documented statement of both notations reads into the model, never into names or labels', () => {
  for (const [feature, run, check] of FEATURES) {
    const { diagram, errors } = run();
    assert.deepEqual(errors, [], feature);
    check(diagram);
    // no syntax of the statement ends up as a participant or a label
    const syntax = diagram.notation === 'mermaid' ? /@\{|\(\)|[;#]/ : /<<|>>|^[&/{]|%autonumber%|\sas\s/;
    for (const p of diagram.participants) assert.ok(!syntax.test(p.id + p.label), `${feature}: ${p.id}`);
    for (const m of messages(diagram)) assert.ok(!/^(no)?wrap:|%autonumber%|^\(\)/.test(m.text), `${feature}: ${m.text}`);
  }
});

test('a `return` with no open call answers the last message, past notes, dividers, delays, spaces, refs and frame lines; ' +
     'a cross or a circle comes back', () => {
  // [lines between the message and its answer, the message, lines after the answer]
  const cases = [
    ['', 'A -> B : ask'], ['', 'A -> A : think'], ['note right : aside', 'A -> B : ask'], ['note over B : aside', 'A -> A : think'],
    ['note left\ntwo\nlines\nend note', 'A -> B : ask'], ['== later ==', 'A -> B : ask'], ['...', 'A -> B : ask'],
    ['... 5 minutes ...', 'A -> A : think'], ['|||', 'A -> B : ask'], ['||45||', 'A -> B : ask'],
    ['note over A : n\n|||\n== d ==\n...', 'A -> B : ask'], ['', 'A ->x B : ask'], ['|||', 'A -->x B : ask'],
    // a ref over the callee and others, on one line or as a block
    ['ref over B, C : look it up', 'A -> B : ask'], ['ref over A, B\ntwo\nlines\nend ref', 'A -> A : think'],
    // the first line inside a frame, of its first branch or of a later one; the line after a frame's end
    ['alt found', 'A -> B : ask', 'end'], ['opt', 'A -> B : ask', 'end'], ['loop 3 times', 'A -> B : ask', 'end'],
    ['group batch [nightly]', 'A -> B : ask', 'end'], ['critical\nnote over B : n', 'A -> B : ask', 'end'],
    ['else not found', 'alt found\nA -> B : ask', 'end'], ['end', 'loop 3 times\nA -> B : ask'],
    ['end\nref over B : r', 'opt\nA -> B : ask'],
    // the circle of `->o` comes back on the answer
    ['', 'A ->o B : ask'], ['alt ok', 'A -->o B : ask', 'end'], ['ref over B, C : r', 'A -o B : ask'],
  ];
  for (const [between, message, after] of cases) {
    const text = [message, between, 'return answer', after, 'B -> C : go'].filter(Boolean).join('\n');
    const { diagram, errors } = puml(text);
    assert.deepEqual(errors, [], text);
    const [call, answer, next] = messages(diagram);
    assert.deepEqual([answer.from, answer.to, answer.text, answer.style, !!answer.isReturn], [call.to, call.from, 'answer', 'dotted', true], text);
    assert.equal(answer.head, call.head === 'none' ? 'open' : call.head, text);
    assert.equal(!!answer.headCircle, !!call.headCircle, text);
    assert.equal(next.text, 'go', text);
    assert.ok(!diagram.events.some(e => e.type === 'deactivate'), text);
  }
  // an answer to a call that opened a bar keeps its cross or circle as well, and closes the bar
  for (const [arrow, head, circle] of [['->x', 'cross', false], ['->o', 'filled', true]]) {
    const { diagram } = puml(`A ${arrow} B ++ : ask\nalt ok\nreturn answer\nend`);
    assert.deepEqual(messages(diagram).map(m => [m.head, !!m.headCircle]), [[head, circle], [head, circle]], arrow);
    assert.deepEqual(diagram.events.slice(-2).map(e => e.type), ['deactivate', 'end'], arrow);
  }
  // still refused: before any message, after an answer, and after a message from or to the border
  for (const text of ['alt\nreturn x\nend', 'A -> B : ask\nreturn yes\nalt\nreturn again\nend', '[-> B : in\nloop\nreturn x\nend']) {
    assert.deepEqual(puml(text).errors.map(e => e.message), ['“return” without an active call'], text);
  }
});

test('creole markup of the guide becomes styled runs', () => {
  const cases = [
    ['~~waved~~', [{ text: 'waved', wave: true }]],
    ['--strike--', [{ text: 'strike', strike: true }]],
    ['<back:cadetblue>b</back>', [{ text: 'b', back: 'cadetblue' }]],
    ['<size:18>big</size>', [{ text: 'big', size: 18 }]],
    ['<w:#FF33FF>w</w> <w>x</w>', [{ text: 'w', wave: true, waveColor: '#FF33FF' }, { text: ' ' }, { text: 'x', wave: true }]],
    ['<color:red>r</color> <color #118888>g</color>', [{ text: 'r', color: 'red' }, { text: ' ' }, { text: 'g', color: '#118888' }]],
    ['<u:red>u</u> <s:#00f>s</strike> <u>v</u>', [{ text: 'u', underline: true, underlineColor: 'red' }, { text: ' ' },
      { text: 's', strike: true, strikeColor: '#00f' }, { text: ' ' }, { text: 'v', underline: true }]],
    ['<U+221E> <u+1F600>', [{ text: '∞ 😀' }]],
    ['<U+D800> <size:x>', [{ text: '<U+D800> ' }, { text: '<size:x>' }]],
    // `~` makes the markup after it text
    ['~**not bold~** and ~--force', [{ text: '**not bold** and --force' }]],
    ['~[[no link]] ~<b>x~</b> ~~ a~', [{ text: '[[no link]] <b>x</b> ~ a~' }]],
    // a strike of any letters; icons by name, an unknown one as written
    ['--через-- <&check> <&x> <&nope>', [{ text: 'через', strike: true }, { text: ' \u2713 \u2717 <&nope>' }]],
    // a strike that starts at a sign; `~~~~` is two escaped `~`; a `~` before what is no markup stays
    ['--§11 gone-- a --> b --> c', [{ text: '§11 gone', strike: true }, { text: ' a --> b --> c' }]],
    ['~~~~', [{ text: '~~' }]],
    ['a ~= b ~| c', [{ text: 'a ~= b ~| c' }]],
    ['[[ https://x.example label]]', [{ text: 'label', link: 'https://x.example' }]],
    ['<&lock-locked><&key><&people><&cart><&trash><&calendar><&globe><&bug><&timer><&terminal><&cloud-upload>',
      [{ text: '\u22a0\u26b7\u263a\u263a\u22ce\u2327\u25a6\u2641\u2623\u25f4>_\u2601\u2191' }]],
    // the bell, the wifi and the open lock are drawn as their shapes over a blank
    ['<&lock-unlocked> <&cloud-download> <&bell> <&wifi> <&signal>', [{ text: '\u2003', icon: 'lock-unlocked' },
      { text: ' \u2601\u2193 ' }, { text: '\u2003', icon: 'bell' }, { text: ' ' }, { text: '\u2003', icon: 'wifi' }, { text: ' \u2582\u2584\u2586' }]],
    // links: the label (or the address) as the link's text; a `[[` without an address stays text
    ['[[https://a.example/b?c=1]] **[[mailto:x@y.example mail]]** [[ no]] [[x{open]]',
      [{ text: 'https://a.example/b?c=1', link: 'https://a.example/b?c=1' }, { text: ' ' },
       { text: 'mail', link: 'mailto:x@y.example', bold: true }, { text: ' [[ no]] [[x{open]]' }]],
  ];
  for (const [text, want] of cases) assert.deepEqual(spans(text), [want], text);
  // separators, headings and lists: their marks become lines, weight and bullets, not text
  assert.deepEqual(spans('= Title\\n----\\n====\\n* one\\n** two\\n# a\\n# b\\n**bold** x'), [
    [{ text: 'Title', bold: true, size: 20 }], [{ text: '', rule: 'solid' }], [{ text: '', rule: 'double' }],
    [{ text: '• ' }, { text: 'one' }], [{ text: '\u00a0\u00a0\u00a0• ' }, { text: 'two' }],
    [{ text: '1. ' }, { text: 'a' }], [{ text: '2. ' }, { text: 'b' }], [{ text: 'bold', bold: true }, { text: ' x' }],
  ]);
  // among other lines, a line inside a pair of separator marks is a separator with a title; alone it is struck through
  assert.deepEqual(spans('a\\n--saved 1.2 MB--\\n..**wait**..'), [
    [{ text: 'a' }], [{ text: '', rule: 'solid' }, { text: 'saved 1.2 MB' }], [{ text: '', rule: 'dotted' }, { text: 'wait', bold: true }],
  ]);
  assert.deepEqual(spans('--saved--'), [[{ text: 'saved', strike: true }]]);
  // a table row: a run opens each cell, a head cell is bold
  assert.deepEqual(spans('|= Check |= Result |\\n| lint | //pass// |'), [
    [{ text: '', cell: 0 }, { text: 'Check', bold: true }, { text: '', cell: 1 }, { text: 'Result', bold: true }],
    [{ text: '', cell: 0 }, { text: 'lint' }, { text: '', cell: 1 }, { text: 'pass', italic: true }],
  ]);
  // backslashes inside ""…"" are text; outside they still break lines
  assert.deepEqual(spans('""C:\\new\\n"" a\\nb'), [[{ text: 'C:\\new\\n', mono: true }, { text: ' a' }], [{ text: 'b' }]]);
});

test('what the page cannot draw is named with its line, never drawn as text', () => {
  const cases = [
    [mmd('participant Q@{ "type" : "cloud" }'), 1, /unknown participant type “cloud”/],
    [mmd('participant Q@{ "type" : "queue"'), 1, /never closed/],
    [mmd('participant Q@{ "type" : "queue" } Queue'), 1, /could not read/],
    [mmd('A->>B: x; what is this'), 1, /could not read “what is this”/],
    [core.parse('---\ntitle: x\n---\nsequenceDiagram\n---\nA->>B: y'), 4, /could not read “---”/],
    [core.parse('---\ntitle: x\nsequenceDiagram\nA->>B: y'), 0, /./],
    [puml('!include foo.puml\nA -> B'), 1, /could not read “!include foo.puml”/],
    [puml('A ->(ten) B : slanted'), 1, /could not read/],
    [puml('{start} A -> B\n{start} <-> {nowhere} : x'), 2, /no message is anchored as “\{nowhere\}”/],
    [puml('header\nnever closed'), 1, /never closed with “endheader”/],
    [puml('A -> B\n<style>\nsequenceDiagram {\n  LineColor red\n}\n</style>\nB -> A'), 2, /“<style>” sheets are not drawn/],
  ];
  for (const [{ diagram, errors }, line, re] of cases) {
    assert.equal(errors[0]?.line, line, String(re));
    assert.match(errors[0].message, re);
    for (const p of diagram.participants) assert.ok(!/[@{}()!<>]/.test(p.id), p.id);
  }
});

const lay = text => {
  const r = core.parse(text);
  assert.deepEqual(r.errors, []);
  return core.layout(r.diagram, core.defaultTheme, core.approxMeasure);
};
const xmlOf = L => core.toXml(core.render(L));

test('the drawing places what the statements add', () => {
  // `&` shares the row of the message before; `/ note` the row of the note before
  let L = lay('@startuml\nA -> B : one\n& B -> C : two\nC -> A : three\nnote over A : n1\n/ note over C : n2\nA -> B : after\n@enduml');
  const [one, two, three, after] = L.items.filter(i => i.k === 'message');
  assert.equal(two.y, one.y);
  assert.ok(three.y > one.y);
  const [n1, n2] = L.items.filter(i => i.k === 'note');
  assert.equal(n2.y, n1.y);
  assert.ok(after.y > n1.y + n1.h);
  // a note beside a message that creates its receiver stays clear of the new head
  for (const kind of ['participant', 'control', 'actor']) {
    L = lay(`@startuml\nA -> B : hi\ncreate ${kind} Cee\nB -> Cee\nnote right : beside\nCee <- A : back\nnote left : other side\n@enduml`);
    const cee = L.participants.find(b => b.p.id === 'Cee');
    const [right, left] = L.items.filter(i => i.k === 'note');
    assert.ok(right.x >= cee.cx + cee.w / 2, `${kind}: ${right.x} < ${cee.cx + cee.w / 2}`);
    assert.ok(left.x + left.w <= L.participants[0].cx, kind);
  }
  // notes on one row stay clear of each other, however wide, on either side of their lifelines
  const rows = [
    'note over A : a rather wide first note\n/ note over B : a rather wide second note',
    'note over B : a rather wide first note\n/ note over A : a rather wide second note',
    'note right of A : a rather wide first note\n/ note left of C : a rather wide second note',
    'note over A, B : a rather wide first note over two\n/ note right of C : a rather wide second note',
  ];
  for (const row of rows) {
    L = lay(`@startuml\nparticipant A\nparticipant B\nparticipant C\n${row}\n@enduml`);
    const [m1, m2] = L.items.filter(i => i.k === 'note').sort((p, q) => p.x - q.x);
    assert.equal(m1.y, m2.y, row);
    assert.ok(m1.x + m1.w <= m2.x, `${row}: ${m1.x + m1.w} > ${m2.x}`);
  }

  // a duration runs from its first anchored message to its second, just left of where they begin
  L = lay('@startuml\n{a} A -> B : go\nB -> A\n{b} B -> A : done\n{a} <-> {b} : some time\n@enduml');
  const ms = L.items.filter(i => i.k === 'message');
  const dur = L.items.find(i => i.k === 'duration');
  assert.deepEqual([dur.y1, dur.y2], [ms[0].y, ms[2].y]);
  assert.ok(dur.x < Math.min(ms[0].x1, ms[2].x2) && dur.x > Math.min(ms[0].x1, ms[2].x2) - 20 && dur.x - dur.text.width > L.minX);

  // nested boxes: the outer one holds the inner one and its own members
  L = lay('@startuml\nbox Outer\nparticipant A\nbox Inner #Pink\nparticipant B\nend box\nend box\nA -> B\n@enduml');
  const [outer, inner] = ['Outer', 'Inner'].map(t => L.items.find(i => i.k === 'box' && i.label.lines[0][0].text === t));
  assert.ok(outer.x < inner.x && outer.x + outer.w > inner.x + inner.w && outer.y < inner.y && outer.y + outer.h > inner.y + inner.h);
  assert.ok(L.items.indexOf(outer) < L.items.indexOf(inner), 'the outer box is drawn under the inner one');
  assert.ok(inner.x < L.participants[1].cx - L.participants[1].w / 2 && outer.x < L.participants[0].cx - L.participants[0].w / 2);

  // stereotype above the name, spot beside it; the head grows for them
  L = lay('@startuml\nparticipant Alice << (C,#ADD1B2) Testable >>\nparticipant Bob\nAlice -> Bob\n@enduml');
  const [alice, bob] = L.participants;
  assert.deepEqual(alice.label.lines.map(l => l.map(s => s.text).join('')), ['«Testable»', 'Alice']);
  for (const [skin, want] of [['skinparam guillemet false', ['<< Testable >>', 'Alice']], ['skinparam stereotypePosition bottom', ['Alice', '«Testable»']]]) {
    const [p] = lay(`@startuml\n${skin}\nparticipant Alice << Testable >>\n@enduml`).participants;
    assert.deepEqual(p.label.lines.map(l => l.map(s => s.text).join('')), want, skin);
  }
  assert.ok(alice.h > bob.h && alice.w > alice.label.width + 22);
  let xml = xmlOf(L);
  assert.match(xml, /class="spot-circle"[^>]*style="fill:#ADD1B2"/);
  assert.match(xml, /class="spot-letter"[^>]*>C</);

  // page texts: the header right above everything, footers per page below, the frame around all
  L = lay('@startuml\nheader Page %page% of %lastpage%\nfooter Footer %page%\nmainframe Frame\nA -> B\nnewpage Two\nB -> A\n@enduml');
  xml = xmlOf(L);
  for (const t of ['Page 1 of 2', 'Page 2 of 2', 'Footer 1', 'Footer 2', 'Frame', 'Two']) assert.ok(xml.includes(`>${t}<`), t);
  assert.ok(!xml.includes('%page%') && !xml.includes('%lastpage%'));
  const frame = L.items.find(i => i.k === 'mainframe');
  const footers = L.items.filter(i => i.k === 'pagetext' && i.what === 'footer');
  const header = L.items.filter(i => i.k === 'pagetext' && i.what === 'header').sort((a, b) => a.y - b.y)[0];
  assert.ok(header.y + header.text.height <= frame.y, 'the header sits above the frame');
  for (const b of L.participants) assert.ok(b.headTop > frame.y && b.cx > frame.x && b.cx < frame.x + frame.w);
  assert.ok(footers.at(-1).y >= frame.y + frame.h && footers.at(-1).y + footers.at(-1).text.height <= L.height);
  const page = L.items.find(i => i.k === 'newpage');
  assert.ok(footers[0].y < page.y && page.y < L.items.filter(i => i.k === 'message')[1].y);

  // a short arrow starts beside its participant, a border arrow at the border
  L = lay('@startuml\nparticipant X\nparticipant A\n?-> A : in\n[-> A : far\n@enduml');
  const [shortIn, farIn] = L.items.filter(i => i.k === 'message');
  assert.ok(shortIn.x1 > farIn.x1 + 40 && shortIn.x1 > L.participants[0].cx && shortIn.x2 === farIn.x2);

  // a slanted arrow: its line and head end lower at the side the number stood beside, and the next row starts below
  L = lay('@startuml\nA ->(30) B: down\nA (30)<- B: up\nA -> B\n@enduml');
  const [down, up, flat] = L.items.filter(i => i.k === 'message');
  assert.ok(up.y >= down.y + 30 && flat.y >= up.y + 10, 'the rows below a slanted arrow start under its lower end');
  xml = xmlOf(L);
  const r1 = v => Math.round(v * 10) / 10;
  assert.ok(xml.includes(`x1="${r1(down.x1)}" y1="${r1(down.y)}" x2="${r1(down.x2)}" y2="${r1(down.y + 30)}"`));
  assert.ok(xml.includes(`y1="${r1(up.y)}" x2="${r1(up.x2)}" y2="${r1(up.y - 30)}"`));
  assert.match(xml, new RegExp(`rotate\\(\\d+(\\.\\d)? ${r1(down.x2)} ${r1(down.y + 30)}\\)"><path class="arrowhead" d="M${r1(down.x2)},${r1(down.y + 30)}`));

  // where a message's text sits: along the arrow as `sequenceMessageAlign` says, below answers when asked
  const side = (it) => {
    const left = it.anchor === 'middle' ? it.tx - it.text.width / 2 : it.tx;
    const lo = Math.min(it.x1, it.x2), hi = Math.max(it.x1, it.x2);
    return left - lo < 12 ? 'left' : hi - (left + it.text.width) < 12 ? 'right' : 'centre';
  };
  const aligned = [
    ['', ['centre', 'centre', 'centre'], [false, false, false]],
    ['skinparam sequenceMessageAlign right', ['right', 'right', 'right'], [false, false, false]],
    ['skinparam sequenceMessageAlign left', ['left', 'left', 'left'], [false, false, false]],
    ['skinparam sequenceMessageAlign direction', ['left', 'right', 'right'], [false, false, false]],
    ['skinparam sequence {\nMessageAlign reverseDirection\n}', ['right', 'left', 'left'], [false, false, false]],
    ['skinparam responseMessageBelowArrow true', ['centre', 'centre', 'centre'], [false, true, true]],
  ];
  for (const [skin, sides, below] of aligned) {
    L = lay(`@startuml\n${skin}\nparticipant A\nparticipant B\nA -> B : a text\nA <- B : back\nB -> A : answer\n@enduml`);
    const ms = L.items.filter(i => i.k === 'message');
    assert.deepEqual(ms.map(side), sides, skin);
    assert.deepEqual(ms.map(m => m.ty > m.y), below, skin);
    for (let i = 1; i < ms.length; i++) assert.ok(ms[i].ty >= Math.max(ms[i - 1].y, ms[i - 1].ty + ms[i - 1].text.height), `${skin}: rows apart`);
  }

  // a legend on the side it names; strict UML draws a synchronous head filled, an asynchronous one open
  L = lay('@startuml\nlegend right\n  Short\nendlegend\nparticipant A\nparticipant B\nparticipant C\nA -> C\n@enduml');
  const legend = L.items.find(i => i.k === 'legend');
  assert.ok(legend.x > L.participants[1].cx && legend.x + legend.w <= L.minX + L.width);
  xml = xmlOf(lay('@startuml\nskinparam style strictuml\nA -> B\nA ->> B\n@enduml'));
  assert.equal(xml.match(/class="arrowhead"/g)?.length, 1);
  assert.equal(xml.match(/class="arrowhead open"/g)?.length, 1);

  // solid lifelines, wrapped texts, accessible texts, backgrounds under their runs
  xml = xmlOf(lay('@startuml\nskinparam lifelineStrategy solid\nA -> B : <back:yellow>x</back>\n@enduml'));
  assert.match(xml, /class="lifeline"[^>]*stroke-dasharray:none/);
  assert.match(xml, /class="text-back"[^>]*style="fill:yellow"/);
  L = lay(`sequenceDiagram\naccTitle: T <b>\naccDescr: D\nA->>B: wrap: ${'word '.repeat(40)}\nB->>C: nowrap: ${'word '.repeat(40)}`);
  const [wrapped, kept] = L.items.filter(i => i.k === 'message');
  assert.ok(wrapped.text.lines.length > 3 && kept.text.lines.length === 1);
  assert.match(xmlOf(L), /<title>T &lt;b&gt;<\/title><desc>D<\/desc>/);
});
