// What the page itself draws, looked at in Debian's Chromium: what lies on top where pieces cross,
// how lines are dashed and decorated.
import { test } from 'node:test';
import assert from 'node:assert/strict';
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
    // the bars do cross the frames here
    const crossing = await page.evaluate(() => {
      const tags = [...document.querySelectorAll('.msd-container .group-tag')].map(e => e.getBoundingClientRect());
      return [...document.querySelectorAll('.msd-container .activation')].map(e => e.getBoundingClientRect())
        .some(b => tags.some(t => b.left < t.right && b.right > t.left && b.top < t.bottom && b.bottom > t.top));
    });
    assert.ok(crossing, `${text}: a bar crosses a tag`);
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
