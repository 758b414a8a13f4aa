// Drawn in Debian's Chromium: heads that turn with their line, central dots, several diagrams of one
// file kept apart, strict UML, arrows to the edge, labels kept readable, bars coloured where they were
// opened, images never loaded, wrapped texts and page furniture in its place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './page.mjs';

let page;
const errors = openPage(it => ({ page } = it));

const draw = text => page.evaluate(t => window.receiveContent(t), text);
const banner = () => page.evaluate(() => { const b = document.getElementById('error-banner'); return b.hidden ? '' : b.textContent; });
const puml = body => `@startuml\n${body}\n@enduml`;
const box = sel => page.evaluate(s => {
  const el = document.querySelector(`.msd-container ${s}`);
  if (!el) return null;
  const b = el.getBBox();
  return { x: b.x, y: b.y, w: b.width, h: b.height, bottom: b.y + b.height, right: b.x + b.width };
}, sel);
const boxes = sel => page.evaluate(s => [...document.querySelectorAll(`.msd-container ${s}`)].map(el => {
  const b = el.getBBox();
  return { x: b.x, y: b.y, w: b.width, h: b.height, bottom: b.y + b.height, right: b.x + b.width, id: el.dataset.participant };
}), sel);
const texts = sel => page.evaluate(s => [...document.querySelectorAll(`.msd-container ${s}`)].map(t => t.textContent), sel);

test('a half head shows its other half when its line runs leftwards: a loop leaves its sender rightwards and comes back leftwards', async () => {
  // [message, the side of the barb against the line where the head is]
  const cases = [
    // written after the line: at the receiver's end, the loop's way back
    ['A-|\\B', 'above'], ['B-|\\A', 'below'], ['A-|\\A', 'below'],
    ['A-|/B', 'below'], ['B-|/A', 'above'], ['A-|/A', 'above'],
    ['A--\\\\B', 'above'], ['B--\\\\A', 'below'], ['A--\\\\A', 'below'],
    ['A--//B', 'below'], ['B--//A', 'above'], ['A--//A', 'above'],
    // written before the line: at the sender's end, where the loop leaves
    ['A/|-B', 'above'], ['B/|-A', 'below'], ['A/|-A', 'above'],
    ['A\\|--B', 'below'], ['B\\|--A', 'above'], ['A\\|--A', 'below'],
    ['A//-B', 'above'], ['B//--A', 'below'], ['A//-A', 'above'],
    ['A\\\\--B', 'below'], ['B\\\\-A', 'above'], ['A\\\\-A', 'below'],
  ];
  for (const [line, side] of cases) {
    const text = `sequenceDiagram\nparticipant A\nparticipant B\n${line}: x`;
    await draw(text);
    assert.equal(await banner(), '', text);
    const atSender = /^[AB][/\\]/.test(line);
    const got = await page.evaluate(atSender => {
      const g = document.querySelector('.msd-container .message');
      // the line the head sits on: where the loop leaves, its way back, or the straight line
      const end = (!atSender && g.querySelector('.self-end .signal-line')) || g.querySelector('.signal-line');
      const y = end.getBBox().y;
      const b = g.querySelector('.arrowhead').getBBox();
      return b.y + b.height <= y + 0.5 ? 'above' : b.y >= y - 0.5 ? 'below' : 'across';
    }, atSender);
    assert.equal(got, side, line);
  }
  assert.deepEqual(errors, []);
});

test('a Mermaid-style central connection is a solid dot; a sign before it is named and the rest drawn', async () => {
  for (const line of ['A->>()B: x', 'A()->>B: x', 'A()-->>()B: x']) {
    await draw(`sequenceDiagram\n${line}`);
    assert.equal(await banner(), '', line);
    const dots = await page.evaluate(() => [...document.querySelectorAll('.msd-container .arrowhead-circle')].map(c => {
      const cs = getComputedStyle(c);
      return [cs.fill, cs.stroke];
    }));
    assert.ok(dots.length > 0, line);
    for (const [fill, stroke] of dots) assert.equal(fill, stroke, `${line}: filled with its line's colour`);
  }
  await draw('sequenceDiagram\nA->>B: one\nA->>+()B: two\nB-->>-A: back');
  assert.match(await banner(), /^Line 3: a central connection “\(\)” cannot follow “\+”/);
  assert.deepEqual(await texts('.message-text'), ['one', 'two', 'back']);
  assert.equal((await boxes('.activation')).length, 1);
  // the PlantUML-style circle stays a ring
  await draw(puml('A ->o B : x'));
  const [fill, stroke] = await page.$eval('.msd-container .arrowhead-circle', c => [getComputedStyle(c).fill, getComputedStyle(c).stroke]);
  assert.notEqual(fill, stroke);
  assert.deepEqual(errors, []);
});

test('each @startuml … @enduml of a file is a diagram of its own: participants, title and settings', async () => {
  await draw('@startuml\ntitle First\nskinparam ArrowColor red\nAlice -> Bob : one\nBob -> Alice : two\n@enduml\n\n' +
    '@startuml\ntitle Second\nhide footbox\nCarl -> Dan : three\nDan -> Alice : four\n@enduml');
  assert.equal(await banner(), '');
  const brk = await box('.newpage-line');
  assert.ok(brk, 'a line between the diagrams');
  assert.deepEqual(await texts('.title'), ['First', 'Second']);
  const [first, second] = await boxes('.title');
  assert.ok(first.bottom < brk.y && second.y > brk.y, 'each title over its own diagram');
  // each diagram's heads: the first's above the line, the second's below; a name used in both is met twice
  const heads = await boxes('.participant.head');
  assert.deepEqual(heads.filter(b => b.bottom < brk.y).map(b => b.id), ['Alice', 'Bob']);
  assert.deepEqual(heads.filter(b => b.y > brk.y).map(b => b.id), ['Carl', 'Dan', 'Alice']);
  // no lifeline crosses the line between them
  for (const l of await boxes('.lifeline')) assert.ok(l.bottom < brk.y || l.y > brk.y, 'a lifeline stays in its diagram');
  // `hide footbox` of the second leaves the first its foot boxes
  const feet = await boxes('.participant.foot');
  assert.deepEqual(feet.map(b => b.id), ['Alice', 'Bob']);
  assert.ok(feet.every(b => b.bottom < brk.y));
  // the first's arrow colour stays in the first
  const colours = await page.evaluate(() => [...document.querySelectorAll('.msd-container .signal-line')].map(l => getComputedStyle(l).stroke));
  assert.deepEqual(colours, ['rgb(255, 0, 0)', 'rgb(255, 0, 0)', 'rgb(0, 0, 0)', 'rgb(0, 0, 0)']);
  // clicking a message of the second diagram still names its own line
  await page.evaluate(() => { window.__posted.length = 0; });
  await (await page.$('.msd-container .message[data-line="10"] .message-text')).click();
  assert.deepEqual(await page.evaluate(() => window.__posted),
    [{ name: 'lineHighlightHandler', body: { type: 'highlightLine', lineIndex: 10 } }]);
  assert.deepEqual(errors, []);
});

test('`skinparam style strictuml` draws `->` with a filled head, `->>` with an open one, and no foot boxes', async () => {
  await draw(puml('skinparam style strictuml\nA -> B : sync\nA ->> B : async\nB --> A : answer'));
  assert.equal(await banner(), '');
  const kinds = await page.evaluate(() => [...document.querySelectorAll('.msd-container .message')].map(g =>
    [...g.querySelectorAll('.arrowhead')].map(h => (h.classList.contains('open') ? 'open' : getComputedStyle(h).fill))));
  assert.deepEqual(kinds, [['rgb(0, 0, 0)'], ['open'], ['rgb(0, 0, 0)']]);
  assert.deepEqual(await boxes('.participant.foot'), []);
  assert.deepEqual(errors, []);
});

test('a PlantUML-style message without a receiver goes to the right edge; the Mermaid-style one stays refused', async () => {
  for (const line of ['A -> : to the edge', 'A ->> : to the edge', 'A --> : to the edge']) {
    await draw(puml(`A -> B : hi\n${line}`));
    assert.equal(await banner(), '', line);
    const [, edge] = await page.evaluate(() => [...document.querySelectorAll('.msd-container .message')].map(g => g.dataset.to));
    assert.equal(edge, ']', line);
    const line2 = await page.evaluate(() => {
      const l = document.querySelectorAll('.msd-container .message .signal-line')[1];
      return [Number(l.getAttribute('x1')), Number(l.getAttribute('x2'))];
    });
    const b = await box('.participant.head[data-participant="B"]');
    assert.ok(line2[0] < b.x && line2[1] > b.right, `${line}: from A past B`);
  }
  await draw('sequenceDiagram\nA->>B: one\nA->>: two');
  assert.match(await banner(), /message without a receiver/);
  assert.deepEqual(errors, []);
});

test('the foot box of a participant destroyed by a message lies below that message\'s label', async () => {
  const cases = [
    ['sequenceDiagram\nparticipant Client\nparticipant Session\nClient->>Session: open\ndestroy Session\nClient-xSession: terminate the session now', 'Session', true],
    ['sequenceDiagram\nparticipant Shop\nparticipant Inv\ndestroy Inv\nShop-xInv: archive', 'Inv', true],
    ['sequenceDiagram\nparticipant A\nparticipant B\ndestroy A\nA-xB: a long label leaving the destroyed one', 'A', false],
  ];
  for (const [text, who, receiver] of cases) {
    await draw(text);
    assert.equal(await banner(), '', text);
    const labels = await boxes('.message-text');
    const label = labels[labels.length - 1];
    const foot = await box(`.participant.foot[data-participant="${who}"] .participant-box`);
    const apart = foot.y >= label.bottom - 0.5 || foot.right <= label.x || foot.x >= label.right;
    assert.ok(apart, `${text}: label ${JSON.stringify(label)}, foot box ${JSON.stringify(foot)}`);
    if (!receiver) continue;
    // the arrow still meets the box
    const [y, x2] = await page.evaluate(() => {
      const l = [...document.querySelectorAll('.msd-container .message .signal-line')].pop();
      return [Number(l.getAttribute('y1')), Number(l.getAttribute('x2'))];
    });
    assert.ok(y >= foot.y && y <= foot.bottom, `${text}: the arrow at the box's side`);
    assert.ok(Math.abs(x2 - foot.x) < 12 || Math.abs(x2 - foot.right) < 12, `${text}: the arrow ends at the box`);
  }
  assert.deepEqual(errors, []);
});

test('the box of a participant a message creates keeps clear of that message\'s label, and the arrow ends at its side', async () => {
  const pod = 'pod report-nightly-x7k2q';
  const long = 'reschedule the nightly report pod on node-3 once the drain is over';
  const wrap = '%%{init: {"sequence": {"wrap": true}}}%%\n';
  // [text, the created participant, its label as drawn]
  const cases = [
    [`sequenceDiagram\nparticipant A\ncreate participant C as ${pod}\nA->>C: bind to node-3`, 'C', 'bind to node-3'],
    [`sequenceDiagram\nparticipant A\ncreate participant C as ${pod}\nA->>C: ${long}`, 'C', long],
    [`sequenceDiagram\nparticipant A\ncreate actor C as Pod\nA-)C: ${long}`, 'C', long],
    [`${wrap}sequenceDiagram\nparticipant A\ncreate participant C as ${pod}\nA->>C: ${long} ${long}`, 'C', `${long} ${long}`],
    [puml(`A -> "${pod}" ** : bind to node-3`), pod, 'bind to node-3'],
    [puml(`participant A\n?-> "${pod}" ** : bind to node-3`), pod, 'bind to node-3'],
    [puml(`participant A\ncreate participant "${pod}" as C\nA -> C : bind to node-3`), 'C', 'bind to node-3'],
    // created left of its sender
    [puml(`participant "${pod}" as C\nparticipant A\ncreate C\nA -> C : bind to node-3`), 'C', 'bind to node-3'],
  ];
  for (const [text, who, label] of cases) {
    await draw(text);
    assert.equal(await banner(), '', text);
    const [shown] = await texts('.message-text');
    assert.equal(shown.replace(/\s+/g, ''), label.replace(/\s+/g, ''), text);
    const [drawn] = await boxes('.message-text');
    const parts = await boxes(`.participant.head[data-participant="${who}"] :is(.participant-box, .participant-icon-line)`);
    assert.ok(parts.length, `${text}: the created head`);
    for (const b of parts) {
      const apart = b.right <= drawn.x || b.x >= drawn.right || b.bottom <= drawn.y || b.y >= drawn.bottom;
      assert.ok(apart, `${text}: label ${JSON.stringify(drawn)}, box ${JSON.stringify(b)}`);
    }
    // the arrow still ends at the new box, on its row
    const head = await box(`.participant.head[data-participant="${who}"]`);
    const [y, x1, x2] = await page.evaluate(() => {
      const l = document.querySelector('.msd-container .message .signal-line');
      return ['y1', 'x1', 'x2'].map(k => Number(l.getAttribute(k)));
    });
    assert.ok(y >= head.y && y <= head.bottom, `${text}: the arrow at the head's side`);
    const side = x2 > x1 ? Math.min(...parts.map(b => b.x)) : Math.max(...parts.map(b => b.right));
    assert.ok(Math.abs(x2 - side) < 8, `${text}: the arrow ends at the box (${x2}, ${side})`);
  }
  assert.deepEqual(errors, []);
});

test('with autoactivate, `activate` right after the message that opened the bar colours that bar, and opens a level a `deactivate` closes', async () => {
  // [lines after the call, the bars of User, their fills]
  const cases = [
    ['activate User #FFBBBB', 1, ['rgb(255, 187, 187)']],
    ['activate User', 1, ['rgb(255, 255, 255)']],
    ['activate User #FFBBBB\nUser -> Web : nested\nactivate Web #lightblue', 1, ['rgb(255, 187, 187)']],
  ];
  for (const [lines, count, fills] of cases) {
    const text = puml(`autoactivate on\nparticipant Web\nparticipant User\nWeb -> User : login\n${lines}\nUser --> Web : done`);
    await draw(text);
    assert.equal(await banner(), '', text);
    const bars = await page.evaluate(() => [...document.querySelectorAll('.msd-container .activation[data-participant="User"]')].map(b => {
      const r = b.getBBox();
      return { fill: getComputedStyle(b).fill, bottom: r.y + r.height };
    }));
    assert.equal(bars.length, count, text);
    assert.deepEqual(bars.map(b => b.fill), fills, text);
    // the answer closes it: the bar ends at the last arrow, not at the foot
    const last = await page.evaluate(() => Number([...document.querySelectorAll('.msd-container .message .signal-line')].pop().getAttribute('y1')));
    assert.ok(Math.abs(bars[0].bottom - last) < 2, `${text}: bar ends at ${bars[0].bottom}, the answer at ${last}`);
  }
  // the `deactivate` paired with that `activate` leaves the call open for its `return`, and ends the colour there
  // [lines, the texts drawn, the bars of Bob: their fills and the message each ends at]
  const pink = 'rgb(255, 192, 203)', plain = 'rgb(255, 255, 255)';
  const paired = [
    ['Alice -> Bob : hello\nactivate Bob #pink\ndeactivate Bob\nreturn done', ['hello', 'done'], [[plain, 'done']]],
    ['Alice -> Bob : hello\nactivate Bob\ndeactivate Bob\nreturn done', ['hello', 'done'], [[plain, 'done']]],
    ['Alice -> Bob : hello\nactivate Bob #pink\nBob -> Carl : ask\nCarl --> Bob : answer\ndeactivate Bob\nreturn done',
      ['hello', 'ask', 'answer', 'done'], [[pink, 'answer'], [plain, 'done']]],
    ['Alice -> Bob : hello\nactivate Bob #pink\nBob -> Carol : step 1\nreturn ok1\ndeactivate Bob\nBob -> Carol : step 2\n' +
     'return ok2\nreturn done', ['hello', 'step 1', 'ok1', 'step 2', 'ok2', 'done'], [[pink, 'ok1'], [plain, 'done']]],
  ];
  for (const [lines, shown, want] of paired) {
    const text = puml(`autoactivate on\n${lines}`);
    await draw(text);
    assert.equal(await banner(), '', text);
    assert.deepEqual(await texts('.message-text'), shown, text);
    const got = await page.evaluate(() => {
      const arrows = [...document.querySelectorAll('.msd-container .message')].map(g => ({
        text: g.querySelector('.message-text').textContent, from: g.dataset.from, to: g.dataset.to,
        y: Math.max(...[...g.querySelectorAll('.signal-line')].map(l => { const b = l.getBBox(); return b.y + b.height; })),
      }));
      const bars = [...document.querySelectorAll('.msd-container .activation[data-participant="Bob"]')].map(b => {
        const r = b.getBBox(), bottom = r.y + r.height;
        const end = arrows.find(a => Math.abs(a.y - bottom) < 2);
        return [getComputedStyle(b).fill, end ? end.text : `none at ${bottom}`];
      });
      return { bars, last: arrows[arrows.length - 1] };
    });
    assert.deepEqual(got.bars.sort(), want.slice().sort(), text);
    // the answer goes back to the caller
    assert.deepEqual([got.last.text, got.last.from, got.last.to], ['done', 'Bob', 'Alice'], text);
  }
  // without autoactivate, `activate` after a `++` opens a second bar, as written
  await draw(puml('participant Web\nparticipant User\nWeb -> User ++ : login\nactivate User #FFBBBB\nUser --> Web : done'));
  assert.equal((await boxes('.activation[data-participant="User"]')).length, 2);
  assert.deepEqual(errors, []);
});

test('an image in a PlantUML-style text is drawn as a small mark, never as its tag, and never loaded', async () => {
  const requests = [];
  const seen = r => { if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) requests.push(r.url()); else if (/sourceforge|\.jpg|\.png/.test(r.url())) requests.push(r.url()); };
  page.on('request', seen);
  try {
    for (const label of ['see <img sourceforge.jpg> here', 'see <img:sourceforge.jpg> here', 'see <img:http://example.invalid/x.png{scale=0.5}> here']) {
      await draw(puml(`A -> B : ${label}\nnote over A : <img sourceforge.jpg>`));
      assert.equal(await banner(), '', label);
      const shown = await texts('text');
      assert.ok(shown.includes('see \u25ad here'), `${label}: ${shown.join('|')}`);
      assert.ok(shown.every(t => !/<img|sourceforge|example/.test(t)), shown.join('|'));
      assert.equal(await page.$('.msd-container image'), null);
    }
    // the Mermaid-style notation has no such tag: its text stays as written
    await draw('sequenceDiagram\nA->>B: <img:x.jpg>');
    assert.ok((await texts('.message-text')).includes('<img:x.jpg>'));
  } finally { page.off('request', seen); }
  assert.deepEqual(requests, []);
  assert.deepEqual(errors, []);
});

test('Mermaid-style `wrap` in a directive or the front matter wraps long labels and notes; `nowrap:` keeps a line', async () => {
  const long = 'a rather long message text that goes on well past the width of a message';
  // the line kept whole lies between other lifelines: it would set A and B apart, and leave their texts the room to stay whole
  const body = `sequenceDiagram\nA->>B: ${long}\nNote over A,B: ${long}\nB->>C: nowrap: ${long}\nA->>B: short`;
  const lineCounts = () => page.evaluate(() => [...document.querySelectorAll('.msd-container .message-text, .msd-container .note-text')]
    .map(t => t.querySelectorAll(':scope > tspan').length));
  for (const config of ['%%{init: {"sequence": {"wrap": true}}}%%\n', "%%{init: {'sequence': {'wrap': true}}}%%\n",
                        '---\nconfig:\n  sequence:\n    wrap: true\n---\n']) {
    await draw(config + body);
    assert.equal(await banner(), '', config);
    const [message, note, kept, short] = await lineCounts();
    assert.ok(message > 1 && note > 1, `${config}: wrapped (${message}, ${note})`);
    assert.deepEqual([kept, short], [1, 1], config);
  }
  // wrapped to the width of its message: one between lifelines set far apart by another wraps less
  await draw(`%%{init: {"sequence": {"wrap": true}}}%%\nsequenceDiagram\nparticipant A\nparticipant B\nparticipant C\n` +
    `A->>B: ${long}\nA->>C: ${long} ${long}\nB->>C: nowrap: ${long}`);
  const [near, far] = await lineCounts();
  assert.ok(near > far && far > 1, `near ${near}, far ${far}`);
  const fits = await page.evaluate(() => [...document.querySelectorAll('.msd-container .message')].map(g => {
    const l = g.querySelector('.signal-line');
    return g.querySelector('.message-text').getBBox().width <= Math.abs(l.getAttribute('x2') - l.getAttribute('x1'));
  }));
  assert.deepEqual(fits, [true, true, true]);
  await draw(body);
  assert.deepEqual(await lineCounts(), [1, 1, 1, 1]);
  await draw('%%{init: {"sequence": {"wrap": false}}}%%\n' + body);
  assert.deepEqual(await lineCounts(), [1, 1, 1, 1]);
  assert.deepEqual(errors, []);
});

test('smaller forms: the colour of a returned call, caption over a grey legend, a note across, page texts between pages', async () => {
  // `return` answers in the colour of its call
  for (const call of ['A -[#red]> B ++ : call', 'A -[#red]>> B : call\nactivate B']) {
    await draw(puml(`${call}\nreturn back`));
    assert.equal(await banner(), '', call);
    const strokes = await page.evaluate(() => [...document.querySelectorAll('.msd-container .signal-line')].map(l => getComputedStyle(l).stroke));
    assert.deepEqual(strokes, ['rgb(255, 0, 0)', 'rgb(255, 0, 0)'], call);
  }
  // the caption right under the drawing, the legend under it, grey rather than a note's yellow
  await draw(puml('A -> B : x\nnote over A : n\ncaption The caption\nlegend\nThe legend\nendlegend'));
  const caption = await box('.page-footer'), legend = await box('.legend-box');
  assert.ok(caption.bottom <= legend.y, `caption ${JSON.stringify(caption)} over legend ${JSON.stringify(legend)}`);
  const [legendFill, noteFill] = await page.evaluate(() => ['.legend-box', '.note-box'].map(s => getComputedStyle(document.querySelector(`.msd-container ${s}`)).fill));
  assert.notEqual(legendFill, noteFill);
  const [r, g, b] = legendFill.match(/\d+/g).map(Number);
  assert.ok(Math.max(r, g, b) - Math.min(r, g, b) < 16, `grey: ${legendFill}`);
  // a note across wider than the lifelines widens every gap alike, no more than it needs
  await draw(puml(`A -> B : x\nB -> C : y\nC -> D : z\nD -> E : w\nnote across: ${'a long note across the whole drawing '.repeat(3)}`));
  const heads = await boxes('.participant.head');
  const centres = heads.map(h => h.x + h.w / 2);
  const gaps = centres.slice(1).map((c, i) => c - centres[i]);
  assert.ok(Math.max(...gaps) - Math.min(...gaps) < 2, `gaps ${gaps}`);
  const note = await box('.note-box');
  assert.ok(Math.abs(note.x - heads[0].x) < 2 && Math.abs(note.right - heads[4].right) < 12, `note ${JSON.stringify(note)}`);
  // a page's title and footer between two pages are not crossed by lifelines
  await draw(puml('footer Foot %page%\nA -> B : one\nnewpage The second page\nA -> B : two'));
  assert.equal(await banner(), '');
  for (const sel of ['.newpage', '.page-footer']) {
    const covered = await page.evaluate(s => [...document.querySelectorAll(`.msd-container ${s}`)].map(g => {
      const t = g.querySelector('text').getBBox(), backs = [...g.querySelectorAll('.label-back')].map(r => r.getBBox());
      return backs.some(k => k.x <= t.x + 1 && k.x + k.width >= t.x + t.width - 1 && k.y <= t.y + 3 && k.y + k.height >= t.y + t.height - 3);
    }), sel);
    assert.ok(covered.length && covered.every(Boolean), `${sel}: ${covered}`);
  }
  assert.deepEqual(errors, []);
});
