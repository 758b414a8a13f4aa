// Parser for the Mermaid-style notation (`sequenceDiagram`).
import {
  Diagram, DiagramEvent, GroupKind, Head, LineStyle, Message, ParseError, ParseResult, Participant,
  ParticipantKind, emptyDiagram,
} from './model';
import { isColorName, normalizeColor } from './text';
import { LineSource, afterWord, afterWordAndSpace, isSpace } from './scan';

const ARROWS: Record<string, { style: LineStyle; head: Head; tail: Head }> = {
  '<<-->>': { style: 'dotted', head: 'filled', tail: 'filled' },
  '<<->>': { style: 'solid', head: 'filled', tail: 'filled' },
  '-->>': { style: 'dotted', head: 'filled', tail: 'none' },
  '->>': { style: 'solid', head: 'filled', tail: 'none' },
  '-->': { style: 'dotted', head: 'none', tail: 'none' },
  '->': { style: 'solid', head: 'none', tail: 'none' },
  '--x': { style: 'dotted', head: 'cross', tail: 'none' },
  '-x': { style: 'solid', head: 'cross', tail: 'none' },
  '--)': { style: 'dotted', head: 'async', tail: 'none' },
  '-)': { style: 'solid', head: 'async', tail: 'none' },
};
// half heads: a barb above or below the line, filled (`|\`) or a stick (`\\`); written before the line,
// the head is at the sender's end. Either way the form is drawn as written when the line runs rightwards:
// `-|\` and `/|-` both have their barb above it.
const HALF_HEADS: [string, Head][] = [['|\\', 'half-top'], ['|/', 'half-bottom'], ['\\\\', 'half-top-open'], ['//', 'half-bottom-open']];
const HALF_TAILS: [string, Head][] = [['/|', 'half-top'], ['\\|', 'half-bottom'], ['//', 'half-top-open'], ['\\\\', 'half-bottom-open']];
for (const [style, line] of [['solid', '-'], ['dotted', '--']] as [LineStyle, string][]) {
  for (const [mark, head] of HALF_HEADS) ARROWS[line + mark] = { style, head, tail: 'none' };
  for (const [mark, tail] of HALF_TAILS) ARROWS[mark + line] = { style, head: 'none', tail };
}
// the longest arrow that fits is the one written
const ARROW_LIST = Object.keys(ARROWS).sort((a, b) => b.length - a.length);
const BLOCKS: Record<string, GroupKind> = {
  loop: 'loop', alt: 'alt', opt: 'opt', par: 'par', par_over: 'par', critical: 'critical', break: 'break', rect: 'rect',
};
const KINDS = new Set(['participant', 'actor', 'boundary', 'control', 'entity', 'database', 'collections', 'queue']);
const BRANCHES: Record<string, GroupKind[]> = { else: ['alt'], and: ['par'], option: ['critical'] };
const IGNORED = /^(properties|details)\b/i;

// statements whose rest of line is a label, and an entity code such as `#59;` or `#infin;`
const BLOCK_LABEL = /^(?:loop|alt|opt|par_over|par|critical|break|else|and|option)(?![\w-])/i;
const ENTITY_AT = /^#\w+;/;
const FRONT = '---\n';
const UNCLOSED = '\u0000';

/** One statement: a line, or a part of one between `;` separators, with the line it is on. */
interface Statement { s: string; n: number }
/** The start of a line outside any block of several lines: where reading may stop and resume. */
interface LineStart { n: number }

/**
 * The statements of the text: `;` separates statements except where it closes an entity code (`#59;`),
 * `%%` and `#` start comments, and an `accDescr { … }` block becomes one statement.
 */
function* statements(lines: LineSource, n0: number, st: MermaidState): Generator<Statement | LineStart> {
  for (let n = n0; lines.has(n); n++) {
    const line = lines.at(n);
    yield { n };
    const t = line.trim();
    // a front matter block (`---` … `---`) before the header: one statement (before the header only blank
    // lines and comments may come, anything else ends the reading)
    if (!st.headerSeen && t === '---') {
      const start = n;
      let body = '';
      let closed = false;
      while (lines.has(n + 1)) {
        n++;
        const next = lines.at(n);
        if (next.trim() === '---') { closed = true; break; }
        body += next + '\n';
      }
      yield { s: FRONT + (closed ? body : UNCLOSED), n: start };
      continue;
    }
    if (/^accDescr\s*\{/i.test(t)) {
      const start = n;
      let body = t.slice(t.indexOf('{') + 1);
      let closed = body.includes('}');
      while (!closed && lines.has(n + 1)) {
        n++;
        const next = lines.at(n).trim();
        body += '\n' + next;
        closed = next.includes('}');
      }
      const close = body.indexOf('}');
      yield { s: 'accDescr {' + (close < 0 ? body : body.slice(0, close)).trim() + (close < 0 ? '' : '}'), n: start };
      continue;
    }
    let from = 0, hashAt = -1;
    for (let i = 0; i <= line.length; i++) {
      const c = line[i];
      // a block's label ends at a `#` that opens no entity code: the rest of the line is a comment
      if (c === '#' && !ENTITY_AT.test(line.slice(i, i + 13)) && BLOCK_LABEL.test(line.slice(from, i).trimStart())) {
        const part = line.slice(from, i).trim();
        if (part) yield { s: part, n };
        break;
      }
      if (c === '#') { hashAt = i; continue; }
      if (c !== undefined && c !== ';') { if (hashAt >= 0 && !/[A-Za-z0-9]/.test(c)) hashAt = -1; continue; }
      if (c === ';' && hashAt >= 0 && i - hashAt > 1) { hashAt = -1; continue; }
      hashAt = -1;
      const part = line.slice(from, i).trim();
      from = i + 1;
      if (!part) continue;
      // `%%{init: …}%%`: a directive, read whole over any `;`
      if (part.startsWith('%%{')) { yield { s: line.slice(line.indexOf('%%{')).trim(), n }; break; }
      // a comment runs to the end of the line, over any `;`
      if (part.startsWith('%%') || part.startsWith('#')) break;
      yield { s: part, n };
    }
  }
}

/** Everything the parser carries from one line to the next. */
export interface MermaidState {
  d: Diagram;
  errors: ParseError[];
  byId: Map<string, Participant>;
  stack: { kind: GroupKind | 'box'; line: number }[];
  currentBox: number;
  number: number;
  step: number;
  numbering: boolean;
  pendingCreate: string | null;
  pendingDestroy: Set<string>;
  headerSeen: boolean;
  messages: number;
  /** how many activations each participant has open */
  active: Map<string, number>;
}

export function mermaidStart(): MermaidState {
  return {
    d: emptyDiagram('mermaid'), errors: [], byId: new Map(), stack: [], currentBox: -1, number: 0, step: 1,
    numbering: false, pendingCreate: null, pendingDestroy: new Set(), headerSeen: false, messages: 0,
    active: new Map(),
  };
}

/** `maxMessages`: reading stops at the line of the message after that many (the drawing shows no more). */
export function parseMermaid(src: string, maxMessages = Infinity): ParseResult {
  const st = mermaidStart();
  mermaidRead(st, new LineSource(src), 0, maxMessages);
  return mermaidFinish(st);
}

/**
 * Reads on from line `n0` with the state the lines before it left.
 * `atLine` is told of the start of every line outside a block of several lines, before that line is read;
 * reading stops when it answers true. Gives true when it stopped so.
 */
export function mermaidRead(st: MermaidState, lines: LineSource, n0: number, maxMessages = Infinity,
                            atLine?: (n: number) => boolean): boolean {
  const { d, errors, byId, stack, pendingDestroy } = st;
  const ensure = (id: string, line: number, kind: ParticipantKind = 'participant', label?: string): Participant => {
    let p = byId.get(id);
    if (!p) {
      p = { id, label: label ?? id, kind, line };
      if (st.currentBox >= 0) p.box = st.currentBox;
      byId.set(id, p);
      d.participants.push(p);
    }
    return p;
  };
  const push = (e: DiagramEvent) => { d.events.push(e); if (e.type === 'message') st.messages++; };
  const activate = (id: string, line: number) => {
    st.active.set(id, (st.active.get(id) ?? 0) + 1);
    push({ type: 'activate', id, line });
  };
  // a participant that is not active cannot be deactivated: the line is named, the rest drawn
  const deactivate = (id: string, line: number) => {
    const open = st.active.get(id) ?? 0;
    if (!open) { errors.push({ line, message: `“${truncate(id)}” is deactivated but is not active` }); return; }
    if (open > 1) st.active.set(id, open - 1); else st.active.delete(id);
    push({ type: 'deactivate', id, line });
  };

  for (const item of statements(lines, n0, st)) {
    if (!('s' in item)) { if (atLine && atLine(item.n)) return true; continue; }
    const { s, n } = item;
    if (st.messages > maxMessages) { d.readUpTo = n; break; }
    if (s.startsWith(FRONT)) {
      if (s.endsWith(UNCLOSED)) { errors.push({ line: n, message: 'the front matter is never closed with “---”' }); break; }
      readFrontMatter(s.slice(FRONT.length), st);
      continue;
    }
    if (s.startsWith('%%{')) { readSettings(s, st); continue; }
    if (!st.headerSeen) {
      if (/^sequenceDiagram\b/.test(s)) { st.headerSeen = true; continue; }
      errors.push({ line: n, message: 'expected “sequenceDiagram” as the first line' });
      break;
    }
    let m: RegExpExecArray | null;
    let rest: string | null;
    if ((m = /^(accTitle|accDescr)\s*(:|\{)/i.exec(s))) {
      const body = s.slice(m[0].length);
      const text = (m[2] === '{' && body.endsWith('}') ? body.slice(0, -1) : body).trim();
      if (m[1].toLowerCase() === 'acctitle') d.accTitle = text; else d.accDescr = text;
      continue;
    }
    if ((rest = afterPrefix(s, 'title')) !== null) {
      rest = rest.trimStart();
      d.title = (rest.startsWith(':') ? rest.slice(1) : rest).trimStart();
      continue;
    }
    if ((rest = afterWord(s, 'autonumber')) !== null) {
      const args = rest.trim();
      if (/^off$/i.test(args)) { st.numbering = false; continue; }
      const nums = args ? args.split(/\s+/).map(Number) : [];
      if (nums.some(x => !Number.isFinite(x))) { errors.push({ line: n, message: `autonumber takes a start and a step, not “${args}”` }); continue; }
      st.numbering = true; d.autonumber = true;
      // a bare `autonumber` goes on where the count is: it runs on through unnumbered messages
      if (nums.length > 0) { st.step = nums[1] ?? 1; st.number = nums[0] - st.step; }
      continue;
    }
    const decl = readDeclaration(s);
    if (typeof decl === 'string') { errors.push({ line: n, message: decl }); continue; }
    if (decl) {
      const { id, kind, label, create } = decl;
      const p = byId.get(id);
      if (p && !create) { p.kind = kind; if (label) p.label = label; continue; }
      const np = ensure(id, n, kind, label);
      if (create) { np.createdAt = -1; st.pendingCreate = id; }
      continue;
    }
    if ((rest = afterWordAndSpace(s, 'destroy')) !== null) { ensure(rest, n); pendingDestroy.add(rest); continue; }
    if ((rest = s.length === 3 && s.toLowerCase() === 'box' ? '' : afterWordAndSpace(s, 'box')) !== null) {
      if (st.currentBox >= 0) { errors.push({ line: n, message: 'boxes cannot be nested' }); continue; }
      let color: string | undefined, label = rest;
      const token = leadingColorToken(rest);
      if (token && (token.includes('(') || token.startsWith('#') || isColorName(token))) {
        color = normalizeColor(token);
        label = rest.slice(token.length).trimStart();
      }
      d.boxes.push({ label, color, line: n });
      st.currentBox = d.boxes.length - 1;
      stack.push({ kind: 'box', line: n });
      continue;
    }
    if ((m = /^(activate|deactivate)\s/i.exec(s))) {
      const id = s.slice(m[0].length).trim();
      if (m[1].toLowerCase() === 'deactivate') { deactivate(id, n); continue; }
      // only a participant the diagram has met may be activated; it is drawn all the same
      if (!byId.has(id)) errors.push({ line: n, message: `“${truncate(id)}” is activated before it is declared or sends or receives a message` });
      ensure(id, n);
      activate(id, n);
      continue;
    }
    const note = readNote(s);
    if (note) {
      const pos = note.position.toLowerCase();
      const named = note.targets.split(',').map(t => t.trim());
      const targets = named.filter(Boolean);
      if (targets.length < named.length) errors.push({ line: n, message: `a participant is missing in “${truncate(s)}”` });
      for (const t of targets) ensure(t, n);
      const { text, wrap } = wrapPrefix(note.text);
      push({
        type: 'note', position: pos === 'over' ? 'over' : pos.startsWith('left') ? 'left' : 'right',
        targets, text, shape: 'note', line: n, ...(wrap !== undefined ? { wrap } : {}),
      });
      continue;
    }
    if ((m = /^(loop|alt|opt|par_over|par|critical|break|rect)\b/i.exec(s))) {
      const kind = BLOCKS[m[1].toLowerCase()];
      const arg = s.slice(m[0].length).trim();
      if (kind === 'rect') push({ type: 'group', kind, label: '', color: normalizeColor(arg) ?? arg, line: n });
      else push({ type: 'group', kind, label: arg, line: n });
      stack.push({ kind, line: n });
      continue;
    }
    if ((m = /^(else|and|option)\b/i.exec(s))) {
      const top = stack[stack.length - 1];
      const allowed = BRANCHES[m[1].toLowerCase()];
      if (!top || top.kind === 'box' || !allowed.includes(top.kind as GroupKind)) {
        errors.push({ line: n, message: `“${m[1]}” outside of a ${allowed.join('/')} block` });
        continue;
      }
      push({ type: 'else', label: s.slice(m[0].length).trim(), line: n });
      continue;
    }
    if (/^end$/i.test(s)) {
      const top = stack.pop();
      if (!top) { errors.push({ line: n, message: '“end” without an open block' }); continue; }
      if (top.kind === 'box') st.currentBox = -1;
      else push({ type: 'end', line: n });
      continue;
    }
    const sig = readMessage(s);
    if (typeof sig === 'string') { errors.push({ line: n, message: sig }); continue; }
    if (sig) {
      const { from, to } = sig;
      if (sig.rejected) errors.push({ line: n, message: sig.rejected });
      const a = ARROWS[sig.arrow];
      const created = st.pendingCreate === to;
      ensure(from, n); ensure(to, n);
      const { text, wrap } = wrapPrefix(sig.text);
      const msg: Message = {
        type: 'message', from, to, text, line: n, style: a.style, head: a.head, tail: a.tail,
      };
      if (wrap !== undefined) msg.wrap = wrap;
      if (sig.tailCircle) msg.tailCircle = true;
      if (sig.headCircle) msg.headCircle = true;
      // once numbering has begun, every message counts, numbered or not
      if (d.autonumber) st.number += st.step;
      if (st.numbering) msg.number = String(st.number);
      if (created) {
        msg.createTarget = true;
        byId.get(to)!.createdAt = d.events.length;
        st.pendingCreate = null;
      }
      push(msg);
      if (sig.sign === '+') activate(to, n);
      if (sig.sign === '-') deactivate(from, n);
      for (const id of [from, to]) {
        if (pendingDestroy.has(id)) { pendingDestroy.delete(id); push({ type: 'destroy', id, line: n }); }
      }
      continue;
    }
    const links = readLinks(s);
    if (typeof links === 'string') { errors.push({ line: n, message: links }); continue; }
    if (links) {
      // the labels are kept for the menu; the addresses are never opened from the drawing
      const p = byId.get(links.id);
      if (p && links.labels.length) p.menu = (p.menu ? p.menu + '<br/>' : '') + links.labels.join('<br/>');
      continue;
    }
    if (IGNORED.test(s)) continue;
    errors.push({ line: n, message: `could not read “${truncate(s)}”` });
  }
  return false;
}

/** The result of a reading that has come to its end (changes the state: give it a copy to keep one). */
export function mermaidFinish(st: MermaidState): ParseResult {
  const { d, errors, byId, stack } = st;
  if (!st.headerSeen && errors.length === 0) errors.push({ line: 0, message: 'expected “sequenceDiagram” as the first line' });
  if (d.readUpTo === undefined) for (const open of stack) errors.push({ line: open.line, message: `“${open.kind}” block is never closed with “end”` });
  if (st.pendingCreate) {
    const p = byId.get(st.pendingCreate);
    if (p) delete p.createdAt;
  }
  return { diagram: d, errors };
}

/** The front matter's `title:` and settings (`config:` and what is under it). */
function readFrontMatter(body: string, st: MermaidState) {
  for (const line of body.split('\n')) {
    const m = /^title:\s*(.*)$/.exec(line);
    if (m) st.d.title = m[1].trim().replace(/^(["'])(.*)\1$/, '$2');
    else readSettings(line, st);
  }
}

/**
 * The settings of a directive or the front matter that change the drawing here: `mirrorActors: false` draws no
 * participants at the foot, `showSequenceNumbers: true` numbers the messages, `messageAlign` places their texts,
 * `wrap: true` wraps every text to a width (`width`, the participants' width, when given), `noteAlign` places note
 * texts, `theme: dark` and `theme: forest` draw in that theme's colours; `%%{wrap}%%` is `wrap: true`.
 * Every other setting is read over.
 */
function readSettings(text: string, st: MermaidState) {
  const d = st.d;
  let m = /["']?mirrorActors["']?\s*:\s*(true|false)\b/i.exec(text);
  if (m) d.hideFootbox = m[1].toLowerCase() === 'false';
  m = /["']?showSequenceNumbers["']?\s*:\s*(true|false)\b/i.exec(text);
  if (m && m[1].toLowerCase() === 'true' && !st.numbering) { st.numbering = true; d.autonumber = true; }
  m = /["']?forceMenus["']?\s*:\s*(true|false)\b/i.exec(text);
  if (m) d.forceMenus = m[1].toLowerCase() === 'true';
  m = /(?<!\w)["']?wrap["']?\s*:\s*(true|false)\b/i.exec(text);
  if (m) d.wrap = m[1].toLowerCase() === 'true';
  // `%%{wrap}%%`: the directive's short form
  if (/^%%\{\s*wrap\s*\}%%$/i.test(text.trim())) d.wrap = true;
  m = /["']?messageAlign["']?\s*:\s*["']?(left|center|right)\b/i.exec(text);
  if (m) d.skin.sequencemessagealign = m[1].toLowerCase();
  m = /["']?noteAlign["']?\s*:\s*["']?(left|center|right)\b/i.exec(text);
  if (m) d.skin.notealign = m[1].toLowerCase();
  m = /(?<![\w-])["']?theme["']?\s*:\s*["']?(\w+)/i.exec(text);
  if (m) d.skin.theme = m[1].toLowerCase();
  m = /(?<![\w-])["']?width["']?\s*:\s*["']?(\d{1,4})\b/i.exec(text);
  if (m) d.skin.participantwidth = m[1];
}

/** What follows `word` (any case) at the start of `s`, whatever comes next. */
function afterPrefix(s: string, word: string): string | null {
  return s.slice(0, word.length).toLowerCase() === word ? s.slice(word.length) : null;
}

/** `wrap:` / `nowrap:` before a message or note text; without either the diagram's setting holds. */
function wrapPrefix(text: string): { text: string; wrap?: boolean } {
  const m = /^(no)?wrap:/i.exec(text);
  if (!m) return { text };
  return { text: text.slice(m[0].length).trim(), wrap: !m[1] };
}

type Declaration = { id: string; kind: ParticipantKind; label?: string; create: boolean };

/** `[create] participant|actor Id[@{ "type": "queue", "alias": "Label" }] [as Label]`; a string is an error. */
function readDeclaration(s: string): Declaration | string | null {
  let rest = s, create = false;
  const after = afterWordAndSpace(rest, 'create');
  if (after !== null) { create = true; rest = after; }
  const m = /^(participant|actor)\s/i.exec(rest);
  if (!m) return null;
  let body = rest.slice(m[0].length).trim();
  if (!body) return null;
  let kind = m[1].toLowerCase() as ParticipantKind;
  let alias: string | undefined;
  const at = body.indexOf('@{');
  if (at > 0) {
    const close = body.indexOf('}', at);
    if (close < 0) return `the participant data of “${truncate(body.slice(0, at))}” is never closed with “}”`;
    const meta = readMetadata(body.slice(at + 2, close));
    if (typeof meta === 'string') return meta;
    if (meta.type !== undefined) {
      const t = meta.type.toLowerCase();
      if (!KINDS.has(t)) return `unknown participant type “${truncate(meta.type)}”`;
      kind = t as ParticipantKind;
    }
    alias = meta.alias;
    const tail = body.slice(close + 1).trim();
    if (tail && !/^as\s/i.test(tail)) return `could not read “${truncate(s)}”`;
    body = body.slice(0, at).trim() + (tail ? ' ' + tail : '');
  }
  // the first ` as ` with a name before it splits the id from the label
  const as = /\sas\s/i.exec(body);
  if (!as) return { id: body, kind, create, ...(alias !== undefined ? { label: alias } : {}) };
  return { id: body.slice(0, as.index).trim(), kind, label: body.slice(as.index + 3).trim(), create };
}

/** The `"key": "value"` pairs between `@{` and `}` (quotes optional); a string is an error. */
function readMetadata(text: string): Record<string, string> | string {
  const out: Record<string, string> = {};
  for (const part of text.split(',')) {
    if (!part.trim()) continue;
    const colon = part.indexOf(':');
    if (colon < 0) return `could not read the participant data “${truncate(part.trim())}”`;
    const unq = (v: string) => v.trim().replace(/^(["'])(.*)\1$/s, '$2');
    out[unq(part.slice(0, colon)).toLowerCase()] = unq(part.slice(colon + 1));
  }
  return out;
}

/** The colour token that may open a box line: `rgb(…)`, `#hex` or a word. */
function leadingColorToken(rest: string): string {
  const fn = /^(?:rgba?|hsla?)\(/.exec(rest);
  if (fn) {
    const close = rest.indexOf(')', fn[0].length);
    if (close >= 0) return rest.slice(0, close + 1);
  }
  const hex = /^#[0-9a-fA-F]{3,8}\b/.exec(rest);
  if (hex) return hex[0];
  let k = 0;
  while (k < rest.length && !isSpace(rest[k])) k++;
  return rest.slice(0, k);
}

/**
 * `link Id: Label @ address` and `links Id: {"Label": "address", …}`: the participant and the labels;
 * a string is an error.
 */
function readLinks(s: string): { id: string; labels: string[] } | string | null {
  const m = /^(links?)\s/i.exec(s);
  if (!m) return null;
  const body = s.slice(m[0].length);
  const colon = body.indexOf(':');
  if (colon <= 0) return null;
  const id = body.slice(0, colon).trim(), rest = body.slice(colon + 1).trim();
  if (m[1].toLowerCase() === 'link') {
    const at = rest.lastIndexOf('@');
    const label = (at < 0 ? '' : rest.slice(0, at)).trim();
    return label ? { id, labels: [label] } : `a link needs “label @ address”: “${truncate(s)}”`;
  }
  let value: unknown;
  try { value = JSON.parse(rest); } catch { value = undefined; }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return `could not read the links “${truncate(rest)}”`;
  return { id, labels: Object.keys(value as object).map(k => k.trim()).filter(Boolean) };
}

/** `note left of|right of|over Targets: text` */
function readNote(s: string): { position: string; targets: string; text: string } | null {
  const rest = afterWordAndSpace(s, 'note');
  if (rest === null) return null;
  const m = /^(left of|right of|over)\s/i.exec(rest);
  if (!m) return null;
  const body = rest.slice(m[0].length).trimStart();
  const colon = body.indexOf(':');
  if (colon <= 0) return null;
  return { position: m[1], targets: body.slice(0, colon), text: body.slice(colon + 1).trim() };
}

/**
 * `From Arrow [+|-] To [: text]`. The sender starts with none of `: < > + -` and holds no `<` or `>`;
 * the text follows the first colon. The longest arrow that fits is the one written: a receiver
 * missing after it, or one that starts with `: + - < >`, makes the line an error (the string).
 */
function readMessage(s: string): {
  from: string; to: string; arrow: string; sign: string; text: string; tailCircle: boolean; headCircle: boolean;
  /** read, but a form the notation rejects: named, and drawn as read */
  rejected?: string;
} | string | null {
  const colon = s.indexOf(':');
  const head = colon < 0 ? s : s.slice(0, colon);
  if (!head || ':<>+-'.includes(head[0]) || isSpace(head[0])) return null;
  for (let p = 1; p < head.length; p++) {
    const c = head[p];
    if (c !== '-' && c !== '<' && c !== '/' && c !== '\\') { if (c === '>') return null; continue; }
    // no arrow starts with three dashes
    if (c === '-' && head[p + 1] === '-' && head[p + 2] === '-') continue;
    const arrow = ARROW_LIST.find(a => head.startsWith(a, p));
    if (!arrow) { if (c === '<') return null; continue; }
    let q = p + arrow.length;
    while (q < head.length && isSpace(head[q])) q++;
    let sign = '';
    if (head[q] === '+' || head[q] === '-') { sign = head[q]; q++; while (q < head.length && isSpace(head[q])) q++; }
    // `()` at either end of the arrow: the message meets the lifeline's centre
    const headCircle = head.startsWith('()', q);
    if (headCircle) { q += 2; while (q < head.length && isSpace(head[q])) q++; }
    // `->>+()`: the notation does not take a central connection after the sign
    const misplaced = headCircle && sign !== '';
    if (q >= head.length || '+-<>'.includes(head[q])) {
      // a slash that opens no arrow belongs to the sender's name (`A\\->>B`)
      if (c === '/' || c === '\\') continue;
      return `message without a receiver: “${truncate(s)}”`;
    }
    let from = head.slice(0, p).trim();
    const tailCircle = from.endsWith('()') && from.length > 2;
    if (tailCircle) from = from.slice(0, -2).trimEnd();
    return {
      from, to: head.slice(q).trim(), arrow, sign, text: colon < 0 ? '' : s.slice(colon + 1).trim(), tailCircle, headCircle,
      ...(misplaced ? { rejected: `a central connection “()” cannot follow “${sign}”: “${truncate(s)}”` } : {}),
    };
  }
  return null;
}

export function truncate(s: string, n = 40): string { return s.length > n ? s.slice(0, n - 1) + '…' : s; }
