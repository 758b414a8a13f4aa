// Reading a line takes time in proportion to its length: every statement, fed a 1 MB run of
// spaces or of its own punctuation, is read within a bound that only linear work can meet.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { core } from './core.mjs';

const M = 'sequenceDiagram\n', P = '@startuml\n';
const LS = '\u2028'; // ends no line for the parsers, but does for a regular expression's `.`
const SP = [' '];
// runs of whole lines: long ones, so that a megabyte holds thousands of lines rather than half a million
const LINE = 'x'.repeat(63) + '\n';

// [text with @ where the run goes, the runs' characters, what to time]
export const CASES = [
  [M + 'title @x', [' ', ':']], [M + 'title:@' + LS, SP],
  [M + 'autonumber @x', [' ', '1']],
  [M + 'participant A@as@B', SP], [M + 'participant A as@' + LS, SP], [M + 'create participant @x', SP],
  [M + 'actor A@x', [' ', 'as ']],
  [M + 'destroy @' + LS, SP], [M + 'activate @' + LS, SP],
  [M + 'box @x', [' ', '#']], [M + 'box rgb(@x', [' ', ',', '(']],
  [M + 'note over A@x', [' ', ',']], [M + 'note over A,@: x', [' ', ',']], [M + 'note left of A:@' + LS, SP],
  [M + 'loop@' + LS, SP], [M + 'rect @x', [' ', '(']], [M + 'rect rgb(@x', [' ', ',']], [M + 'alt x\nelse@' + LS, SP],
  [M + 'A@->>B: x', [' ', '-', '>', '<<']], [M + 'A->>@B', [' ', '+', '-']], [M + 'A->>B@x', SP],
  [M + 'A->>B:@' + LS, SP], [M + 'A@x', [' ', '-', ':']], [M + 'A-@', ['-', '->', '<<']], [M + 'A->>B: x@;', [' ', ';', '#']],
  [P + 'title @' + LS, SP], [P + 'skinparam @' + LS, SP], [P + 'skinparam x {\nk v@x\n}', SP],
  [P + 'skinparam a@b', [' ', '.', '<<']],
  [P + 'autonumber @x', [' ', '1', '.', '1.']], [P + 'autonumber "@x', [' ', '<', '0']],
  [P + 'autonumber 1 "@"\nA -> B', ['<', '0', '#']],
  [P + 'participant A@x', [' ', '#', '<', '"', 'as ']], [P + 'participant A@order 1', SP],
  [P + 'participant A as@B', SP], [P + 'participant A #red@x', SP],
  [P + 'box @x', [' ', '#']], [P + 'activate A@x', [' ', '#']], [P + 'activate A #red@x', SP],
  [P + 'return @' + LS, SP],
  [P + 'note over A@x', [' ', '#', ',']], [P + 'note left of A@: x', [' ', '#']], [P + 'note over A #@', ['#']],
  [P + 'ref over A@x', [' ', '#', ',']],
  [P + 'alt@x', [' ', '#']], [P + 'alt #red@' + LS, SP], [P + 'alt x\nelse #red@' + LS, SP],
  [P + '==@x', [' ', '=']], [P + '...@x', [' ', '.']], [P + '||@', ['|', '1']],
  [P + 'A@-> B', [' ', '-', '"']], [P + 'A -> B@x', SP], [P + 'A -@> B', ['-', '-[', '[']], [P + 'A -[@> B', ['#', '-[', ']']],
  [P + 'A -> B@', [' ', '+', '++', '#', '++ ', '!!']], [P + 'A -> B : x@', [' ', ':']], [P + '"@" -> B', [' ', '-', '"']],
  [P + '[@-> B', ['[', '-']], [P + 'A -> B ++@x', [' ', '#']], [P + 'A @', ['->', 'o', 'x', '<']],
  [M + 'participant A@{@}', [' ', '"', ':', ',']], [M + 'participant A@{ "type": "queue" }@as B', SP],
  [M + 'A@()->>()B: x', [' ', '()', '(']], [M + 'A->>@()B', [' ', '()']], [M + 'A->>B: x@', [';', '#', '#9;', '; #']],
  [M + 'accDescr {@', [' ', LINE]], [M + 'accTitle:@x', SP], [M + 'A->>B: wrap:@x', SP], [M + 'par_over@x', SP],
  [P + 'header @x', SP], [P + 'header\n@', [LINE]], [P + 'legend@x', [' ', LINE]], [P + 'mainframe @x', SP],
  [P + 'newpage @x', SP], [P + 'left footer@x', [' ', ':']],
  [P + 'participant A <<@>>', [' ', '(', '<<', ',', '>']], [P + 'participant A << (@ >>', [' ', ',', '(']],
  [P + '{@} A -> B', [' ', '{', '}']], [P + '{a}@<-> {b}', SP], [P + '{a} <-> {@', ['{', ' ']], [P + '{@', ['{', 'a']],
  [P + '&@A -> B', [' ', '&']], [P + '/@note over A : x', [' ', '/']],
  [P + 'A -> "x" as@L', SP], [P + 'A -> B as@', [' ', 'as ']], [P + '"x" as @L -> B', [' ', '"']],
  [P + '@', ['box ' + LINE, 'box ' + LINE + 'end box\n']], [P + 'participant A [\n@', [LINE, '[' + LINE]],
  ['mermaid:@', [' ', '<', '#', '<br', '#x1', '<color:', '<b>']],
  ['plantuml:@', [' ', '<', '*', '-', '**x', '--x', '<color:', '<font color=', '\\n', '~~', '<back:', '<size:1>', '<w>', '<U+',
                  '<U+1>', '""\\n', '""', '* ', '# ', '= ', '----', '\\n* ', '\\n# ', '\\n----', '|', '|= ', '\\n|x|', '\\n--x--',
                  '[[', '[[x', '[[x{', '[[ ', '<&', '<&x', '<&check>', '~', '~*', '~~*', '--я']],
  ['plantuml:@]]', ['[[', '[[x', '[[x{', '[[x{}', ' [[', '[[x]]', '~[[']],
  [P + 'participant A [[@', ['[[', 'x', ' ', '{']], [P + 'participant A@[[x]]', [' ', '[[', '"']],
];

export function caseText(tpl, ch, size) {
  const run = ch.repeat(Math.ceil(size / ch.length));
  return tpl.split('@').join(run);
}

// The processor time one case takes (the whole process's, so a busy machine's waits are left out): rich texts
// alone for the `notation:` rows, the whole parse for the rest.
export function timeCase(tpl, ch, size) {
  const text = caseText(tpl, ch, size);
  const rich = /^(mermaid|plantuml):/.exec(tpl);
  return cpu(() => rich ? core.richText(text.slice(rich[0].length), rich[1]) : core.parse(text));
}

function cpu(f) {
  const t0 = process.cpuUsage();
  f();
  const t = process.cpuUsage(t0);
  return (t.user + t.system) / 1000;
}

const MB = 1 << 20;

test('every statement reads a 1 MB run in linear time', () => {
  // Processor time, never the clock's: other programs on a busy machine change neither the work nor the bound.
  // The bound: 100 ms, or ten times some plain linear work on 1 MB where this machine does that slowly.
  // Quadratic work on a 1 MB run takes minutes, so the bound stays far from it either way.
  const base = [];
  for (let i = 0; i < 3; i++) base.push(cpu(() => 'a '.repeat(MB / 2).split(' ').map(w => w.trim()).filter(Boolean)));
  const bound = Math.max(100, 10 * Math.min(...base));
  const slow = [];
  for (const [tpl, chars] of CASES) {
    // a formatted text makes a span per mark, so a megabyte of marks is allowed more time: still linear
    const limit = /^(mermaid|plantuml):/.test(tpl) ? 5 * bound : bound;
    for (const ch of chars) {
      // a short run first, so that a quadratic case fails in seconds rather than running for minutes
      const first = timeCase(tpl, ch, 32 * 1024);
      let ms = first > limit ? Infinity : timeCase(tpl, ch, MB);
      // over the bound: slow only if it is so again and grows as no linear work does, more than 8 times from a
      // quarter of the run (16 times when quadratic, 4 when linear)
      if (ms > limit && Number.isFinite(ms)) {
        ms = Math.min(ms, timeCase(tpl, ch, MB));
        if (ms <= 8 * timeCase(tpl, ch, MB / 4)) continue;
      }
      if (ms > limit) slow.push(`${JSON.stringify(tpl)} with ${JSON.stringify(ch)}: ${first.toFixed(0)} ms for a short run, ${ms.toFixed(0)} ms for 1 MB`);
    }
  }
  assert.deepEqual(slow, [], `bound ${bound.toFixed(0)} ms of processor time`);
});
