// The built page in Debian's Chromium: drawing, style hooks, zoom, clicks and the three exports.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import { mkdtempSync, writeFileSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { recordingHandlersScript } from '../../shared/testing/browser.mjs';
import { templates } from './core.mjs';
import { openPage, pageUrl } from './page.mjs';

let ctx, page;
const errors = openPage(it => ({ ctx, page } = it));

const draw = text => page.evaluate(t => window.receiveContent(t), text);
const banner = () => page.evaluate(() => { const b = document.getElementById('error-banner'); return b.hidden ? '' : b.textContent; });
const tpl = part => templates.find(t => t.file.includes(part)).text;
const posted = () => page.evaluate(() => window.__posted.splice(0));
// the page redraws on the next animation frame after a setting changes; two frames see it done
const frames = (p = page) => p.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));

test('every template draws with its features and no page error', async () => {
  const features = {
    'participant-shapes': ['.participant-actor', '.participant-control', '.participant-entity', '.participant-database', '.participant-queue'],
    'box-around': ['.box-rect'],
    'lifeline-activation': ['.activation', '.destroy', '.self-end'],
    'activation-coloring': ['.activation[style*="lightblue"]', '.activation[style*="salmon"]'],
    'incoming-outgoing': ['.arrowhead-circle', '.arrowhead.cross'],
    'grouping-message-loop': ['.group-alt .group-separator', '.group-loop', '.group-group'],
    'comprehensive-notes': ['.note-hexagon', '.note-rect', '.note-box[style*="bisque"]'],
    'divider': ['.divider'],
    'notes-fragments-05-reference': ['.ref', '.delay'],
    'basic-group-colors': ['.group-tab[style*="gold"]', '.group-back'],
    'mermaid-06': ['.box-rect[style*="purple"]'],
    'background-highlighting': ['.rect-highlight'],
    'mermaid-07': ['.signal-line.dotted', '.arrowhead.open'],
  };
  for (const key of Object.keys(features)) assert.ok(templates.some(t => t.file.includes(key)), key);
  for (const t of templates) {
    await draw(t.text);
    assert.equal(await banner(), '', t.file);
    const counts = await page.evaluate(() => ({
      messages: document.querySelectorAll('.msd-container .message').length,
      lines: document.querySelectorAll('.msd-container .line svg').length,
    }));
    const want = t.text.split('\n').filter(l => /->|-\)|-x/.test(l) && !/^\s*(note|')/i.test(l.trim())).length;
    assert.ok(counts.messages >= Math.min(want, 1), `${t.file}: messages drawn`);
    assert.ok(counts.lines > 0, `${t.file}: lifelines drawn`);
    for (const [key, sels] of Object.entries(features)) {
      if (!t.file.includes(key)) continue;
      for (const sel of sels) assert.ok(await page.$(`.msd-container ${sel}`), `${t.file}: ${sel}`);
    }
  }
  const entity = await (draw(tpl('entity-codes')), page.evaluate(() => document.querySelector('.msd-container').textContent));
  assert.ok(entity.includes('I ♥ you ∞ times more!'));
  assert.deepEqual(errors, []);
});

test('the statements both references document are drawn by the page, their syntax never as text', async () => {
  const cases = [
    ['sequenceDiagram\nparticipant Q@{ "type" : "queue" } as Jobs\nAlice ()-->> Q: a; Q->>()Alice: b\n# note\naccTitle: T',
      ['.participant-queue', '.arrowhead-circle', 'svg > title'], ['@{', '()', 'accTitle', '# note']],
    ['@startuml\nheader Page %page% of %lastpage%\nmainframe Frame\nparticipant A << (C,#ADD1B2) Testable >>\n{s} A -> B : go\n' +
     '& B -> C : also\n{e} B -> A : <back:yellow>x</back> ~~w~~\n{s} <-> {e} : time\nnote over A : n\n/ note over C : m\nnewpage Two\n' +
     'box Outer\nbox Inner\nparticipant D\nend box\nend box\nA -> "D" as Dee\n?-> A\nskinparam lifelineStrategy solid\n@enduml',
      ['.page-header', '.mainframe', '.participant-spot', '.duration', '.newpage', '.text-back', '.box-rect'],
      ['%page%', '<<', '{s}', '&', '/ note', '<back', '~~', ' as ', '?']],
    ['---\ntitle: Front page\nconfig:\n  theme: dark\n---\nsequenceDiagram\nA->>B: x', ['text.title'], ['---', 'config', 'theme']],
    ['@startuml\nA ->(10) B: down\nA (20)<- B: up\n@enduml', ['g[transform^="rotate("] .arrowhead'], ['(10)', '(20)', '<-', '->']],
  ];
  for (const [text, selectors, never] of cases) {
    await draw(text);
    assert.equal(await banner(), '', text);
    for (const sel of selectors) assert.ok(await page.$(`.msd-container ${sel}`), `${sel} drawn`);
    const shown = await page.evaluate(() => [...document.querySelectorAll('.msd-container text')].map(t => t.textContent).join('\n'));
    for (const syntax of never) assert.ok(!shown.includes(syntax), `“${syntax}” is not drawn as text`);
  }
  assert.deepEqual(errors, []);
});

test('a line that cannot be read is named in the banner and the rest is drawn', async () => {
  const cases = [
    ['sequenceDiagram\nAlice->>Bob: hi\nwhat is this\nBob->>Carol: after', /^Line 3: could not read “what is this”$/, ['hi', 'after']],
    ['@startuml\nAlice -> Bob : hi\nthis is %%% wrong\nBob -> Carol : after\n@enduml', /^Line 3: could not read “this is %%% wrong”$/, ['hi', 'after']],
    ['@startuml\nAlice -> Bob : open\nalt still typing\nBob -> Alice : inside', /^Line 3: group is never closed/, ['open', 'inside']],
    ['@startuml\nAlice -> Bob : hi\n<style>\nsequenceDiagram {\n  LineColor red\n}\n</style>\nBob -> Carol : after\n@enduml',
      /^Line 3: “<style>” sheets are not drawn yet: use skinparam$/, ['hi', 'after']],
  ];
  for (const [text, message, drawn] of cases) {
    await draw(text);
    assert.match(await banner(), message, text);
    const shown = await page.textContent('.msd-container');
    for (const d of drawn) assert.ok(shown.includes(d), `${text}: ${d} drawn`);
    assert.equal(await page.isVisible('#empty-state'), false, text);
  }
  // with nothing readable, the last good drawing stays
  await draw('sequenceDiagram\nAlice->>Bob: kept');
  const before = await page.evaluate(() => document.querySelector('.msd-container svg').outerHTML);
  await draw('sequenceDiagram\nwhat is this');
  assert.match(await banner(), /^Line 2: could not read/);
  assert.equal(await page.evaluate(() => document.querySelector('.msd-container svg').outerHTML), before);
  assert.equal(await page.evaluate(() => window.previousContent), 'sequenceDiagram\nwhat is this');
  await draw('sequenceDiagram\nAlice->>Carol: fixed');
  assert.equal(await banner(), '');
  assert.ok((await page.textContent('.msd-container')).includes('fixed'));
});

test('a newly loaded document never shows or exports the previous one', async () => {
  await draw('sequenceDiagram\nAlice->>Bob: from the first file');
  assert.notEqual(await page.evaluate(() => window.exportSvg()), '');
  // The next file's text has an error: the first file's drawing is gone, not kept for it.
  await page.evaluate(() => { window.beginDocument(); window.receiveContent('sequenceDiagram\nwhat is this'); });
  assert.match(await banner(), /^Line 2/);
  assert.equal(await page.$('.msd-container svg'), null);
  for (const f of ['exportSvg', 'exportPng', 'exportPdf']) assert.equal(await page.evaluate(n => window[n](), f), '', f);
  // A title-only document (the new-document text) draws an empty diagram with its title.
  await page.evaluate(() => { window.beginDocument(); window.receiveContent('title "Sequence Diagram"'); });
  assert.equal(await banner(), '');
  assert.ok((await page.textContent('.msd-container')).includes('Sequence Diagram'));
});

test('a drawing changed piece by piece equals the same text drawn afresh', async () => {
  const lines = ['@startuml', 'participant A', 'participant B', 'participant C'];
  for (let i = 0; i < 60; i++) lines.push(`${'ABC'[i % 3]} -> ${'BCA'[i % 3]} : message ${i}`);
  lines.push('@enduml');
  const base = lines.join('\n');
  const edits = [
    base,
    base.replace('message 30', 'message 30 longer now'),
    base.replace('message 30', 'message 30 longer now and much much longer than any other text in it'),
    base.replace('B -> C : message 31', 'B --> C : message 31'),
    base.replace('A -> B : message 0\n', ''),
    base.replace('@enduml', 'C -> A : one more\n@enduml'),
    base.replace('message 59', 'message <b>59</b>'),
    base,
  ];
  const fresh = await ctx.newPage();
  await fresh.goto(pageUrl);
  for (const text of edits) {
    await draw(text);
    await fresh.evaluate(t => window.receiveContent(t), text);
    const [a, b] = await Promise.all([page, fresh].map(p => p.evaluate(() => document.querySelector('.msd-container svg').outerHTML)));
    assert.equal(a, b);
  }
  await page.evaluate(() => { window.renderMonochrome = true; window.receiveContent(window.previousContent); });
  await fresh.evaluate(() => { window.renderMonochrome = true; window.receiveContent(window.previousContent + ' '); });
  const [a, b] = await Promise.all([page, fresh].map(p => p.evaluate(() => document.querySelector('.msd-container svg').outerHTML)));
  assert.equal(a, b);
  await page.evaluate(() => { window.renderMonochrome = false; window.receiveContent(window.previousContent); });
  await fresh.close();
});

// Whether an idle page finds the time to rehearse depends on the machine's speed, which the bench
// measures; here a rehearsal runs when asked for.
test('a rehearsed key leaves the drawing, the banner and the next edit as they were', async () => {
  const fresh = await ctx.newPage();
  await fresh.goto(pageUrl);
  // an open note at the end: a blank line added by the rehearsal changes what is drawn
  const text = '@startuml\nA -> B : hi\nB -> A : there\nnote over A\nfirst line';
  const state = () => fresh.evaluate(() => ({
    svg: document.querySelector('.msd-container svg').outerHTML,
    banner: document.getElementById('error-banner').hidden ? '' : document.getElementById('error-banner').textContent,
    draws: window.__diagram.timings.draws,
  }));
  await fresh.evaluate(t => {
    window.receiveContent(t);
    window.__mutations = 0;
    new MutationObserver(m => { window.__mutations += m.length; })
      .observe(document.querySelector('.msd-container'), { subtree: true, childList: true, attributes: true, characterData: true });
  }, text);
  const drawn = await state();
  await fresh.evaluate(() => { window.__diagram.rehearse(); window.__diagram.rehearse(); });
  assert.ok(await fresh.evaluate(() => window.__mutations) > 0, 'the rehearsals ran');
  assert.deepEqual(await state(), drawn);
  const edited = text.replace('there', 'there again');
  await fresh.evaluate(t => window.receiveContent(t), edited);
  await page.evaluate(t => window.receiveContent(t), edited);
  const [a, b] = await Promise.all([page, fresh].map(p => p.evaluate(() => document.querySelector('.msd-container svg').outerHTML)));
  assert.equal(a, b);

  // a model drawn after a text is not replaced by a rehearsal of that text
  await fresh.evaluate(t => {
    window.receiveContent(t + '\nA -> B : more');
    window.receiveAST({
      notation: 'mermaid', participants: [{ id: 'A', label: 'Alpha' }, { id: 'B', label: 'Beta' }], boxes: [], skin: {},
      autonumber: false, events: [{ type: 'message', from: 'A', to: 'B', text: 'from the model', style: 'solid', head: 'filled', tail: 'none', line: 1 }],
    });
  }, edited);
  await fresh.evaluate(() => window.__diagram.rehearse());
  assert.match(await fresh.textContent('.msd-container'), /from the model/);
  await fresh.close();
});

test('a relayed change applies only to the text it was made against', async () => {
  const result = await page.evaluate(() => {
    const base = 'sequenceDiagram\n    A->>B: hello\n';
    window.receiveRelayedText(7, base);
    // [base number, base length, start, removed, inserted, new number]
    const refused = [
      [6, base.length, 0, 0, 'x', 8], [7, base.length + 1, 0, 0, 'x', 8], [7, base.length, -1, 0, 'x', 8],
      [7, base.length, 0, base.length + 1, '', 8], [7, base.length, base.length, 1, '', 8],
      [7, base.length, 0.5, 0, 'x', 8], [7, base.length, 0, 0, 42, 8], [7, base.length, 0, 0, 'x', 'eight'],
    ].map(a => window.receiveRelayedChange(...a)).filter(r => r !== null);
    const kept = window.previousContent === base;
    const at = base.indexOf('hello');
    const applied = window.receiveRelayedChange(7, base.length, at, 5, 'bye', 8);
    const first = window.previousContent;
    const again = window.receiveRelayedChange(7, base.length, 0, 0, 'x', 9); // the base is gone now
    return { refused, kept, applied, first, again, last: window.previousContent };
  });
  assert.deepEqual(result, { refused: [], kept: true, applied: 8, first: 'sequenceDiagram\n    A->>B: bye\n', again: null,
    last: 'sequenceDiagram\n    A->>B: bye\n' });
  assert.match(await page.evaluate(() => document.querySelector('.msd-container svg').textContent), /bye/);
});

test('document text is set as text, never as markup', async () => {
  await draw('sequenceDiagram\nparticipant X as <img src=x onerror="window.__xss=1">\nX->>Y: <b>not bold</b><script>window.__xss=2</script>');
  const r = await page.evaluate(() => ({
    xss: window.__xss, imgs: document.querySelectorAll('img, script:not([src])').length,
    text: document.querySelector('.msd-container').textContent,
  }));
  assert.equal(r.xss, undefined);
  assert.equal(r.imgs, 0);
  assert.ok(r.text.includes('<img src=x'));
  await draw('@startuml\nA -> B : <b>bold</b> <color:red>red</color> //it//\n@enduml');
  const spans = await page.evaluate(() => [...document.querySelectorAll('.message-text tspan tspan')].map(s => [s.textContent, s.getAttribute('style')]));
  assert.deepEqual(spans, [['bold', 'font-weight:bold'], ['red', 'fill:red'], ['it', 'font-style:italic']]);
});

test('custom properties, the settings object and the timeline style reach the drawing', async () => {
  await draw(tpl('comprehensive-notes'));
  const style = sel => page.evaluate(s => { const e = document.querySelector(s); const c = getComputedStyle(e); return { fill: c.fill, stroke: c.stroke, sw: c.strokeWidth, op: c.opacity }; }, sel);
  await page.evaluate(() => {
    const set = (k, v) => document.documentElement.style.setProperty(k, v);
    set('--participant-bg-color', '#123456'); set('--signal-line-color', '#00ff00'); set('--timeline-color', '#ff0000');
    set('--participant-border-width', '3px'); set('--note-border-color', '#0000ff');
  });
  assert.equal((await style('.participant-box')).fill, 'rgb(18, 52, 86)');
  assert.equal((await style('.participant-box')).sw, '3px');
  assert.equal((await style('.signal-line')).stroke, 'rgb(0, 255, 0)');
  assert.equal((await style('.lifeline')).stroke, 'rgb(255, 0, 0)');
  assert.equal((await style('.note-box')).stroke, 'rgb(0, 0, 255)');
  await page.evaluate(() => window.updateThemeSettings({
    noteBackgroundColor: '#abcdef', timelineOpacity: 0.25, signalLineThickness: 3, activationboxbgcolor: '#fedcba',
    noteStyle: 'default', signalArrowheadSize: 14, unknownKey: 'ignored',
  }));
  await frames();
  assert.equal(await page.evaluate(() => document.getElementById('timeline-opacity-style').textContent),
    '.msd-container .line svg { opacity: 0.25 !important; }');
  assert.equal((await style('.line svg')).op, '0.25');
  assert.equal((await style('.note-box:not([style])')).fill, 'rgb(171, 205, 239)');
  assert.equal(await page.$('.note-fold'), null, 'plain rectangles for the "default" note style');
  assert.equal((await style('.signal-line')).sw, '3px');
  await page.evaluate(() => window.updateThemeSettings({ noteStyle: 'folded' }));
  await frames();
  assert.ok(await page.$('.note-fold'));
  // description font: size and weight change the layout
  const width = () => page.evaluate(() => window.__diagram.layout().width);
  const w0 = await width();
  await page.evaluate(() => window.applyDescriptionFontSettings({ fontSize: 22, fontFamily: "'Georgia', serif", fontStyle: 'bold' }));
  await frames();
  assert.ok(await width() > w0 + 50);
  assert.match(await page.evaluate(() => document.querySelector('.msd-container svg').getAttribute('style')), /font-size:22px;font-weight:700/);
  await page.evaluate(() => { document.documentElement.removeAttribute('style'); window.applyDescriptionFontSettings({ fontSize: 14, fontFamily: 'system', fontStyle: 'regular' }); });
});

// The settings window reads a stored colour text its own way (blanks and every "#" left out, six
// or eight hexadecimal digits, nothing else); the drawing takes each form as the window shows it.
test('a colour setting is drawn as the settings window reads it, whatever form it is stored in', async () => {
  await draw('sequenceDiagram\nA->>B: hi');
  const drawn = () => page.evaluate(() => [getComputedStyle(document.querySelector('.participant-box')).fill,
    getComputedStyle(document.body).backgroundColor]);
  const participant = 'rgb(243, 244, 246)', background = 'rgb(245, 245, 245)'; // the window's defaults
  const cases = [
    ['#F3F4F6', participant, participant],
    ['#F3F4F6FF', participant, participant],
    ['f3f4f6', participant, participant],
    ['##F3F4F6', participant, participant],
    [' #f3f4f6\n', participant, participant],
    ['#12345680', 'rgba(18, 52, 86, 0.5)', 'rgba(18, 52, 86, 0.5)'],
    ['0x123456', 'rgba(0, 18, 52, 0.337)', 'rgba(0, 18, 52, 0.337)'],
    ['#abc', participant, background],
    ['#12345', participant, background],
    ['#1234567', participant, background],
    // texts CSS reads but the window does not: the window shows its default, and so does the drawing
    ['red', participant, background],
    ['rgb(0,0,255)', participant, background],
    ['transparent', participant, background],
    ['hsl(120, 100%, 50%)', participant, background],
    ['\ufeff#3366cc', participant, background],
    // the blanks the window trims
    ['\u00a0#123456\u2028', 'rgb(18, 52, 86)', 'rgb(18, 52, 86)'],
  ];
  try {
    for (const [stored, fill, bg] of cases) {
      for (const how of ['property', 'settings']) {
        // a colour of its own first, so a default drawn afterwards is the default and not what was left
        await page.evaluate(() => {
          const set = (k, v) => document.documentElement.style.setProperty(k, v);
          set('--participant-bg-color', '#010203'); set('--html-bg-color', '#010203');
        });
        await page.evaluate(([c, h]) => {
          if (h === 'property') {
            document.documentElement.style.setProperty('--participant-bg-color', c);
            document.documentElement.style.setProperty('--html-bg-color', c);
          } else {
            window.updateThemeSettings({ participantBackgroundColor: c });
            document.documentElement.style.setProperty('--html-bg-color', c);
          }
        }, [stored, how]);
        await frames();
        assert.deepEqual(await drawn(), [fill, bg], `${JSON.stringify(stored)} (${how})`);
      }
    }
  } finally {
    await page.evaluate(() => document.documentElement.removeAttribute('style'));
  }
});

test('monochrome, skinparam override and dark theme redraw through receiveContent', async () => {
  await draw('@startuml\nskinparam participantBackgroundColor #ABCDEF\nA -> B : hi\n@enduml');
  const fill = () => page.evaluate(() => getComputedStyle(document.querySelector('.participant-box')).fill);
  assert.equal(await fill(), 'rgb(171, 205, 239)');
  await page.evaluate(() => { window.themeOverrideSkinparams = true; window.receiveContent(window.previousContent); });
  assert.equal(await fill(), 'rgb(243, 244, 246)');
  await page.evaluate(() => { window.themeOverrideSkinparams = false; window.renderMonochrome = true; window.renderInvertedBlackAndWhite = true; window.receiveContent(window.previousContent); });
  assert.equal(await page.evaluate(() => document.querySelector('.msd-container svg').getAttribute('class')), 'msd-diagram plantuml mono inverted');
  assert.equal(await fill(), 'rgb(0, 0, 0)');
  await page.evaluate(() => { window.renderMonochrome = false; window.renderInvertedBlackAndWhite = false; window.receiveContent(window.previousContent); });
  await page.evaluate(() => window.setMacOSTheme('dark'));
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(30, 31, 34)');
  await page.evaluate(() => window.setMacOSTheme('light'));
  assert.equal(await page.evaluate(() => document.body.classList.contains('dark')), false);
});

test('black-and-white text is filled, never outlined, plain or inverted, on screen and in the SVG', async () => {
  try {
    for (const inverted of [false, true]) {
      await page.evaluate(i => { window.renderMonochrome = true; window.renderInvertedBlackAndWhite = i; }, inverted);
      await draw('@startuml\nparticipant "Alice **bold**" as A\nA -> B : hi <u>there</u>\nnote over B : a note\n@enduml');
      const ink = inverted ? 'rgb(255, 255, 255)' : 'rgb(0, 0, 0)';
      const texts = await page.evaluate(() => Array.from(document.querySelectorAll('.msd-container svg text, .msd-container svg tspan'))
        .map(t => [t.textContent, getComputedStyle(t).stroke, getComputedStyle(t).fill]));
      assert.ok(texts.length > 3);
      for (const [text, stroke, fill] of texts) assert.deepEqual([text, stroke, fill], [text, 'none', ink], `inverted ${inverted}`);
      const svg = await page.evaluate(() => window.exportSvg());
      const outlined = svg.match(/<(text|tspan)[^>]*style="[^"]*stroke:(?!none)[^;"]*/g) ?? [];
      assert.deepEqual(outlined, [], `inverted ${inverted}: exported text has no outline`);
    }
  } finally {
    await page.evaluate(() => { window.renderMonochrome = false; window.renderInvertedBlackAndWhite = false; });
  }
});

test('numbered messages follow the app setting and style', async () => {
  await draw('sequenceDiagram\nA->>B: hi\nB-->>A: back');
  const texts = () => page.evaluate(() => [...document.querySelectorAll('.message-text')].map(t => t.textContent));
  await page.evaluate(() => { window.setShowNumberedSignals(true); window.setNumberedSignalsStyle('parentheses'); });
  await frames();
  assert.deepEqual(await texts(), ['(1) hi', '(2) back']);
  await page.evaluate(() => window.setNumberedSignalsStyle('periodsUppercase'));
  await frames();
  assert.deepEqual(await texts(), ['A. hi', 'B. back']);
  await page.evaluate(() => window.setNumberedSignalsStyle('bold1'));
  await frames();
  assert.deepEqual(await texts(), ['1 hi', '2 back']);
  await page.evaluate(() => window.setShowNumberedSignals(false));
  await frames();
  assert.deepEqual(await texts(), ['hi', 'back']);
});

test('zoom: default level, setZoomLevel, Ctrl+wheel and reset', async () => {
  const p = await ctx.newPage();
  await p.addInitScript(recordingHandlersScript);
  await p.goto(pageUrl);
  // the app sets the default after the page's scripts have run
  await p.evaluate(() => { window.defaultZoomLevel = 125.0; });
  assert.equal(await p.evaluate(() => window.getCurrentZoomLevel()), 1.25);
  await p.evaluate(() => window.receiveContent('sequenceDiagram\nA->>B: hi'));
  const size = () => p.evaluate(() => [Number(document.querySelector('.msd-container svg').getAttribute('width')), window.__diagram.layout().width]);
  let [w, natural] = await size();
  assert.equal(w, Math.round(natural * 1.25));
  await p.evaluate(() => window.setZoomLevel(150));
  assert.equal(await p.evaluate(() => [window.getCurrentZoomLevel(), window.currentZoom].join()), '1.5,1.5');
  [w] = await size();
  assert.equal(w, Math.round(natural * 1.5));
  await p.mouse.move(100, 100);
  await p.keyboard.down('Control');
  await p.mouse.wheel(0, -100);
  await p.keyboard.up('Control');
  await p.waitForTimeout(50);
  assert.equal(await p.evaluate(() => window.getCurrentZoomLevel()), 1.6);
  assert.deepEqual(await p.evaluate(() => window.__posted), [{ name: 'zoomLevelHandler', body: { zoomLevel: 160 } }]);
  await p.evaluate(() => window.resetZoom());
  assert.equal(await p.evaluate(() => window.getCurrentZoomLevel()), 1.25);
  await p.close();
});

test('clicking a message posts its source line', async () => {
  await draw('@startuml\ntitle T\nAlice -> Bob : first\n\nBob --> Alice : second\n@enduml');
  await posted();
  const second = await page.$('.message[data-line="4"] .message-text');
  await second.click();
  assert.deepEqual(await posted(), [{ name: 'lineHighlightHandler', body: { type: 'highlightLine', lineIndex: 4 } }]);
});

test('receiveAST draws our own model', async () => {
  await page.evaluate(() => window.receiveAST({
    notation: 'mermaid', participants: [{ id: 'A', label: 'Alpha', kind: 'actor' }, { id: 'B', label: 'Beta' }],
    boxes: [], skin: {}, autonumber: false,
    events: [{ type: 'message', from: 'A', to: 'B', text: 'from the model', style: 'solid', head: 'filled', tail: 'none', line: 3 }],
  }));
  const text = await page.textContent('.msd-container');
  assert.ok(text.includes('Alpha') && text.includes('from the model'));
  await page.evaluate(() => window.receiveAST({ nonsense: true }));
  assert.match(await banner(), /could not be read/);
});

test('a colour carrying a url is never fetched, stays out of the export and is named in the banner', async () => {
  const hits = [];
  const server = http.createServer((req, res) => { hits.push(req.url); res.end(); });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  await page.evaluate(() => document.documentElement.removeAttribute('style'));
  try {
    await draw(`sequenceDiagram\nrect red mask-image:url(${url}/rect)\nA->>B: hi\nend`);
    assert.match(await banner(), /^Line 2: “red mask-image:url\(http:.*” is not a colour; drawn without it$/);
    assert.ok(await page.$('.msd-container .message'), 'the diagram is drawn all the same');
    const drawn = await page.evaluate(() => window.exportSvg());
    await page.evaluate(u => window.receiveAST({
      notation: 'mermaid', boxes: [], skin: {}, participants: [{ id: 'A', label: 'A', line: 0, color: `red;background:url(${u}/ast)` }],
      events: [{ type: 'note', position: 'over', targets: ['A'], text: 'n', shape: 'note', line: 3, color: { evil: true } }],
    }), url);
    assert.match(await banner(), /^Line 1: “red;background:url\(http:.*” is not a colour; drawn without it \(and 1 more\)$/);
    await page.evaluate(u => {
      window.updateThemeSettings({ noteBackgroundColor: `url(${u}/setting)`, participantBackgroundColor: '#123456' });
      document.documentElement.style.setProperty('--html-bg-color', `url(${u}/property)`);
      document.documentElement.style.setProperty('--timeline-color', '#010203');
    }, url);
    await frames();
    const vars = await page.evaluate(() => ['--note-bg-color', '--participant-bg-color', '--html-bg-color', '--timeline-color']
      .map(n => document.documentElement.style.getPropertyValue(n)));
    assert.deepEqual(vars, ['', '#123456', '', '#010203']);
    const exported = await page.evaluate(() => window.exportSvg());
    for (const svg of [drawn, exported]) assert.ok(!svg.includes('url(') && !svg.includes(url), 'no address in the export');
    assert.deepEqual(hits, []);
  } finally {
    server.close();
    await page.evaluate(() => document.documentElement.removeAttribute('style'));
  }
});

test('huge texts draw their first part with a notice; a failure while drawing ends in the banner', async () => {
  const messages = 'sequenceDiagram\n' + Array.from({ length: 100000 }, (_, i) => `A->>B${i % 3}: message ${i}`).join('\n');
  await draw(messages);
  assert.equal(await banner(), 'Line 5002: only the first 5,000 messages are drawn; the rest is left out');
  assert.equal(await page.evaluate(() => window.__diagram.layout().items.filter(i => i.k === 'message').length), 5000);
  const many = Array.from({ length: 150000 }, (_, i) => 'P' + i);
  await draw('sequenceDiagram\nnote over ' + many.join(',') + ': all');
  assert.equal(await banner(), 'Line 2: only the first 1,000 participants are drawn; 149,000 more are left out');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.msd-container .participant.head').length), 1000);

  await draw('sequenceDiagram\nA->>B: before');
  const before = await page.evaluate(() => document.querySelector('.msd-container svg').outerHTML);
  const broken = () => page.evaluate(() => {
    const real = CanvasRenderingContext2D.prototype.measureText;
    CanvasRenderingContext2D.prototype.measureText = () => { throw new Error('no fonts'); };
    try { window.receiveContent('sequenceDiagram\nA->>B: a text never measured before'); }
    finally { CanvasRenderingContext2D.prototype.measureText = real; }
  });
  await broken();
  assert.equal(await banner(), 'The diagram could not be drawn: no fonts');
  assert.equal(await page.evaluate(() => document.querySelector('.msd-container svg').outerHTML), before, 'the last drawing stays');
  await draw('sequenceDiagram\nA->>B: a text never measured before');
  assert.equal(await banner(), '');
  assert.deepEqual(errors, []);
});

test('every cut is said in the banner and at the drawing\'s end, which the SVG, PNG and PDF hold', async () => {
  const note = Array.from({ length: 520 }, (_, i) => `line ${i}`).join('\n');
  const messages = 'sequenceDiagram\n' + Array.from({ length: 6000 }, (_, i) => `A->>B: message ${i}`).join('\n');
  // [text, the banner, what the drawing's end says, the exports read back]
  const cases = [
    [messages, 'Line 5002: only the first 5,000 messages are drawn; the rest is left out',
      ['Line 5002: only the first 5,000 messages are drawn; the rest is left out'], ['svg']],
    [`@startuml\nA -> B : hi\nnote over A\n${note}\nend note\nB -> A : ${'w'.repeat(5001)}\n@enduml`,
      'Line 524: a note is cut: only its first 500 lines are drawn; 20 more are left out (and 1 more)',
      ['Line 524: a note is cut: only its first 500 lines are drawn; 20 more are left out',
       'Line 525: a message\'s text is cut: a line longer than 5,000 characters is drawn up to the first 5,000; 1 character is left out'],
      ['svg']],
    [`@startuml\nA -> B : hi\nnote over A\n${note}\nend note\n@enduml`,
      'Line 524: a note is cut: only its first 500 lines are drawn; 20 more are left out',
      ['Line 524: a note is cut: only its first 500 lines are drawn; 20 more are left out'], ['svg', 'png', 'pdf']],
  ];
  const dir = mkdtempSync(path.join(os.tmpdir(), 'orvinta-cut-'));
  for (const [text, shown, said, exports] of cases) {
    await draw(text);
    assert.equal(await banner(), shown);
    // the drawing's last piece (on screen where the view reaches its end)
    const end = await page.evaluate(() => {
      const last = window.__diagram.layout().items.at(-1);
      return last.what === 'leftout' ? last.text.lines.map(l => l.map(s => s.text).join('')) : [];
    });
    assert.deepEqual(end, ['Left out of this drawing:', ...said]);
    if (exports.includes('svg')) {
      const svg = await page.evaluate(() => window.exportSvg());
      for (const line of said) assert.ok(svg.includes(line.replace(/'/g, '&apos;')) || svg.includes(line), `the SVG: ${line}`);
    }
    if (exports.includes('png')) {
      // the PNG is as tall as the drawing with its note
      const { height } = await page.evaluate(() => window.__pngPixels().then(p => ({ height: p.height })));
      const L = await page.evaluate(() => window.__diagram.layout());
      assert.ok(L.items.at(-1).what === 'leftout' && Math.abs(height - Math.round(L.height * Math.min(2, 16000 / L.height))) <= 1, `${height}`);
    }
    if (exports.includes('pdf')) {
      const pdf = await page.evaluate(() => window.exportPdf());
      const file = path.join(dir, 'cut.pdf');
      writeFileSync(file, Buffer.from(pdf.split('base64,')[1], 'base64'));
      const printed = execFileSync('pdftotext', [file, '-'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
      for (const line of ['Left out of this drawing:', ...said]) assert.ok(printed.includes(line), `the PDF: ${line}`);
    }
  }
  // a drawing without cuts ends with no such note
  await draw('sequenceDiagram\nA->>B: whole');
  assert.equal(await banner(), '');
  assert.equal(await page.evaluate(() => window.__diagram.layout().items.some(i => i.what === 'leftout')), false);
  assert.ok(!(await page.evaluate(() => window.exportSvg())).includes('Left out'));
  assert.deepEqual(errors, []);
});

test('a tall drawing is on screen around the view; scrolling, zooming, edits and exports reach all of it', async () => {
  const lines = Array.from({ length: 600 }, (_, i) => `A->>B${i % 3}: message ${i}`);
  const text = () => 'sequenceDiagram\n' + lines.join('\n');
  // every message whose rows are in view is on screen, drawn where the whole drawing has it
  const check = async (what) => {
    const r = await page.evaluate(() => {
      const L = window.__diagram.layout(), z = window.currentZoom || 1;
      const svg = document.querySelector('.msd-container svg');
      const top = svg.getBoundingClientRect().top;
      const from = L.minY - top / z, to = L.minY + (innerHeight - top) / z;
      const onScreen = new Map([...svg.querySelectorAll('.message')].map(g => [Number(g.dataset.line), g]));
      const missing = [], misplaced = [];
      let inView = 0;
      for (const it of L.items) {
        if (it.k !== 'message' || it.y < from || it.y > to) continue;
        inView++;
        const g = onScreen.get(it.m.line);
        if (!g) { missing.push(it.m.line); continue; }
        const l = g.querySelector('line');
        if (Math.abs(Number(l.getAttribute('y1')) - it.y) > 0.1 || Math.abs(Number(l.getAttribute('x1')) - it.x1) > 0.1
            || g.querySelector('.message-text').textContent !== it.m.text) misplaced.push(it.m.line);
      }
      return { inView, missing, misplaced, shown: onScreen.size, height: Number(svg.getAttribute('height')),
               want: Math.round(L.height * z), partial: !!window.__diagram.shownRange() };
    });
    assert.ok(r.inView > 0, `${what}: messages in view`);
    assert.deepEqual([r.missing, r.misplaced], [[], []], what);
    assert.ok(r.partial && r.shown < 300, `${what}: only the part around the view is on screen (${r.shown})`);
    assert.equal(r.height, r.want, `${what}: the page scrolls over the whole drawing`);
  };
  await page.setViewportSize({ width: 800, height: 600 });
  await draw(text());
  await check('drawn');
  for (const y of [0.5, 1, 0.25]) {
    await page.evaluate(f => window.scrollTo(0, f * document.documentElement.scrollHeight), y);
    await frames();
    await check(`scrolled to ${y}`);
  }
  // a label that becomes the widest moves the lifelines, so every message
  lines[150] = 'A->>B0: message 150 is now by far the longest label between these two lifelines';
  await draw(text());
  await check('after a key that moved every message');
  lines.splice(148, 4);
  await draw(text());
  await check('after lines were taken out');
  await page.evaluate(() => window.setZoomLevel(40));
  await frames();
  await check('zoomed out');
  await page.evaluate(() => window.setZoomLevel(100));
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  await frames();
  await check('zoomed back, at the end');
  const exported = await page.evaluate(() => window.exportSvg());
  assert.equal((exported.match(/>message \d+/g) ?? []).length, 596, 'the export holds every message');
  await check('after the export');
  await page.evaluate(() => window.scrollTo(0, 0));
  assert.deepEqual(errors, []);
});

test('page functions never throw, whatever they are given', async () => {
  const thrown = await page.evaluate(async () => {
    const bad = [undefined, null, 42, {}, [], 'x', { toString() { throw new Error('boom'); } }, Symbol('s')];
    const names = ['receiveContent', 'renderDiagram', 'updateChart', 'receiveAST', 'setZoomLevel', 'getCurrentZoomLevel',
      'resetZoom', 'setShowNumberedSignals', 'setNumberedSignalsStyle', 'updateThemeSettings', 'applyDescriptionFontSettings',
      'setMacOSTheme', 'exportSvg', 'exportPng', 'exportPdf', 'receiveRelayedText', 'receiveRelayedChange'];
    const out = [];
    for (const n of names) for (const v of bad) {
      try { await window[n](v); } catch (e) { out.push(`${n}(${String(typeof v)}): ${e}`); }
    }
    return out;
  });
  assert.deepEqual(thrown, []);
});

test('exports: standalone SVG, 2x PNG and a vector PDF', async () => {
  await page.evaluate(() => window.setZoomLevel(100));
  await draw(tpl('grouping-message-loop'));
  const L = await page.evaluate(() => ({ w: window.__diagram.layout().width, h: window.__diagram.layout().height }));
  const svg = await page.evaluate(() => window.exportSvg());
  assert.match(svg, /^<\?xml[^>]*>\n<svg [^>]*xmlns="http:\/\/www.w3.org\/2000\/svg"/);
  assert.ok(svg.includes('Authentication Accepted'));
  assert.ok(!svg.includes('var(--'), 'styles are resolved');
  // drawn alone in a blank page, the SVG keeps its colours
  const lone = await ctx.newPage();
  await lone.setContent('<body></body>');
  const fill = await lone.evaluate(s => {
    const doc = new DOMParser().parseFromString(s, 'image/svg+xml');
    document.body.appendChild(document.importNode(doc.documentElement, true));
    return getComputedStyle(document.querySelector('svg rect[rx="4"]')).fill;
  }, svg);
  assert.equal(fill, 'rgb(243, 244, 246)', 'the default fill, as the settings show it');
  await lone.close();

  const png = await page.evaluate(() => window.exportPng());
  assert.match(png, /^data:image\/png;base64,/);
  const bytes = Buffer.from(png.split('base64,')[1], 'base64');
  assert.equal(bytes.subarray(1, 4).toString(), 'PNG');
  assert.deepEqual([bytes.readUInt32BE(16), bytes.readUInt32BE(20)], [Math.round(L.w * 2), Math.round(L.h * 2)]);

  const pdf = await page.evaluate(() => window.exportPdf());
  assert.match(pdf, /^data:application\/pdf;(filename=[^;]*;)?base64,/);
  const dir = mkdtempSync(path.join(os.tmpdir(), 'orvinta-pdf-'));
  const file = path.join(dir, 'd.pdf');
  writeFileSync(file, Buffer.from(pdf.split('base64,')[1], 'base64'));
  execFileSync('pdftoppm', ['-png', '-r', '40', '-singlefile', file, path.join(dir, 'page')]);
  const raster = readFileSync(path.join(dir, 'page.png'));
  assert.equal(raster.subarray(1, 4).toString(), 'PNG');
  const text = execFileSync('pdftotext', [file, '-']).toString();
  assert.ok(text.includes('Authentication Accepted'), 'text stays text in the PDF');

  // the screen's fonts are embedded, bold block keywords and symbols included
  await draw('sequenceDiagram\nparticipant A as Alice #9829;\nloop forever ∞\nA->>B: I ♥ you\nend');
  const pdf2 = await page.evaluate(() => window.exportPdf());
  const file2 = path.join(dir, 'e.pdf');
  writeFileSync(file2, Buffer.from(pdf2.split('base64,')[1], 'base64'));
  const fonts = execFileSync('pdffonts', [file2], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  assert.match(fonts, /DejaVuSans\s+CID TrueType\s+Identity-H\s+yes/);
  assert.ok(!/Times|Helvetica|Courier/.test(fonts.split('\n').filter(l => / yes /.test(l)).join('\n')));
  assert.deepEqual(fonts.match(/^DejaVu\S*/gm), ['DejaVuSans', 'DejaVuSans-Bold'], 'regular and bold, nothing else');
  const text2 = execFileSync('pdftotext', [file2, '-'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  for (const want of ['Alice ♥', 'forever ∞', 'I ♥ you', 'loop']) assert.ok(text2.includes(want), want);
});

test('exports with nothing drawn give empty text', async () => {
  const p = await ctx.newPage();
  await p.goto(pageUrl);
  assert.deepEqual(await p.evaluate(async () => [window.exportSvg(), await window.exportPng(), await window.exportPdf()]), ['', '', '']);
  await p.close();
});

// The PDF step draws no text decoration of its own: underlines and strike-throughs are drawn as
// lines of the text's colour, where the PNG has them.
test('the PDF underlines and strikes through what the drawing does, in the text colour', async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'orvinta-pdf-deco-'));
  // the PDF as an RGB raster at one pixel per point
  const raster = async (text, name) => {
    await draw(text);
    const pdf = await page.evaluate(() => window.exportPdf());
    const file = path.join(dir, `${name}.pdf`);
    writeFileSync(file, Buffer.from(pdf.split('base64,')[1], 'base64'));
    execFileSync('pdftoppm', ['-r', '72', '-singlefile', file, path.join(dir, name)]);
    const b = readFileSync(path.join(dir, `${name}.ppm`));
    const [, w, h] = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(b.subarray(0, 40).toString('latin1')).map(Number);
    const start = b.length - w * h * 3;
    return { w, h, px: (x, y) => Array.from(b.subarray(start + (y * w + x) * 3, start + (y * w + x) * 3 + 3)) };
  };
  const cases = [
    ['underline', '<u>decorated words</u>', 'under'],
    ['strike-through', '<s>decorated words</s>', 'over'],
    ['red underline', '<color:red><u>decorated words</u></color>', 'under'],
    ['bold underline', '<b><u>decorated words</u></b>', 'under'],
  ];
  for (const [name, markup, where] of cases) {
    const plain = await raster(`@startuml\nA -> B: ${markup.replace(/<\/?[us]>/g, '')}\n@enduml`, 'plain');
    const deco = await raster(`@startuml\nA -> B: ${markup}\n@enduml`, 'deco');
    assert.deepEqual([deco.w, deco.h], [plain.w, plain.h], name);
    // the rows where the two differ: one line, about as long as the words
    const rows = [];
    for (let y = 0; y < deco.h; y++) {
      const xs = [];
      for (let x = 0; x < deco.w; x++) {
        const a = deco.px(x, y), b = plain.px(x, y);
        if (Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]) > 60) xs.push(x);
      }
      if (xs.length) rows.push({ y, n: xs.length, mid: xs[xs.length >> 1] });
    }
    assert.ok(rows.length >= 1 && rows.length <= 4, `${name}: a line, not ${rows.length} changed rows`);
    const longest = rows.reduce((m, r) => (r.n > m.n ? r : m));
    assert.ok(longest.n > 60, `${name}: the line runs under the words (${longest.n} px)`);
    // under the text's baseline or through its middle: compared with where the words' ink is
    let inkTop = Infinity, inkBottom = -Infinity;
    for (let y = 0; y < plain.h; y++) {
      const p = plain.px(longest.mid, y);
      if (p[0] + p[1] + p[2] < 300 && y < plain.h / 2) { inkTop = Math.min(inkTop, y); inkBottom = Math.max(inkBottom, y); }
    }
    if (where === 'under') assert.ok(longest.y >= inkBottom - 2, `${name}: below the words`);
    else assert.ok(longest.y > inkTop && longest.y < inkBottom, `${name}: through the words`);
    if (name.startsWith('red')) {
      const [r, g, b] = deco.px(longest.mid, longest.y);
      assert.ok(r > 150 && g < 100 && b < 100, `${name}: drawn in the text's colour, not ${[r, g, b]}`);
    }
  }
});

// A label's backing hides the lines behind it and nothing else: with the lines and texts taken
// away, the drawing looks the same with and without the backings (on highlights, coloured boxes,
// coloured groups, and across a box's edge).
test('label backings show what lies beneath them', async () => {
  const texts = {
    mermaid: 'sequenceDiagram\nbox rgb(200,230,255) Team\nparticipant A as Alice\nparticipant B as Bob\nend\nparticipant C as Carol\n' +
      'rect rgb(255, 220, 200)\nA->>B: label on a highlight\nB->>C: a long label straddling the box edge\n' +
      'rect rgba(0, 0, 255, 0.2)\nA->>B: nested\nend\nend\nA->>C: on the box and the page\nB->>B: self on the box\n',
    plantuml: '@startuml\nbox "Team" #LightBlue\nparticipant A\nparticipant B\nend box\nparticipant C\n' +
      'group #Pink outer\nA -> B: inside a coloured group\nalt #Gold first\nB -> C: across the box edge\nelse #LightGreen second\nC -> A: on the second section\nend\nend\n@enduml',
  };
  for (const [name, text] of Object.entries(texts)) {
    await draw(text);
    assert.equal(await banner(), '', name);
    const differing = await page.evaluate(async () => {
      const style = document.createElement('style');
      style.textContent = '.msd-diagram .layer-lines, .msd-diagram .signal-line, .msd-diagram text, .msd-diagram .arrowhead,' +
        ' .msd-diagram .layer-frames, .msd-diagram .layer-participants { visibility: hidden }' +
        ' .msd-diagram .box-rect { stroke: none }';
      document.head.appendChild(style);
      const pixels = async () => (await window.__pngPixels()).data;
      const withBackings = await pixels();
      style.textContent += ' .msd-diagram .label-back, .msd-diagram .label-backing { visibility: hidden }';
      const without = await pixels();
      style.remove();
      let n = 0;
      for (let i = 0; i < without.length; i += 4) {
        if (Math.abs(without[i] - withBackings[i]) + Math.abs(without[i + 1] - withBackings[i + 1]) +
            Math.abs(without[i + 2] - withBackings[i + 2]) > 12) n++;
      }
      return n;
    });
    // (pieces that meet an area's edge between two pixels may shade those pixels a little apart)
    assert.ok(differing < 200, `${name}: ${differing} pixels of backing differ from what lies beneath`);
  }
});

// The notice about the drawn limit (and any other) takes its own room above the drawing.
test('the banner never covers the drawing', async () => {
  const lines = ['sequenceDiagram'];
  for (let i = 0; i <= 5000; i++) lines.push(`A->>B: m${i}`);
  for (const width of [1000, 360]) {
    await page.setViewportSize({ width, height: 700 });
    await draw(lines.join('\n'));
    assert.match(await banner(), /only the first 5,000 messages are drawn/);
    const [b, d] = await page.evaluate(() => [document.getElementById('error-banner'), document.querySelector('.msd-container svg')]
      .map(e => { const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom }; }));
    assert.ok(b.bottom <= d.top, `width ${width}: banner ${JSON.stringify(b)} over the drawing ${JSON.stringify(d)}`);
  }
  await page.setViewportSize({ width: 1280, height: 720 });
});

test('the empty hint shows only once the app has sent a document that is empty', async () => {
  const p = await ctx.newPage();
  await p.addInitScript(recordingHandlersScript);
  await p.goto(pageUrl);
  const hint = () => p.isVisible('#empty-state');
  // at load, and on a style redraw of the text it does not have yet, the editor may be about to
  // send a restored or opened text
  assert.equal(await hint(), false, 'at load');
  await p.evaluate(() => window.receiveContent(window.previousContent));
  assert.equal(await hint(), false, 'after a style redraw before any document');
  const roads = [
    ['a relayed empty text', () => window.receiveRelayedText(1, '')],
    ['a document shown whole', () => { window.beginDocument(); window.receiveContent('\n  '); }],
  ];
  for (const [name, send] of roads) {
    await p.evaluate(() => { window.beginDocument(); window.receiveContent('sequenceDiagram\nA->>B: hi'); });
    assert.equal(await hint(), false, `${name}: a drawing`);
    await p.evaluate(send);
    assert.equal(await hint(), true, name);
  }
  await p.close();
});
