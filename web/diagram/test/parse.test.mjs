// Statements of both notations and the model they produce.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { core } from './core.mjs';

const puml = body => core.parse(`@startuml\n${body}\n@enduml`);
const mmd = body => core.parse(`sequenceDiagram\n${body}`);
const messages = r => r.diagram.events.filter(e => e.type === 'message');
const pick = (o, keys) => Object.fromEntries(keys.filter(k => o[k] !== undefined).map(k => [k, o[k]]));

test('notation is detected from the first meaningful line', () => {
  assert.equal(core.detectNotation('\n%% c\nsequenceDiagram\nA->>B: x'), 'mermaid');
  assert.equal(core.detectNotation("' c\n@startuml\nA -> B\n@enduml"), 'plantuml');
  assert.equal(core.detectNotation('graph TD'), null);
  assert.deepEqual(core.parse('  \n').errors, []);
});

test('a text without a header line reads as the PlantUML-style notation', () => {
  const cases = [
    // [text, errors, title, participants]
    ['title "Sequence Diagram"', [], 'Sequence Diagram', 0],
    ['title Flow\nA -> B: x', [], 'Flow', 2],
    ['\n\nhello world', [{ line: 2, message: 'could not read “hello world”' }], undefined, 0],
  ];
  for (const [text, errors, title, participants] of cases) {
    const r = core.parse(text);
    assert.deepEqual(r.errors, errors, text);
    assert.equal(r.diagram.notation, 'plantuml', text);
    assert.equal(r.diagram.title, title, text);
    assert.equal(r.diagram.participants.length, participants, text);
  }
  // The new-document text draws an empty diagram with its title.
  const { diagram } = core.parse('title "Sequence Diagram"');
  const svg = core.toXml(core.render(core.layout(diagram, core.defaultTheme, core.approxMeasure), {}));
  assert.match(svg, /Sequence Diagram/);
});

test('mermaid arrows', () => {
  const cases = [
    ['A->B: t', { style: 'solid', head: 'none', tail: 'none' }],
    ['A-->B: t', { style: 'dotted', head: 'none', tail: 'none' }],
    ['A->>B: t', { style: 'solid', head: 'filled', tail: 'none' }],
    ['A-->>B: t', { style: 'dotted', head: 'filled', tail: 'none' }],
    ['A<<->>B: t', { style: 'solid', head: 'filled', tail: 'filled' }],
    ['A<<-->>B: t', { style: 'dotted', head: 'filled', tail: 'filled' }],
    ['A-xB: t', { style: 'solid', head: 'cross', tail: 'none' }],
    ['A--xB: t', { style: 'dotted', head: 'cross', tail: 'none' }],
    ['A-)B: t', { style: 'solid', head: 'async', tail: 'none' }],
    ['A--)B: t', { style: 'dotted', head: 'async', tail: 'none' }],
  ];
  for (const [line, want] of cases) {
    const r = mmd(line);
    assert.deepEqual(r.errors, [], line);
    const [m] = messages(r);
    assert.deepEqual(pick(m, ['from', 'to', 'text', 'style', 'head', 'tail']), { from: 'A', to: 'B', text: 't', ...want }, line);
  }
});

test('mermaid participants, activations, notes, blocks and numbering', () => {
  const r = mmd([
    '%% comment', 'title Flow', 'participant A as Alice', 'actor U', 'autonumber 10 5',
    'A->>+U: one', 'U-->>-A: two', 'activate A', 'deactivate A', 'Note over A,U: both', 'Note left of A: l',
    'loop every day', 'alt x', 'A->>U: y', 'else z', 'A->>U: w', 'end', 'end', 'autonumber off', 'A->>U: none',
    'link A: Dashboard @ https://example.com', 'rect rgb(1,2,3)', 'A->>U: r', 'end',
  ].join('\n'));
  assert.deepEqual(r.errors, []);
  const d = r.diagram;
  assert.equal(d.title, 'Flow');
  assert.deepEqual(d.participants.map(p => [p.id, p.label, p.kind]), [['A', 'Alice', 'participant'], ['U', 'U', 'actor']]);
  assert.deepEqual(d.events.map(e => e.type), [
    'message', 'activate', 'message', 'deactivate', 'activate', 'deactivate', 'note', 'note',
    'group', 'group', 'message', 'else', 'message', 'end', 'end', 'message', 'group', 'message', 'end',
  ]);
  assert.deepEqual(messages(r).map(m => m.number), ['10', '15', '20', '25', undefined, undefined]);
  // the count runs on through messages numbering left out: a bare `autonumber` goes on from there
  const nums = body => messages(mmd(body)).map(m => m.number);
  for (const [body, want] of [
    ['autonumber 10 10\nA->>B: a\nautonumber off\nA->>B: b\nautonumber\nA->>B: c', ['10', undefined, '30']],
    ['A->>B: a\nautonumber\nA->>B: b\nautonumber off\nA->>B: c\nA->>B: d\nautonumber 5\nA->>B: e', [undefined, '1', undefined, undefined, '5']],
  ]) assert.deepEqual(nums(body), want, body);
  assert.deepEqual(d.events[1], { type: 'activate', id: 'U', line: 6 });
  assert.deepEqual(d.events[3], { type: 'deactivate', id: 'U', line: 7 });
  assert.deepEqual(pick(d.events[6], ['position', 'targets', 'text']), { position: 'over', targets: ['A', 'U'], text: 'both' });
  assert.equal(d.events[16].color, 'rgb(1,2,3)');
});

test('mermaid create, destroy and boxes', () => {
  const r = mmd(['box Purple Team', 'participant A', 'end', 'box Other', 'participant B', 'end',
    'create actor C as Carl', 'A->>C: hi', 'destroy C', 'C-xA: bye'].join('\n'));
  assert.deepEqual(r.errors, []);
  const d = r.diagram;
  assert.deepEqual(d.boxes.map(b => [b.label, b.color]), [['Team', 'purple'], ['Other', undefined]]);
  assert.deepEqual(d.participants.map(p => [p.id, p.box]), [['A', 0], ['B', 1], ['C', undefined]]);
  assert.equal(d.participants[2].createdAt, 0);
  assert.equal(messages(r)[0].createTarget, true);
  assert.deepEqual(d.events.at(-1), { type: 'destroy', id: 'C', line: 10 });
});

test('mermaid errors name the line', () => {
  const cases = [
    ['A->>B: ok\nthis is nonsense', 2, /could not read “this is nonsense”/],
    ['loop x\nA->>B: y', 1, /never closed/],
    ['end', 1, /without an open block/],
    ['else nope', 1, /outside of a alt block/],
    ['autonumber one', 1, /start and a step/],
  ];
  for (const [body, line, re] of cases) {
    const r = mmd(body);
    assert.equal(r.errors[0]?.line, line, body);
    assert.match(r.errors[0].message, re, body);
  }
});

test('plantuml arrows: every end decoration, body and border form', () => {
  const S = { style: 'solid', tail: 'none' }, D = { style: 'dotted', tail: 'none' };
  const cases = [
    // right-end heads, solid and dotted
    ['A -> B', { ...S, head: 'filled' }],
    ['A --> B', { ...D, head: 'filled' }],
    ['A ->> B', { ...S, head: 'open' }],
    ['A -->> B', { ...D, head: 'open' }],
    ['A -\\ B', { ...S, head: 'half-top' }],
    ['A -/ B', { ...S, head: 'half-bottom' }],
    ['A -\\\\ B', { ...S, head: 'half-top-open' }],
    ['A -// B', { ...S, head: 'half-bottom-open' }],
    ['A --\\ B', { ...D, head: 'half-top' }],
    ['A --// B', { ...D, head: 'half-bottom-open' }],
    // left-end heads
    ['A <- B', { ...S, head: 'none', tail: 'filled' }],
    ['A <-- B', { ...D, head: 'none', tail: 'filled' }],
    ['A <<- B', { ...S, head: 'none', tail: 'open' }],
    ['A /- B', { ...S, head: 'none', tail: 'half-top' }],
    ['A \\- B', { ...S, head: 'none', tail: 'half-bottom' }],
    ['A //-- B', { ...D, head: 'none', tail: 'half-top-open' }],
    ['A \\\\- B', { ...S, head: 'none', tail: 'half-bottom-open' }],
    // both ways
    ['A <-> B', { ...S, head: 'filled', tail: 'filled' }],
    ['A <<-->> B', { ...D, head: 'open', tail: 'open' }],
    ['A /-\\ B', { ...S, head: 'half-top', tail: 'half-top' }],
    // circles and crosses on either end, alone or with a head
    ['A ->x B', { ...S, head: 'cross' }],
    ['A -x B', { ...S, head: 'cross' }],
    ['A x-> B', { ...S, head: 'filled', tail: 'cross' }],
    ['A x->x B', { ...S, head: 'cross', tail: 'cross' }],
    ['A o-> B', { ...S, head: 'filled', tailCircle: true }],
    ['A ->o B', { ...S, head: 'filled', headCircle: true }],
    ['A o->o B', { ...S, head: 'filled', headCircle: true, tailCircle: true }],
    ['A o-->>o B', { ...D, head: 'open', headCircle: true, tailCircle: true }],
    ['A <->o B', { ...S, head: 'filled', tail: 'filled', headCircle: true }],
    ['A o<-> B', { ...S, head: 'filled', tail: 'filled', tailCircle: true }],
    ['A x<<-- B', { ...D, head: 'none', tail: 'cross' }],
    ['A -\\o B', { ...S, head: 'half-top', headCircle: true }],
    // styles in the body
    ['A -[#red]> B', { ...S, head: 'filled', color: 'red' }],
    ['A -[#f00]-> B', { ...D, head: 'filled', color: '#f00' }],
    ['A -[dotted]> B', { ...D, head: 'filled' }],
    ['A -[#blue,bold]> B', { ...S, head: 'filled', color: 'blue', thickness: 2.5 }],
    ['A <-[#green]>o B', { ...S, head: 'filled', tail: 'filled', headCircle: true, color: 'green' }],
    // names that end or start with o / x keep them; quoted names
    ['Box->Ox', { ...S, head: 'filled' }, 'Box', 'Ox'],
    ['Fox->oscar', { ...S, head: 'filled' }, 'Fox', 'oscar'],
    ['"Long A" -> B', { ...S, head: 'filled' }, 'Long A'],
    ['"a->b" -> B', { ...S, head: 'filled' }, 'a->b'],
    // the diagram's border
    ['[-> A', { ...S, head: 'filled' }, '[', 'A'],
    ['[--> A', { ...D, head: 'filled' }, '[', 'A'],
    ['[o-> A', { ...S, head: 'filled', tailCircle: true }, '[', 'A'],
    ['[x-> A', { ...S, head: 'cross' }, '[', 'A'],
    ['[<- A', { ...S, head: 'none', tail: 'filled' }, '[', 'A'],
    ['[x<- A', { ...S, head: 'none', tail: 'cross' }, '[', 'A'],
    ['A ->]', { ...S, head: 'filled' }, 'A', ']'],
    ['A -->>]', { ...D, head: 'open' }, 'A', ']'],
    ['A ->o]', { ...S, head: 'filled', headCircle: true }, 'A', ']'],
    ['A ->x]', { ...S, head: 'cross' }, 'A', ']'],
    ['A <-]', { ...S, head: 'none', tail: 'filled' }, 'A', ']'],
  ];
  for (const [line, want, from = 'A', to = 'B'] of cases) {
    const r = puml(line + ' : t');
    assert.deepEqual(r.errors, [], line);
    const [m] = messages(r);
    assert.deepEqual(pick(m, ['from', 'to', 'text', 'style', 'head', 'tail', 'color', 'thickness', 'headCircle', 'tailCircle']),
      { from, to, text: 't', ...want }, line);
    assert.deepEqual(r.diagram.participants.map(p => p.id), [from, to].filter(id => id !== '[' && id !== ']'), line);
  }
  for (const line of ['A <> B', 'A ->>> B', '[-> : no one', 'A ->ox B', 'A xo-> B', 'A oo-oo B']) {
    assert.notDeepEqual(puml(line).errors, [], line);
  }
});

test('plantuml participants: kinds, aliases, colours, order, boxes, hide unlinked', () => {
  const r = puml([
    'box "Front" #LightBlue', 'actor Bob #red order 20', 'end box', 'participant "Long\\nName" as L #99FF99 order 10',
    'participant C as "Carol"', 'participant Alice as A', 'boundary b1', 'control c1', 'entity e1', 'database d1',
    'collections k1', 'queue q1',
  ].join('\n'));
  assert.deepEqual(r.errors, []);
  const ps = r.diagram.participants.map(p => [p.id, p.label, p.kind, p.color, p.box]);
  assert.deepEqual(ps.slice(0, 5), [
    ['C', 'Carol', 'participant', undefined, undefined], ['A', 'Alice', 'participant', undefined, undefined],
    ['b1', 'b1', 'boundary', undefined, undefined], ['c1', 'c1', 'control', undefined, undefined],
    ['e1', 'e1', 'entity', undefined, undefined],
  ]);
  assert.deepEqual(ps.slice(-2), [['L', 'Long\\nName', 'participant', '#99FF99', undefined], ['Bob', 'Bob', 'actor', 'red', 0]]);
  const h = puml('hide unlinked\nparticipant A\nparticipant B\nparticipant C\nA -> B : hi');
  assert.deepEqual(h.diagram.participants.map(p => p.id), ['A', 'B']);
});

test('plantuml activations, shortcuts, return and autoactivate', () => {
  const seq = r => r.diagram.events.map(e => e.type === 'message' ? `${e.from}>${e.to}` : `${e.type}:${e.id ?? ''}`);
  assert.deepEqual(seq(puml('A -> B ++ #gold : call\nB -> C ** : make\nB -> C !! : kill\nreturn done')), [
    'A>B', 'activate:B', 'B>C', 'B>C', 'destroy:C', 'B>A', 'deactivate:B',
  ]);
  assert.equal(puml('A -> B ++ #gold : call').diagram.events[1].color, 'gold');
  assert.deepEqual(seq(puml('autoactivate on\nA -> B : a\nB -> C : b\nC --> B : c\nB --> A : d')), [
    'A>B', 'activate:B', 'B>C', 'activate:C', 'C>B', 'deactivate:C', 'B>A', 'deactivate:B',
  ]);
  const ret = puml('A -> B : a\nactivate B\nreturn ok');
  assert.deepEqual(pick(messages(ret)[1], ['from', 'to', 'text', 'style', 'isReturn']),
    { from: 'B', to: 'A', text: 'ok', style: 'dotted', isReturn: true });
  assert.match(puml('return x').errors[0].message, /without an active call/);
  const c = puml('create control P\nA -> P : new\nA -> B --: x');
  assert.equal(c.diagram.participants.find(p => p.id === 'P').createdAt, 0);
});

test('plantuml notes, refs, groups, dividers, delays and spacing', () => {
  const r = puml([
    'A -> B : hi', 'note left : attached', 'note right of B #aqua : r', 'note over A, B : both', 'note across: all',
    'hnote over A : h', 'rnote over B', 'multi', 'line', 'end note', 'ref over A, B : see', 'ref over A', 'x', 'end ref',
    'alt#Gold #LightBlue ok', 'A -> B', 'else #Pink failed', 'end', 'group Label [second]', 'end',
    '== Phase ==', '...', '... 5 minutes later ...', '|||', '||45||',
  ].join('\n'));
  assert.deepEqual(r.errors, []);
  const ev = r.diagram.events;
  const notes = ev.filter(e => e.type === 'note').map(n => pick(n, ['position', 'targets', 'text', 'color', 'shape', 'attached']));
  assert.deepEqual(notes, [
    { position: 'left', targets: ['A', 'B'], text: 'attached', shape: 'note', attached: true },
    { position: 'right', targets: ['B'], text: 'r', color: 'aqua', shape: 'note', attached: false },
    { position: 'over', targets: ['A', 'B'], text: 'both', shape: 'note', attached: false },
    { position: 'across', targets: [], text: 'all', shape: 'note', attached: false },
    { position: 'over', targets: ['A'], text: 'h', shape: 'hexagon', attached: false },
    { position: 'over', targets: ['B'], text: 'multi\\nline', shape: 'rect', attached: false },
  ]);
  assert.deepEqual(ev.filter(e => e.type === 'ref').map(e => [e.targets, e.text]), [[['A', 'B'], 'see'], [['A'], 'x']]);
  const g = ev.find(e => e.type === 'group');
  assert.deepEqual(pick(g, ['kind', 'label', 'headerColor', 'color']), { kind: 'alt', label: 'ok', headerColor: 'gold', color: 'lightblue' });
  assert.deepEqual(pick(ev.find(e => e.type === 'else'), ['label', 'color']), { label: 'failed', color: 'pink' });
  assert.deepEqual(pick(ev.filter(e => e.type === 'group')[1], ['label', 'secondLabel']), { label: 'Label', secondLabel: 'second' });
  assert.deepEqual(ev.slice(-5).map(e => [e.type, e.text ?? e.size]), [
    ['divider', 'Phase'], ['delay', ''], ['delay', '5 minutes later'], ['space', 20], ['space', 45],
  ]);
});

test('plantuml autonumber: start, step, formats, stop/resume and levels', () => {
  const nums = body => messages(puml(body)).map(m => m.number);
  assert.deepEqual(nums('autonumber\nA -> B\nA -> B\nautonumber 15\nA -> B\nautonumber 40 10\nA -> B\nA -> B'),
    ['1', '2', '15', '40', '50']);
  assert.deepEqual(nums('autonumber "<b>[000]"\nA -> B\nautonumber 15 "<b>(<u>##</u>)"\nA -> B'),
    ['<b>[001]', '<b>(<u>15</u>)']);
  assert.deepEqual(nums('autonumber 10 10\nA -> B\nautonumber stop\nA -> B\nautonumber resume\nA -> B\nautonumber resume 5 "<b>0"\nA -> B'),
    ['10', undefined, '20', '<b>30']);
  assert.deepEqual(nums('autonumber 1.1.1\nA -> B\nA -> B\nautonumber inc A\nA -> B\nA -> B\nautonumber inc B\nA -> B'),
    ['1.1.1', '1.1.2', '2.1.1', '2.1.2', '2.2.1']);
  // one level: the next number raised by one, then the step
  assert.deepEqual(nums('autonumber 1 10\nA -> B\nA -> B\nautonumber inc A\nA -> B\nA -> B'), ['1', '11', '22', '32']);
  assert.equal(core.formatNumber([7], '<font color=red><b>Message 0  '), '<font color=red><b>Message 7  ');
});

test('plantuml comments, skinparam and errors', () => {
  const r = puml(["' line comment", "/' block", "comment '/", 'skinparam ArrowThickness 2', 'skinparam participant {',
    'BackgroundColor #DDEEFF', '}', 'skinparam monochrome true', 'A -> B : hi'].join('\n'));
  assert.deepEqual(r.errors, []);
  assert.deepEqual(r.diagram.skin, { arrowthickness: '2', participantbackgroundcolor: '#DDEEFF', monochrome: 'true' });
  const cases = [
    ['A -> B\nwhat is this', 2, /could not read/],
    ['alt x\nA -> B', 1, /never closed/],
    ['end', 1, /without an open group/],
    ['note over A\ntext', 1, /never closed with “end note”/],
    ['box "x"\nparticipant A', 1, /never closed with “end box”/],
    ['[-> : x', 1, /without a receiver/],
  ];
  for (const [body, line, re] of cases) {
    const e = puml(body).errors[0];
    assert.equal(e?.line, line, body);
    assert.match(e.message, re, body);
  }
});

test('texts: line breaks, entities and formatting tags become spans, never markup', () => {
  const rich = core.richText('I #9829; you #infin;<br/>x #foo; <script>', 'mermaid');
  assert.deepEqual(rich.map(l => l.map(s => s.text).join('')), ['I ♥ you ∞', 'x #foo; <script>']);
  const p = core.richText('a\\n<b>bold</b> **b2** //it// <u>u</u> <color:red>red</color> <img src=x>', 'plantuml');
  assert.equal(p.length, 2);
  assert.deepEqual(p[1].map(s => pick(s, ['text', 'bold', 'italic', 'underline', 'color'])), [
    { text: 'bold', bold: true }, { text: ' ' }, { text: 'b2', bold: true }, { text: ' ' }, { text: 'it', italic: true },
    { text: ' ' }, { text: 'u', underline: true }, { text: ' ' }, { text: 'red', color: 'red' }, { text: ' ' }, { text: '\u25ad' },
  ]);
  assert.deepEqual(core.richText('A -- B -> C', 'plantuml')[0], [{ text: 'A -- B -> C' }]);
});

test('every kind of line end reads the same, with the same line numbers', () => {
  const lines = ['sequenceDiagram', 'accDescr {', '  several', '  lines', '}', 'A->>B: one; B->>A: two', '',
    'what is this', 'loop', 'A->>A: three', 'end', ''];
  const want = core.parse(lines.join('\n'));
  assert.equal(want.errors.length, 1);
  assert.equal(want.errors[0].line, 7);
  for (const eol of ['\r\n', '\r']) assert.deepEqual(core.parse(lines.join(eol)), want, JSON.stringify(eol));
  const mixed = lines.map((l, i) => l + ['\r\n', '\n', '\r'][i % 3]).join('');  // never \r then \n
  assert.deepEqual(core.parse(mixed), core.parse(lines.join('\n') + '\n'));
});

test('each @startuml of a file reads into a diagram of its own, and reads so again after an edit', () => {
  const text = ['@startuml', 'title One', 'skinparam ArrowColor #nocolour', 'hide unlinked', 'participant Idle', 'create Made',
    'participant Z order 9', 'A -> B : one', 'Z -> A : z', 'note over Made : n', 'group open', 'A -> B : two', '@enduml', '', '@startuml', 'hide footbox',
    'participant Idle', 'B -> A : three', 'end', '@enduml'].join('\n');
  const r = core.parse(text);
  // what the first left open is named there; the second has no group to close
  assert.deepEqual(r.errors, [{ line: 10, message: 'group is never closed with “end”' }, { line: 18, message: '“end” without an open group' }]);
  const parts = r.diagram.participants.map(p => [p.id, p.section ?? 0, p.createdAt]);
  // `hide unlinked` leaves out the first's Idle only; `order` sorts within the first; Made never created stays on top
  assert.deepEqual(parts, [['Made', 0, undefined], ['A', 0, undefined], ['B', 0, undefined], ['Z', 0, undefined],
    ['Idle', 1, undefined], ['B', 1, undefined], ['A', 1, undefined]]);
  const { parts: split } = core.splitDiagrams(r.diagram);
  assert.deepEqual(split.map(d => [d.title, !!d.hideFootbox, Object.keys(d.skin), d.participants.map(p => p.id)]), [
    ['One', false, ['arrowcolor'], ['Made', 'A', 'B', 'Z']], [undefined, true, [], ['Idle', 'B', 'A']]]);
  // an edit near the top of a long first diagram moves the lines of its settings with it, read afresh or not
  const lines = text.split('\n');
  lines.splice(11, 0, ...Array.from({ length: 80 }, (_, i) => `A -> B : filler ${i}`));
  const reader = new core.IncrementalParser();
  reader.parse(lines.join('\n'));
  lines.splice(1, 0, "' a comment");
  const edited = lines.join('\n');
  const again = reader.parse(edited);
  assert.deepStrictEqual(again, core.parse(edited));
  assert.equal(core.splitDiagrams(again.diagram).parts[0].skinLines.arrowcolor, 3);
});
