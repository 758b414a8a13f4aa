// Places participants, messages, notes and frames. Pure geometry: no DOM, so it runs in tests.
import {
  DIAGRAM_SETTINGS, Diagram, DiagramSettings, GroupStart, Message, Note, Participant, Ref,
} from './model';
import { RichLine, Span, parseRich, plainOf, richText } from './text';
import { formatNumber } from './plantuml';
import { FrameSpan, frameLefts, frameSpans, labelRoom, pastBars } from './frames';

export interface Theme {
  fontSize: number;
  fontFamily: string;
  fontWeight: number;
  fontStyle: string;          // 'normal' | 'italic'
  participantPadding: number;
  notePadding: number;
  lineThickness: number;
  arrowheadSize: number;
  selfEndOffset: number;      // negative px, deeper loops for thicker lines
  showNumbers: boolean;
  numberStyle: string;
  noteStyle: string;          // 'folded' | 'default'
}

export const defaultTheme: Theme = {
  fontSize: 14,
  fontFamily: "'DejaVu Sans', sans-serif",
  fontWeight: 400,
  fontStyle: 'normal',
  participantPadding: 12,
  notePadding: 6,
  lineThickness: 1.5,
  arrowheadSize: 8,
  selfEndOffset: -6,
  showNumbers: false,
  numberStyle: 'squareBrackets',
  noteStyle: 'folded',
};

/** Width of a run of text in px. */
export type Measure = (text: string, size: number, bold: boolean, italic: boolean, mono: boolean) => number;

/** Rough text width for places without a canvas (tests, workers). */
export const approxMeasure: Measure = (text, size, bold, _italic, mono) => {
  let w = 0;
  for (const ch of text) {
    const c = ch.charCodeAt(0);
    w += mono ? 0.6 : c >= 0x2e80 ? 1 : /[il.,:;'|!]/.test(ch) ? 0.28 : /[mwMW@]/.test(ch) ? 0.85 :
      /[A-Z]/.test(ch) ? 0.66 : 0.53;
  }
  return w * size * (bold ? 1.06 : 1);
};

export interface TextBlock {
  lines: RichLine[]; width: number; height: number; lineHeight: number; size: number;
  /** creole tables: their rows (first and last line) and the width of each column */
  tables?: { first: number; last: number; cols: number[] }[];
  /** what of the text is left out: its characters past the first `MAX_TEXT_CHARS`, its lines past the first
   *  `MAX_TEXT_LINES`, and the lines cut at `MAX_LINE_CHARS` with the characters they lose */
  cut?: TextCut;
}

export interface TextCut { chars?: number; lines?: number; longLines?: number; lineChars?: number }

/** the room either side of a table cell's text, and either side of a separator's title */
export const CELL_PAD = 6;
const RULE_TITLE_PAD = 24;
const isRow = (l: RichLine) => l.length > 0 && l[0].cell !== undefined;

export interface PBox {
  p: Participant;
  cx: number;
  w: number;
  h: number;               // head height
  label: TextBlock;
  headTop: number;
  lifeTop: number;
  lifeBottom: number;
  footer: boolean;
  destroyedY?: number;
  /** where the bottom box is drawn when it is not at the foot of the diagram */
  footTop?: number;
}

export type Item =
  | { k: 'message'; m: Message; x1: number; x2: number; y: number; text: TextBlock; tx: number; ty: number;
      anchor: 'middle' | 'start'; self?: { x2: number; y2: number; xEnd: number }; fromEdge?: boolean; toEdge?: boolean;
      /** how much lower than `y` (its `x1` end) the `x2` end of the arrow lies */
      slant?: number }
  | { k: 'activation'; id: string; x: number; y: number; w: number; h: number; color?: string; line?: number }
  | { k: 'note'; n: Note; x: number; y: number; w: number; h: number; text: TextBlock }
  | { k: 'group'; g: GroupStart; x: number; y: number; w: number; h: number; depth: number; label: TextBlock; tagW: number;
      tag: string; sections: { y: number; x: number; label: TextBlock; color?: string; line: number }[];
      /** the tag as text with its links, where it has any */
      tagText?: TextBlock;
      /** where the label beside the tab begins, when it has one */
      labelX?: number;
      /** where the tag begins, when not at its usual place in the tab */
      tagX?: number }
  | { k: 'divider'; y: number; text: TextBlock; line: number }
  /** `x`: the centre of its text inside a group (else the drawing's centre) */
  | { k: 'delay'; y: number; h: number; text: TextBlock; line: number; x?: number }
  | { k: 'ref'; r: Ref; x: number; y: number; w: number; h: number; text: TextBlock }
  | { k: 'box'; x: number; y: number; w: number; h: number; label: TextBlock; color?: string; line?: number }
  | { k: 'destroy'; x: number; y: number }
  | { k: 'newpage'; y: number; text: TextBlock; line: number }
  | { k: 'duration'; x: number; y1: number; y2: number; text: TextBlock; line: number }
  | { k: 'pagetext'; x: number; y: number; text: TextBlock; anchor: 'middle' | 'end'; what: 'header' | 'footer' | 'leftout' }
  | { k: 'legend'; x: number; y: number; w: number; h: number; text: TextBlock }
  /** a participant's menu of links, drawn open under its head */
  | { k: 'menu'; id: string; x: number; y: number; w: number; h: number; text: TextBlock; line: number }
  | { k: 'mainframe'; x: number; y: number; w: number; h: number; text: TextBlock; tagW: number };

export interface Layout {
  diagram: Diagram;
  theme: Theme;
  minX: number; minY: number; width: number; height: number;
  title?: { x: number; y: number; text: TextBlock };
  participants: PBox[];
  items: Item[];
  /** a file of several diagrams: each one's own layout, placed; `items` and `participants` hold all of theirs */
  parts?: Layout[];
}

const ACT_W = 10;
// how far short of the head of the next participant, which takes no part in it, a Mermaid-style frame ends
const FRAME_GAP = 8;

// A text is drawn up to this many lines of this many characters; the rest ends in an ellipsis, and the
// banner and the drawing's end say what was left out. Nobody reads more, and measuring and drawing a
// megabyte of text in one label takes seconds.
export const MAX_TEXT_LINES = 500, MAX_LINE_CHARS = 5000, MAX_TEXT_CHARS = 100000;

function clipLines(lines: RichLine[], cut: TextCut): RichLine[] {
  if (lines.length > MAX_TEXT_LINES) {
    cut.lines = lines.length;
    lines = lines.slice(0, MAX_TEXT_LINES).concat([[{ text: '…' }]]);
  }
  return lines.map(l => {
    let n = 0;
    for (let i = 0; i < l.length; i++) {
      // a table cell's opening run counts as its mark
      n += l[i].text.length || (l[i].cell !== undefined ? 1 : 0);
      if (n > MAX_LINE_CHARS) {
        let total = n;
        for (let j = i + 1; j < l.length; j++) total += l[j].text.length || (l[j].cell !== undefined ? 1 : 0);
        cut.longLines = (cut.longLines ?? 0) + 1;
        cut.lineChars = (cut.lineChars ?? 0) + total - MAX_LINE_CHARS;
        return l.slice(0, i).concat({ ...l[i], text: l[i].text.slice(0, l[i].text.length - (n - MAX_LINE_CHARS)) + '…' });
      }
    }
    return l;
  });
}

// Text blocks of the last drawings, by everything they depend on: typing changes one or two texts,
// so the next layout measures only those. Blocks are never changed once made. They are kept by
// size, wrap width and prefix first, then by the text itself, so that a lookup builds no long key.
const blockMemo = new Map<string, Map<string, TextBlock>>();
let memoSize = 0;
let memoMeasure: Measure | null = null, memoFont = '';

function memoBlock(font: string, text: string, notation: Diagram['notation'], size: number, measure: Measure,
                   maxWidth = 0, prefix?: Span[], prefixKey?: string): TextBlock {
  if (measure !== memoMeasure || font !== memoFont || memoSize > 50000) {
    blockMemo.clear(); memoSize = 0; memoMeasure = measure; memoFont = font;
  }
  const pk = prefix && prefix.length ? (prefixKey ?? JSON.stringify(prefix)) : '';
  const outer = `${notation}|${size}|${maxWidth}|${pk}`;
  let byText = blockMemo.get(outer);
  if (!byText) { byText = new Map(); blockMemo.set(outer, byText); }
  let b = byText.get(text);
  if (!b) { b = textBlock(text, notation, size, measure, maxWidth, prefix); byText.set(text, b); memoSize++; }
  return b;
}

export function textBlock(text: string, notation: Diagram['notation'], size: number, measure: Measure,
                          maxWidth = 0, prefix?: Span[]): TextBlock {
  const cut: TextCut = {};
  if (text.length > MAX_TEXT_CHARS) { cut.chars = text.length; text = text.slice(0, MAX_TEXT_CHARS) + '…'; }
  let lines = text ? clipLines(richText(text, notation), cut) : [[]];
  if (prefix && prefix.length) lines[0] = [...prefix, ...lines[0]];
  if (maxWidth > 0) lines = lines.flatMap(l => (isRow(l) ? [l] : wrapLine(l, maxWidth, size, measure)));
  let biggest = size;
  for (const l of lines) for (const sp of l) if (sp.size && sp.size > biggest) biggest = sp.size;
  const lineHeight = Math.round(biggest * 1.3);
  let width = 0;
  const tables = tableColumns(lines, size, measure);
  for (const tb of tables) width = Math.max(width, tb.cols.reduce((a, b) => a + b, 0));
  for (const l of lines) {
    if (isRow(l)) continue;
    // a separator's title keeps some of its line either side
    width = Math.max(width, lineWidth(l, size, measure) + (l[0]?.rule && l.length > 1 ? 2 * RULE_TITLE_PAD : 0));
    // a run on a background needs its own width to draw the background under it
    // (and a separator's title, to leave its gap in the line)
    if (l.some(sp => sp.back) || (l[0]?.rule && l.length > 1)) for (const sp of l) sp.w = measure(sp.text, sp.size ?? size, !!sp.bold, !!sp.italic, !!sp.mono);
  }
  const empty = lines.length === 1 && lines[0].length === 0;
  return { lines, width, height: empty ? 0 : lines.length * lineHeight, lineHeight, size, ...(tables.length ? { tables } : {}),
           ...(cut.chars || cut.lines || cut.longLines ? { cut } : {}) };
}

/** The tables among a text's lines (runs of rows): each column as wide as its widest cell; each cell's start is
 *  set on the run that opens it. */
function tableColumns(lines: RichLine[], size: number, measure: Measure): NonNullable<TextBlock['tables']> {
  const out: NonNullable<TextBlock['tables']> = [];
  for (let i = 0; i < lines.length; i++) {
    if (!isRow(lines[i])) continue;
    let j = i;
    while (j + 1 < lines.length && isRow(lines[j + 1])) j++;
    const cols: number[] = [];
    for (let r = i; r <= j; r++) {
      let k = -1, w = 0;
      const close = () => { if (k >= 0) cols[k] = Math.max(cols[k] ?? 0, w + 2 * CELL_PAD); };
      for (const sp of lines[r]) {
        if (sp.cell !== undefined) { close(); k = sp.cell; w = 0; continue; }
        w += measure(sp.text, sp.size ?? size, !!sp.bold, !!sp.italic, !!sp.mono);
      }
      close();
    }
    const starts = [0];
    for (let k = 0; k < cols.length; k++) starts.push(starts[k] + cols[k]);
    for (let r = i; r <= j; r++) for (const sp of lines[r]) if (sp.cell !== undefined) sp.cellAt = starts[sp.cell];
    out.push({ first: i, last: j, cols });
    i = j;
  }
  return out;
}

function lineWidth(l: RichLine, size: number, measure: Measure): number {
  let w = 0;
  for (const sp of l) w += measure(sp.text, sp.size ?? size, !!sp.bold, !!sp.italic, !!sp.mono);
  return w;
}

function wrapLine(l: RichLine, max: number, size: number, measure: Measure): RichLine[] {
  if (lineWidth(l, size, measure) <= max) return [l];
  const out: RichLine[] = [];
  let cur: Span[] = [], curW = 0;
  for (const sp of l) {
    for (const word of sp.text.split(/(?<=\s)/)) {
      const w = measure(word, sp.size ?? size, !!sp.bold, !!sp.italic, !!sp.mono);
      if (curW + w > max && cur.length) { out.push(cur); cur = []; curW = 0; }
      const last = cur[cur.length - 1];
      if (last && sameFmt(last, sp)) last.text += word; else cur.push({ ...sp, text: word });
      curW += w;
    }
  }
  if (cur.length) out.push(cur);
  return out;
}

function sameFmt(a: Span, b: Span) {
  return a.bold === b.bold && a.italic === b.italic && a.underline === b.underline && a.strike === b.strike &&
    a.mono === b.mono && a.color === b.color && a.wave === b.wave && a.waveColor === b.waveColor && a.back === b.back &&
    a.size === b.size && a.link === b.link && a.tip === b.tip && a.icon === b.icon;
}

const LETTERS = 'abcdefghijklmnopqrstuvwxyz';
function letters(n: number): string {
  let s = '';
  while (n > 0) { n--; s = LETTERS[n % 26] + s; n = Math.floor(n / 26); }
  return s;
}

/** The number in one of the numbered-message styles; unknown names give a bold plain number. */
export function styleNumber(value: string, style: string): string {
  const n = /^\d+$/.test(value) ? Number(value) : NaN;
  switch (style) {
    case 'squareBrackets': return `[${value}]`;
    case 'periods': return `${value}.`;
    case 'parentheses': return `(${value})`;
    case 'dashes': return `${value}-`;
    case 'closingParentheses': return `${value})`;
    case 'periodsLowercase': return `${Number.isFinite(n) && n > 0 ? letters(n) : value}.`;
    case 'periodsUppercase': return `${Number.isFinite(n) && n > 0 ? letters(n).toUpperCase() : value}.`;
    default: return value;
  }
}

export function skinValue(d: Diagram, ...keys: string[]): string | undefined {
  for (const k of keys) if (d.skin[k] !== undefined) return d.skin[k];
  return undefined;
}

/** The font family a document names for its texts (`skinparam defaultFontName`), before `fallback`; plain names only. */
export function documentFont(d: Diagram, fallback: string): string | undefined {
  const v = skinValue(d, 'defaultfontname')?.trim();
  if (!v || v.length > 100 || !/^[\w .-]+$/.test(v)) return undefined;
  return `"${v}", ${fallback}`;
}

function skinNumber(d: Diagram, ...keys: string[]): number | undefined {
  const v = skinValue(d, ...keys);
  const n = v === undefined ? NaN : parseFloat(v);
  return Number.isFinite(n) ? n : undefined;
}

export function layout(d: Diagram, theme: Theme, measure: Measure = approxMeasure): Layout {
  const split = splitDiagrams(d);
  if (!split) return layoutOne(d, theme, measure);
  return stackLayouts(split.parts.map(x => layoutOne(x, theme, measure)), split.breaks, d, theme, measure);
}

/** The diagrams of a file with several `@startuml … @enduml`, each with its own participants, boxes and
 *  settings, and the lines where the second and later ones start; null for a file of one diagram. */
export function splitDiagrams(d: Diagram): { parts: Diagram[]; breaks: number[] } | null {
  let several = false;
  for (const e of d.events) if (e.type === 'newpage' && e.ends) { several = true; break; }
  if (!several) return null;
  const base: Diagram = { ...d };
  for (const k of DIAGRAM_SETTINGS) delete base[k];
  const members: Participant[][] = [];
  for (const p of d.participants) (members[p.section ?? 0] ??= []).push(p);
  const parts: Diagram[] = [], breaks: number[] = [];
  let start = 0, boxStart = 0;
  const make = (end: number, settings: DiagramSettings, boxEnd: number) => {
    const participants = (members[parts.length] ?? []).map(p => {
      const q = { ...p };
      delete q.section;
      if (q.box !== undefined) q.box -= boxStart;
      if (q.createdAt !== undefined && q.createdAt >= 0) q.createdAt -= start;
      return q;
    });
    const boxes = d.boxes.slice(boxStart, boxEnd).map(b => (b.parent !== undefined ? { ...b, parent: b.parent - boxStart } : b));
    parts.push({ ...base, skin: {}, autonumber: false, ...settings, participants, boxes, events: d.events.slice(start, end) });
  };
  d.events.forEach((e, i) => {
    if (e.type !== 'newpage' || !e.ends) return;
    make(i, e.ends.settings, e.ends.boxes);
    breaks.push(e.line);
    start = i + 1; boxStart = e.ends.boxes;
  });
  const last: DiagramSettings = {};
  for (const k of DIAGRAM_SETTINGS) if (d[k] !== undefined) (last as Record<string, unknown>)[k] = d[k];
  make(d.events.length, last, d.boxes.length);
  return { parts, breaks };
}

/** Several drawings one below the other, each at the left, with a dashed line between them. */
function stackLayouts(parts: Layout[], breaks: number[], d: Diagram, theme: Theme, measure: Measure): Layout {
  const GAP = 24;
  const empty = textBlock('', d.notation, theme.fontSize, measure);
  let top = 0, width = 0;
  const placed = parts.map((p, k) => {
    const dx = -p.minX, dy = top - p.minY;
    const items = p.items.map(it => shiftItem(it, dx, dy));
    if (k > 0) items.unshift({ k: 'newpage', y: top - GAP / 2, text: empty, line: breaks[k - 1] });
    const participants = p.participants.map(b => ({
      ...b, cx: b.cx + dx, headTop: b.headTop + dy, lifeTop: b.lifeTop + dy, lifeBottom: b.lifeBottom + dy,
      ...(b.footTop !== undefined ? { footTop: b.footTop + dy } : {}),
      ...(b.destroyedY !== undefined ? { destroyedY: b.destroyedY + dy } : {}),
    }));
    const title = p.title && { ...p.title, x: p.title.x + dx, y: p.title.y + dy };
    top += p.height + GAP;
    width = Math.max(width, p.width);
    return { ...p, minX: 0, minY: dy + p.minY, items, participants, title };
  });
  return {
    diagram: d, theme, minX: 0, minY: 0, width, height: top - GAP, participants: placed.flatMap(p => p.participants),
    items: placed.flatMap(p => p.items), parts: placed,
  };
}

/** An item moved by dx, dy. */
function shiftItem(it: Item, dx: number, dy: number): Item {
  const o = { ...it } as Record<string, unknown> & Item;
  const r = o as Record<string, unknown>;
  for (const k of ['x', 'x1', 'x2', 'tx', 'labelX', 'tagX']) if (typeof r[k] === 'number') r[k] = (r[k] as number) + dx;
  for (const k of ['y', 'ty', 'y1', 'y2']) if (typeof r[k] === 'number') r[k] = (r[k] as number) + dy;
  if (o.k === 'message' && o.self) o.self = { x2: o.self.x2 + dx, y2: o.self.y2 + dy, xEnd: o.self.xEnd + dx };
  if (o.k === 'group') o.sections = o.sections.map(sc => ({ ...sc, x: sc.x + dx, y: sc.y + dy }));
  return o;
}

function layoutOne(d: Diagram, theme: Theme, measure: Measure): Layout {
  const F = clamp(theme.fontSize, 6, 72, 14);
  const pad = clamp(theme.participantPadding, 0, 60, 12);
  const notePad = clamp(theme.notePadding, 0, 60, 6);
  const LH = Math.round(F * 1.3);
  const notation = d.notation;
  const maxMsg = skinNumber(d, 'maxmessagesize', 'sequencemaxmessagesize') ?? 0;
  const partPad = skinNumber(d, 'participantpadding', 'sequenceparticipantpadding') ?? 0;
  const boxPad = skinNumber(d, 'boxpadding', 'sequenceboxpadding') ?? 0;
  // `skinparam wrapWidth`: the width note texts wrap to
  const noteWrap = Math.max(0, skinNumber(d, 'wrapwidth') ?? 0);
  const items: Item[] = [];
  const font = `${theme.fontFamily}|${theme.fontWeight}|${theme.fontStyle}`;
  const textBlock = (text: string, n: Diagram['notation'], size: number, m: Measure, maxWidth = 0, prefix?: Span[],
                     prefixKey?: string) =>
    memoBlock(font, text, n, size, m, maxWidth, prefix, prefixKey);

  /** A frame's tag (its kind, or a `group`'s own label), the text beside its tab, and the tab's width. */
  const frameHead = (e: GroupStart) => {
    // a `group` shows its own label in the tab and its second label beside it
    const beside = e.kind === 'group' ? (e.secondLabel ? `[${e.secondLabel}]` : '') : e.label ? `[${e.label}]` : '';
    const tag = e.kind === 'group' ? (e.label || 'group') : e.kind === 'rect' ? '' : e.kind;
    // a `group`'s own label may carry a link: read as every other text is
    const tagText = e.kind === 'group' && tag.includes('[[') ? textBlock(tag, notation, F * 0.9, measure) : undefined;
    const tagW = tagText ? tagText.width * 1.06 + 22 : tag ? measure(tag, F * 0.9, true, false, false) + 22 : 0;
    return { beside, tag, tagText, tagW };
  };
  /** the width of a text's widest word */
  const widest = (text: string) => (text ? textBlock(text, notation, F, measure, 1).width : 0);

  // texts wrap to this width; the Mermaid-style `width` (the participants' width) sets it, and wraps their names too
  const given = notation === 'mermaid' ? skinNumber(d, 'participantwidth') : undefined;
  const boxW = given !== undefined && given >= 40 ? Math.min(given, 2000) : 0;
  const nameW = d.wrap && given !== undefined ? Math.max(20, (boxW || WRAP_W) - 2 * pad) : 0;
  // the participants are that wide at least, and the texts between them wrap to no less than usual
  const wrapW = Math.max(WRAP_W, boxW);

  // ---- participants: sizes
  const boxes: PBox[] = d.participants.map(p => {
    const label = withStereotype(textBlock(p.label, notation, F, measure, nameW), p, F, measure, d);
    const icon = p.kind === 'actor' || p.kind === 'boundary' || p.kind === 'control' || p.kind === 'entity';
    const padV = Math.max(6, Math.round(pad * 0.75));
    let w = label.width + 2 * pad, h = label.height + 2 * padV;
    if (icon) { w = Math.max(label.width + 8, 44); h = 38 + label.height + 4; }
    if (p.kind === 'database') h += 14;
    if (p.kind === 'collections') { w += 6; h += 6; }
    if (p.kind === 'queue') w += 16;
    if (p.spot) w += SPOT_W;
    if (!icon) w = Math.max(w, boxW);
    return { p, cx: 0, w: Math.max(w, 48), h, label, headTop: 0, lifeTop: 0, lifeBottom: 0, footer: true };
  });
  const index = new Map<string, number>();
  boxes.forEach((b, i) => index.set(b.p.id, i));
  const N = boxes.length;

  // ---- numbers and message texts
  let counter = 0;
  const texts = new Map<Message, TextBlock>();
  const wrapped: { e: Message; prefix?: Span[]; prefixKey?: string }[] = [];
  for (const e of d.events) {
    if (e.type !== 'message') continue;
    let prefix: Span[] | undefined, prefixKey: string | undefined;
    let value: string | undefined = e.number;
    if (!d.autonumber && theme.showNumbers) value = String(++counter);
    if (value !== undefined) {
      if (/[<"]|[^\d.]/.test(value)) prefix = parseRich(value + ' ', true);
      else {
        const styled = styleNumber(value, theme.numberStyle);
        prefix = [{ text: styled, bold: true }, { text: ' ' }];
        prefixKey = '\0' + styled;  // no JSON text starts so
      }
    }
    const wrap = (e.wrap ?? d.wrap) && !maxMsg;
    if (wrap) wrapped.push({ e, prefix, prefixKey });
    texts.set(e, textBlock(e.text, notation, F, measure, wrap ? wrapW : maxMsg, prefix, prefixKey));
  }

  // ---- boxes wider than their members, for their titles: the extra goes half on each side
  const BOX_PAD = 10;
  const boxSpan = new Map<number, { span: number; count: number }>();
  for (const b of boxes) {
    if (b.p.box === undefined) continue;
    const s = boxSpan.get(b.p.box) ?? { span: 0, count: 0 };
    s.span += b.w; s.count++;
    boxSpan.set(b.p.box, s);
  }
  const boxExtra = d.boxes.map((bx, bi) => {
    const members = boxSpan.get(bi);
    if (!bx.label || !members) return 0;
    const span = members.span + (members.count - 1) * 24 + 2 * BOX_PAD;
    const need = textBlock(bx.label, notation, F, measure).width + 2 * BOX_PAD;
    return Math.max(0, (need - span) / 2);
  });
  const extraOf = (b: PBox) => (b.p.box !== undefined ? boxExtra[b.p.box] ?? 0 : 0);

  // ---- horizontal constraints
  type C = { i: number; j: number; d: number };
  const cons: C[] = [];
  let leftNeed = 0, rightNeed = 0, acrossNeed = 0;
  for (let i = 0; i + 1 < N; i++) {
    const a = boxes[i], b = boxes[i + 1];
    let dd = a.w / 2 + b.w / 2 + 24 + partPad;
    if (a.p.box !== b.p.box) dd += 24 + boxPad + extraOf(a) + extraOf(b);
    cons.push({ i, j: i + 1, d: dd });
  }
  const need = (i: number, j: number, dd: number) => { if (i >= 0 && j < N && i < j) cons.push({ i, j, d: dd }); };
  // a message that creates its receiver ends at the side of the new box, drawn on its row: the label
  // keeps clear of the box by the part of it that lies towards the sender
  const createdReach = (e: Message) => {
    const b = e.createTarget ? boxes[index.get(e.to) ?? -1] : undefined;
    return b ? (isIcon(b.p) ? 16 : b.w / 2) : 0;
  };
  const noteW = (t: TextBlock) => t.width + 2 * notePad + (theme.noteStyle === 'folded' ? 8 : 0);
  const noteTexts = new Map<Note | Ref, TextBlock>();
  // wrapped notes over several lifelines: they wrap again to the room between those once it is known
  const wrappedNotes: { n: Note; lo: number; hi: number }[] = [];
  // how far a note reaches left of one lifeline and right of another: `/ note` rows keep apart by them
  type Reach = { li: number; lo: number; ri: number; ro: number };
  let lastReach: Reach | null = null;
  for (const e of d.events) {
    if (e.type === 'message') {
      const t = texts.get(e)!;
      const a = e.from === '[' ? -1 : index.get(e.from) ?? -1;
      const b = e.to === ']' ? N : index.get(e.to) ?? N;
      if (e.from === e.to && a >= 0) {
        if (a + 1 < N) need(a, a + 1, t.width + 44 + ACT_W);
        else rightNeed = Math.max(rightNeed, t.width + 44 + ACT_W);
      } else if (e.from === '[' || e.to === ']') {
        const tgt = e.from === '[' ? b : a;
        if (e.from === '[' && tgt < N) leftNeed = Math.max(leftNeed, t.width + 30 - (boxes[tgt].cx - boxes[0].cx));
        if (e.to === ']' && tgt >= 0) rightNeed = Math.max(rightNeed, t.width + 30);
        // a short arrow stays clear of the neighbouring lifeline
        const shortGap = Math.max(50, t.width + 24) + 30;
        if (e.short && e.from === '[' && tgt < N) need(tgt - 1, tgt, shortGap + createdReach(e));
        if (e.short && e.to === ']' && tgt >= 0) need(tgt, tgt + 1, shortGap);
      } else {
        const lo = Math.min(a, b), hi = Math.max(a, b);
        need(lo, hi, t.width + 28 + ACT_W + createdReach(e));
      }
    } else if (e.type === 'duration') {
      leftNeed = Math.max(leftNeed, textBlock(e.text, notation, F, measure).width + 36);
    } else if (e.type === 'note' || e.type === 'ref') {
      const wrapNote = e.type === 'note' && (e.wrap ?? d.wrap);
      const t = textBlock(e.text, notation, F, measure, wrapNote ? wrapW : noteWrap);
      noteTexts.set(e, t);
      const w = e.type === 'ref' ? t.width + 2 * notePad + 24 : noteW(t);
      const [lo, hi] = spanOf(e.targets.map(id => index.get(id) ?? 0), N);
      const pos = e.type === 'ref' ? 'over' : e.position;
      const extra = e.type === 'note' && e.attached ? 40 : 0;
      if (pos === 'left') { if (lo === 0) leftNeed = Math.max(leftNeed, w + 14 + extra); else need(lo - 1, lo, w + 30 + extra); }
      else if (pos === 'right') { if (hi === N - 1) rightNeed = Math.max(rightNeed, w + 14 + extra); else need(hi, hi + 1, w + 30 + extra); }
      else if (pos === 'across' && N) acrossNeed = Math.max(acrossNeed, w - boxes[0].w / 2 - boxes[N - 1].w / 2);
      const reach: Reach | null = pos === 'across' ? null
        : pos === 'left' ? { li: lo, lo: w + 10, ri: lo, ro: -8 }
        : pos === 'right' ? { li: hi, lo: -8, ri: hi, ro: w + 10 }
        : lo === hi ? { li: lo, lo: w / 2, ri: lo, ro: w / 2 } : { li: lo, lo: 15, ri: hi, ro: 15 };
      if (e.type === 'note' && e.aligned && reach && lastReach) {
        const [a, b] = lastReach.ri < reach.li ? [lastReach, reach] : [reach, lastReach];
        if (a.ri < b.li) need(a.ri, b.li, a.ro + b.lo + 10);
      }
      lastReach = e.type === 'note' ? reach : lastReach;
      if (pos === 'across' || pos === 'left' || pos === 'right') continue;
      if (lo === hi) {
        if (lo > 0) need(lo - 1, lo, w / 2 + boxes[lo - 1].w / 2 + 8);
        else leftNeed = Math.max(leftNeed, w / 2 - boxes[0].w / 2);
        if (lo < N - 1) need(lo, lo + 1, w / 2 + boxes[lo + 1].w / 2 + 8);
        else rightNeed = Math.max(rightNeed, w / 2 - boxes[lo].w / 2);
      } else {
        need(lo, hi, w - 30);
        if (wrapNote && e.type === 'note') wrappedNotes.push({ n: e, lo, hi });
      }
    }
  }
  // a Mermaid-style frame keeps to its own participants' lifelines, its labels wrapped to the room they leave (below):
  // the widest word of each label still fits before the next participant, with the room the frames around it take
  const frames = notation === 'mermaid' ? frameSpans(d.events, index) : new Map<GroupStart, FrameSpan>();
  for (const [g, f] of frames) {
    if (f.lo > f.hi || f.hi + 1 >= N) continue;
    const { beside, tagW } = frameHead(g);
    const around = 12 * f.depth + boxes[f.hi + 1].w / 2 + FRAME_GAP;
    const word = widest(beside);
    // the label beside its tab, or past the last bar in its way
    if (word) need(f.lo, f.hi + 1, tagW + word + 14 + around);
    let barred = -1;
    for (const i of f.bars.keys()) if (i >= f.lo && i <= f.hi) barred = Math.max(barred, i);
    if (word && barred >= 0) need(barred, f.hi + 1, ACT_W / 2 * f.bars.get(barred)! + 6 + word + 18 + around);
    // a section's label right of the first lifeline
    for (const sc of f.sections) if (sc.label) need(f.lo, f.hi + 1, widest(`[${sc.label}]`) + 20 + around);
  }
  cons.sort((a, b) => (a.j - a.i) - (b.j - b.i));
  // Every participant starts at the first one's centre; a constraint that is not met pushes its right
  // end and everything after it. The pushes are kept in a Fenwick tree, so each costs log N, not N.
  const pushed = new Float64Array(N + 1);
  const pushFrom = (j: number, v: number) => { for (let k = j + 1; k <= N; k += k & -k) pushed[k] += v; };
  const pushAt = (i: number) => { let s = 0; for (let k = i + 1; k > 0; k -= k & -k) s += pushed[k]; return s; };
  for (const c of cons) {
    const have = pushAt(c.j) - pushAt(c.i);
    if (have < c.d) pushFrom(c.j, c.d - have);
  }
  // a note across all lifelines wider than they are takes the room it lacks from every gap alike
  if (N > 1) {
    const have = pushAt(N - 1) - pushAt(0);
    if (have < acrossNeed) for (let k = 1; k < N; k++) pushFrom(k, (acrossNeed - have) / (N - 1));
  }
  const cx = new Array<number>(N);
  for (let i = 0; i < N; i++) cx[i] = boxes[0].w / 2 + pushAt(i);
  // a wrapped text takes the room between its message's lifelines where they lie further apart than the wrap
  // width; a wrapped note over several lifelines the room between them, as it is drawn as wide as that
  for (const { e, prefix, prefixKey } of wrapped) {
    const a = index.get(e.from), b = index.get(e.to);
    if (a === undefined || b === undefined || a === b) continue;
    const room = Math.floor(Math.abs(cx[b] - cx[a]) - createdReach(e));
    if (room > wrapW) texts.set(e, textBlock(e.text, notation, F, measure, room, prefix, prefixKey));
  }
  for (const { n, lo, hi } of wrappedNotes) {
    const t = noteTexts.get(n)!;
    const room = Math.floor(cx[hi] - cx[lo] + 30 - (noteW(t) - t.width));
    if (room > wrapW) noteTexts.set(n, textBlock(n.text, notation, F, measure, room));
  }
  const hasBoxes = d.boxes.length > 0 && boxes.some(b => b.p.box !== undefined);
  const left0 = Math.max(leftNeed, 0) + 10 + (hasBoxes ? 14 : 0) + (N ? extraOf(boxes[0]) : 0);
  boxes.forEach((b, i) => { b.cx = cx[i] + left0; });
  const leftEdgeX = N ? boxes[0].cx - boxes[0].w / 2 - Math.max(leftNeed, 20) : 0;
  const rightEdgeX = N ? boxes[N - 1].cx + boxes[N - 1].w / 2 + Math.max(rightNeed, 20) : 200;
  const fullL = N ? boxes[0].cx - boxes[0].w / 2 : 0;
  const fullR = N ? boxes[N - 1].cx + boxes[N - 1].w / 2 : 200;
  /** Where a note that is not beside its message lies and how wide it is drawn; `edge` gives where a lifeline's bars
   *  end on a side. */
  const notePlace = (e: Note, w: number, lo: number, hi: number, edge: (i: number, side: 1 | -1) => number) => {
    if (N === 0) return { x: 0, nw: w };
    if (e.position === 'left') return { x: edge(lo, -1) - 8 - w, nw: w };
    if (e.position === 'right') return { x: edge(hi, 1) + 8, nw: w };
    if (e.position === 'across') return { x: fullL, nw: Math.max(w, fullR - fullL) };
    if (lo === hi) return { x: boxes[lo].cx - w / 2, nw: w };
    const a = boxes[lo].cx - 15, b = boxes[hi].cx + 15, nw = Math.max(w, b - a);
    return { x: (a + b) / 2 - nw / 2, nw };
  };
  const noteSpan = (e: Note | Ref) => spanOf(e.targets.map(id => index.get(id)).filter((i): i is number => i !== undefined), N);
  // where what each Mermaid-style frame holds begins (its bars aside): its frame lies there, and its label beside
  const frameLeft = frames.size ? frameLefts(d.events, e => {
    if (e.type === 'message') {
      const a = index.get(e.from), b = index.get(e.to);
      return a === undefined ? (b === undefined ? undefined : boxes[b].cx) : b === undefined ? boxes[a].cx : Math.min(boxes[a].cx, boxes[b].cx);
    }
    if (e.type !== 'note') return undefined;
    const t = noteTexts.get(e)!;
    const [lo, hi] = noteSpan(e);
    return notePlace(e, noteW(t), lo, hi, i => boxes[i].cx).x;
  }, fullL) : new Map<GroupStart, number>();

  // ---- vertical pass
  let y = 10;
  const page = pageFurniture(d, notation, F, measure);
  if (page.header) y += page.header.height + 8;
  let title: Layout['title'];
  if (d.title) {
    const t = textBlock(d.title, notation, Math.round(F * 1.25), measure);
    title = { x: (fullL + fullR) / 2, y, text: { ...t, lines: t.lines.map(l => l.map(s => ({ ...s, bold: true }))) } };
    y += t.height + 14;
  }
  // the main frame lies below the title
  const frameTop = y - 6;
  if (page.frame) y += page.frame.height + 14;
  let boxLabelH = 0;
  if (hasBoxes) for (const bx of d.boxes) if (bx.label) boxLabelH = Math.max(boxLabelH, textBlock(bx.label, notation, F, measure).height);
  // nested boxes: each level of nesting takes one more label row above the heads
  const boxLevel = d.boxes.map(() => 0), boxBelow = d.boxes.map(() => 0);
  // a box comes after the box it sits in
  d.boxes.forEach((bx, bi) => {
    if (bx.parent !== undefined && bx.parent < bi) boxLevel[bi] = boxLevel[bx.parent] + 1;
  });
  for (let bi = d.boxes.length - 1; bi >= 0; bi--) {
    const q = d.boxes[bi].parent;
    if (q !== undefined && q < bi) boxBelow[q] = Math.max(boxBelow[q], boxBelow[bi] + 1);
  }
  const boxLevels = boxBelow.reduce((m, v) => Math.max(m, v), 0) + 1;
  if (hasBoxes) y += (boxLabelH + 2 * BOX_PAD) * boxLevels;
  const headTop = y;
  const headH = boxes.reduce((m, b) => (b.p.createdAt === undefined ? Math.max(m, b.h) : m), 0) || (N ? boxes[0].h : 0);
  // in the Mermaid-style notation every box of the top row is as tall as the tallest
  if (notation === 'mermaid') for (const b of boxes) if (b.p.createdAt === undefined && !isIcon(b.p)) b.h = headH;
  for (const b of boxes) {
    if (b.p.createdAt === undefined) { b.headTop = headTop + headH - b.h; b.lifeTop = headTop + headH; }
  }
  y = headTop + headH + 18;
  // menus drawn open hang below the top row, over the rows
  const menus = new Map<PBox, TextBlock>();
  if (d.forceMenus) {
    for (const b of boxes) if (b.p.menu) menus.set(b, textBlock(b.p.menu, notation, F, measure));
  }

  // `was`: the colours a bar had before levels on it coloured it, the last one last
  const active = new Map<string, { y: number; color?: string; level: number; line: number; was?: { color?: string; line: number }[] }[]>();
  const depth = (id: string) => active.get(id)?.length ?? 0;
  const edge = (id: string, side: 1 | -1, extra = 0): number => {
    const i = index.get(id);
    if (i === undefined) return 0;
    const dep = depth(id) + extra;
    if (dep <= 0) return boxes[i].cx;
    return boxes[i].cx + (dep - 1) * (ACT_W / 2) + side * ACT_W / 2;
  };
  // the groups open, and the delays inside each (their texts are centred in its frame, which holds them); `room`: where
  // a Mermaid-style frame that keeps to its own participants reaches (`left`, where what it holds begins, and `right`)
  // and where its label begins
  type Room = { left: number; right: number; x: number; labelAt: number };
  const groups: { item: Extract<Item, { k: 'group' }>; minX: number; maxX: number; delays: Extract<Item, { k: 'delay' }>[];
                  room?: Room }[] = [];
  /** The left edges of the bars that run past a frame's top at `top`, down to `bottom` (the foot of its header), ascending. */
  const barsPast = (top: number, bottom: number): number[] => {
    const bars: number[] = [];
    for (const [id, list] of active) {
      const i = index.get(id);
      if (i !== undefined) for (const lv of list) if (lv.y < bottom) bars.push(boxes[i].cx - ACT_W / 2 + lv.level * ACT_W / 2);
    }
    for (const bar of items) if (bar.k === 'activation' && bar.y < bottom && bar.y + bar.h > top) bars.push(bar.x);
    return bars.sort((a, b) => a - b);
  };
  /** Places a frame's tab clear of the bars past its top: the frame reaches further left for it, but never over a
   *  lifeline or bar left of it, which takes no part in the frame (nor over the room the `around` frames around it take
   *  there); with no room, the tab lies over the bars, its tag beyond them. */
  const placeTab = (it: { x: number; tagW: number; tagX?: number }, bars: number[], around: number) => {
    let limit = -Infinity;
    for (const b of boxes) if (b.cx < it.x) limit = Math.max(limit, b.cx);
    for (const bx of bars) if (bx + ACT_W <= it.x) limit = Math.max(limit, bx + ACT_W);
    limit += 6 + 12 * around;
    let tabX = it.x;
    for (let k = bars.length - 1; k >= 0; k--) {
      const bx = bars[k];
      if (bx < tabX + it.tagW + 2 && bx + ACT_W > tabX - 2) tabX = bx - it.tagW - 4;
    }
    if (tabX >= limit) { it.x = Math.min(it.x, tabX); return; }
    let tagX = it.x + 8;
    for (const bx of bars) if (bx < tagX + it.tagW - 20 && bx + ACT_W > tagX - 2) tagX = bx + ACT_W + 4;
    if (tagX > it.x + 8) { it.tagW += tagX - it.x - 8; it.tagX = tagX; }
  };
  const extend = (a: number, b: number) => {
    const g = groups[groups.length - 1];
    if (g) { g.minX = Math.min(g.minX, a, b); g.maxX = Math.max(g.maxX, a, b); }
  };
  let lastArrowY = y;
  let lastLandY = y;          // where the last arrow ends: below its start for a self message
  let lastMsg: Message | null = null;
  let lastMsgItem: Extract<Item, { k: 'message' }> | null = null;
  const selfDrop = 12 + Math.abs(clamp(theme.selfEndOffset, -40, 0, -6));
  // where a message's text sits along its arrow, and whether answers carry theirs below the arrow
  const messageAlign = (skinValue(d, 'sequencemessagealign', 'messagealign') ?? '').toLowerCase();
  const answerBelow = /^true$/i.test(skinValue(d, 'responsemessagebelowarrow') ?? '');
  // where each anchored message's arrow lies: its row and its left end
  const anchorY = new Map<string, { y: number; left: number }>();
  /** Where a bar (or a coloured part of one) from `top` ends at event `ei`: at the end of the arrow that closes it
   *  (the foot of a self message's loop), or just above the current row. */
  const barEnd = (ei: number, top: number) => {
    const prev = d.events[ei - 1]?.type;
    const prevMsgRelated = (lastMsg !== null && d.events[ei - 1] === lastMsg) || prev === 'activate' || prev === 'deactivate';
    return prevMsgRelated && lastLandY > top ? lastLandY : Math.max(y - 8, top + 8);
  };
  let lastNote: Extract<Item, { k: 'note' }> | null = null;
  // the messages `&` puts on one row: each arrow on the row's line, under the tallest label of the row;
  // `placed`: what is drawn of the row so far (labels, arrows and loops), which every label keeps clear of
  type Rect = { l: number; r: number; t: number; b: number };
  const row = { top: 0, band: 0, spans: [] as { lo: number; hi: number; m: Message }[], placed: [] as { m: Message; rect: Rect; label: boolean }[] };
  const meets = (a: Rect, b: Rect, pad = 3) => a.l < b.r + pad && b.l < a.r + pad && a.t < b.b + pad && b.t < a.b + pad;
  const labelRect = (it: Extract<Item, { k: 'message' }>): Rect => {
    const l = it.anchor === 'middle' ? it.tx - it.text.width / 2 : it.tx;
    return { l, r: l + it.text.width, t: it.ty, b: it.ty + it.text.height };
  };
  const shapeRects = (it: Extract<Item, { k: 'message' }>): Rect[] => {
    if (it.self) return [{ l: it.x1, r: it.self.x2 + 2, t: it.y - 5, b: it.self.y2 + 5 }];
    const slant = it.slant ?? 0;
    return [{ l: Math.min(it.x1, it.x2), r: Math.max(it.x1, it.x2), t: it.y - 5 + Math.min(0, slant), b: it.y + 5 + Math.max(0, slant) }];
  };
  /** Starts a row at `top` for the message at `ei` and the `&` messages that follow it: the row's label band
   *  and where their arrows run. */
  const startRow = (ei: number, top: number) => {
    row.top = top; row.band = 0; row.spans = []; row.placed = [];
    for (let k = ei; k < d.events.length; k++) {
      const ev = d.events[k];
      if (ev.type === 'activate' || ev.type === 'deactivate') continue;
      if (ev.type !== 'message' || (k > ei && !ev.parallel)) break;
      row.band = Math.max(row.band, texts.get(ev)!.height);
      const a = ev.from === '[' ? leftEdgeX : index.has(ev.from) ? boxes[index.get(ev.from)!].cx : NaN;
      const b = ev.to === ']' ? rightEdgeX : index.has(ev.to) ? boxes[index.get(ev.to)!].cx : NaN;
      if (Number.isFinite(a) && Number.isFinite(b)) row.spans.push({ lo: Math.min(a, b), hi: Math.max(a, b), m: ev });
    }
  };
  /** A message of a row with others keeps its label clear of everything drawn of the row: where it is, else
   *  beside the labels in its way along its arrow, else (a self message's) beside its loop, else below
   *  everything of the row. A self message's label does not stand over another arrow of the row, where it
   *  would read as that one's. Gives where the rows below may start. */
  const clearOfRow = (it: Extract<Item, { k: 'message' }>): number => {
    const own = labelRect(it), w = own.r - own.l, h = own.b - own.t;
    const others = row.placed.filter(o => o.m !== it.m);
    const free = (r: Rect) => !others.some(o => meets(o.rect, r, o.label ? 3 : 0)) &&
      !(it.self && row.spans.some(sp => sp.m !== it.m && sp.hi - sp.lo > 1 && sp.lo < r.r - 1 && r.l + 1 < sp.hi && r.b <= it.y));
    const at = (l: number, t: number): Rect => ({ l, r: l + w, t, b: t + h });
    if (!w || free(own)) return -Infinity;
    const set = (r: Rect) => { it.tx = r.l; it.anchor = 'start'; it.ty = r.t; };
    if (it.self) {
      const beside = at(it.self.x2 + 6, it.y + 8);
      if (free(beside)) { set(beside); return beside.b + 8; }
    } else {
      const lo = Math.min(it.x1, it.x2), hi = Math.max(it.x1, it.x2);
      const blocking = others.filter(o => o.label && meets(o.rect, own));
      const right = Math.max(...blocking.map(o => o.rect.r)) + 8, left = Math.min(...blocking.map(o => o.rect.l)) - 8;
      for (const r of [at(right, own.t), at(left - w, own.t)]) {
        if (r.l >= lo && r.r <= hi && free(r)) { set(r); return -Infinity; }
      }
    }
    // below the row's arrows and loops, under the labels already moved there that it would touch
    let t = Math.max(...row.placed.filter(o => !o.label).map(o => o.rect.b), it.y + 5) + 2;
    for (const o of others) if (o.label && o.rect.t >= it.y && o.rect.l < own.r + 4 && own.l < o.rect.r + 4) t = Math.max(t, o.rect.b + 2);
    set(at(own.l, t));
    return t + h + 8;
  };
  const placeInRow = (it: Extract<Item, { k: 'message' }>) => {
    const after = clearOfRow(it);
    for (const rect of shapeRects(it)) row.placed.push({ m: it.m, rect, label: false });
    if (it.text.width) row.placed.push({ m: it.m, rect: labelRect(it), label: true });
    return after;
  };
  let pageNo = 1;

  for (let ei = 0; ei < d.events.length; ei++) {
    const e = d.events[ei];
    const prevWasMsg = lastMsg !== null && d.events[ei - 1] === lastMsg;
    switch (e.type) {
      case 'message': {
        const t = texts.get(e)!;
        // `&`: on the row of the message before, the rows below start under the lower of the two
        const rowEnd = y;
        if (!(e.parallel && lastMsgItem)) startRow(ei, y);
        // the row's labels stand on its line: a shorter one lower, its arrow on the line with the others
        y = row.top + row.band - t.height;
        // the activations and deactivations that follow a message come with it (`--++`, `++`, `activate`)
        let willActivate = 0;
        for (let k = ei + 1; k < d.events.length; k++) {
          const next = d.events[k];
          if (next.type !== 'activate' && next.type !== 'deactivate') break;
          if (next.type === 'activate' && next.id === e.to && !next.restore) { willActivate = 1; break; }
        }
        const fi = index.get(e.from), ti = index.get(e.to);
        const arrowY = y + t.height + 6;
        if (e.from === e.to && fi !== undefined) {
          const x1 = edge(e.from, 1);
          const xEnd = edge(e.to, 1, willActivate);
          const x2 = Math.max(x1, xEnd) + 30;
          const y2 = arrowY + selfDrop;
          lastMsgItem = { k: 'message', m: e, x1, x2, y: arrowY, text: t, tx: x1 + 8, ty: y, anchor: 'start',
                          self: { x2, y2, xEnd } };
          items.push(lastMsgItem);
          extend(x1, Math.max(x2, x1 + 8 + t.width));
          lastArrowY = arrowY;
          lastLandY = y2;
          y = y2 + 14;
          y = Math.max(y, placeInRow(lastMsgItem));
        } else {
          const fx = e.from === '[' ? leftEdgeX : fi !== undefined ? boxes[fi].cx : 0;
          const tx0 = e.to === ']' ? rightEdgeX : ti !== undefined ? boxes[ti].cx : 0;
          const dir: 1 | -1 = tx0 >= fx ? 1 : -1;
          // an arrow that points back to the left is an answer; the text of one may go below it
          const back = e.head === 'none' && e.tail !== 'none' ? dir === 1 : dir === -1;
          const below = answerBelow && back;
          const lineY = below ? y + 6 : arrowY;
          let x1 = e.from === '[' ? leftEdgeX : edge(e.from, dir);
          let x2 = e.to === ']' ? rightEdgeX : edge(e.to, (dir === 1 ? -1 : 1), willActivate);
          // `?->` and `->?`: a short arrow beside the participant rather than from the border
          const shortLen = Math.max(50, t.width + 24);
          if (e.short && e.from === '[' && ti !== undefined) x1 = boxes[ti].cx - shortLen - createdReach(e);
          if (e.short && e.to === ']' && fi !== undefined) x2 = boxes[fi].cx + shortLen;
          if (e.createTarget && ti !== undefined) {
            const b = boxes[ti];
            b.headTop = lineY - b.h / 2; b.lifeTop = lineY + b.h / 2;
            x2 = b.cx - dir * (isIcon(b.p) ? 16 : b.w / 2);
          }
          const slant = Math.max(-400, Math.min(e.slant ?? 0, 400));
          const lineTop = lineY + Math.max(0, -slant);
          const ty = below ? lineY + Math.abs(slant) + 2 : y;
          // `sequenceMessageAlign`: left, right or centre; `direction` puts the text at the sender's end
          let align = messageAlign === 'direction' ? (back ? 'right' : 'left')
            : messageAlign === 'reversedirection' ? (back ? 'left' : 'right') : messageAlign;
          if (t.width + 16 > Math.abs(x2 - x1)) align = 'center';
          const tx = align === 'left' ? Math.min(x1, x2) + 8 : align === 'right' ? Math.max(x1, x2) - 8 - t.width : (x1 + x2) / 2;
          lastMsgItem = { k: 'message', m: e, x1, x2, y: lineTop, text: t, tx, ty,
                          anchor: align === 'left' || align === 'right' ? 'start' : 'middle',
                          fromEdge: e.from === '[', toEdge: e.to === ']', ...(slant ? { slant } : {}) };
          items.push(lastMsgItem);
          extend(Math.min(x1, x2), Math.max(x1, x2));
          lastArrowY = lineY;
          lastLandY = lineY + Math.abs(slant);
          y = below ? ty + t.height + 8 : lastLandY + 16;
          if (e.createTarget && ti !== undefined) y = Math.max(y, boxes[ti].lifeTop + 12);
          y = Math.max(y, placeInRow(lastMsgItem));
        }
        lastMsg = e;
        y = Math.max(y, rowEnd);
        if (e.anchor) anchorY.set(e.anchor, { y: lastMsgItem.y, left: Math.min(lastMsgItem.x1, lastMsgItem.x2) });
        continue;
      }
      case 'activate': {
        const list = active.get(e.id) ?? [];
        if (e.recolor) {
          const top = list[list.length - 1];
          if (!top) continue;
          if (!e.restore) { (top.was ??= []).push({ color: top.color, line: top.line }); top.color = e.color; top.line = e.line; continue; }
          const was = top.was?.pop();
          if (!was) continue;
          // the coloured part ends where the level does; the bar goes on below it in its own colour
          const i = index.get(e.id)!;
          const end = barEnd(ei, top.y);
          // a level closed on the row it opened on coloured nothing
          if (!(d.events[ei - 1]?.type === 'activate' && lastLandY <= top.y)) {
            items.push({ k: 'activation', id: e.id, x: boxes[i].cx - ACT_W / 2 + top.level * ACT_W / 2, y: top.y,
                         w: ACT_W, h: Math.max(8, end - top.y), color: top.color, line: top.line });
            top.y = Math.max(end, top.y + 8);
          }
          top.color = was.color; top.line = was.line;
          continue;
        }
        let k = ei - 1;
        while (k >= 0 && (d.events[k].type === 'activate' || d.events[k].type === 'deactivate')) k--;
        const withMessage = lastMsg !== null && d.events[k] === lastMsg;
        let at = withMessage || (d.events[ei - 1]?.type === 'activate' && lastMsg) ? lastLandY : y;
        const bi = index.get(e.id);
        if (bi !== undefined && boxes[bi].p.createdAt !== undefined && boxes[bi].lifeTop > at) at = boxes[bi].lifeTop;
        if (!(withMessage || lastMsg)) y += 4;
        list.push({ y: at, color: e.color, level: list.length, line: e.line });
        active.set(e.id, list);
        continue;
      }
      case 'deactivate': {
        const list = active.get(e.id);
        const top = list?.pop();
        if (top) {
          const i = index.get(e.id)!;
          const end = barEnd(ei, top.y);
          items.push({ k: 'activation', id: e.id, x: boxes[i].cx - ACT_W / 2 + top.level * ACT_W / 2, y: top.y,
                       w: ACT_W, h: Math.max(8, end - top.y), color: top.color, line: top.line });
        }
        continue;
      }
      case 'destroy': {
        const i = index.get(e.id);
        if (i === undefined) continue;
        const onArrow = prevWasMsg && lastMsg && (lastMsg.to === e.id || lastMsg.from === e.id);
        const at = onArrow ? lastArrowY : y;
        if (at === y) y += 14;
        const b = boxes[i];
        const hit = onArrow && lastMsgItem && lastMsgItem.m === lastMsg && lastMsg!.to === e.id && !lastMsgItem.self ? lastMsgItem : null;
        if (notation === 'mermaid') {
          // the bottom box is drawn where the participant ends; the arrow stops at its side
          b.footTop = at - b.h / 2;
          if (hit) hit.x2 = b.cx - Math.sign(hit.x2 - hit.x1 || 1) * (isIcon(b.p) ? 16 : b.w / 2);
          // it goes below the label of the message that ends it, where that label reaches over it
          const mi = onArrow && lastMsgItem && lastMsgItem.m === lastMsg && lastMsgItem.text.height ? lastMsgItem : null;
          if (mi) {
            const left = mi.anchor === 'middle' ? mi.tx - mi.text.width / 2 : mi.tx;
            if (left < b.cx + b.w / 2 && left + mi.text.width > b.cx - b.w / 2) b.footTop = Math.max(b.footTop, mi.ty + mi.text.height + 1);
          }
          b.destroyedY = b.footTop;
          for (const top of (active.get(e.id) ?? []).splice(0)) {
            items.push({ k: 'activation', id: e.id, x: b.cx - ACT_W / 2 + top.level * ACT_W / 2, y: top.y, w: ACT_W,
                         h: Math.max(8, b.footTop - top.y), color: top.color, line: top.line });
          }
          y = Math.max(y, b.footTop + b.h + 14);
          continue;
        }
        // a cross arrowhead stops short of the destroy mark
        if (hit && hit.m.head === 'cross') hit.x2 -= Math.sign(hit.x2 - hit.x1 || 1) * 10;
        // close open activations on it
        for (const top of (active.get(e.id) ?? []).splice(0)) {
          items.push({ k: 'activation', id: e.id, x: boxes[i].cx - ACT_W / 2 + top.level * ACT_W / 2, y: top.y, w: ACT_W,
                       h: Math.max(8, at - top.y), color: top.color, line: top.line });
        }
        // the lifeline ends at the cross; the bottom box stays on the bottom row with the others
        b.destroyedY = at;
        items.push({ k: 'destroy', x: boxes[i].cx, y: at });
        continue;
      }
      case 'create': continue;
      case 'note': {
        const t = noteTexts.get(e) ?? textBlock(e.text, notation, F, measure);
        const w = noteW(t), h = t.height + 2 * notePad;
        const [lo, hi] = noteSpan(e);
        const beside = e.attached && lastMsgItem && lastMsgItem.m === lastMsg &&
          (e.position === 'left' || e.position === 'right') ? lastMsgItem : null;
        if (beside) {
          // drawn next to its message, on the message's own row
          const mi = beside;
          const tl = mi.anchor === 'middle' ? mi.tx - mi.text.width / 2 : mi.tx;
          let right = Math.max(mi.x1, mi.x2, tl + mi.text.width, mi.self ? mi.self.x2 : -Infinity);
          let left = Math.min(mi.x1, mi.x2, tl);
          // a participant the message creates has its head on that row: the note goes beyond it
          const made = mi.m.createTarget ? index.get(mi.m.to) : undefined;
          if (made !== undefined) {
            const b = boxes[made], half = b.w / 2;
            right = Math.max(right, b.cx + half);
            left = Math.min(left, b.cx - half);
          }
          const x = e.position === 'right' ? right + 10 : left - 10 - w;
          const ny = Math.max(mi.ty, mi.y - h / 2);
          items.push({ k: 'note', n: e, x, y: ny, w, h, text: t });
          extend(x, x + w);
          y = Math.max(y, ny + h + 10);
          continue;
        }
        const { x, nw } = notePlace(e, w, lo, hi, (i, side) => edge(boxes[i].p.id, side));
        // `/ note`: beside the note before, on its row
        const rowEnd = y;
        if (e.aligned && lastNote) y = lastNote.y;
        lastNote = { k: 'note', n: e, x, y, w: nw, h, text: t };
        items.push(lastNote);
        extend(x, x + nw);
        y = Math.max(y + h + 12, rowEnd);
        continue;
      }
      case 'ref': {
        const t = noteTexts.get(e) ?? textBlock(e.text, notation, F, measure);
        const [lo, hi] = noteSpan(e);
        const a = N ? boxes[lo].cx - 20 : 0, b = N ? boxes[hi].cx + 20 : 100;
        const w = Math.max(t.width + 2 * notePad + 24, b - a);
        const x = (a + b) / 2 - w / 2;
        const h = t.height + LH + 2 * notePad + 4;
        items.push({ k: 'ref', r: e, x, y, w, h, text: t });
        extend(x, x + w);
        y += h + 12;
        continue;
      }
      case 'group': {
        const { beside, tag, tagText, tagW } = frameHead(e);
        let label = textBlock(beside, notation, F, measure);
        const f = frames.get(e);
        let room: Room | undefined;
        if (f) {
          // it reaches a little short of the head of the next participant, or past the last one as far as a frame
          // reaches past what it holds (inside the frame around it); its labels wrap to the room that leaves
          const around = groups[groups.length - 1]?.room?.right ?? Infinity;
          const last = f.lo <= f.hi ? boxes[f.hi] : undefined, next = f.lo <= f.hi ? boxes[f.hi + 1] : undefined;
          const edge = last ? last.cx + last.w / 2 : fullR;
          let right = Math.min(next ? next.cx - next.w / 2 - FRAME_GAP : edge + 12, around - 12);
          // it lies from where what it holds begins, its tab where that will lie
          const left = frameLeft.get(e)!;
          const head = { x: left - 12, tagW };
          const bars = label.width ? barsPast(y, y + 1) : [];
          if (tagW && label.width) placeTab(head, bars, groups.length);
          // past the last participant, where no lifeline is in the way, its label has the width texts wrap to
          if (!next && label.width) right = Math.min(Math.max(right, head.x + head.tagW + 8 + wrapW + 18), around - 12);
          room = { left, right, x: head.x, labelAt: head.x + head.tagW + 8 };
          if (label.width) {
            const r = labelRoom(room.labelAt, right - 18, bars, ACT_W, label.width, widest(beside));
            room.labelAt = r.at;
            if (r.width < label.width) label = textBlock(beside, notation, F, measure, Math.floor(r.width));
          }
        }
        const item: Extract<Item, { k: 'group' }> = { k: 'group', g: e, x: 0, y, w: 0, h: 0, depth: groups.length,
          label, tagW, tag, sections: [], ...(tagText ? { tagText } : {}) };
        items.push(item);
        groups.push({ item, minX: Infinity, maxX: -Infinity, delays: [], ...(room ? { room } : {}) });
        y += e.kind === 'rect' && !label.height ? 10 : Math.max(LH, label.height) + 12;
        continue;
      }
      case 'else': {
        const g = groups[groups.length - 1];
        if (!g) continue;
        const text = e.label ? `[${e.label}]` : '';
        let label = textBlock(text, notation, F, measure);
        // in a frame that keeps to its own participants, wrapped to the room right of the first lifeline it holds
        const room = g.room;
        if (room && label.width) {
          const first = boxes[frames.get(g.item.g)!.lo]?.cx ?? (N ? boxes[0].cx : -Infinity);
          const width = room.right - 12 - Math.max(room.x + 8, first + 8);
          if (label.width > width) label = textBlock(text, notation, F, measure, Math.floor(Math.max(width, widest(text))));
        }
        g.item.sections.push({ y: y - 4, x: 0, label, color: e.color, line: e.line });
        y += Math.max(label.height, 6) + 10;
        continue;
      }
      case 'end': {
        const g = groups.pop();
        if (!g) continue;
        let minX = g.minX, maxX = g.maxX;
        if (!Number.isFinite(minX)) { minX = fullL; maxX = fullR; }
        // a frame that keeps to its own participants lies where its label was wrapped for
        if (g.room && g.item.label.width) minX = Math.min(minX, g.room.left);
        for (const dl of g.delays) {
          const cx = (minX + maxX) / 2, half = dl.text.width / 2 + 4;
          dl.x = cx;
          minX = Math.min(minX, cx - half); maxX = Math.max(maxX, cx + half);
        }
        const it = g.item;
        it.x = minX - 12;
        let labelX = it.x + it.tagW + 8;
        if (it.tagW) {
          // the tab and the label beside it lie clear of the bars that run past the frame's top
          const bars = barsPast(it.y, it.y + Math.max(it.label.lineHeight, it.label.height) + 4);
          placeTab(it, bars, groups.length);
          // the label: past the bars it would cross, and where it was wrapped for; the frame widens to hold it
          labelX = Math.max(it.x + it.tagW + 8, g.room?.labelAt ?? -Infinity);
          if (it.label.width) it.labelX = labelX = pastBars(labelX, it.label.width, bars, ACT_W);
        }
        let right = maxX + 12;
        right = Math.max(right, labelX + it.label.width + 18);
        // section labels start right of the first lifeline inside the frame, never on it
        let firstLine = Infinity;
        for (const b of boxes) if (b.cx > it.x + 2 && b.cx < firstLine) firstLine = b.cx;
        for (const s of it.sections) {
          s.x = Number.isFinite(firstLine) && s.label.width ? Math.max(it.x + 8, firstLine + 8) : it.x + 8;
          right = Math.max(right, s.x + s.label.width + 12);
        }
        it.w = right - it.x;
        it.h = y + 2 - it.y;
        y += 14;
        extend(it.x, it.x + it.w);
        continue;
      }
      case 'divider': {
        const t = textBlock(e.text, notation, F, measure);
        items.push({ k: 'divider', y: y + Math.max(t.height, LH) / 2 + 4, text: t, line: e.line });
        y += Math.max(t.height, LH) + 20;
        continue;
      }
      case 'delay': {
        const t = textBlock(e.text, notation, F, measure);
        const h = Math.max(28, t.height + 16);
        const item: Extract<Item, { k: 'delay' }> = { k: 'delay', y, h, text: t, line: e.line };
        items.push(item);
        groups[groups.length - 1]?.delays.push(item);
        y += h + 8;
        continue;
      }
      case 'space': y += Math.max(0, e.size); continue;
      case 'newpage': {
        // the pages follow one another: the page's footer, the break, then the next page's header
        const foot = page.footerFor(pageNo), head = page.headerFor(pageNo + 1);
        if (foot) { items.push({ k: 'pagetext', x: 0, y, text: foot, anchor: 'middle', what: 'footer' }); y += foot.height + 6; }
        const t = textBlock(e.text, notation, F, measure);
        items.push({ k: 'newpage', y: y + 4, text: t, line: e.line });
        y += 12 + t.height;
        if (head) { items.push({ k: 'pagetext', x: 0, y, text: head, anchor: 'end', what: 'header' }); y += head.height + 6; }
        pageNo++;
        continue;
      }
      case 'duration': {
        const a = anchorY.get(e.from), b = anchorY.get(e.to);
        if (a === undefined || b === undefined || !N) continue;
        const t = textBlock(e.text, notation, F, measure);
        // beside its messages: just left of where the further left of the two begins
        items.push({ k: 'duration', x: Math.min(a.left, b.left) - 12, y1: Math.min(a.y, b.y), y2: Math.max(a.y, b.y), text: t,
                     line: e.line });
        continue;
      }
    }
  }
  // unclosed groups and activations
  while (groups.length) {
    const g = groups.pop()!;
    const it = g.item;
    const minX = Number.isFinite(g.minX) ? g.minX : fullL, maxX = Number.isFinite(g.maxX) ? g.maxX : fullR;
    it.x = minX - 12; it.w = maxX + 12 - it.x; it.h = y - it.y; y += 10;
    for (const s of it.sections) s.x = it.x + 8;
  }
  y += 6;
  for (const [id, list] of active) {
    const i = index.get(id)!;
    for (const top of list) items.push({ k: 'activation', id, x: boxes[i].cx - ACT_W / 2 + top.level * ACT_W / 2, y: top.y,
                                         w: ACT_W, h: Math.max(8, y - top.y), color: top.color, line: top.line });
  }
  const footTop = y + 4;
  // `skinparam style strictuml` draws no participants at the foot
  const noFoot = d.hideFootbox || /^strictuml$/i.test(skinValue(d, 'style') ?? '');
  for (const b of boxes) {
    if (b.p.createdAt !== undefined && b.lifeTop === 0) { b.headTop = headTop; b.lifeTop = headTop + b.h; }
    b.lifeBottom = b.destroyedY ?? footTop;
    if (noFoot && b.footTop === undefined) b.footer = false;
  }
  let footH = 0;
  for (const b of boxes) if (b.footer && b.footTop === undefined) footH = Math.max(footH, b.h);
  for (const b of boxes) if (b.footer && b.footTop === undefined && b.destroyedY !== undefined) b.footTop = footTop;
  let bottom = footTop + footH;

  // boxes around participants
  if (hasBoxes) {
    const inBox = new Map<number, PBox[]>();
    for (const b of boxes) {
      for (let q = b.p.box; q !== undefined && d.boxes[q]; q = d.boxes[q].parent! < q ? d.boxes[q].parent : undefined) {
        const list = inBox.get(q);
        if (list) list.push(b); else inBox.set(q, [b]);
      }
    }
    const boxItems: Item[] = [];
    const boxLevelAt = new Map(d.boxes.map((bx, bi) => [bx.line, boxLevel[bi]]));
    d.boxes.forEach((bx, bi) => {
      const members = inBox.get(bi) ?? [];
      if (!members.length) return;
      const around = BOX_PAD * (1 + boxBelow[bi]);
      const label = textBlock(bx.label, notation, F, measure);
      const top = headTop - (boxLabelH + 2 * BOX_PAD) * (boxLevels - boxLevel[bi]) + 4;
      // a participant placed (by `order`) between members is not in the box: the box is drawn in parts around it
      for (let k = 0; k < members.length;) {
        let end = k + 1;
        while (end < members.length && index.get(members[end].p.id) === index.get(members[end - 1].p.id)! + 1) end++;
        let x = Infinity, x2 = -Infinity;
        for (let j = k; j < end; j++) { const b = members[j]; x = Math.min(x, b.cx - b.w / 2); x2 = Math.max(x2, b.cx + b.w / 2); }
        x -= around + boxPad / 2 + boxExtra[bi]; x2 += around + boxPad / 2 + boxExtra[bi];
        boxItems.push({ k: 'box', x, y: top, w: x2 - x, h: bottom + around - top, label, color: bx.color, line: bx.line });
        k = end;
      }
    });
    // boxes go first, the last one first (one copy, not one shift per box)
    // outer boxes under inner ones
    const levelOf = new Map(boxItems.map(it => [it, it.k === 'box' && it.line !== undefined ? boxLevelAt.get(it.line) ?? 0 : 0]));
    const all = boxItems.reverse().sort((p, q) => levelOf.get(p)! - levelOf.get(q)!).concat(items);
    items.length = 0;
    for (const it of all) items.push(it);
    bottom += BOX_PAD * boxLevels + 2;
  }

  for (const [b, text] of menus) {
    const w = Math.max(b.w, text.width + 20), h = text.height + 12;
    items.push({ k: 'menu', id: b.p.id, x: b.cx - w / 2, y: b.headTop + b.h + 2, w, h, text, line: b.p.line });
    bottom = Math.max(bottom, b.headTop + b.h + 2 + h + 4);
  }

  // bounds
  let minX = Math.min(0, leftEdgeX - 4), maxX = rightEdgeX + 4;
  for (const b of boxes) {
    const half = Math.max(b.w, b.label.width + 8) / 2;
    minX = Math.min(minX, b.cx - half - 4); maxX = Math.max(maxX, b.cx + half + 4);
    bottom = Math.max(bottom, b.headTop + b.h + 4);
  }
  for (const it of items) {
    if ('w' in it) { minX = Math.min(minX, it.x - 4); maxX = Math.max(maxX, it.x + it.w + 4); }
    if (it.k === 'message') {
      minX = Math.min(minX, it.x1, it.x2, it.anchor === 'middle' ? it.tx - it.text.width / 2 - 4 : it.tx);
      maxX = Math.max(maxX, it.x1, it.x2, it.anchor === 'middle' ? it.tx + it.text.width / 2 + 4 : it.tx + it.text.width + 4);
    }
  }
  if (title) {
    title.x = (minX + maxX) / 2;
    minX = Math.min(minX, title.x - title.text.width / 2 - 8);
    maxX = Math.max(maxX, title.x + title.text.width / 2 + 8);
  }
  ({ minX, maxX, bottom } = placePage(items, page, pageNo, minX, maxX, bottom, frameTop));
  return {
    diagram: d, theme, minX: Math.floor(minX - 6), minY: 0, width: Math.ceil(maxX - minX + 12), height: Math.ceil(bottom + 12),
    title, participants: boxes, items,
  };
}

function isIcon(p: Participant): boolean {
  return p.kind === 'actor' || p.kind === 'boundary' || p.kind === 'control' || p.kind === 'entity';
}

/** Lowest and highest of a list of participant indexes (without spreading it into arguments). */
function spanOf(idx: number[], n: number): [number, number] {
  if (!idx.length) return [0, n - 1];
  let lo = idx[0], hi = idx[0];
  for (const i of idx) { if (i < lo) lo = i; if (i > hi) hi = i; }
  return [lo, hi];
}

function clamp(v: number, lo: number, hi: number, dflt: number): number {
  return typeof v === 'number' && Number.isFinite(v) ? Math.min(hi, Math.max(lo, v)) : dflt;
}

export { plainOf };

const SPOT_W = 22, WRAP_W = 200;

/**
 * The stereotype, in guillemets (`<<` `>>` with `skinparam guillemet false`), as a line above the name
 * (below it with `skinparam stereotypePosition bottom`).
 */
function withStereotype(label: TextBlock, p: Participant, size: number, measure: Measure, d: Diagram): TextBlock {
  if (!p.stereotype) return label;
  const plain = /^false$/i.test(skinValue(d, 'guillemet') ?? '');
  const text = plain ? `<<${p.stereotypeWritten ?? p.stereotype}>>` : `«${p.stereotype}»`;
  const line: RichLine = [{ text, italic: true }];
  const below = /^bottom$/i.test(skinValue(d, 'stereotypeposition') ?? '');
  const lines = !label.height ? [line] : below ? [...label.lines, line] : [line, ...label.lines];
  return { ...label, lines, width: Math.max(label.width, measure(text, size, false, true, false)),
           height: lines.length * label.lineHeight };
}

/** Header, footer, caption, legend and main frame texts; header and footer are made per page. */
function pageFurniture(d: Diagram, notation: Diagram['notation'], size: number, measure: Measure) {
  const block = (t: string | undefined, s = size) => (t ? textBlock(t, notation, s, measure) : undefined);
  const pages = 1 + d.events.reduce((n, e) => n + (e.type === 'newpage' ? 1 : 0), 0);
  const small = Math.max(6, Math.round(size * 0.8));
  const numbered = (t: string | undefined, page: number) =>
    block(t?.split('%page%').join(String(page)).split('%lastpage%').join(String(pages)), small);
  return {
    header: numbered(d.header, 1),
    headerFor: (page: number) => numbered(d.header, page),
    footerFor: (page: number) => numbered(d.footer, page),
    caption: block(d.caption),
    legend: block(d.legend),
    legendAlign: d.legendAlign,
    frame: d.mainframe !== undefined ? textBlock(d.mainframe || ' ', notation, size, measure) : undefined,
  };
}

/** Places the page texts and the main frame around what is drawn; gives the new bounds. */
function placePage(items: Item[], page: ReturnType<typeof pageFurniture>, lastPage: number,
                   minX: number, maxX: number, bottom: number, frameTop: number) {
  const legend = page.legend, caption = page.caption, footer = page.footerFor(lastPage);
  // the caption comes right under the drawing, the legend under the caption
  if (caption) {
    items.push({ k: 'pagetext', x: 0, y: bottom + 2, text: caption, anchor: 'middle', what: 'footer' });
    maxX = Math.max(maxX, (minX + maxX) / 2 + caption.width / 2 + 4);
    bottom += caption.height + 6;
  }
  if (legend) {
    const w = legend.width + 16, h = legend.height + 10;
    const x = page.legendAlign === 'left' ? minX + 8 : page.legendAlign === 'right' ? maxX - 8 - w : (minX + maxX) / 2 - w / 2;
    items.push({ k: 'legend', x, y: bottom + 4, w, h, text: legend });
    minX = Math.min(minX, x - 4); maxX = Math.max(maxX, x + w + 4);
    bottom += h + 10;
  }
  if (page.frame) {
    const tagW = page.frame.width + 24;
    minX -= 8; maxX = Math.max(maxX + 8, minX + tagW + 20); bottom += 8;
    const top = frameTop;
    items.unshift({ k: 'mainframe', x: minX, y: top, w: maxX - minX, h: bottom - top, text: page.frame, tagW });
    minX -= 4; maxX += 4;
  }
  if (footer) {
    items.push({ k: 'pagetext', x: 0, y: bottom + 4, text: footer, anchor: 'middle', what: 'footer' });
    bottom += footer.height + 8;
  }
  if (page.header) {
    maxX = Math.max(maxX, minX + page.header.width + 8);
    items.push({ k: 'pagetext', x: 0, y: 6, text: page.header, anchor: 'end', what: 'header' });
  }
  // the page texts go to the right edge (headers) or the middle (footers and captions)
  for (const it of items) {
    if (it.k === 'pagetext') it.x = it.anchor === 'end' ? maxX - 4 : (minX + maxX) / 2;
    if (it.k === 'pagetext' && it.anchor === 'middle') {
      minX = Math.min(minX, it.x - it.text.width / 2 - 4); maxX = Math.max(maxX, it.x + it.text.width / 2 + 4);
    }
  }
  return { minX, maxX, bottom };
}
