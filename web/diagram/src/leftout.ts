// What a drawing leaves out, said where it is cut: the texts drawn in part, and a note at the drawing's end
// that lists every cut (the part of a huge diagram, the texts), so that an export says it as well as the screen.
import { Item, Layout, MAX_LINE_CHARS, MAX_TEXT_CHARS, MAX_TEXT_LINES, Measure, TextBlock, TextCut } from './layout';
import { ParseError } from './model';

const count = (n: number) => n.toLocaleString('en-US');

function cutMessage(what: string, c: TextCut): string {
  const parts: string[] = [];
  if (c.chars) parts.push(`only its first ${count(MAX_TEXT_CHARS)} characters are drawn; ${count(c.chars - MAX_TEXT_CHARS)} more are left out`);
  if (c.lines) parts.push(`only its first ${count(MAX_TEXT_LINES)} lines are drawn; ${count(c.lines - MAX_TEXT_LINES)} more are left out`);
  if (c.longLines) {
    const lines = c.longLines === 1 ? 'a line' : `${count(c.longLines)} lines`;
    parts.push(`${lines} longer than ${count(MAX_LINE_CHARS)} characters ${c.longLines === 1 ? 'is' : 'are'} drawn up to the first ` +
      `${count(MAX_LINE_CHARS)}; ${c.lineChars === 1 ? '1 character is' : `${count(c.lineChars ?? 0)} characters are`} left out`);
  }
  return `${what} is cut: ${parts.join('; ')}`;
}

/** Every text of the drawing that is drawn in part, with its line and what is left out of it. */
export function textCuts(L: Layout): ParseError[] {
  const out: ParseError[] = [];
  const see = (t: TextBlock | undefined, line: number | undefined, what: string) => {
    if (t?.cut) out.push({ line: line ?? 0, message: cutMessage(what, t.cut) });
  };
  if (L.title) see(L.title.text, 0, 'the title');
  for (const b of L.participants) see(b.label, b.p.line, `the name of ${b.p.id.length > 40 ? 'a participant' : `“${b.p.id}”`}`);
  for (const it of L.items) see((it as { text?: TextBlock }).text, lineOf(it), WHAT[it.k]);
  for (const it of L.items) {
    if (it.k === 'group') {
      see(it.label, it.g.line, 'a frame\'s label');
      see(it.tagText, it.g.line, 'a frame\'s label');
      for (const s of it.sections) see(s.label, s.line, 'a frame\'s label');
    } else if (it.k === 'box') see(it.label, it.line, 'a box\'s title');
  }
  return out.sort((a, b) => a.line - b.line);
}

const WHAT: Record<Item['k'], string> = {
  message: 'a message\'s text', activation: 'a text', note: 'a note', group: 'a frame\'s label', divider: 'a divider\'s text',
  delay: 'a delay\'s text', ref: 'a reference', box: 'a box\'s title', destroy: 'a text', newpage: 'a page break\'s text',
  duration: 'a duration\'s text', pagetext: 'a header, footer or caption', legend: 'the legend', menu: 'a menu',
  mainframe: 'the main frame\'s title',
};

function lineOf(it: Item): number | undefined {
  switch (it.k) {
    case 'message': return it.m.line;
    case 'note': return it.n.line;
    case 'ref': return it.r.line;
    case 'group': return it.g.line;
    default: return 'line' in it ? it.line : undefined;
  }
}

// The note lists this many cuts at most, then says how many more there are.
const MAX_LISTED = 20;

/** The drawing with a note at its end that lists what is left out, when anything is. */
export function withLeftOut(L: Layout, cuts: ParseError[], size: number, measure: Measure): Layout {
  if (!cuts.length) return L;
  const lines = ['Left out of this drawing:'];
  for (const c of cuts.slice(0, MAX_LISTED)) lines.push(`Line ${c.line + 1}: ${c.message}`);
  if (cuts.length > MAX_LISTED) lines.push(`and ${count(cuts.length - MAX_LISTED)} more cuts, named in the banner`);
  const lineHeight = Math.round(size * 1.3);
  const text: TextBlock = {
    lines: lines.map(t => [{ text: t }]), width: Math.max(...lines.map(t => measure(t, size, false, false, false))),
    height: lines.length * lineHeight, lineHeight, size,
  };
  const top = L.minY + L.height + 8;
  const cx = L.minX + L.width / 2;
  const minX = Math.min(L.minX, cx - text.width / 2 - 8), maxX = Math.max(L.minX + L.width, cx + text.width / 2 + 8);
  const note: Item = { k: 'pagetext', x: cx, y: top, text, anchor: 'middle', what: 'leftout' };
  return { ...L, minX, width: maxX - minX, height: top + text.height + 8 - L.minY, items: [...L.items, note] };
}
