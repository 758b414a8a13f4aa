// Geometry of the layout and the element tree drawn from it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { core, templates } from './core.mjs';

const lay = (text, theme = {}) => {
  const r = core.parse(text);
  assert.deepEqual(r.errors, []);
  return core.layout(r.diagram, { ...core.defaultTheme, ...theme });
};
const msgs = L => L.items.filter(i => i.k === 'message');
const px = (L, id) => L.participants.find(b => b.p.id === id);

test('every template parses without errors and draws every statement', () => {
  assert.equal(templates.length, 49);
  assert.equal(templates.filter(t => t.text.startsWith('sequenceDiagram')).length, 23);
  for (const t of templates) {
    const r = core.parse(t.text);
    assert.deepEqual(r.errors, [], t.file);
    const L = core.layout(r.diagram, core.defaultTheme);
    const xml = core.toXml(core.render(L));
    for (const m of r.diagram.events.filter(e => e.type === 'message')) {
      assert.ok(xml.includes(`data-line="${m.line}"`), `${t.file}: message on line ${m.line} is drawn`);
    }
    assert.ok(L.width > 0 && L.height > 0 && Number.isFinite(L.width + L.height), t.file);
  }
});

test('participants never overlap and long texts push them apart', () => {
  const short = lay('sequenceDiagram\nA->>B: x');
  const long = lay(`sequenceDiagram\nA->>B: ${'a very long message text '.repeat(4)}`);
  const gap = L => px(L, 'B').cx - px(L, 'A').cx;
  assert.ok(gap(long) > gap(short) + 200);
  const m = msgs(long)[0];
  assert.ok(m.x2 - m.x1 >= m.text.width, 'arrow is at least as long as its text');
  for (const L of [short, long, lay(templates.find(t => t.file.includes('participant-shapes')).text)]) {
    const ps = L.participants;
    for (let i = 1; i < ps.length; i++) assert.ok(ps[i].cx - ps[i].w / 2 > ps[i - 1].cx + ps[i - 1].w / 2, 'heads apart');
  }
});

test('rows go down in source order; notes and groups take room', () => {
  const L = lay('@startuml\nA -> B : one\nnote over A : n\nalt x\nB -> A : two\nelse y\nB -> A : three\nend\nA -> B : four\n@enduml');
  const ys = msgs(L).map(m => m.y);
  assert.deepEqual([...ys].sort((a, b) => a - b), ys);
  const note = L.items.find(i => i.k === 'note');
  assert.ok(note.y > ys[0] && note.y + note.h < ys[1]);
  const g = L.items.find(i => i.k === 'group');
  assert.ok(g.y < ys[1] && g.y + g.h > ys[2] && g.y + g.h < ys[3]);
  assert.equal(g.sections.length, 1);
  assert.ok(g.sections[0].y > ys[1] && g.sections[0].y < ys[2]);
  assert.ok(g.x < px(L, 'A').cx && g.x + g.w > px(L, 'B').cx);
});

test('nested groups enclose each other', () => {
  const L = lay(templates.find(t => t.file.includes('nested-parallel')).text);
  const [outer, inner] = L.items.filter(i => i.k === 'group');
  assert.ok(outer.x < inner.x && outer.x + outer.w > inner.x + inner.w);
  assert.ok(outer.y < inner.y && outer.y + outer.h > inner.y + inner.h);
});

test('activations span their messages and stack', () => {
  const L = lay(templates.find(t => t.file.includes('stacked-activations')).text);
  const acts = L.items.filter(i => i.k === 'activation').sort((a, b) => a.x - b.x);
  const ys = msgs(L).map(m => m.y);
  assert.equal(acts.length, 2);
  assert.deepEqual([acts[0].y, acts[0].y + acts[0].h], [ys[0], ys[3]]);
  assert.deepEqual([acts[1].y, acts[1].y + acts[1].h], [ys[1], ys[2]]);
  assert.ok(acts[1].x > acts[0].x);
  // the reply leaves from the edge of the inner bar
  assert.equal(msgs(L)[2].x1, acts[1].x);
});

test('created participants start at their creation message, destroyed ones end with their bottom box', () => {
  const L = lay(templates.find(t => t.file.includes('actor-creation')).text);
  const carl = px(L, 'Carl');
  const create = msgs(L).find(m => m.m.createTarget && m.m.to === 'Carl');
  assert.ok(Math.abs(carl.headTop + carl.h / 2 - create.y) < 1);
  assert.equal(L.items.filter(i => i.k === 'destroy').length, 0);
  const bye = msgs(L).find(m => m.m.to === 'Carl' && m.m.head === 'cross');
  assert.ok(carl.footer && Math.abs(carl.footTop + carl.h / 2 - bye.y) < 1);
  assert.equal(carl.lifeBottom, carl.footTop);
  const bob = px(L, 'Bob');
  assert.ok(bob.footTop !== undefined && bob.footTop < px(L, 'Alice').lifeBottom);
  assert.equal(px(L, 'Alice').footer, true);
  assert.equal(px(L, 'Alice').footTop, undefined);
});

test('numbering: document numbers win, app numbering styles otherwise', () => {
  const first = L => msgs(L)[0].text.lines[0].map(s => s.text).join('');
  const plain = 'sequenceDiagram\nA->>B: hi\nA->>B: again';
  const cases = [
    ['squareBrackets', '[1] hi'], ['periods', '1. hi'], ['parentheses', '(1) hi'], ['dashes', '1- hi'],
    ['closingParentheses', '1) hi'], ['periodsLowercase', 'a. hi'], ['periodsUppercase', 'A. hi'], ['bold1', '1 hi'],
  ];
  for (const [style, want] of cases) assert.equal(first(lay(plain, { showNumbers: true, numberStyle: style })), want, style);
  assert.equal(first(lay(plain, { showNumbers: false })), 'hi');
  assert.equal(core.styleNumber('28', 'periodsLowercase'), 'ab.');
  const doc = lay('@startuml\nautonumber 10 "<b>[000]"\nA -> B : hi\n@enduml', { showNumbers: true, numberStyle: 'periods' });
  assert.deepEqual(msgs(doc)[0].text.lines[0].map(s => [s.text, !!s.bold]), [['[010] ', true], ['hi', false]]);
});

test('theme sizes reach the layout', () => {
  const text = '@startuml\nAlice -> Bob : hello\nnote over Alice : n\n@enduml';
  const small = lay(text), big = lay(text, { fontSize: 24, participantPadding: 24, notePadding: 18 });
  assert.ok(px(big, 'Alice').w > px(small, 'Alice').w + 30);
  const note = L => L.items.find(i => i.k === 'note');
  assert.ok(note(big).h > note(small).h + 20);
  const self = t => msgs(lay('sequenceDiagram\nA->>A: me', { selfEndOffset: t }))[0];
  assert.ok(self(-12).self.y2 > self(-6).self.y2);
});

test('skinparam values: wrapping, colours only while not overridden', () => {
  const text = '@startuml\nskinparam maxMessageSize 80\nskinparam participantBackgroundColor #ABCDEF\nA -> B : one two three four five six seven\n@enduml';
  const L = lay(text);
  assert.ok(msgs(L)[0].text.lines.length >= 3);
  assert.ok(core.toXml(core.render(L)).includes('fill:#ABCDEF'));
  assert.ok(!core.toXml(core.render(L, { overrideSkin: true })).includes('fill:#ABCDEF'));
});

test('document text is escaped in the element tree', () => {
  const L = lay('sequenceDiagram\nparticipant X as <img src=x onerror=alert(1)>\nX->>Y: </text><script>alert(1)</script>');
  const xml = core.toXml(core.render(L));
  assert.ok(!xml.includes('<script') && !xml.includes('<img'));
  assert.ok(xml.includes('&lt;script&gt;'));
  // colours from the document cannot carry other CSS
  const bad = core.toXml(core.render(lay('@startuml\nskinparam participantBackgroundColor red;x:url(evil)\nA -> B\n@enduml')));
  assert.ok(!bad.includes('url(evil)'));
});

test('activation bars reach the end of the self message that closes them', () => {
  for (const text of [
    '@startuml\nA -> B : go\nactivate B\nB -> B ++ : inner\nreturn done\nB --> A : back\ndeactivate B\n@enduml',
    '@startuml\nA -> B ++ : go\nB -> B ++ : inner\nB --> B -- : done\nB --> A -- : back\n@enduml',
    '@startuml\nA -> B ++ : go\nB -> B : inner\nactivate B\nB --> B : done\ndeactivate B\nB --> A -- : back\n@enduml',
  ]) {
    const L = lay(text);
    const [call, ret] = msgs(L).filter(m => m.self);
    const bars = L.items.filter(i => i.k === 'activation').sort((a, b) => b.x - a.x);
    const inner = bars[0];
    assert.equal(inner.y, call.self.y2, `${text}: the bar starts where the call lands`);
    assert.equal(inner.y + inner.h, ret.self.y2, `${text}: the bar ends where the return lands`);
    assert.ok(Math.abs(ret.self.xEnd - (inner.x + inner.w)) < 0.01, `${text}: the return's head touches the bar`);
  }
});

test('labels keep clear of lines: notes beside their message, section labels right of the first lifeline', () => {
  const L = lay('@startuml\nparticipant A\nparticipant B\nA -> B : hello\nnote right : beside\nB -> A : back\nnote left : there\n' +
    'group Login [second]\nalt ok\nA -> B : x\nelse failure text\nB -> A : y\nend\nend\n@enduml');
  const [hello, back] = msgs(L);
  const [right, left] = L.items.filter(i => i.k === 'note');
  assert.ok(right.x > Math.max(hello.x1, hello.x2) && right.y <= hello.y && right.y + right.h >= hello.y, 'right of its message, on its row');
  assert.ok(left.x + left.w < Math.min(back.x1, back.x2) && left.y <= back.y && left.y + left.h >= back.y, 'left of its message');
  assert.ok(back.y < right.y + right.h + 40, 'no row of its own');
  const [group, alt] = L.items.filter(i => i.k === 'group');
  assert.equal(group.tag, 'Login');
  assert.equal(core.toXml(core.render(L)).includes('>[second]<'), true);
  assert.ok(alt.sections[0].x > px(L, 'A').cx, 'section label starts right of the first lifeline');
  const xml = core.toXml(core.render(L));
  assert.equal((xml.match(/class="label-back"/g) ?? []).length >= 5, true, 'message, group and section labels have backings');
});

test('the drawing bounds hold every shape; delays and underlined names', () => {
  const L = lay('@startuml\nskinparam sequenceParticipant underline\nparticipant A\nA -> B : start\ncreate actor C\nA -> C : make\n...\nC -> A : done\n' +
    'boundary D\ncontrol E\nentity F\ndatabase G\ncollections H\nqueue I\nA -> I : all\n@enduml');
  for (const b of L.participants) {
    assert.ok(b.headTop >= 0 && b.lifeBottom + (b.footer ? b.h : 0) <= L.height, `${b.p.id} fits vertically`);
    assert.ok(b.cx - b.w / 2 >= L.minX && b.cx + b.w / 2 <= L.minX + L.width, `${b.p.id} fits horizontally`);
  }
  const xml = core.toXml(core.render(L));
  assert.equal((xml.match(/class="delay-line"/g) ?? []).length, L.participants.length, 'a dotted segment on each lifeline through the delay');
  assert.ok(xml.includes('participant-label underline'));
  const lost = lay('@startuml\n[x-> A : lost\n@enduml');
  assert.equal(msgs(lost)[0].m.head, 'cross');
  assert.ok(core.toXml(core.render(lost)).includes('cross'));
});

test('each notation draws its own way: destroy, row heights, notes after messages, actor names, participant skin', () => {
  const draw = L => core.toXml(core.render(L));
  // Mermaid-style destroy: the bottom box is drawn on the destroying arrow's row, the arrow stops at its side
  let L = lay('sequenceDiagram\nparticipant A\nparticipant B\nparticipant C\ndestroy B\nA-xB: bye\nA->>C: after');
  let [bye, after] = msgs(L);
  const b = px(L, 'B');
  assert.ok(b.footer && Math.abs(b.footTop + b.h / 2 - bye.y) < 1, 'bottom box centred on the arrow');
  assert.equal(b.lifeBottom, b.footTop);
  assert.ok(Math.abs(bye.x2 - (b.cx - b.w / 2)) < 1, 'the arrow ends at the box');
  assert.ok(after.ty > b.footTop + b.h, 'the next message comes below the box');
  assert.ok(!L.items.some(i => i.k === 'destroy'));
  // PlantUML-style destroy keeps its cross; a cross head stops short of it
  L = lay('@startuml\nA -> B: hi\nA ->x B: bye\ndestroy B\n@enduml');
  const mark = L.items.find(i => i.k === 'destroy');
  [, bye] = msgs(L);
  assert.ok(mark && mark.y === bye.y);
  assert.ok(bye.x2 - 6 + 4 < mark.x - 8, 'the cross head ends before the mark');
  // Mermaid-style boxes of one row are as tall as the tallest
  L = lay('sequenceDiagram\nparticipant A as One\nparticipant B as Two<br/>lines\nA->>B: x');
  assert.equal(px(L, 'A').h, px(L, 'B').h);
  assert.equal(px(L, 'A').headTop, px(L, 'B').headTop);
  // a note after a message comes below it, in either notation
  for (const [text, sameRow] of [['sequenceDiagram\nA->>B: hi\nNote right of B: n', false],
                                 ['@startuml\nA -> B: hi\nnote right of B: n\n@enduml', false]]) {
    L = lay(text);
    const note = L.items.find(i => i.k === 'note'), m = msgs(L)[0];
    assert.equal(note.y === m.ty, sameRow, text);
  }
  // Mermaid-style notes centre their lines; the bottom actor's name is below its figure
  let xml = draw(lay('sequenceDiagram\nactor A\nA->>A: x\nNote right of A: one<br/>longer two'));
  assert.match(xml, /<text class="note-text" text-anchor="middle"/);
  const foot = /<g class="participant participant-actor foot"[^]*?<\/g>/.exec(xml)[0];
  const figureTop = Number(/M[\d.]+,([\d.]+)m-7,0/.exec(foot)[1]), nameY = Number(/<tspan x="[\d.]+" y="([\d.]+)"/.exec(foot)[1]);
  assert.ok(nameY > figureTop + 20, 'name below the figure');
  // participant skin values are the participants' own
  xml = draw(lay('@startuml\nskinparam participantBackgroundColor #FFCC00\nskinparam sequenceParticipant underline\n' +
    'participant P\nactor A\ndatabase D\nskinparam actorBackgroundColor #00FF00\nP -> A: x\nA -> D: y\n@enduml'));
  const head = kind => new RegExp(`<g class="participant participant-${kind} head"[^]*?</g>`).exec(xml)[0];
  assert.match(head('participant'), /fill:#FFCC00/i);
  assert.match(head('participant'), /participant-label underline/);
  assert.doesNotMatch(head('actor'), /FFCC00|underline/i);
  assert.match(head('actor'), /fill:#00FF00/i);
  assert.doesNotMatch(head('database'), /FFCC00|underline/i);
});

test('a drawing made after a run of edits equals one made afresh', () => {
  // Texts kept from the drawing before must never leak into the next one: each text of the run is
  // drawn once with everything warm from the texts before it and once with nothing kept (a new
  // measuring function starts the kept text blocks afresh).
  const M = (body, head = '    autonumber') => `sequenceDiagram\n${head}\n${body}`;
  const base = ['    participant A', '    participant B', '    A->>B: first', '    loop each', '    B->>A: second',
    '    Note over A: note', '    end', '    A->>A: self', '    B-->>A: last'];
  const edit = (i, del, ...add) => { const l = base.slice(); l.splice(i, del, ...add); return l.join('\n'); };
  const runs = [
    [M(base.join('\n')), {}],
    [M(edit(2, 1, '    A->>B: first!')), {}],                    // top
    [M(edit(4, 1, '    B->>A: second, longer now')), {}],        // middle
    [M(edit(8, 1, '    B-->>A: last one')), {}],                 // end
    [M(edit(1, 0, '    participant C', '    C->>B: from C')), {}], // a participant comes in
    [M(edit(0, 1)), {}],                                          // and one goes
    [M(edit(3, 1)), {}],                                          // a block left open
    [M(edit(3, 0, '    alt when', '    A->>B: inside', '    else otherwise', '    B->>A: other', '    end')), {}],
    [M(base.join('\n'), ''), { showNumbers: true }],              // app numbering, then its styles
    [M(base.join('\n'), ''), { showNumbers: true, numberStyle: 'roundBrackets' }],
    [M(base.join('\n'), '    autonumber 10 5'), {}],
    ['@startuml\nautonumber "<b>[000]"\nA -> B : first\nB -> A : second\n@enduml', {}],
    ['@startuml\nautonumber\nA -> B : first\nB -> A : second\n@enduml', {}],
    ['@startuml\nautonumber "<b>0"\nA -> B : first\nB -> A : second\n@enduml', {}],
    ['@startuml\nskinparam maxMessageSize 60\nA -> B : first with a long text that wraps\n@enduml', {}],
  ];
  const draw = ([text, theme], measure, cache) =>
    core.toXml(core.render(core.layout(core.parse(text).diagram, { ...core.defaultTheme, ...theme }, measure), {}, cache));
  const kept = (...a) => core.approxMeasure(...a);
  const cache = { context: '', messages: [] };
  const warm = runs.map(run => draw(run, kept, cache));
  runs.forEach((run, i) => assert.equal(warm[i], draw(run, (...a) => core.approxMeasure(...a)), run[0]));
});

// An edit is read again only from a checkpoint before it to where the reading meets the one before;
// whatever it reuses, the result must be the one a reading afresh gives, in every part.
const drawnXml = (r, theme = {}) => core.toXml(core.render(core.layout(core.limitDiagram(r.diagram, 1000, 40).diagram,
  { ...core.defaultTheme, ...theme }, core.approxMeasure), {}));

function mermaidBase() {
  const l = ['sequenceDiagram', '    participant A', '    participant B as Bee'];
  for (let i = 0; i < 70; i++) {
    if (i % 12 === 0) l.push('    loop round ' + i);
    l.push(i % 3 ? `    A->>B: message ${i}` : `    B-->>A: answer ${i}`);
    if (i % 12 === 11) l.push('    end');
    if (i % 9 === 4) l.push(`    Note over A,B: note ${i}`);
  }
  return l;
}
function plantBase() {
  const l = ['@startuml', 'participant A', 'participant "Bee" as B'];
  for (let i = 0; i < 70; i++) {
    if (i % 12 === 0) l.push('group round ' + i);
    l.push(i % 3 ? `A -> B : message ${i}` : `B --> A : answer ${i}`);
    if (i % 12 === 11) l.push('end');
    if (i % 9 === 4) l.push(`note over A : note ${i}`);
  }
  l.push('@enduml');
  return l;
}

test('a reading after each of a run of edits equals one made afresh, in both notations', () => {
  // [name, edit of the line list]; applied one after another, each to what the one before left
  const at = (l, re) => l.findIndex(x => re.test(x));
  const mermaid = [
    ['a key in a message', l => { l[10] += 'x'; }],
    ['a key in the last line', l => { l[l.length - 1] += ' more'; }],
    ['a message inserted near the top', l => { l.splice(3, 0, '    B->>A: inserted'); }],
    ['a message deleted', l => { l.splice(20, 1); }],
    ['a block opened and left open', l => { l.splice(8, 0, '    alt open'); }],
    ['and closed again', l => { l.splice(12, 0, '    end'); }],
    ['an end removed', l => { l.splice(at(l, /^\s+end$/), 1); }],
    ['a participant declared in the middle', l => { l.splice(40, 0, '    participant C as Sea', '    C->>A: from C'); }],
    ['a declaration renamed at the top', l => { l[1] = '    participant A as Ay'; }],
    ['autonumber turned on', l => { l.splice(1, 0, '    autonumber'); }],
    ['autonumber changed', l => { l[1] = '    autonumber 10 5'; }],
    ['autonumber off half way', l => { l.splice(50, 0, '    autonumber off'); }],
    ['a create and its message', l => { l.splice(30, 0, '    create participant D', '    A->>D: make'); }],
    ['the create removed', l => { l.splice(at(l, /create participant D/), 1); }],
    ['a destroy', l => { l.splice(35, 0, '    destroy B'); }],
    ['a box', l => { l.splice(1, 0, '    box Aqua Pair'); l.splice(4, 0, '    end'); }],
    ['a statement list with ;', l => { l[25] += '; A->>B: second'; }],
    ['an accDescr block opened', l => { l.splice(15, 0, '    accDescr {'); }],
    ['and closed', l => { l.splice(18, 0, '    }'); }],
    ['a line that cannot be read', l => { l.splice(60, 0, '    this is no statement'); }],
    ['a key past the drawn limit', l => { l[l.length - 3] += 'y'; }],
    ['lines past the drawn limit removed', l => { l.splice(l.length - 6, 4); }],
    ['a message inserted before the limit', l => { l.splice(5, 0, '    A->>B: one more'); }],
    ['the header broken', l => { l[0] = 'sequenceDiagra'; }],
    ['and mended', l => { l[0] = 'sequenceDiagram'; }],
    ['the first line emptied', l => { l.unshift(''); }],
    ['everything after the header removed', l => { l.splice(2); }],
  ];
  const plant = [
    ['a key in a message', l => { l[10] += 'x'; }],
    ['a message inserted near the top', l => { l.splice(3, 0, 'B -> A : inserted'); }],
    ['a message deleted', l => { l.splice(20, 1); }],
    ['a group opened and left open', l => { l.splice(8, 0, 'alt open'); }],
    ['and closed again', l => { l.splice(12, 0, 'end'); }],
    ['an alias declared in the middle', l => { l.splice(40, 0, 'participant "Sea" as C #red', 'C -> A : from C'); }],
    ['a declaration renamed at the top', l => { l[1] = 'actor A'; }],
    ['autonumber with a format', l => { l.splice(1, 0, 'autonumber 10 "<b>[000]"'); }],
    ['autonumber stopped half way', l => { l.splice(50, 0, 'autonumber stop'); }],
    ['and resumed', l => { l.splice(55, 0, 'autonumber resume'); }],
    ['an activation and a return', l => { l.splice(30, 0, 'A -> B ++ : call', 'return done'); }],
    ['a return past a note and a space', l => { l.splice(32, 0, 'A -> B : ask', 'note right : n', '|||', 'return answer'); }],
    ['a group opened between them', l => { l.splice(34, 0, 'group g'); l.splice(38, 0, 'end'); }],
    ['and removed', l => { l.splice(34, 1); l.splice(37, 1); }],
    // the answer takes the head, circle and colour of its call, which lies further up than a checkpoint's spacing
    ['a return far below its call', l => {
      l.splice(30, 0, 'A -> B : ask', ...Array.from({ length: 40 }, (_, i) => `note over A : wait ${i}`), 'loop', 'return answer', 'end');
    }],
    ['and the call\'s arrow changed', l => { l[at(l, /^A -> B : ask$/)] = 'A ->o B : ask'; }],
    ['and its colour', l => { l[at(l, /^A ->o B : ask$/)] = 'A -[#red]>x B : ask'; }],
    ['and made an answer itself', l => { l[at(l, /^A -\[#red\]>x B : ask$/)] = 'return ask'; }],
    ['autoactivate', l => { l.splice(2, 0, 'autoactivate on'); }],
    ['an activate on the bar a call opened', l => { l.splice(31, 0, 'A -> B : call', 'activate B #pink'); }],
    ['and a deactivate for it', l => { l.splice(33, 0, 'deactivate B'); }],
    ['and its colour removed', l => { l[at(l, /^activate B #pink$/)] = 'activate B'; }],
    ['a note block opened', l => { l.splice(25, 0, 'note left of A'); }],
    ['and closed', l => { l.splice(28, 0, 'end note'); }],
    ['a block comment opened', l => { l.splice(33, 0, "/' start"); }],
    ['and closed', l => { l.splice(36, 0, "end '/"); }],
    ['a skinparam', l => { l.splice(2, 0, 'skinparam maxMessageSize 80'); }],
    ['a box', l => { l.splice(1, 0, 'box "Pair" #aqua'); l.splice(4, 0, 'end box'); }],
    ['anchors and a duration', l => { l.splice(40, 0, '{s} A -> B : a', '{e} B -> A : b', '{s} <-> {e} : took'); }],
    ['hide unlinked', l => { l.splice(1, 0, 'hide unlinked', 'participant Idle'); }],
    ['an @enduml in the middle', l => { l.splice(45, 0, '@enduml'); }],
    ['a key after it', l => { l[50] += 'z'; }],
    ['and it removed', l => { l.splice(at(l, /^@enduml$/), 1); }],
    ['a key past the drawn limit', l => { l[l.length - 3] += 'y'; }],
    ['order given', l => { l.splice(2, 0, 'participant B order 1'); }],
    ['the last line removed', l => { l.pop(); }],
    ['the header removed: read without one', l => { l.shift(); }],
  ];
  for (const [name, base, edits] of [['mermaid', mermaidBase(), mermaid], ['plantuml', plantBase(), plant]]) {
    for (const eol of ['\n', '\r\n']) {
      const reader = new core.IncrementalParser();
      const lines = base.slice();
      reader.parse(lines.join(eol), 40);
      for (const [what, edit] of edits) {
        edit(lines);
        const text = lines.join(eol);
        const got = reader.parse(text, 40), want = core.parse(text, 40);
        assert.deepStrictEqual(got, want, `${name}: ${what}`);
        assert.equal(drawnXml(got), drawnXml(want), `${name}: ${what}`);
      }
    }
  }
});

test('random runs of edits read as a reading afresh does', () => {
  let seed = 11;
  const rnd = () => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed / 0x7fffffff; };
  const pick = a => a[Math.floor(rnd() * a.length)];
  const pools = {
    mermaid: ['    A->>B: hello', '    B-->>A: back', '    loop again', '    end', '    alt x', '    else y', '    participant C as Cee',
      '    actor D', '    autonumber', '    autonumber off', '    autonumber 10 2', '    create participant E', '    A->>E: make',
      '    destroy B', '    box Aqua Group', '    Note over A,B: n', '    activate A', '    deactivate A', '    A->>+B: on',
      '    B->>-A: off', '    rect rgb(1,2,3)', '    title T', '    accDescr {', '    text', '    }', '    %% comment',
      '    A->>B: a; B->>A: b', ''],
    plantuml: ['A -> B : hello', 'B --> A : back', 'loop again', 'end', 'alt x', 'else y', 'participant C as "Cee"', 'actor D',
      'autonumber', 'autonumber stop', 'autonumber resume', 'autonumber 10 2 "<b>[000]"', 'create E', 'A -> E : make', 'destroy B',
      'box "G" #aqua', 'end box', 'note over A : n', 'note left', 'a note', 'end note', 'activate A', 'deactivate A',
      'A -> B ++ : on', 'return done', 'skinparam maxMessageSize 50', "' comment", '@enduml', 'hide unlinked',
      'participant Z order 5', '{s} A -> B : x', '{e} B -> A : y', '{s} <-> {e} : d', 'autoactivate on', 'title T',
      "/' c", 'still', "'/", 'header h', '@startuml', 'hide footbox', 'skinparam ArrowColor #nocolour', 'caption c', '|||',
      '== d ==', 'A ->x B : lost', ''],
  };
  for (const notation of ['mermaid', 'plantuml']) {
    for (const max of [Infinity, 25]) {
      const reader = new core.IncrementalParser();
      const lines = [notation === 'mermaid' ? 'sequenceDiagram' : '@startuml', ...Array.from({ length: 120 }, () => pick(pools[notation]))];
      for (let i = 0; i < 250; i++) {
        const at = 1 + Math.floor(rnd() * lines.length), r = rnd();
        if (r < 0.35) lines.splice(at, 0, ...Array.from({ length: 1 + Math.floor(rnd() * 3) }, () => pick(pools[notation])));
        else if (r < 0.6) lines.splice(at, 1 + Math.floor(rnd() * 2));
        else if (r < 0.9) { const j = Math.min(lines.length - 1, at); lines[j] += pick(['x', ' ', ':', '->B', ';', '\r']); }
        else lines[Math.min(lines.length - 1, at)] = pick(pools[notation]);
        const text = lines.join(i % 5 ? '\n' : '\r\n');
        assert.deepStrictEqual(reader.parse(text, max), core.parse(text, max), `${notation}, edit ${i}:\n${text}`);
      }
    }
  }
});

test('an edit is read again only near where it is', () => {
  // typing anywhere in a long text reads a few dozen lines, not the text
  for (const base of [mermaidBase(), plantBase()]) {
    const lines = base.concat(...Array.from({ length: 40 }, () => base.slice(3, -1)));
    if (lines[0] === '@startuml') lines.push('@enduml');
    const reader = new core.IncrementalParser();
    reader.parse(lines.join('\n'));
    for (const i of [5, Math.floor(lines.length / 2), lines.length - 3]) {
      lines[i] += ' typed';
      const text = lines.join('\n');
      const got = reader.parse(text);
      assert.ok(reader.linesRead < 100, `${reader.linesRead} of ${lines.length} lines read for a key in line ${i}`);
      assert.deepStrictEqual(got, core.parse(text));
    }
  }
});

test('a layer on screen is brought in line with the next pieces by small edits', () => {
  const seq = (a, b, tag = '') => Array.from({ length: b - a }, (_, i) => `p${a + i}${tag}`);
  const fixed = ['line A', 'line B'];  // pieces without rows, always on screen, come first
  // [case, before, after, at most this many pieces built]
  const cases = [
    ['scrolled down', fixed.concat(seq(10, 60)), fixed.concat(seq(20, 70)), 10],
    ['scrolled up', fixed.concat(seq(20, 70)), fixed.concat(seq(10, 60)), 10],
    ['scrolled down with a piece changed in the middle', seq(10, 60), seq(20, 70).map(p => (p === 'p40' ? 'p40x' : p)), 11],
    ['scrolled up with a piece taken out', seq(20, 70), seq(10, 60).filter(p => p !== 'p30'), 10],
    ['a piece changed', seq(0, 50), seq(0, 50).map(p => (p === 'p7' ? 'p7x' : p)), 1],
    ['a piece added at the end', seq(0, 50), seq(0, 51), 1],
    ['all moved', seq(0, 50), seq(0, 50, 'x'), 50],
    ['jumped far', seq(0, 50), seq(100, 150), 50],
    ['to nothing', seq(0, 5), [], 0],
    ['from nothing', [], seq(0, 5), 5],
    ['the same', seq(0, 5), seq(0, 5), 0],
  ];
  for (const [what, prev, next, most] of cases) {
    const edits = core.layerEdits(prev, next);
    assert.deepEqual(core.applyEdits(prev, next, edits), next, what);
    const built = edits.reduce((n, e) => n + e.to - e.from, 0);
    assert.ok(built <= most, `${what}: ${built} pieces built`);
  }
  // windows sliding over a list that an edit changes here and there
  let seed = 7;
  const rnd = n => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  const all = seq(0, 400);
  let prev = all.slice(0, 60);
  for (let round = 0; round < 300; round++) {
    if (rnd(3) === 0) all[rnd(all.length)] += 'x';
    const start = rnd(340);
    const next = all.slice(start, start + 60);
    assert.deepEqual(core.applyEdits(prev, next, core.layerEdits(prev, next)), next, `round ${round}`);
    prev = next;
  }
});
