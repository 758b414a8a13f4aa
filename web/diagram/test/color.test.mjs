// Colours on their way into the drawing: plain colours pass, anything else is left out with its line named.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { core } from './core.mjs';

test('the colour gate keeps plain colours and nothing else', () => {
  const cases = [
    ['red', 'red'], ['#Red', 'red'], [' LightBlue ', 'lightblue'], ['#abc', '#abc'], ['#AABBCCDD', '#AABBCCDD'],
    ['rgb(1, 2, 3)', 'rgb(1, 2, 3)'], ['rgba(0,0,0,.5)', 'rgba(0,0,0,.5)'], ['hsl(120deg 50% 40% / 0.5)', 'hsl(120deg 50% 40% / 0.5)'],
    ['red;mask-image:url(http://127.0.0.1/x)', undefined], ['url(http://127.0.0.1/x)', undefined], ['#abcde', undefined],
    ['rgb(calc(1),2,3)', undefined], ['rgb(var(--x),2,3)', undefined], ['rgb()', undefined], ['hsl(1,2,3) x', undefined],
    ['expression(alert(1))', undefined], ['currentColor', undefined], ['red !important', undefined], ['', undefined],
    [42, undefined], [{ toString: () => 'red' }, undefined], ['#' + 'a'.repeat(100000), undefined],
  ];
  for (const [input, want] of cases) assert.equal(core.safeColor(input), want, JSON.stringify(input));
});

const draw = (diagram) => {
  const dropped = [];
  const xml = core.toXml(core.render(core.layout(diagram, core.defaultTheme), { dropped }));
  return { xml, dropped };
};

test('a rect colour carrying other CSS is dropped and named with its line', () => {
  const r = core.parse('sequenceDiagram\nrect red mask-image:url(http://127.0.0.1:9/x)\nA->>B: hi\nend\nrect rgb(200, 220, 255)\nB->>A: ok\nend');
  assert.deepEqual(r.errors, []);
  const { xml, dropped } = draw(r.diagram);
  assert.ok(!xml.includes('url('), 'nothing of the bad value reaches the drawing');
  assert.ok(!xml.includes('mask-image'));
  assert.ok(xml.includes('fill:rgb(200,220,255)'), 'the good rect keeps its colour');
  assert.deepEqual(dropped, [{ line: 1, message: '“red mask-image:url(http://127.0.0.1:9/x)” is not a colour; drawn without it' }]);
  // `;` ends a statement: what follows it is a statement of its own, named when it cannot be read
  const split = core.parse('sequenceDiagram\nrect red;mask-image:url(http://127.0.0.1:9/x)\nA->>B: hi\nend');
  assert.deepEqual(split.errors, [{ line: 1, message: 'could not read “mask-image:url(http://127.0.0.1:9/x)”' }]);
  assert.ok(!draw(split.diagram).xml.includes('url('));
});

test('every colour of a given model passes the gate, each bad one named once', () => {
  const bad = 'red;filter:url(#x)';
  const diagram = {
    notation: 'mermaid', skin: {}, autonumber: false,
    participants: [{ id: 'A', label: 'A', kind: 'participant', line: 1, color: bad, box: 0 },
                   { id: 'B', label: 'B', kind: 'actor', line: 2, color: 'rgb(1,2,3)' }],
    boxes: [{ label: 'box', color: bad, line: 3 }],
    events: [
      { type: 'activate', id: 'A', color: bad, line: 4 },
      { type: 'message', from: 'A', to: 'B', text: 'm', line: 5, style: 'solid', head: 'filled', tail: 'none', color: bad },
      { type: 'note', position: 'over', targets: ['A'], text: 'n', shape: 'note', line: 6, color: bad },
      { type: 'group', kind: 'alt', label: 'g', line: 7, color: bad, headerColor: bad },
      { type: 'else', label: 'e', line: 8, color: bad },
      { type: 'end', line: 9 },
      { type: 'ref', targets: ['A', 'B'], text: 'r', line: 10, color: bad },
      { type: 'deactivate', id: 'A', line: 11 },
    ],
  };
  const { xml, dropped } = draw(diagram);
  assert.ok(!xml.includes('url('));
  assert.ok(xml.includes('fill:rgb(1,2,3)'));
  assert.deepEqual(dropped.map(d => d.line).sort((a, b) => a - b), [1, 3, 4, 5, 6, 7, 8, 10]);
});

test('skinparam colours pass the same gate and name their line while they apply', () => {
  const r = core.parse('@startuml\nskinparam ArrowColor #00ff00\nskinparam participant {\n  BackgroundColor red;background:url(x)\n}\nA -> B : hi\n@enduml');
  assert.deepEqual(r.errors, []);
  const L = core.layout(r.diagram, core.defaultTheme);
  const dropped = [];
  const xml = core.toXml(core.render(L, { dropped }));
  assert.ok(xml.includes('stroke:#00ff00') && !xml.includes('url('));
  assert.deepEqual(dropped, [{ line: 3, message: '“red;background:url(x)” is not a colour; drawn without it' }]);
  const overridden = [];
  core.render(L, { dropped: overridden, overrideSkin: true });
  assert.deepEqual(overridden, []);
});

test('skinparam colours reach the shapes they name, alone or in a sequence block', () => {
  const cases = [
    ['skinparam participantBackgroundColor DodgerBlue', /class="participant-box"[^>]*style="fill:dodgerblue"/],
    ['skinparam sequence {\nParticipantBackgroundColor DodgerBlue\nParticipantBorderColor Navy\n}', /class="participant-box"[^>]*style="fill:dodgerblue;stroke:navy"/],
    ['skinparam sequence {\nParticipantFontColor #A9DCDF\n}', /class="participant-label"[^>]*style="fill:#A9DCDF[;"]|class="participant-label"[^>]*fill="#A9DCDF"/],
    ['skinparam sequence {\nActorBackgroundColor aqua\n}', /class="participant-box actor-figure"[^>]*style="fill:aqua/],
    ['skinparam sequence {\nLifeLineBackgroundColor #A9DCDF\n}', /class="activation"[^>]*style="fill:#A9DCDF"/],
    ['skinparam LifeLineBackgroundColor gold', /class="activation"[^>]*style="fill:gold"/],
    ['skinparam sequence {\nArrowFontColor #f9e2af\n}', /class="message-text"[^>]*style="fill:#f9e2af/],
    // a group's background is its tab's, never the whole frame's
    ['skinparam sequence {\nGroupBackgroundColor #45475a\n}', /class="group-tab"[^>]*style="fill:#45475a"/, /group-back/],
    ['skinparam GroupBorderColor #fab387', /class="group-frame"[^>]*style="stroke:#fab387"/],
    ['skinparam sequence {\nDividerBackgroundColor #a6e3a1\n}', /class="divider-box"[^>]*style="fill:#a6e3a1"/],
    ['skinparam sequence {\nBoxBackgroundColor #181825\n}', /class="box-rect"[^>]*style="fill:#181825"/],
    ['skinparam sequence {\nReferenceBackgroundColor #313244\n}', /class="ref-box"[^>]*style="fill:#313244"/],
    ['skinparam BoxBackgroundColor #181825', /class="box-rect"[^>]*style="fill:#181825"/],
  ];
  for (const [skin, want, never] of cases) {
    const r = core.parse(`@startuml\n${skin}\nactor U\nbox "Back"\nparticipant A\nend box\ngroup g\nU -> A : hi\nend\nactivate A\n` +
                         `A --> U\ndeactivate A\n== d ==\nref over A : r\n@enduml`);
    assert.deepEqual(r.errors, [], skin);
    const { xml, dropped } = draw(r.diagram);
    assert.match(xml, want, skin);
    if (never) assert.doesNotMatch(xml, never, skin);
    assert.deepEqual(dropped, [], skin);
  }
});
