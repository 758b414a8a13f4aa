// Forms whose drawing the notations' references show plainly, drawn as they show them: where a
// cross or a head goes, where a label ends, which row a note takes, how a line is dashed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { core } from './core.mjs';

const lay = text => {
  const r = core.parse(text);
  assert.deepEqual(r.errors, [], text);
  return core.layout(r.diagram, core.defaultTheme);
};
const msgs = L => L.items.filter(i => i.k === 'message');
const draw = L => core.toXml(core.render(L));
/** The drawn pieces of the first message: its line and the x of every arrowhead piece. */
function pieces(L) {
  const xml = draw(L);
  const g = /<g class="message"[^]*?<\/g>/.exec(xml)[0];
  const heads = [...g.matchAll(/<path class="([^"]*arrowhead[^"]*)" d="M([\d.-]+)/g)].map(m => ({ cls: m[1], x: Number(m[2]) }));
  return { heads };
}

test('a message lost at the border carries its cross there, and no head', () => {
  const cases = [
    // [text, where the cross is: 'border' | 'participant']
    ['@startuml\nparticipant A\nparticipant B\n[x<- B : lost\n@enduml', 'border'],
    ['@startuml\nparticipant A\nparticipant B\nB x<-] : lost\n@enduml', 'participant'],
    ['@startuml\nparticipant A\nparticipant B\n[x-> B : lost\n@enduml', 'participant'],
  ];
  for (const [text, where] of cases) {
    const L = lay(text);
    const [m] = msgs(L);
    const border = m.fromEdge ? m.x1 : m.x2;
    const at = L.participants.find(b => b.p.id === 'B').cx;
    const { heads } = pieces(L);
    const crosses = heads.filter(h => h.cls.includes('cross'));
    assert.equal(crosses.length, 1, text);
    assert.equal(heads.length, 1, `${text}: the cross alone, no arrowhead`);
    // a cross path starts half its size (4 at the default head size) left of its centre
    const cx = crosses[0].x + 4;
    const near = where === 'border' ? border : at;
    const far = where === 'border' ? at : border;
    assert.ok(Math.abs(cx - near) < Math.abs(cx - far), `${text}: cross at the ${where} (${cx}, ${near})`);
  }
});

test('a Mermaid-style block label ends at a comment sign', () => {
  const text = 'sequenceDiagram\nA->>B: x\nloop -:<>,;# comment\nA->>B: y\nend\nalt -:<>,;# comment\nA->>B: y\n' +
    'else ,<>:-#; comment\nB->>A: z\nend\nopt # comment\nA->>B: w\nend\npar;\nA->>B: p\nand # comment\nB->>A: q\nend\n' +
    'critical every #59; time #c\nA->>B: c\noption #; more\nB->>A: d\nend';
  const r = core.parse(text);
  assert.deepEqual(r.errors, []);
  const labels = r.diagram.events.filter(e => e.type === 'group' || e.type === 'else').map(e => e.label);
  assert.deepEqual(labels, ['-:<>,', '-:<>,', ',<>:-', '', '', '', 'every #59; time', '']);
  const L = core.layout(r.diagram, core.defaultTheme);
  const xml = draw(L);
  assert.ok(!xml.includes('comment') && !xml.includes('[#'), 'no comment text drawn');
  // (wrapped to the room of the frame's participants, over lines)
  const critical = L.items.find(i => i.k === 'group' && i.g.kind === 'critical').label;
  assert.equal(critical.lines.map(l => l.map(sp => sp.text).join('')).join(' ').replace(/\s+/g, ' '), '[every ; time]', 'an entity code stays one');
  assert.ok(!xml.includes('#59'), 'an entity code stays one');
});

test('a Mermaid-style note after a message takes its own row below the arrow', () => {
  for (const text of ['sequenceDiagram\nA->>B: one<br/>two<br/>three\nNote right of B: n',
                      'sequenceDiagram\nA->>B: hi\nNote right of B: n', 'sequenceDiagram\nA->>A: self\nNote left of A: n']) {
    const L = lay(text);
    const note = L.items.find(i => i.k === 'note'), [m] = msgs(L);
    const arrowBottom = m.self ? m.self.y2 : m.y;
    assert.ok(note.y > arrowBottom, `${text}: note (${note.y}) below the arrow (${arrowBottom})`);
  }
});

test('PlantUML-style texts read two backslashes as one', () => {
  // [message line, the lines drawn]
  const cases = [
    [String.raw`a -\\o b : ""-\\\\o""`, [String.raw`-\\o`]],
    [String.raw`a -\\ b : ""-\\\\""`, [String.raw`-\\`]],
    [String.raw`a -\ b : ""-\   ""`, [String.raw`-\   `]],
    [String.raw`a -> b : C:\\temp\nnext`, [String.raw`C:\temp`, 'next']],
    [String.raw`a -> b : \\n stays text`, [String.raw`\n stays text`]],
  ];
  for (const [line, want] of cases) {
    const [m] = msgs(lay(`@startuml\n${line}\n@enduml`));
    assert.deepEqual(m.text.lines.map(l => l.map(s => s.text).join('')), want, line);
  }
  // a line of a block that ends in a backslash keeps it, and its break
  const note = lay('@startuml\nnote over a\nC:\\\ntwo \\\\\nthree\nend note\n@enduml').items.find(i => i.k === 'note');
  assert.deepEqual(note.text.lines.map(l => l.map(s => s.text).join('')), ['C:\\', 'two \\', 'three']);
});

test('dotted lines are dots, dashed ones dashes', () => {
  const cases = [
    ['A -[dotted]-> B', 'signal-line dotted dots'],
    ['A -[#red,dotted]> B', 'signal-line dotted dots'],
    ['A -[dashed]-> B', 'signal-line dotted'],
    ['A --> B', 'signal-line dotted'],
    ['A -[dotted,plain]-> B', 'signal-line'],
  ];
  for (const [line, cls] of cases) {
    const xml = draw(lay(`@startuml\n${line}\n@enduml`));
    assert.match(xml, new RegExp(`<line class="${cls}"`), line);
  }
});

test('a second start line is read over; a stereotype without guillemets keeps its spaces', () => {
  const r = core.parse('@startuml\nA -> B : one\n@startuml\nB -> C : two\n@enduml');
  assert.deepEqual(r.errors, []);
  assert.equal(msgs(core.layout(r.diagram, core.defaultTheme)).length, 2);
  const cases = [
    ['skinparam guillemet false\nparticipant Bob << Generated >>', '<< Generated >>'],
    ['skinparam guillemet false\nparticipant Bob <<Generated>>', '<<Generated>>'],
    ['participant Bob << Generated >>', '«Generated»'],
    ['skinparam guillemet false\nparticipant Bob << (C,#ADD1B2) Testable >>', '<< Testable >>'],
  ];
  for (const [text, want] of cases) {
    const L = lay(`@startuml\n${text}\nBob -> Ann\n@enduml`);
    const bob = L.participants.find(b => b.p.id === 'Bob');
    assert.equal(bob.label.lines[0].map(s => s.text).join(''), want, text);
  }
});

test('decorations in a colour of their own are declared on a run of that colour around the text', () => {
  const xml = draw(lay('@startuml\nA -> B : <u:red>under</u> <s:#00f>struck</s> <w:#FF33FF>waved</w> ' +
    '<color:green><u>plain</u></color> <u:red><s:blue>both</s></u>\n@enduml'));
  const run = (deco, text) => `<tspan style="${deco}"><tspan style="fill:currentColor">${text}</tspan></tspan>`;
  assert.ok(xml.includes(run('text-decoration:underline;fill:red', 'under')), xml);
  assert.ok(xml.includes(run('text-decoration:line-through;fill:#00f', 'struck')));
  assert.ok(xml.includes(run('text-decoration:underline;text-decoration-style:wavy;fill:#FF33FF', 'waved')));
  // without a colour of its own, the text's
  assert.ok(xml.includes('<tspan style="text-decoration:underline;fill:green">plain</tspan>'));
  assert.ok(xml.includes(`<tspan style="text-decoration:line-through;fill:blue">${run('text-decoration:underline;fill:red', 'both')}</tspan>`));
});

test('a box holds only its members: one that `order` places between them stands outside, the box drawn in parts', () => {
  const cases = [
    ['box "Identity"\nparticipant AS order 30\nparticipant DB order 40\nend box\nparticipant API order 35', ['AS', 'DB'], ['API']],
    ['box "Outer"\nparticipant A order 10\nbox "Inner"\nparticipant B order 20\nparticipant D order 40\nend box\nend box\n' +
     'participant C order 30', ['A', 'B', 'D'], ['C']],
  ];
  for (const [body, inside, outside] of cases) {
    const L = lay(`@startuml\n${body}\nAS -> API : a\n@enduml`);
    const cx = id => L.participants.find(b => b.p.id === id).cx;
    const boxes = L.items.filter(i => i.k === 'box');
    const holds = (b, id) => b.x < cx(id) && b.x + b.w > cx(id);
    for (const id of outside) assert.ok(!boxes.some(b => holds(b, id)), `${body}: ${id} outside every box`);
    for (const id of inside) assert.ok(boxes.some(b => holds(b, id)), `${body}: ${id} in a box`);
  }
});

test('smaller forms: main frame under the title, wrapped names, labels of one row apart, durations beside their messages, ' +
     'a loop pointing back, boxes without a fill', () => {
  // the title goes above the main frame
  let L = lay('@startuml\ntitle Checkout\nmainframe **sd** checkout\nA -> B : go\n@enduml');
  const frame = L.items.find(i => i.k === 'mainframe');
  assert.ok(L.title.y + L.title.text.height <= frame.y, `title (${L.title.y}) above the frame (${frame.y})`);

  // with `wrap` and a `width`, a long participant name wraps into that width
  const long = 'participant A as Authentication Service Gateway\nA->>B: x';
  for (const [head, lines] of [['%%{init: {"wrap": true, "sequence": {"width": 120}}}%%', 3], ['', 1]]) {
    L = lay(`${head}\nsequenceDiagram\n${long}`);
    const a = L.participants.find(b => b.p.id === 'A');
    assert.equal(a.label.lines.length, lines, head);
    if (head) assert.ok(a.label.width <= 120, `${head}: ${a.label.width}`);
  }

  // messages on one row (`&`) keep their labels apart, whatever the labels say
  L = lay('@startuml\nparticipant A\nparticipant B\nparticipant C\nA -> B : same label\n& A -> C : same label\n' +
          'B -> C : x\n& B -> A : x\n@enduml');
  const spans = msgs(L).map(m => ({ l: m.anchor === 'middle' ? m.tx - m.text.width / 2 : m.tx, w: m.text.width, ty: m.ty }));
  for (const [i, j] of [[0, 1], [2, 3]]) {
    const [p, q] = [spans[i], spans[j]];
    assert.ok(p.ty !== q.ty || p.l + p.w <= q.l || q.l + q.w <= p.l, `labels ${i} and ${j} apart: ${JSON.stringify([p, q])}`);
  }

  // a duration lies beside the messages it measures, not at the far left
  L = lay('@startuml\nparticipant Far\nparticipant B\nparticipant C\n{s} B -> C : a\n{e} C -> B : b\n{s} <-> {e} : 180 ms\n@enduml');
  const dur = L.items.find(i => i.k === 'duration');
  const b = L.participants.find(p => p.p.id === 'B').cx, far = L.participants.find(p => p.p.id === 'Far').cx;
  assert.ok(dur.x < b && dur.x > far, `duration at ${dur.x}, between ${far} and ${b}`);

  // `A <- A` has its head where the loop comes back, as `A -> A` does
  for (const line of ['A <- A : x', 'A -> A : x']) {
    const xml = draw(lay(`@startuml\n${line}\n@enduml`));
    const g = /<g class="message"[^]*?<\/g><\/g>/.exec(xml)[0];
    assert.match(g, /<g class="self-end">(?:(?!<\/g>)[^])*class="arrowhead/, line);
    assert.equal([...g.matchAll(/class="arrowhead/g)].length, 1, line);
  }

  // an unnamed box and a transparent one are not filled; a named one is
  for (const [text, fills] of [
    ['@startuml\nbox\nparticipant A\nend box\nbox "T" #transparent\nparticipant B\nend box\nbox "N"\nparticipant C\nend box\n@enduml',
      ['transparent', 'transparent', undefined]],
    ['sequenceDiagram\nbox transparent Outside\nparticipant A\nend\nbox Aqua\nparticipant B\nend', ['transparent', 'aqua']],
  ]) {
    const xml = draw(lay(text));
    const got = [...xml.matchAll(/<rect class="box-rect"[^>]*?(?:style="fill:([^"]*)")?\/>/g)].map(m => m[1]);
    assert.deepEqual(got.sort(), fills.slice().sort(), text);
  }
});

test('messages on one row (`&`) whose labels do not fit beside each other: every arrow on the row, each label with its own', () => {
  const rows = [
    '@startuml\n!pragma teoz true\nparticipant Gateway as G\nparticipant Books as A\nparticipant Music as B\nparticipant Films as C\n' +
      'G -> A : search books by title and author\n& G -> B : search music by artist and album\n' +
      '& G -> C : search films by director and year\nA --> G : results\n@enduml',
    '@startuml\nparticipant A\nparticipant B\nparticipant C\nparticipant D\nB -> A : a label long enough to need the room\n' +
      '& B -> C : a second label long enough to need it\n& B -> D : the third label that needs room too\n& B -> B : fourth\n' +
      'D -> A : after the row\n@enduml',
  ];
  for (const text of rows) {
    const all = msgs(lay(text));
    const row = all.slice(0, -1), after = all.at(-1);
    const box = m => {
      const l = m.anchor === 'middle' ? m.tx - m.text.width / 2 : m.tx;
      return { l, r: l + m.text.width, t: m.ty, b: m.ty + m.text.height };
    };
    for (const m of row) assert.equal(m.y, row[0].y, `${text}: ${m.m.text} on the row`);
    row.forEach((m, i) => {
      const own = box(m);
      // beside its own arrow: centred within the arrow's span (a self message's label starts at its loop)
      const lo = Math.min(m.x1, m.x2), hi = Math.max(m.x1, m.x2, m.self?.x2 ?? -Infinity);
      assert.ok((own.l + own.r) / 2 >= lo && (own.l + own.r) / 2 <= hi + m.text.width, `${m.m.text} beside its arrow`);
      for (const o of row.slice(i + 1).map(box)) {
        assert.ok(own.r <= o.l || o.r <= own.l || own.b <= o.t || o.b <= own.t, `${m.m.text}: apart from the other labels`);
      }
      // no arrow of the row runs through a label
      for (const a of row) {
        const crosses = a.y > own.t && a.y < own.b && Math.min(a.x1, a.x2) < own.r && Math.max(a.x1, a.x2) > own.l;
        assert.ok(!crosses, `${m.m.text}: crossed by the arrow of ${a.m.text}`);
      }
    });
    // the next row starts under every label of this one
    for (const m of row) assert.ok(after.ty >= box(m).b, `${text}: “${after.m.text}” below “${m.m.text}”`);
  }
});

test('messages on one row (`&`) with labels of other heights or a self message: arrows on one line, every label clear of the row', () => {
  const rows = [
    '@startuml\n!pragma teoz true\nparticipant A\nparticipant B\nparticipant C\nA -> C : X-Request: first\\nsecond line\\nthird line\n' +
      '& C -> B : back from C\nC -> A : after the row\n@enduml',
    '@startuml\n!pragma teoz true\nparticipant A\nparticipant B\nparticipant C\nparticipant D\nA -> C : go\n' +
      '& B -> D : first\\nsecond\\nthird\nD -> A : after the row\n@enduml',
    '@startuml\n!pragma teoz true\nparticipant C\nparticipant DB\nC -> C : evict the old entry\n& C -> DB : write back the entry\n' +
      'DB -> C : after the row\n@enduml',
    '@startuml\n!pragma teoz true\nparticipant C\nparticipant DB\nC -> DB : write back the entry\n& C -> C : evict the old entry\n' +
      'DB -> C : after the row\n@enduml',
  ];
  const box = m => {
    const l = m.anchor === 'middle' ? m.tx - m.text.width / 2 : m.tx;
    return { l, r: l + m.text.width, t: m.ty, b: m.ty + m.text.height };
  };
  const meets = (a, b) => a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b;
  const shape = a => (a.self ? { l: a.x1, r: a.self.x2, t: a.y - 1, b: a.self.y2 + 1 }
    : { l: Math.min(a.x1, a.x2), r: Math.max(a.x1, a.x2), t: a.y - 4, b: a.y + 4 });
  for (const text of rows) {
    const all = msgs(lay(text));
    const row = all.slice(0, -1), after = all.at(-1);
    for (const m of row) assert.equal(m.y, row[0].y, `${m.m.text}: on the row's line`);
    for (const m of row) {
      const own = box(m);
      for (const o of row) {
        if (o === m) continue;
        assert.ok(!meets(own, box(o)), `“${m.m.text}” apart from “${o.m.text}”`);
        assert.ok(!meets(own, shape(o)), `“${m.m.text}” clear of the arrow of “${o.m.text}”`);
        // a label over another arrow and not its own would read as that one's
        const under = !m.self ? false : own.b <= m.y && Math.min(o.x1, o.x2) < own.r && own.l < Math.max(o.x1, o.x2);
        assert.ok(!under, `“${m.m.text}” stands over the arrow of “${o.m.text}”`);
      }
      assert.ok(after.ty >= own.b, `“${after.m.text}” below “${m.m.text}”`);
    }
  }
  // the pointer's area of each message covers its arrow and its label, wherever the row put it
  const many = '@startuml\nparticipant A\nparticipant B\nparticipant C\n' +
    Array.from({ length: 40 }, (_, i) => `A -> B : first of row ${i}\n& A -> C : second of row ${i}\n& B -> B : third ${i}`).join('\n') + '\n@enduml';
  const heights = [...draw(lay(many)).matchAll(/<rect class="hit"[^>]*? height="([^"]*)"/g)].map(m => Number(m[1]));
  assert.ok(heights.length >= 120 && heights.every(h => h > 0), `hit heights ${heights.filter(h => !(h > 0)).join(', ')}`);
});

test('smaller forms: the short wrap directive, wrapWidth, a delay text inside its group', () => {
  const long = 'a message text that is long enough to wrap at the usual width when wrap is on';
  for (const [head, wraps] of [['%%{wrap}%%', true], ['%%{ wrap }%%', true], ['', false]]) {
    const [m] = msgs(lay(`${head}\nsequenceDiagram\nA->>B: ${long}`));
    assert.equal(m.text.lines.length > 1, wraps, head);
  }
  // `skinparam wrapWidth` wraps note texts to that width
  for (const [skin, most] of [['skinparam wrapWidth 120\n', 120], ['', Infinity]]) {
    const L = lay(`@startuml\n${skin}A -> B : x\nnote over A : this note is long enough to wrap at the width the skinparam gives\n@enduml`);
    const n = L.items.find(i => i.k === 'note');
    assert.equal(n.text.lines.length > 1, most < Infinity, skin);
    assert.ok(n.text.width <= most, `${skin}: ${n.text.width}`);
  }
  // a delay's text lies inside the frame of the group it is in, however long
  const L = lay('@startuml\nparticipant Far\nparticipant A\nparticipant B\ngroup Retry\nA -> B : try\n' +
                '... a very long delay while the remote side thinks about the question ...\nend\n@enduml');
  const g = L.items.find(i => i.k === 'group'), dl = L.items.find(i => i.k === 'delay');
  const cx = dl.x ?? L.minX + L.width / 2;
  assert.ok(cx - dl.text.width / 2 >= g.x && cx + dl.text.width / 2 <= g.x + g.w,
            `delay ${cx - dl.text.width / 2}..${cx + dl.text.width / 2} inside ${g.x}..${g.x + g.w}`);
});

test('smaller forms: the Mermaid-style width sets the participants\' width and no narrower wrap, rnote lines centred', () => {
  // a text that fits the usual wrap width stays on one line; the participants are the width given
  const text = 'a text of twenty-four ch';
  for (const head of ['%%{init: {"wrap": true, "sequence": {"width": 160}}}%%', '%%{init: {"wrap": true}}%%']) {
    const L = lay(`${head}\nsequenceDiagram\nA->>B: ${text}\nB->>C: ok`);
    const [m] = msgs(L);
    assert.ok(m.text.width > 160 && m.text.width < 200, `${m.text.width}`);
    assert.equal(m.text.lines.length, 1, head);
    if (head.includes('160')) for (const b of L.participants) assert.ok(b.w >= 160, `${b.p.id}: ${b.w}`);
  }
  // each line of an rnote is centred in it; a note's lines start at its left
  const xml = draw(lay('@startuml\nA -> B : x\nrnote over A : a long first line\\nshort\nnote over B : a long first line\\nshort\n@enduml'));
  const anchor = cls => /text-anchor="(\w+)"/.exec(new RegExp(`<g class="note ${cls}"[^]*?</text>`).exec(xml)[0])[1];
  assert.equal(anchor('note-rect'), 'middle');
  assert.equal(anchor('note-note'), 'start');
});

test('a frame covers the lifelines of its own participants only; its tab and label lie clear of the bars past its top', () => {
  const long = 'a rather long label that runs on and on over everything';
  const shop = 'sequenceDiagram\nparticipant O as Orders\nparticipant S as Stock\nparticipant B as Billing\n';
  // [text, per frame in order: the participants whose lifelines it covers, whether its tab has room left of the bars]
  const cases = [
    ['@startuml\nparticipant A\nparticipant B\nA -> B ++ : call\ngroup retry loop\nB -> A : x\nA -> B : y\nend\nreturn done\n@enduml',
      [['AB', true]]],
    ['@startuml\nA -> B ++ : call\nB -> C ++ : deeper\nalt ok\nC -> B : fine\nelse fail\nC -> B : bad\nend\nC --> B -- : back\nB --> A -- : done\n@enduml',
      [['BC', true]]],
    // a long label widens the frame to the right, never over the participants left of it
    [`@startuml\nparticipant A\nparticipant B\nparticipant C\nparticipant D\nA -> B ++ : go\nB -> C ++ : on\nalt ok\nloop ${long}\nC -> D : only\nend\nend\n@enduml`,
      [['CD', true], ['CD', false]]],
    [`@startuml\nA -> B ++ : go\nB -> C ++ : on\nloop ${long}\nC -> D : only\nend\n@enduml`, [['CD', true]]],
    [`@startuml\nparticipant "Alice the first" as A\nparticipant "Bob the second" as B\nparticipant "Carol the third" as C\nparticipant D\n` +
      `A -> B ++ : go\nB -> C ++ : on\nalt ok\nloop ${long}\nC -> D : only\nend\nend\n@enduml`, [['CD', true], ['CD', true]]],
    [`sequenceDiagram\nparticipant A\nparticipant B\nparticipant C\nparticipant D\nA->>+B: go\nB->>+C: on\nloop ${long}\nC->>D: only\nend\n` +
      'C-->>-B: back\nB-->>-A: done', [['CD', true]]],
    // a Mermaid-style frame wraps its label to the room of its own participants, the PlantUML-style one widens
    [`${shop}loop ${long}\nO->>S: reserve\nend\nO->>B: charge`, [['OS', true]]],
    [`@startuml\nparticipant Orders as O\nparticipant Stock as S\nparticipant Billing as B\nloop ${long}\nO -> S : reserve\nend\nO -> B : charge\n@enduml`,
      [['OSB', true]]],
    // pushed past the bars running past its top, still inside
    [`sequenceDiagram\nparticipant A\nparticipant B\nparticipant C\nparticipant D\nparticipant E\nA->>+B: go\nB->>+C: on\nloop ${long}\n` +
      'C->>D: only\nend\nC-->>-B: back\nB-->>-A: done\nD->>E: next', [['CD', true]]],
    [`${shop}O->>+S: hold\nloop ${long}\nO->>S: reserve\nend\nS-->>-O: held\nO->>B: charge`, [['OS', true]]],
    // nested, the inner one with a label as long; sections' labels too
    [`${shop}alt ${long}\nloop ${long}\nO->>S: reserve\nend\nelse ${long}\nS->>O: none\nend\nO->>B: charge`, [['OS', true], ['OS', true]]],
    [`${shop}par ${long}\nO->>S: reserve\nand ${long}\nO->>S: count\nend\nO->>B: charge`, [['OS', true]]],
    // over one participant, and a word wider than the room of its participants
    [`${shop}loop ${long}\nS->>S: recount\nend\nO->>B: charge`, [['S', true]]],
    [`${shop}loop Reconciliation_of_all_outstanding_invoices\nO->>S: reserve\nend\nO->>B: charge`, [['OS', true]]],
    [`${shop}critical Reconciliation_of_all_outstanding_invoices\nS->>S: recount\nend\nO->>B: charge`, [['S', true]]],
    // inside frames without a label of their own, before a narrow participant
    ['sequenceDiagram\nparticipant O as Orders\nparticipant S as Stock\nparticipant X\nloop\nopt\nalt\n' +
      `loop ${long}\nO->>S: reserve\nend\nend\nend\nend\nO->>X: charge`, [['OS', true], ['OS', true], ['OS', true], ['OS', true]]],
  ];
  for (const [text, want] of cases) {
    const L = lay(text);
    const frames = L.items.filter(i => i.k === 'group');
    assert.equal(frames.length, want.length, text);
    frames.forEach((g, n) => {
      const [ids, room] = want[n];
      const what = `${text}\nframe ${g.tag} at ${g.x.toFixed(0)}–${(g.x + g.w).toFixed(0)}`;
      const covered = L.participants.filter(b => b.cx > g.x && b.cx < g.x + g.w).map(b => b.p.id).join('');
      assert.equal(covered, ids, what);
      const bars = L.items.filter(i => i.k === 'activation' && i.y < g.y + 20 && i.y + i.h > g.y);
      const clear = (l, r) => bars.every(b => b.x >= r || b.x + b.w <= l);
      const labelX = g.labelX ?? g.x + g.tagW + 8;
      if (g.label.width) {
        assert.ok(clear(labelX, labelX + g.label.width), `${what}: its label at ${labelX}`);
        assert.ok(labelX + g.label.width < g.x + g.w, `${what}: its label inside it`);
      }
      // every label whole, its words kept, inside the frame
      const words = t => t.lines.map(l => l.map(sp => sp.text).join('')).join(' ').split(/\s+/).filter(Boolean).join(' ');
      assert.equal(words(g.label), g.g.label && g.g.kind !== 'group' ? `[${g.g.label}]` : g.g.secondLabel ? `[${g.g.secondLabel}]` : '', what);
      for (const sc of g.sections) {
        if (sc.label.width) assert.ok(sc.x + sc.label.width < g.x + g.w, `${what}: its section's label inside it`);
        assert.ok(sc.label.width === 0 || words(sc.label).length > 1, what);
      }
      // the tag's text lies clear of the bars either way; the tab too where there is room
      const tagX = g.tagX ?? g.x + 8;
      assert.ok(clear(tagX, tagX + g.tagW - 22), `${what}: its tag at ${tagX}`);
      if (room) assert.ok(clear(g.x, g.x + g.tagW), `${what}: its tab`);
    });
  }
});

test('Mermaid-style `wrap` wraps to the room there is: a label to the space between its lifelines, a note over several to its width', () => {
  const head = '%%{init: {"wrap": true}}%%\nsequenceDiagram\nparticipant A\nparticipant B\nparticipant C\nparticipant D\n';
  // a label kept on one line by the unwrapped one beside it; a note over four participants as wide as they lie apart
  const L = lay(head + `A->>B: nowrap: ${'x'.repeat(40)}\nA->>B: candidate host 192.168.1.20 now\nB->>C: nowrap: ${'y'.repeat(60)}\n` +
    'note over A,D: a note over all four of them, long enough to need a second line where it has the room of all of them to fill, ' +
    'and then a few words more to go on with');
  const [, label] = msgs(L);
  const space = Math.abs(label.x2 - label.x1);
  assert.ok(label.text.width > 200 && label.text.width < space, `${label.text.width} in ${space}`);
  assert.equal(label.text.lines.length, 1);
  const note = L.items.find(i => i.k === 'note');
  assert.equal(note.text.lines.length, 2, JSON.stringify(note.text.lines.map(l => l.map(s => s.text).join(''))));
  assert.ok(note.text.width + 12 <= note.w, `${note.text.width} in ${note.w}`);
  // where the lifelines lie close, the usual width holds
  const close = lay(head + 'A->>B: the scheduler picks candidate host 1\nnote over A,B: a note over two of them, long enough to need more lines than two');
  assert.ok(msgs(close)[0].text.lines.length === 2 && close.items.find(i => i.k === 'note').text.lines.length > 2);
});
