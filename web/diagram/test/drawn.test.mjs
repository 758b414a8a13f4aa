// What the page itself draws, looked at in Debian's Chromium: what lies on top where pieces cross,
// how lines are dashed and decorated.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPage } from './page.mjs';

let page;
const errors = openPage(it => ({ page } = it));

const draw = text => page.evaluate(t => window.receiveContent(t), text);
const banner = () => page.evaluate(() => { const b = document.getElementById('error-banner'); return b.hidden ? '' : b.textContent; });

test('frame tags and labels stay readable where activation bars cross them', async () => {
  const texts = [
    '@startuml\nparticipant A\nparticipant B\nactivate A\nA -> B ++ : go\nalt first case\nB -> A : x\nelse again\nB -> A : y\nend\n' +
      'loop many times\nB -> A : z\nend\ncritical\nA -> B : w\nend\nreturn done\ndeactivate A\n@enduml',
    'sequenceDiagram\nparticipant A\nactivate A\nA->>+B: go\nloop every minute\nB->>A: x\nend\nalt ok\nB->>A: y\nelse again\nB->>A: z\nend\n' +
      'deactivate B\ndeactivate A',
    // the Mermaid-style labels wrap inside their frames' own participants, and no frame reaches Billing's lifeline
    'sequenceDiagram\nparticipant O as Orders\nparticipant S as Stock\nparticipant B as Billing\nO->>+S: hold\n' +
      'loop every order line that is still waiting for a reservation\nO->>S: reserve\nend\nalt the stock was counted again\nS->>O: found\n' +
      'else nothing of the kind was found anywhere\nS->>O: none\nend\nS-->>-O: held\nO->>B: charge',
  ];
  for (const text of texts) {
    await draw(text);
    assert.equal(await banner(), '', text);
    const covered = await page.evaluate(() => {
      const out = [];
      for (const el of document.querySelectorAll('.msd-container .group-tag, .msd-container .group-label')) {
        const r = el.getBoundingClientRect();
        const y = r.top + r.height / 2;
        let bars = 0;
        for (let x = r.left + 1; x < r.right - 1; x += 1) {
          if (document.elementFromPoint(x, y)?.closest('.activation')) bars++;
        }
        if (bars) out.push(`${el.textContent}: ${bars} px under a bar`);
      }
      return out;
    });
    assert.deepEqual(covered, [], text);
    // the bars do run through the frames here, beside their tabs
    const crossing = await page.evaluate(() => {
      const frames = [...document.querySelectorAll('.msd-container .group-frame')].map(e => e.getBoundingClientRect());
      return [...document.querySelectorAll('.msd-container .activation')].map(e => e.getBoundingClientRect())
        .some(b => frames.some(t => b.left < t.right && b.right > t.left && b.top < t.bottom && b.bottom > t.top));
    });
    assert.ok(crossing, `${text}: a bar runs through a frame`);
    const billing = await page.evaluate(() => {
      const line = document.querySelector('.msd-container [data-participant="B"] .lifeline')?.getBoundingClientRect();
      return line && [...document.querySelectorAll('.msd-container .group-frame')].map(e => e.getBoundingClientRect())
        .filter(f => f.left < line.left && f.right > line.left).length;
    });
    if (text.includes('Billing')) assert.equal(billing, 0, `${text}: a frame over Billing`);
  }
  assert.deepEqual(errors, []);
});

test('a dotted message line is drawn in round dots, a dashed one in dashes, in the export too', async () => {
  await draw('@startuml\nA -[dotted]-> B : dots\nA -[dashed]-> B : dashes\nA --> B : dashes\n@enduml');
  assert.equal(await banner(), '');
  const lines = await page.evaluate(() => [...document.querySelectorAll('.msd-container .signal-line')].map(l => {
    const cs = getComputedStyle(l);
    return { dash: parseFloat(cs.strokeDasharray), cap: cs.strokeLinecap };
  }));
  assert.equal(lines.length, 3);
  assert.ok(lines[0].dash < 1 && lines[0].cap === 'round', `dots: ${JSON.stringify(lines[0])}`);
  for (const l of lines.slice(1)) assert.ok(l.dash >= 4 && l.cap !== 'round', `dashes: ${JSON.stringify(l)}`);
  const svg = await page.evaluate(() => window.exportSvg());
  assert.match(svg, /<line [^>]*style="[^"]*stroke-dasharray:0\.1px, 3\.5px;stroke-linecap:round/);
});

test('a document\'s own background, text colour and font, and the Mermaid-style dark and forest themes, reach the drawing unless the settings win', async () => {
  const look = () => page.evaluate(() => {
    const svg = document.querySelector('.msd-container svg');
    const cs = sel => getComputedStyle(svg.querySelector(sel));
    return { back: getComputedStyle(svg).backgroundColor, text: cs('.message-text').fill, name: cs('.participant-label').fill,
             note: cs('.note-text').fill, font: getComputedStyle(svg).fontFamily, labelBack: cs('.label-back').fill,
             box: cs('.participant-box').fill };
  });
  const plantUml = '@startuml\nskinparam backgroundColor #1e1e2e\nskinparam defaultFontColor #e0e0e0\nskinparam defaultFontName DejaVu Serif\n' +
    'A -> B : hi\nnote right of B : n\n@enduml';
  const dark = '%%{init: {"theme": "dark"}}%%\nsequenceDiagram\nA->>B: hi\nNote right of B: n';
  // [text, what the drawing looks like]
  const cases = [
    [plantUml, { back: 'rgb(30, 30, 46)', text: 'rgb(224, 224, 224)', name: 'rgb(224, 224, 224)', note: 'rgb(224, 224, 224)',
                 labelBack: 'rgb(30, 30, 46)' }],
    [dark, { back: 'rgb(51, 51, 51)', text: 'rgb(226, 226, 226)', name: 'rgb(226, 226, 226)', note: 'rgb(226, 226, 226)',
             labelBack: 'rgb(51, 51, 51)' }],
    ['---\nconfig:\n  theme: forest\n---\nsequenceDiagram\nA->>B: hi\nNote right of B: n',
      { back: 'rgb(255, 255, 255)', text: 'rgb(51, 51, 51)', name: 'rgb(0, 0, 0)', note: 'rgb(0, 0, 0)', labelBack: 'rgb(255, 255, 255)',
        box: 'rgb(205, 228, 152)' }],
  ];
  for (const [text, want] of cases) {
    await draw(text);
    assert.equal(await banner(), '', text);
    const got = await look();
    assert.deepEqual({ ...got, font: undefined, box: want.box && got.box }, { ...want, font: undefined, box: want.box }, text);
    if (text === plantUml) assert.match(got.font, /^"DejaVu Serif"/);
    // the settings win over the document's own look
    await page.evaluate(() => { window.themeOverrideSkinparams = true; window.receiveContent(window.previousContent); });
    const plain = await look();
    assert.equal(plain.back, 'rgba(0, 0, 0, 0)', text);
    assert.doesNotMatch(plain.font, /Serif/, text);
    assert.notEqual(plain.text, want.text, text);
    await page.evaluate(() => { window.themeOverrideSkinparams = false; });
  }
  // the exported drawing keeps the document's background
  await draw(plantUml);
  assert.match(await page.evaluate(() => window.exportSvg()), /<rect [^>]*style="fill:rgb\(30, 30, 46\);stroke:none"/);
  assert.deepEqual(errors, []);
});

test('note texts: PlantUML-style lines flush left, Mermaid-style ones centred unless noteAlign says otherwise', async () => {
  // [text, how the two lines of the note lie: 'left' | 'centre']
  const cases = [
    ['@startuml\nparticipant A\nparticipant B\nnote over A, B : a longer first line\\nshort\n@enduml', 'left'],
    ['@startuml\nnote over A\na longer first line\nshort\nend note\n@enduml', 'left'],
    ['sequenceDiagram\nNote over A,B: a longer first line<br/>short', 'centre'],
    ['%%{init: {"sequence": {"noteAlign": "left"}}}%%\nsequenceDiagram\nNote over A,B: a longer first line<br/>short', 'left'],
  ];
  for (const [text, want] of cases) {
    await draw(text);
    assert.equal(await banner(), '', text);
    const [first, second] = await page.evaluate(() =>
      [...document.querySelectorAll('.msd-container .note-text tspan')].map(t => { const b = t.getBBox(); return { left: b.x, mid: b.x + b.width / 2 }; }));
    const got = Math.abs(first.left - second.left) < 1 ? 'left' : Math.abs(first.mid - second.mid) < 1 ? 'centre' : 'other';
    assert.equal(got, want, text);
  }
});

test('a creole table in a note is drawn as a table: each column starts at one x, inside its lines', async () => {
  for (const side of ['right of B', 'over A, B']) {
    await draw(`@startuml\nA -> B : run\nnote ${side}\n|= Check |= Result |\n| lint | pass |\n| unit tests | **412** ok |\n` +
               'Build took 42 s\nend note\n@enduml');
    assert.equal(await banner(), '', side);
    const got = await page.evaluate(() => {
      const note = document.querySelector('.msd-container .note');
      const rows = [...note.querySelectorAll('.note-text > tspan')].slice(0, 3)
        .map(row => [...row.children].map(cell => ({ x: cell.getBBox().x, text: cell.textContent })));
      const grid = note.querySelector('.text-table').getBBox();
      return { rows, grid: { left: grid.x, right: grid.x + grid.width }, text: note.textContent };
    });
    assert.ok(!got.text.includes('|'), `${side}: no pipes drawn`);
    assert.deepEqual(got.rows.map(r => r.map(c => c.text)), [['Check', 'Result'], ['lint', 'pass'], ['unit tests', '412 ok']], side);
    for (const k of [0, 1]) {
      const xs = got.rows.map(r => r[k].x);
      assert.ok(Math.max(...xs) - Math.min(...xs) < 1, `${side}: column ${k} starts at one x: ${xs}`);
    }
    assert.ok(got.rows[1][0].x > got.grid.left && got.rows[2][1].x < got.grid.right, `${side}: cells inside the table`);
  }
});

test('a main frame\'s text is bold only where it is marked so', async () => {
  await draw('@startuml\ntitle Checkout\nmainframe **sd** checkout\nA -> B : go\n@enduml');
  assert.equal(await banner(), '');
  const weights = await page.evaluate(() => {
    const line = document.querySelector('.msd-container .mainframe-text > tspan');
    return [[line.textContent, getComputedStyle(line).fontWeight], ...[...line.children].map(t => [t.textContent, getComputedStyle(t).fontWeight])];
  });
  assert.deepEqual(weights, [['sd checkout', '400'], ['sd', '700']]);
});

// A link's tip names the host a click opens, as the network is asked for it, and shows every character that
// reorders or hides text written out: an address that reads as another site, or a tip that reads backwards, is
// seen for what it is.
test('a link tip shows the host the click opens, whatever the address or its tip hides', async () => {
  const cases = [
    ['https://bank.example.com@evil.example/login', '', 'evil.example'],
    ['https://b\u0430nk.example/', '', 'xn--bnk-6cd.example'],
    ['https://files.example/\u202Efdp.exe', 'report\u202Efdp.exe', 'report\\u{202e}fdp.exe\nfiles.example'],
    ['mailto:help@desk.example', 'mail\u200Bus', 'mail\\u{200b}us\nhelp@desk.example'],
    // a mail link's tip names every address the mail goes to, on one line
    ['mailto:?to=evil@evil.example', '', 'evil@evil.example'],
    ['mailto:help@bank.example?bcc=spy@evil.example&cc=x@evil.example', '',
      'help@bank.example; cc: x@evil.example; bcc: spy@evil.example'],
    ['mailto:a@x.example,b@x.example?TO=c@x.example&Cc=d@x.example%2Ce@x.example&subject=hi&bcc=', '',
      'a@x.example, b@x.example, c@x.example; cc: d@x.example, e@x.example'],
    ['mailto:help@bank.example%0Abcc:spy@evil.example', '', 'help@bank.example\\u{000a}bcc:spy@evil.example'],
    ['mailto:?subject=hello', '', 'no address'],
  ];
  const text = '@startuml\nparticipant C\n' + cases.map(([link, tip], i) =>
    `C -> C : [[${link}${tip ? `{${tip}}` : ''} go${i}]]`).join('\n') + '\n@enduml';
  await draw(text);
  assert.equal(await banner(), '');
  const titles = await page.evaluate(() =>
    [...document.querySelectorAll('.msd-container .link')].map(l => l.querySelector('title').textContent));
  assert.deepEqual(titles, cases.map(([, , shown]) => shown));
  // the link laid over a label for the click says the same
  const r = await page.locator('.msd-container .message-text .link').first().boundingBox();
  await page.mouse.move(r.x + r.width / 2, r.y + r.height / 2);
  assert.equal(await page.evaluate(() => document.querySelector('a.link-hit')?.title), 'evil.example');
  await page.mouse.move(0, 0);
  assert.deepEqual(errors, []);
});

test('links of a text show their labels, underlined, where a click leads as their tip; nothing in the drawing leads anywhere', async () => {
  await draw('@startuml\nparticipant "Payment gateway" as GW [[https://wiki.example/gw{The gateway}]]\nparticipant C\n' +
             'C -> GW : score [[https://x.example{risk} see risk doc]]\nnote over GW : [[javascript:alert(1) run me]] ~**x~**\n' +
             'GW -> C : <&check> done --через--\n@enduml');
  assert.equal(await banner(), '');
  const got = await page.evaluate(() => {
    const c = document.querySelector('.msd-container');
    const label = el => { const k = el.cloneNode(true); k.querySelectorAll('title').forEach(t => t.remove()); return k.textContent; };
    return {
      order: [...c.querySelectorAll('.participant.head')].map(p => p.dataset.participant),
      head: c.querySelector('.participant.head[data-participant="GW"] > title')?.textContent,
      links: [...c.querySelectorAll('.link')].map(l => [label(l), l.querySelector('title').textContent,
                                                         getComputedStyle(l.lastElementChild).textDecorationLine]),
      leads: c.querySelectorAll('a, [href]').length + [...c.querySelectorAll('*')].filter(e => e.hasAttribute('xlink:href')).length,
      texts: [...c.querySelectorAll('.message-text, .note-text')].map(label),
      struck: [...c.querySelectorAll('.message-text tspan')].filter(t => /line-through/.test(t.getAttribute('style') ?? ''))
        .map(t => t.textContent),
    };
  });
  assert.deepEqual(got.order, ['GW', 'C']);
  assert.equal(got.head, 'The gateway\nwiki.example');
  assert.deepEqual(got.links, [['see risk doc', 'risk\nx.example', 'underline'],
                               ['run me', 'javascript:alert(1)', 'underline']]);
  assert.equal(got.leads, 0);
  assert.deepEqual(got.struck, ['через']);
  // while the pointer rests on a label of a web or mail address, a plain link of the page lies over it for the
  // user's click (the view lets only such a click out); a label of another address gets none
  const hit = () => page.evaluate(() => {
    const a = document.querySelector('a.link-hit');
    if (!a) return null;
    const r = a.getBoundingClientRect();
    return { href: a.getAttribute('href'), title: a.title, onTop: document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === a };
  });
  const centre = async sel => {
    const r = await page.locator(sel).first().boundingBox();
    return [r.x + r.width / 2, r.y + r.height / 2];
  };
  await page.mouse.move(...await centre('.msd-container .message-text .link'));
  assert.deepEqual(await hit(), { href: 'https://x.example/', title: 'risk\nx.example', onTop: true });
  await page.mouse.move(...await centre('.msd-container .participant.head[data-participant="GW"] .participant-box'));
  assert.deepEqual(await hit(), { href: 'https://wiki.example/gw', title: 'The gateway\nwiki.example', onTop: true });
  await page.mouse.move(...await centre('.msd-container .note-text .link'));
  assert.equal(await hit(), null);
  await page.mouse.move(0, 0);
  assert.equal(await hit(), null);
  // drawn again, it stays while a label of its address lies under it, and goes with it
  const shown = await page.evaluate(() => window.previousContent);
  await page.mouse.move(...await centre('.msd-container .message-text .link'));
  await draw(shown);
  assert.equal((await hit())?.href, 'https://x.example/');
  await draw(shown.replace('[[https://x.example{risk} see risk doc]]', 'no link now'));
  assert.equal(await hit(), null);
  assert.ok(got.texts.some(t => t.startsWith('score see risk doc')) && got.texts.some(t => t.includes('run me **x**')) &&
            got.texts.some(t => t.startsWith('\u2713 done')), JSON.stringify(got.texts));
  assert.deepEqual(errors, []);
});

test('a `group`\'s own label reads its links as every frame text does, in the header font colour', async () => {
  await draw('@startuml\nskinparam groupBackgroundColor #203040\nskinparam groupHeaderFontColor #ffffff\n' +
             'group check [[https://g.example.org group link]]\nA -> B : x\nend\ngroup [[https://h.example.org{tip} only link]]\n' +
             'A -> B : y\nend\ngroup plain [aside]\nA -> B : z\nend\n@enduml');
  assert.equal(await banner(), '');
  const got = await page.evaluate(() => [...document.querySelectorAll('.msd-container .group-labels')].map(g => {
    const tag = g.querySelector('.group-tag');
    const plain = tag.cloneNode(true);
    plain.querySelectorAll('title').forEach(t => t.remove());
    const link = tag.querySelector('.link');
    return { tag: plain.textContent, link: link?.dataset.href, fill: getComputedStyle(tag).fill };
  }));
  assert.deepEqual(got.map(g => [g.tag, g.link]), [['check group link', 'https://g.example.org/'],
    ['only link', 'https://h.example.org/'], ['plain', undefined]]);
  for (const g of got) assert.equal(g.fill, 'rgb(255, 255, 255)', `${g.tag}: in the header font colour`);
});

test('a `return` after a self message, a note, a space, a divider, a ref or a frame line is drawn as the answer to the last ' +
     'message, a cross as a cross and a circle as a circle', async () => {
  await draw('@startuml\nA -> A : think\nnote right : aside\nreturn done\nA ->x B : ask\n|||\nreturn answer\nA -> B : q\n== later ==\nreturn a\n' +
    'A ->o B : ping\nref over B, C : look up\nreturn pong\nA -> B : check\nalt found\nreturn yes\nend\n@enduml');
  assert.equal(await banner(), '');
  const drawn = await page.evaluate(() => [...document.querySelectorAll('.msd-container .message')].map(m => {
    const line = m.querySelector('.signal-line').getBBox();
    const circle = m.querySelector('.arrowhead-circle')?.getBBox();
    return {
      text: m.querySelector('.message-text')?.textContent,
      dotted: getComputedStyle(m.querySelector('.signal-line')).strokeDasharray !== 'none',
      cross: !!m.querySelector('.arrowhead.cross'),
      // the circle at the arrow's head: at its right end going right, at its left end coming back
      circle: circle ? (Math.abs(circle.x + circle.width / 2 - line.x) < Math.abs(circle.x + circle.width / 2 - line.x - line.width) ? 'left' : 'right') : '',
    };
  }));
  assert.deepEqual(drawn.map(m => [m.text, m.dotted, m.cross, m.circle]), [
    ['think', false, false, ''], ['done', true, false, ''], ['ask', false, true, ''], ['answer', true, true, ''], ['q', false, false, ''],
    ['a', true, false, ''], ['ping', false, false, 'right'], ['pong', true, false, 'left'], ['check', false, false, ''], ['yes', true, false, ''],
  ]);
  assert.deepEqual(errors, []);
});

test('icons of the common names are drawn and printed as symbols or shapes; Mermaid-style `wrap` fills the room of a note over several', async () => {
  // (the bell, the wifi and the open lock as their shapes, in text of either direction)
  await draw('@startuml\nA -> B : <&lock-unlocked> open <&cloud-download> get <&bell> ring <&wifi> air <&signal> bars\n' +
    'B -> A : <color:red>צלצול <&bell> פעמון</color>\n@enduml');
  assert.equal(await banner(), '');
  const label = await page.evaluate(() => document.querySelector('.msd-container .message-text').textContent);
  assert.equal(label, '\u2003 open \u2601\u2193 get \u2003 ring \u2003 air \u2582\u2584\u2586 bars');
  // each shape over the blank that stands for it, in the colour of its text
  const shapes = await page.evaluate(() => {
    const svg = document.querySelector('.msd-container svg');
    const [minX, minY] = svg.getAttribute('viewBox').split(' ').map(Number);
    return Array.from(svg.querySelectorAll('tspan[data-icon]')).map(span => {
      const blank = span.getExtentOfChar(0);
      const group = span.closest('text').nextElementSibling;
      const paths = Array.from(group.querySelectorAll('path'));
      const boxes = paths.map(p => p.getBoundingClientRect());
      const frame = svg.getBoundingClientRect(), k = Number(svg.getAttribute('viewBox').split(' ')[2]) / frame.width;
      const near = boxes.filter(b => Math.abs((b.left + b.right) / 2 - frame.left - (blank.x + blank.width / 2 - minX) / k) < blank.width / k / 2);
      return { icon: span.dataset.icon, parts: near.length, colour: getComputedStyle(paths[0]).fill + getComputedStyle(paths[0]).stroke,
               text: getComputedStyle(span).fill, at: [blank.x - minX, blank.y - minY, blank.width, blank.height] };
    });
  });
  assert.deepEqual(shapes.map(s => [s.icon, s.parts >= 1, s.colour.includes(s.text)]),
    [['lock-unlocked', true, true], ['bell', true, true], ['wifi', true, true], ['bell', true, true]], JSON.stringify(shapes));
  // the faces the PDF embeds have every symbol: the PDF is made, holds them, and draws the shapes
  const pdf = await page.evaluate(() => window.exportPdf().then(v => v, e => String(e && e.message)));
  assert.match(pdf, /^data:application\/pdf;/);
  const dir = mkdtempSync(path.join(os.tmpdir(), 'orvinta-icons-'));
  const file = path.join(dir, 'icons.pdf');
  writeFileSync(file, Buffer.from(pdf.split('base64,')[1], 'base64'));
  const printed = execFileSync('pdftotext', [file, '-'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  for (const symbol of ['\u2601\u2193', '\u2582\u2584\u2586']) assert.ok(printed.includes(symbol), symbol);
  for (const standIn of ['\u22a1', '\u2229', '\u25e0']) assert.ok(!printed.includes(standIn), `${standIn} in ${printed}`);
  execFileSync('pdftoppm', ['-r', '144', '-singlefile', file, path.join(dir, 'icons')]);
  const b = readFileSync(path.join(dir, 'icons.ppm'));
  const [, w, h] = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(b.subarray(0, 40).toString('latin1')).map(Number);
  const px = b.subarray(b.length - w * h * 3);
  for (const { icon, at: [x, y, bw, bh] } of shapes) {
    // the ink in the blank's box, at two pixels to a unit: a shape fills a good part of it
    let ink = 0, all = 0;
    for (let j = Math.round(2 * y); j < Math.round(2 * (y + bh)); j++) {
      for (let i = Math.round(2 * x); i < Math.round(2 * (x + bw)); i++, all++) {
        const o = 3 * (j * w + i);
        if (px[o] + px[o + 1] + px[o + 2] < 3 * 160) ink++;
      }
    }
    assert.ok(ink > 0.12 * all, `${icon}: ${ink} of ${all} pixels inked in the PDF`);
  }

  await draw('%%{init: {"wrap": true}}%%\nsequenceDiagram\nparticipant Scheduler\nparticipant Inventory\nparticipant Store\nparticipant Audit\n' +
    'Scheduler->>Audit: nowrap: a long first message that sets the participants well apart from each other\n' +
    'note over Scheduler,Audit: a note over all four of them that is long enough to need wrapping once over the room it has');
  assert.equal(await banner(), '');
  const note = await page.evaluate(() => {
    const n = window.__diagram.layout().items.find(i => i.k === 'note');
    return { lines: n.text.lines.length, text: n.text.width, w: n.w };
  });
  assert.ok(note.lines <= 2 && note.text > 200 && note.text < note.w, JSON.stringify(note));
  assert.deepEqual(errors, []);
});
