// Reads a text again after an edit, but only as far as the edit changes anything. Each reading keeps
// what the parser carried at a line every so often (a checkpoint); the next reading starts from the
// last checkpoint before the first changed line, and once it reaches a checkpoint of the reading
// before that lies past the edit with the same state there, it stops and takes the rest of that
// reading over, with its line numbers moved by the lines the edit added or removed.
import { Diagram, DiagramEvent, ParseError, ParseResult, Participant, emptyDiagram } from './model';
import { LineSource } from './scan';
import { MermaidState, mermaidFinish, mermaidRead, mermaidStart } from './mermaid';
import { PlantUmlState, plantUmlFinish, plantUmlRead, plantUmlStart } from './plantuml';
import { detectNotation } from './parse';

type State = MermaidState | PlantUmlState;
type Kind = 'mermaid' | 'plantuml' | 'headerless';

/** A state at the start of a line, with the lengths of the lists that only ever grow. */
interface Checkpoint { n: number; at: number; events: number; errors: number; boxes: number; st: State }

interface Reading {
  kind: Kind;
  maxMessages: number;
  text: string;
  /** the state where reading ended, before the closing checks */
  end: State;
  /** by line, ascending; their lists are the first entries of `end`'s */
  checkpoints: Checkpoint[];
}

const isMermaid = (k: Kind) => k === 'mermaid';
// Every this many lines at least, more when the state is large (copying it must stay cheap per line).
const SPACING = 32;

/** Maps old line numbers and event indexes to new ones. */
interface Shift { from: number; lines: number; eventsFrom: number; events: number }
const line = (x: number, s: Shift) => (x < s.from ? x : x + s.lines);
const eventIx = (x: number | undefined, s: Shift) => (x === undefined || x < s.eventsFrom ? x : x + s.events);

function copyParticipant(p: Participant): Participant { return { ...p }; }

/** A copy of a state that later reading leaves alone: the growing lists are shared, cut to their length. */
function snapshot(st: State, kind: Kind): State {
  const d = st.d;
  const participants = d.participants.map(copyParticipant);
  const byObj = new Map<Participant, Participant>();
  d.participants.forEach((p, i) => byObj.set(p, participants[i]));
  const byId = new Map<string, Participant>();
  for (const [k, p] of st.byId) byId.set(k, byObj.get(p) ?? copyParticipant(p));
  const nd: Diagram = { ...d, participants, skin: { ...d.skin }, ...(d.skinLines ? { skinLines: { ...d.skinLines } } : {}) };
  if (isMermaid(kind)) {
    const m = st as MermaidState;
    return { ...m, d: nd, byId, stack: m.stack.slice(), pendingDestroy: new Set(m.pendingDestroy), active: new Map(m.active) };
  }
  const u = st as PlantUmlState;
  const byLabel = new Map<string, Participant>();
  for (const [k, p] of u.byLabel) byLabel.set(k, byObj.get(p) ?? copyParticipant(p));
  return {
    ...u, d: nd, byId, byLabel, groups: u.groups.slice(), boxStack: u.boxStack.slice(), active: u.active.slice(),
    pendingCreate: new Set(u.pendingCreate), anchors: new Set(u.anchors),
    numbering: u.numbering ? { ...u.numbering, levels: u.numbering.levels.slice() } : null,
  };
}

/** A state to read on from: a fresh copy of a checkpoint, with its lists taken from the reading it belongs to. */
function restore(cp: Checkpoint, owner: State, kind: Kind): State {
  const st = snapshot(cp.st, kind);
  st.d.events = owner.d.events.slice(0, cp.events);
  st.d.boxes = owner.d.boxes.slice(0, cp.boxes);
  st.errors = owner.errors.slice(0, cp.errors);
  return st;
}

function sameSet(a: Set<string>, b: Set<string>) {
  if (a.size !== b.size) return false;
  for (const x of a) if (!b.has(x)) return false;
  return true;
}

function sameParticipant(o: Participant, p: Participant, s: Shift): boolean {
  const keys = new Set([...Object.keys(o), ...Object.keys(p)]);
  for (const k of keys) {
    const a = (o as any)[k], b = (p as any)[k];
    if (k === 'line') { if (line(a, s) !== b) return false; }
    else if (k === 'createdAt') { if ((a === undefined ? a : a < 0 ? a : eventIx(a, s)) !== b) return false; }
    else if (k === 'spot') { if (a?.char !== b?.char || a?.color !== b?.color) return false; }
    else if (a !== b) return false;
  }
  return true;
}

const SHARED = new Set(['participants', 'events', 'boxes', 'skin', 'skinLines']);

/** Whether the old state at a checkpoint, moved by the edit, is the new state: reading on would do the same. */
function sameState(o: State, n: State, s: Shift, kind: Kind, cp: Checkpoint): boolean {
  const od = o.d, nd = n.d;
  if (nd.boxes.length !== cp.boxes || od.participants.length !== nd.participants.length) return false;
  if ((cp.errors > 0) !== (n.errors.length > 0)) return false;
  for (const k of new Set([...Object.keys(od), ...Object.keys(nd)])) {
    if (!SHARED.has(k) && (od as any)[k] !== (nd as any)[k]) return false;
  }
  const oKeys = Object.keys(od.skin), nKeys = Object.keys(nd.skin);
  if (oKeys.length !== nKeys.length) return false;
  for (const k of oKeys) {
    if (od.skin[k] !== nd.skin[k]) return false;
    const ol = od.skinLines?.[k], nl = nd.skinLines?.[k];
    if ((ol === undefined ? ol : line(ol, s)) !== nl) return false;
  }
  for (let i = 0; i < od.participants.length; i++) if (!sameParticipant(od.participants[i], nd.participants[i], s)) return false;
  for (const [k, p] of o.byId) if (n.byId.get(k)?.id !== p.id) return false;
  if (o.byId.size !== n.byId.size) return false;
  if (isMermaid(kind)) {
    const a = o as MermaidState, b = n as MermaidState;
    return a.currentBox === b.currentBox && a.number === b.number && a.step === b.step && a.numbering === b.numbering &&
      a.pendingCreate === b.pendingCreate && a.headerSeen === b.headerSeen && sameSet(a.pendingDestroy, b.pendingDestroy) &&
      a.active.size === b.active.size && [...a.active].every(([k, v]) => b.active.get(k) === v) &&
      a.stack.length === b.stack.length && a.stack.every((x, i) => x.kind === b.stack[i].kind && line(x.line, s) === b.stack[i].line);
  }
  const a = o as PlantUmlState, b = n as PlantUmlState;
  if (a.box !== b.box || a.started !== b.started || a.ended !== b.ended || a.autoactivate !== b.autoactivate ||
      a.section !== b.section) return false;
  if (!sameSet(a.pendingCreate, b.pendingCreate) || !sameSet(a.anchors, b.anchors)) return false;
  if (a.byLabel.size !== b.byLabel.size) return false;
  for (const [k, p] of a.byLabel) if (b.byLabel.get(k)?.id !== p.id) return false;
  if (!a.groups.every((g, i) => b.groups[i] && line(g.line, s) === b.groups[i].line) || a.groups.length !== b.groups.length) return false;
  if (a.boxStack.length !== b.boxStack.length ||
      !a.boxStack.every((x, i) => x.index === b.boxStack[i].index && line(x.line, s) === b.boxStack[i].line)) return false;
  if (a.active.length !== b.active.length ||
      !a.active.every((x, i) => x.caller === b.active[i].caller && x.callee === b.active[i].callee && x.head === b.active[i].head &&
        !x.headCircle === !b.active[i].headCircle && x.color === b.active[i].color &&
        !x.onBar === !b.active[i].onBar && !x.recolored === !b.active[i].recolored)) return false;
  // the last message: what a `return` or an `activate` after it takes from it (who, its head, circle and colour)
  const p = a.lastMessage, q = b.lastMessage;
  if (!p !== !q || a.answerable !== b.answerable) return false;
  if (p && q && (p.from !== q.from || p.to !== q.to || p.head !== q.head || !p.headCircle !== !q.headCircle ||
                 p.color !== q.color || !p.isReturn !== !q.isReturn)) return false;
  const x = a.numbering, y = b.numbering;
  if (!x !== !y) return false;
  return !x || (x.inc === y!.inc && x.format === y!.format && x.on === y!.on && x.used === y!.used &&
    x.levels.length === y!.levels.length && x.levels.every((v, i) => v === y!.levels[i]));
}

const moved = <T extends { line: number }>(x: T, by: number): T => (by ? { ...x, line: x.line + by } : x);

/** An event moved by the edit; the start of a second diagram carries the lines of the first one's settings. */
function movedEvent(e: DiagramEvent, s: Shift): DiagramEvent {
  const m = moved(e, s.lines);
  if (m.type !== 'newpage' || !m.ends?.settings.skinLines || !s.lines) return m;
  const skinLines: Record<string, number> = {};
  for (const [k, v] of Object.entries(m.ends.settings.skinLines)) skinLines[k] = line(v, s);
  return { ...m, ends: { ...m.ends, settings: { ...m.ends.settings, skinLines } } };
}

/**
 * The state at the end of the new reading: the new state at the checkpoint `cp` of the old reading and
 * the old reading's rest, moved by the edit.
 */
function splice(old: State, cp: Checkpoint, now: State, s: Shift, kind: Kind): State {
  const end = snapshot(old, kind);
  const by = s.lines;
  for (const p of end.d.participants) {
    p.line = line(p.line, s);
    if (p.createdAt !== undefined && p.createdAt >= 0) p.createdAt = eventIx(p.createdAt, s);
  }
  const events: DiagramEvent[] = now.d.events;
  for (let i = cp.events; i < old.d.events.length; i++) events.push(movedEvent(old.d.events[i], s));
  // an error or a box found further on may name a line before the edit (a group never closed, a box's first line)
  const lined = <T extends { line: number }>(x: T): T => (line(x.line, s) === x.line ? x : { ...x, line: line(x.line, s) });
  const errors: ParseError[] = now.errors;
  for (let i = cp.errors; i < old.errors.length; i++) errors.push(lined(old.errors[i]));
  const boxes = now.d.boxes;
  for (let i = cp.boxes; i < old.d.boxes.length; i++) boxes.push(lined(old.d.boxes[i]));
  end.d.events = events; end.d.boxes = boxes; end.errors = errors;
  if (end.d.readUpTo !== undefined) end.d.readUpTo += by;
  if (end.d.skinLines) for (const k in end.d.skinLines) end.d.skinLines[k] = line(end.d.skinLines[k], s);
  end.messages = old.messages + (now.messages - (cp.st.messages));
  if (isMermaid(kind)) {
    const m = end as MermaidState;
    m.stack = m.stack.map(x => ({ ...x, line: line(x.line, s) }));
  } else {
    const u = end as PlantUmlState;
    u.groups = u.groups.map(g => ({ ...g, line: line(g.line, s) }));
    u.boxStack = u.boxStack.map(b => ({ ...b, line: line(b.line, s) }));
  }
  return end;
}

function finish(st: State, kind: Kind): ParseResult {
  const copy = snapshot(st, kind);
  copy.d.events = st.d.events;
  copy.d.boxes = st.d.boxes;
  copy.errors = st.errors.slice();
  return isMermaid(kind) ? mermaidFinish(copy as MermaidState) : plantUmlFinish(copy as PlantUmlState);
}

function read(st: State, kind: Kind, lines: LineSource, n0: number, maxMessages: number, atLine: (n: number) => boolean): boolean {
  return isMermaid(kind)
    ? mermaidRead(st as MermaidState, lines, n0, maxMessages, atLine)
    : plantUmlRead(st as PlantUmlState, lines, n0, maxMessages, atLine);
}

/** How many characters two texts begin with alike (compared a block at a time, then one by one). */
function samePrefix(a: string, b: string): number {
  const max = Math.min(a.length, b.length);
  let i = 0;
  for (let step = 4096; step >= 1; step >>= 4) {
    while (i + step <= max && a.substr(i, step) === b.substr(i, step)) i += step;
  }
  return i;
}

/** How many characters two texts end with alike, at most `max`. */
function sameSuffix(a: string, b: string, max: number): number {
  let i = 0;
  for (let step = 4096; step >= 1; step >>= 4) {
    while (i + step <= max && a.substr(a.length - i - step, step) === b.substr(b.length - i - step, step)) i += step;
  }
  return i;
}

/** Reads texts one after another, each from where it differs from the one before. */
export class IncrementalParser {
  private last: Reading | null = null;
  /** lines read afresh by the last call (for tests and benchmarks) */
  linesRead = 0;

  parse(text: string, maxMessages = Infinity): ParseResult {
    const src = String(text ?? '');
    const notation = detectNotation(src);
    const kind: Kind | null = notation === 'mermaid' ? 'mermaid' : notation === 'plantuml' ? 'plantuml' : src.trim() ? 'headerless' : null;
    if (!kind) { this.last = null; this.linesRead = 0; return { diagram: emptyDiagram('mermaid'), errors: [] }; }
    const prev = this.last && this.last.kind === kind && this.last.maxMessages === maxMessages ? this.last : null;

    // where the texts start to differ, and how many characters they end with alike
    let p = 0, q = 0;
    let start: Checkpoint | null = null;
    if (prev) {
      const old = prev.text;
      if (old === src) { this.linesRead = 0; return finish(prev.end, kind); }
      p = samePrefix(old, src);
      q = sameSuffix(old, src, Math.min(old.length, src.length) - p);
      // a line that starts at the change may start elsewhere now (`\r` then `\n` is one line end)
      for (const cp of prev.checkpoints) {
        if (cp.at < p || (cp.at === p && (p === 0 || src[p - 1] !== '\r'))) start = cp; else break;
      }
    }
    const from = start ? start.n : 0;
    const lines = new LineSource(src, from, start ? start.at : 0);
    const st = start && prev ? restore(start, prev.end, kind) : kind === 'mermaid' ? mermaidStart() : plantUmlStart(kind === 'headerless');
    const checkpoints: Checkpoint[] = prev && start ? prev.checkpoints.filter(cp => cp.n <= start!.n) : [];
    // Old checkpoints on lines wholly inside the common end, where the new reading may meet the old one:
    // the line before them ends there too, so they start a line in the new text as well.
    const grow = prev ? src.length - prev.text.length : 0;
    const ahead = prev ? prev.checkpoints.filter(cp => cp.at > prev.text.length - q && cp.at > p) : [];
    const shift: Shift = { from: from, lines: 0, eventsFrom: start ? start.events : 0, events: 0 };
    let k = 0;
    let lastCp = from;
    let met: Checkpoint | null = null;
    const atLine = (n: number): boolean => {
      const at = lines.startOf(n);
      // the first line the edit changed: the old text's line numbers move from there on
      if (at <= p) shift.from = n;
      if (prev) {
        while (k < ahead.length && ahead[k].at + grow < at) k++;
        const cp = ahead[k];
        if (cp && cp.at + grow === at) {
          shift.lines = n - cp.n;
          shift.events = st.d.events.length - cp.events;
          const msgs = st.messages - cp.st.messages;
          const fits = msgs === 0 || (prev.end.d.readUpTo === undefined && prev.end.messages + msgs <= maxMessages);
          if (fits && sameState(cp.st, st, shift, kind, cp)) { met = cp; return true; }
        }
      }
      // further apart in very long texts, so that their number stays small
      if (n - lastCp >= Math.max(SPACING, n >> 9, st.d.participants.length + Object.keys(st.d.skin).length) && n > from) {
        lastCp = n;
        checkpoints.push({ n, at, events: st.d.events.length, errors: st.errors.length, boxes: st.d.boxes.length, st: snapshot(st, kind) });
      }
      return false;
    };
    read(st, kind, lines, from, maxMessages, atLine);
    let end: State = st;
    const cp = met as Checkpoint | null;
    if (cp && prev) {
      this.linesRead = cp.n + shift.lines - from;
      end = splice(prev.end, cp, st, shift, kind);
      // checkpoints further on stay good when the edit moved no line and no entry of the lists
      if (!shift.lines && !shift.events && st.errors.length === cp.errors) {
        for (const c of prev.checkpoints) if (c.n >= cp.n) checkpoints.push(grow ? { ...c, at: c.at + grow } : c);
      }
    } else this.linesRead = lines.read;
    this.last = { kind, maxMessages, text: src, end, checkpoints };
    return finish(end, kind);
  }
}
