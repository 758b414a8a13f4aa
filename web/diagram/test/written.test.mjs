// Written forms in Debian's Chromium: what a head, a number, a bar or a menu looks like once drawn,
// and which lines the banner names while the rest is drawn.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './page.mjs';

let page;
const errors = openPage(it => ({ page } = it));

const draw = text => page.evaluate(t => window.receiveContent(t), text);
const banner = () => page.evaluate(() => { const b = document.getElementById('error-banner'); return b.hidden ? '' : b.textContent; });
const puml = body => `@startuml\n${body}\n@enduml`;
/** The drawn texts of the messages, top to bottom. */
const messageTexts = () => page.evaluate(() => [...document.querySelectorAll('.msd-container .message-text')].map(t => t.textContent));
/** Every head piece of every message: its kind, computed paint, and where it lies against its line. */
const heads = () => page.evaluate(() => [...document.querySelectorAll('.msd-container .message')].map(g => {
  const line = g.querySelector('.signal-line').getBBox();
  return [...g.querySelectorAll('.arrowhead, .arrowhead-circle')].map(el => {
    const cs = getComputedStyle(el), b = el.getBBox();
    return {
      kind: el.classList.contains('arrowhead-circle') ? 'circle' : el.classList.contains('open') ? 'open' : 'solid',
      fill: cs.fill, stroke: cs.stroke,
      // for a straight line: which end the head is at and on which side of the line its barb lies
      end: b.x + b.width / 2 > line.x + line.width / 2 ? 'right' : 'left',
      side: b.y + 0.5 < line.y && b.y + b.height <= line.y + 0.5 ? 'above' : b.y >= line.y - 0.5 && b.y + b.height > line.y + 0.5 ? 'below' : 'across',
    };
  });
}));

test('a colour paints a head without changing its kind: open heads stay open, circles stay rings', async () => {
  const red = 'rgb(255, 0, 0)', green = 'rgb(0, 100, 0)';
  // [message lines, the colour, the kinds of the pieces drawn]
  const cases = [
    ['Bob -[#red]>> Alice', red, ['open']],
    ['Bob -[#FF0000]->> Alice', red, ['open']],
    ['Bob -[#red]>o Alice', red, ['circle', 'solid']],
    ['Bob -[#red]> Alice', red, ['solid']],
    ['skinparam ArrowColor DarkGreen\nBob ->> Alice', green, ['open']],
    ['skinparam ArrowColor DarkGreen\nBob ->o Alice', green, ['circle', 'solid']],
    ['skinparam ArrowColor DarkGreen\nBob -\\\\ Alice', green, ['open']],
  ];
  for (const [body, colour, kinds] of cases) {
    await draw(puml(body));
    assert.equal(await banner(), '', body);
    const [pieces] = await heads();
    assert.deepEqual(pieces.map(p => p.kind).sort(), kinds.slice().sort(), body);
    for (const p of pieces) {
      assert.equal(p.stroke, colour, `${body}: ${p.kind} drawn in the colour`);
      if (p.kind === 'open') assert.equal(p.fill, 'none', `${body}: an open head is not filled`);
      if (p.kind === 'circle') assert.ok(p.fill !== colour && p.fill !== 'none', `${body}: a circle is a ring (${p.fill})`);
      if (p.kind === 'solid') assert.equal(p.fill, colour, `${body}: a solid head is filled`);
    }
  }
  assert.deepEqual(errors, []);
});

test('Mermaid-style half arrows put their barb above or below the line, at the end they are written at, turning with the line', async () => {
  // [arrow, the end the head is at, the side of its barb drawn left to right, solid or a stick]:
  // a form written before the line has its head at the sender's end, on the side it is written on
  const forms = [
    ['-|\\', 'right', 'above', 'solid'], ['-|/', 'right', 'below', 'solid'],
    ['-\\\\', 'right', 'above', 'open'], ['-//', 'right', 'below', 'open'],
    ['/|-', 'left', 'above', 'solid'], ['\\|-', 'left', 'below', 'solid'],
    ['//-', 'left', 'above', 'open'], ['\\\\-', 'left', 'below', 'open'],
  ];
  const other = { above: 'below', below: 'above' };
  for (const [arrow, end, side, kind] of forms) {
    const dotted = arrow.startsWith('-') ? '-' + arrow : arrow + '-';
    for (const [a, style] of [[arrow, ''], [dotted, ' dotted']]) {
      const text = `sequenceDiagram\nAlice${a}Bob: half\nBob${a}Alice: back`;
      await draw(text);
      assert.equal(await banner(), '', text);
      const [there, back] = await heads();
      assert.deepEqual(there, [{ ...there[0], kind, end, side }], text);
      // drawn from right to left, the head swaps ends and shows the other half
      assert.deepEqual(back, [{ ...back[0], kind, end: end === 'right' ? 'left' : 'right', side: other[side] }], text);
      assert.ok(await page.$(`.msd-container .signal-line${style ? '.dotted' : ':not(.dotted)'}`), `${text}: line${style}`);
      // to itself and with central connections at either end
      for (const [line, circles] of [[`Alice${a}Alice: self`, 0], [`Alice${a}()Bob: c`, 1], [`Alice()${a}Bob: c`, 1], [`Alice()${a}()Bob: c`, 2]]) {
        await draw(`sequenceDiagram\n${line}`);
        assert.equal(await banner(), '', line);
        const [pieces] = await heads();
        assert.equal(pieces.filter(p => p.kind === kind).length, 1, `${line}: its half head`);
        assert.equal(pieces.filter(p => p.kind === 'circle').length, circles, `${line}: circles`);
      }
    }
  }
  assert.deepEqual(errors, []);
});

test('autonumber resume goes on at the number that was next, then steps by the new increment', async () => {
  const cases = [
    [puml('autonumber 10 10\nA -> B : a\nB -> A : b\nautonumber stop\nA -> B : c\nautonumber resume 5\nA -> B : d\nB -> A : e'),
      ['[10] a', '[20] b', 'c', '[30] d', '[35] e']],
    [puml('autonumber 10 10 "<b>[000]"\nBen -> Ann : one\nBen <- Ann : two\nautonumber stop\nBen -> Ann : dummy\n' +
          'autonumber resume "<font color=red><b>Message 0  "\nBen -> Ann : three\nBen <- Ann : four\nautonumber stop\n' +
          'Ben -> Ann : dummy\nautonumber resume 1 "<font color=blue><b>Message 0  "\nBen -> Ann : five\nBen <- Ann : six'),
      ['[010] one', '[020] two', 'dummy', 'Message 30  three', 'Message 40  four', 'dummy', 'Message 50  five', 'Message 51  six']],
    [puml('autonumber 1 2\nA -> B : a\nautonumber resume 10\nA -> B : b\nA -> B : c'), ['[1] a', '[3] b', '[13] c']],
  ];
  for (const [text, want] of cases) {
    await draw(text);
    assert.equal(await banner(), '', text);
    assert.deepEqual((await messageTexts()).map(t => t.replace(/\s+/g, ' ').trim()), want.map(t => t.replace(/\s+/g, ' ')), text);
  }
});

test('lines the notations reject are named in the banner, and the rest is drawn without what they would invent', async () => {
  // [text, the banner, texts drawn, participants drawn]
  const cases = [
    ['sequenceDiagram\nA->>B: one\nA->>: broken\nB->>A: two', /^Line 3: message without a receiver: “A->>: broken”$/, ['one', 'two'], ['A', 'B']],
    ['sequenceDiagram\nA->>B: one\nB->>>A: three\nB->>A: two', /^Line 3: message without a receiver/, ['one', 'two'], ['A', 'B']],
    ['sequenceDiagram\nA->>B: one\nB-->>-A: back\nB->>A: two', /^Line 3: “B” is deactivated but is not active$/, ['one', 'back', 'two'], ['A', 'B']],
    ['sequenceDiagram\nA->>+B: one\nB-->>-A: back\ndeactivate B\nB->>A: two', /^Line 4: “B” is deactivated but is not active$/, ['one', 'back', 'two'], ['A', 'B']],
    ['sequenceDiagram\nA->>B: one\nNote over A,: n\nB->>A: two', /^Line 3: a participant is missing in “Note over A,: n”$/, ['one', 'n', 'two'], ['A', 'B']],
    ['sequenceDiagram\nA->>B: one\nactivate C\nB->>C: two', /^Line 3: “C” is activated before it is declared/, ['one', 'two'], ['A', 'B', 'C']],
  ];
  for (const [text, message, drawn, names] of cases) {
    await draw(text);
    assert.match(await banner(), message, text);
    const shown = await page.evaluate(() => [...document.querySelectorAll('.msd-container text')].map(t => t.textContent));
    for (const d of drawn) assert.ok(shown.includes(d), `${text}: “${d}” drawn`);
    const heads = await page.evaluate(() => [...document.querySelectorAll('.msd-container .participant.head')].map(g => g.dataset.participant));
    assert.deepEqual(heads, names, text);
  }
  // what stays valid: a participant met in a message may be activated, a bar opened by `+` closed by `-`
  await draw('sequenceDiagram\nparticipant C\nactivate C\nA->>+B: one\nB-->>-A: back\ndeactivate C');
  assert.equal(await banner(), '');
  assert.equal(await page.$$eval('.msd-container .activation', e => e.length), 2);
  assert.deepEqual(errors, []);
});

test('a second diagram in the file is drawn on a page of its own, numbered afresh', async () => {
  await draw('@startuml\nautonumber\nA -> B : first\n@enduml\n\n@startuml\nautonumber 5\nB -> C : second\nC -> B : third\n@enduml');
  assert.equal(await banner(), '');
  assert.deepEqual(await messageTexts(), ['[1] first', '[5] second', '[6] third']);
  assert.equal(await page.$$eval('.msd-container .newpage', e => e.length), 1);
  const [breakY, firstY, secondY] = await page.evaluate(() => [
    document.querySelector('.msd-container .newpage-line').getBBox().y,
    ...[...document.querySelectorAll('.msd-container .signal-line')].slice(0, 2).map(l => l.getBBox().y)]);
  assert.ok(firstY < breakY && breakY < secondY, 'the second diagram comes after the break');
});

test('a stereotype with a spot keeps its spaces without guillemets', async () => {
  await draw(puml('skinparam guillemet false\nparticipant Bob << (C,#ADD1B2) Testable >>\nBob -> Ann'));
  const label = await page.$eval('.msd-container .participant.head[data-participant="Bob"] .participant-label', t => t.textContent);
  assert.ok(label.includes('<< Testable >>'), label);
});

test('`--++` starts the receiver\'s bar at its message, as `++` does, and the arrow ends at the bar', async () => {
  const bar = async text => {
    await draw(text);
    assert.equal(await banner(), '', text);
    return page.evaluate(() => {
      const act = document.querySelector('.msd-container .activation[data-participant="bob"]').getBBox();
      const line = document.querySelector('.msd-container .message .signal-line');
      const r = v => Math.round(v * 10) / 10;
      return { top: r(act.y), left: r(act.x), lineY: r(Number(line.getAttribute('y1'))), end: r(Number(line.getAttribute('x2'))) };
    });
  };
  const plain = await bar(puml('participant alice\nparticipant bob\nactivate alice\nalice -> bob ++ #gold : hello\nbob -> alice : back'));
  const both = await bar(puml('participant alice\nparticipant bob\nactivate alice\nalice -> bob --++ #gold : hello\nbob -> alice : back'));
  assert.deepEqual(both, plain);
  assert.equal(both.top, both.lineY, 'the bar starts on the arrow');
  assert.equal(both.end, both.left, 'the arrow ends at the bar');
});

test('a participant ended with `destroy` or `!!` keeps its bottom box, on the row of the others', async () => {
  for (const text of [puml('A -> B : hi\nA -> B : bye\ndestroy B\nA -> C : after'), puml('A -> B !! : bye\nA -> C : after')]) {
    await draw(text);
    assert.equal(await banner(), '', text);
    const feet = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.msd-container .participant.foot')]
      .map(g => [g.dataset.participant, Math.round(g.getBBox().y)])));
    assert.deepEqual(Object.keys(feet).sort(), ['A', 'B', 'C'], text);
    assert.equal(feet.B, feet.A, text);
    assert.ok(await page.$('.msd-container .destroy'), `${text}: the cross stays`);
  }
});

test('`return` answers with the head of the call it returns', async () => {
  for (const [call, kind] of [['->', 'solid'], ['->>', 'open'], ['-\\', 'solid']]) {
    await draw(puml(`A ${call} B ++ : call\nreturn done`));
    assert.equal(await banner(), '');
    const [, answer] = await heads();
    assert.deepEqual(answer.map(p => p.kind), [kind], call);
  }
});

test('Mermaid-style entity codes are characters, never markup', async () => {
  await draw('sequenceDiagram\nA->>B: #lt;b#gt;x#lt;/b#gt; #quot;q#quot; #35;1\nNote over A: #lt;br/#gt;');
  assert.equal(await banner(), '');
  const shown = await page.evaluate(() => [...document.querySelectorAll('.msd-container text')].map(t => t.textContent));
  assert.ok(shown.includes('<b>x</b> "q" #1'), shown.join('|'));
  assert.ok(shown.includes('<br/>'), shown.join('|'));
  assert.equal(await page.$('.msd-container .message-text tspan[style*="bold"]'), null);
  assert.deepEqual(errors, []);
});

test('with forceMenus the menus of links are drawn open, their labels only', async () => {
  const body = 'sequenceDiagram\nparticipant Alice\nparticipant John\nlink Alice: Dashboard @ https://dashboard.example/alice\n' +
    'link Alice: Wiki @ https://wiki.example/alice\nlinks John: {"Dashboard": "https://dashboard.example/john", "Chat": "https://chat.example/john"}\n' +
    'Alice->>John: Hello\nJohn-->>Alice: Hi';
  const menus = () => page.evaluate(() => [...document.querySelectorAll('.msd-container .participant-menu')].map(g =>
    [g.dataset.participant, [...g.querySelectorAll('tspan')].map(t => t.textContent)]));
  for (const config of ['---\nconfig:\n  sequence:\n    forceMenus: true\n---\n', '%%{init: {"sequence": {"forceMenus": true}}}%%\n']) {
    await draw(config + body);
    assert.equal(await banner(), '');
    assert.deepEqual(await menus(), [['Alice', ['Dashboard', 'Wiki']], ['John', ['Dashboard', 'Chat']]]);
    const svg = await page.evaluate(() => document.querySelector('.msd-container svg').outerHTML);
    assert.ok(!svg.includes('example'), 'no address in the drawing');
    // the menu hangs below the head
    const [head, menu] = await page.evaluate(() => ['.participant.head[data-participant="Alice"]', '.participant-menu[data-participant="Alice"]']
      .map(s => { const b = document.querySelector(`.msd-container ${s}`).getBBox(); return { y: b.y, height: b.height }; }));
    assert.ok(menu.y >= head.y + head.height, 'below the head');
    // the menus lie over the rows, which start where they would without them; entries at the left, in the text colour
    const [menuBottom, firstText] = await page.evaluate(() => [
      Math.max(...[...document.querySelectorAll('.msd-container .menu-box')].map(r => r.getBBox().y + r.getBBox().height)),
      document.querySelector('.msd-container .message-text').getBBox().y]);
    assert.ok(firstText < menuBottom, 'the menus over the first message');
    const entries = await page.evaluate(() => [...document.querySelectorAll('.msd-container .participant-menu')].map(g => {
      const box = g.querySelector('.menu-box').getBBox(), text = g.querySelector('.menu-text');
      const label = document.querySelector('.msd-container .message-text');
      return { anchor: text.getAttribute('text-anchor'), inset: text.getBBox().x - box.x,
               fill: getComputedStyle(text).fill, textFill: getComputedStyle(label).fill };
    }));
    for (const e of entries) {
      assert.equal(e.anchor, 'start');
      assert.ok(e.inset > 0 && e.inset < 12, `entries at the left (${e.inset})`);
      assert.equal(e.fill, e.textFill);
    }
  }
  await draw(body);
  assert.deepEqual(await menus(), []);
  await draw('sequenceDiagram\nparticipant A\nlinks A: {"x": ');
  assert.match(await banner(), /^Line 3: could not read the links/);
  assert.deepEqual(errors, []);
});
