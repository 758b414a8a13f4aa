// Every example the two notations' references show reads without an error into the participants and
// messages it plainly has, and its drawing holds no statement syntax as text. A documented form the
// page leaves out is named in the error with its line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { core } from './core.mjs';
import { EXAMPLES } from './documented.mjs';

const KEYWORDS = new RegExp('^\\s*(?:' + [
  'sequenceDiagram', '@startuml', '@enduml', '!pragma', 'participant', 'actor', 'boundary', 'control', 'entity',
  'database', 'collections', 'queue', 'activate', 'deactivate', 'autonumber', 'autoactivate', 'skinparam', 'end',
  'else', 'and', 'option', 'loop', 'alt', 'opt', 'par', 'critical', 'break', 'group', 'rect', 'box', 'note',
  'hnote', 'rnote', 'ref', 'create', 'destroy', 'return', 'links?', 'hide', 'newpage', 'title', 'header',
  'footer', 'mainframe',
].join('|') + ')(?![\\w-])', 'i');
const TABS = /^(?:loop|alt|opt|par|critical|break|group|ref)$/;
// an arrow with a name on either side: a statement drawn as text
const ARROW = /[\w")\]]\s*(?:<<?)?-{1,2}(?:>>?|x|\)|\\\\?|\/\/?)\s*[\w"(\[]/;
const ID_SYNTAX = { mermaid: /@\{|\(\)|<<|"|[{};#]|\sas\s/i, plantuml: /"|<<|>>|[{}#[]|\sas\s|\sorder\s/i };
const LABEL_SYNTAX = /@\{|<<|>>|\sas\s|\s#\w+$|\sorder\s+\d/i;

/** The text of every drawn text element. */
function drawnTexts(node, out = []) {
  if (typeof node === 'string') return out;
  if (node.tag === 'text') out.push(core.collectText(node));
  else for (const c of node.children) drawnTexts(c, out);
  return out;
}

/** What is wrong with one example, or [] when it is drawn as documented. */
function faults(ex) {
  const { diagram, errors } = core.parse(ex.text);
  // the free texts the example gives (after a colon), which may show syntax on purpose
  const free = ex.text.split('\n').map(l => l.slice(l.indexOf(':') + 1).replaceAll('""', '')).filter(Boolean);
  if (ex.unsupported !== undefined) {
    const line = ex.text.split('\n').findIndex(l => l.includes(ex.unsupported));
    return errors.some(e => e.line === line) ? [] : [`expected an error on line ${line}, got ${JSON.stringify(errors)}`];
  }
  const out = errors.map(e => `line ${e.line}: ${e.message}`);
  for (const p of diagram.participants) {
    if (ID_SYNTAX[ex.notation].test(p.id)) out.push(`participant id “${p.id}”`);
    if (LABEL_SYNTAX.test(p.label)) out.push(`participant label “${p.label}”`);
  }
  const messages = diagram.events.filter(e => e.type === 'message');
  if (ex.messages !== undefined && messages.length !== ex.messages) out.push(`${messages.length} messages, not ${ex.messages}`);
  if (ex.participants !== undefined && diagram.participants.length !== ex.participants) {
    out.push(`participants ${diagram.participants.map(p => p.id).join(', ')}, not ${ex.participants}`);
  }
  const tree = core.render(core.layout(diagram, core.defaultTheme));
  for (const text of drawnTexts(tree)) {
    for (const line of text.split('\n')) {
      // a fragment's tab shows its keyword alone
      if (TABS.test(line) || (line.trim() && free.some(f => f.includes(line)))) continue;
      if (KEYWORDS.test(line) || ARROW.test(line)) out.push(`drawn text “${line}”`);
    }
  }
  return out;
}

test('the examples the references document are drawn without errors, syntax as text or lost statements', () => {
  const failed = [];
  const tally = {};
  for (const ex of EXAMPLES) {
    const f = faults(ex);
    const t = (tally[ex.notation] ??= { pass: 0, named: 0, all: 0 });
    t.all++;
    if (f.length === 0) t[ex.unsupported === undefined ? 'pass' : 'named']++;
    else failed.push(`${ex.source}: ${f.join('; ')}`);
  }
  for (const [notation, t] of Object.entries(tally)) {
    console.log(`${notation}: ${t.pass} of ${t.all} documented examples drawn${t.named ? `, ${t.named} named in the error` : ''}`);
  }
  assert.deepEqual(failed, []);
});

test('typed line by line, every documented example reads as a reading afresh does', () => {
  for (const ex of EXAMPLES) {
    const reader = new core.IncrementalParser();
    const lines = ex.text.split('\n');
    for (let i = 1; i <= lines.length; i++) {
      const text = lines.slice(0, i).join('\n');
      assert.deepStrictEqual(reader.parse(text), core.parse(text), `${ex.source}, ${i} lines`);
    }
  }
});
