// The text of a PDF where the screen has it. The PDF step lays text out itself: it drops
// spaces, kerns nothing, prints the characters the screen leaves invisible, and it draws no
// decoration. So every run of text is given the place the browser measures for it (a kerned
// stretch beside right-to-left text too), what the screen does not draw is left out, and every
// underline, strike-through and wave is drawn as a line of its own.

const SVG = 'http://www.w3.org/2000/svg';

// The family the browser knows by name for each embedded PDF family: measured with it, a run
// of text sits where the PDF puts it.
export const SCREEN_FAMILY: Record<string, string> = {
  orvintasans: "'DejaVu Sans'", orvintasanslight: "'DejaVu Sans'", orvintamono: "'DejaVu Sans Mono'",
  orvintaserif: "'DejaVu Serif'",
  orvintalibsans: "'Liberation Sans'", orvintalibserif: "'Liberation Serif'", orvintalibmono: "'Liberation Mono'",
  orvintafallback: "'Droid Sans Fallback'",
};

// What the screen's shaper draws nothing for (joiners, marks of direction, the soft hyphen, …):
// the default ignorable characters but the Hangul fillers and the shorthand format controls,
// which it draws as spaces. Their effect is taken (the joiners join or part the letters, the
// marks order the text) before they are left out.
export const INVISIBLE = /(?![\u115F\u1160\u3164\uFFA0\u{1BCA0}-\u{1BCA3}])\p{Default_Ignorable_Code_Point}/u;
const INVISIBLE_ALL = new RegExp(INVISIBLE.source, 'gu');

const r2 = (n: number) => String(Math.round(n * 100) / 100);

/** Places every run of text and draws its decorations; `root` is on the page, with its styles
 *  moved into attributes. `shape` gives a right-to-left stretch its letters as the screen joins
 *  them; `leading` tells, for a run, which marks its face draws over the glyph after them (see
 *  `zeroMarkAdvances`), which then go before their letter in left-to-right text too. */
export function fixText(root: SVGSVGElement,
  shape: (text: string, run: Element, before: string, after: string) => string = t => t,
  leading: (run: Element) => (cp: number) => boolean = () => () => false): void {
  const texts = Array.from(root.querySelectorAll('text')) as SVGTextElement[];
  if (!texts.length) return;
  const runs = texts.flatMap(wrapRuns);
  const marksFirst = runs.map(r => {
    const lead = leading(r);
    return (t: string) => t.replace(/(\P{M})(\p{M}+)/gu, (all, base: string, marks: string) => {
      const ahead = Array.from(marks).filter(m => lead(m.codePointAt(0)!)).join('');
      return ahead ? ahead + base + Array.from(marks).filter(m => !lead(m.codePointAt(0)!)).join('') : all;
    });
  });
  const styled = Array.from(root.querySelectorAll('text, tspan')) as SVGElement[];
  for (const t of styled) {
    const family = SCREEN_FAMILY[t.getAttribute('font-family') ?? ''];
    if (family) t.style.fontFamily = family;
    if (t.getAttribute('font-family') === 'orvintasanslight') t.style.fontWeight = '300';
    if (t.localName === 'text') t.style.whiteSpace = 'pre';
  }
  let starts: number[], lines: SVGElement[][], pieces: (Piece[] | null)[];
  try {
    // everything is measured before anything moves: one layout of the page
    starts = runs.map(r => (r.getNumberOfChars() > 0 ? r.getStartPositionOfChar(0).x : NaN));
    // a run beside right-to-left text may be laid out from right to left too (the spaces, digits
    // and brackets between its words, in a face of their own): every run of such a text is cut;
    // where the screen kerns a stretch of left-to-right text in it, that is cut too, as the PDF
    // step would make it wider than the screen, over the space after it
    const advance = advances();
    pieces = runs.map(r => {
      if (!BIDI.test(r.closest('text')?.textContent ?? '')) return null;
      const parts = directionPieces(r);
      if (parts?.some(p => !p.rtl)) {
        const cs = getComputedStyle(r), font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
        for (const p of parts) if (!p.rtl) p.cuts = kernCuts(p, ch => advance(ch, font));
      }
      return parts;
    });
    lines = Array.from(root.querySelectorAll('[text-decoration]')).map(el => decorationLines(el as SVGTextContentElement));
  } finally {
    for (const t of styled) {
      t.style.removeProperty('font-family'); t.style.removeProperty('font-weight'); t.style.removeProperty('white-space');
    }
    for (const t of styled) if (!t.getAttribute('style')) t.removeAttribute('style');
  }
  runs.forEach((run, i) => {
    if (!Number.isFinite(starts[i])) return;
    run.setAttribute('text-anchor', 'start');
    const parts = pieces[i];
    const before = marksFirst[i];
    if (!parts) {
      run.setAttribute('x', r2(starts[i]));
      const own = run.textContent ?? '', put = before(own);
      if (put !== own) run.textContent = put;
      return;
    }
    // a run with right-to-left text: each stretch of one direction at its own left end; the PDF
    // step writes text from left to right, so a right-to-left stretch goes in turned round (its
    // letters joined as they are on screen first, in the face that prints them)
    run.textContent = '';
    const rise = OVER_SHADDA_RISE * (parseFloat(getComputedStyle(run).fontSize) || 14);
    for (const part of parts) {
      const span = document.createElementNS(SVG, 'tspan');
      span.setAttribute('x', r2(part.left));
      span.setAttribute('text-anchor', 'start');
      run.appendChild(span);
      if (!part.rtl) {
        // each kerned stretch where the screen has it
        const cuts = part.cuts ?? [];
        if (!cuts.length) { span.textContent = before(part.text); continue; }
        [0, ...cuts].forEach((from, k) => {
          const bit = document.createElementNS(SVG, 'tspan');
          bit.setAttribute('x', r2(from ? part.at[from].x : part.left));
          bit.textContent = before(part.text.slice(from, cuts[k] ?? part.text.length));
          span.appendChild(bit);
        });
        continue;
      }
      // (the faces draw a vowel on a shadda through it)
      const segs: Cut[] = liftOverShadda(part);
      if (segs.length === 1 && !segs[0].marks) { span.textContent = visualOrder(shape(part.text, run, '', '')); continue; }
      // a vowel on a shadda is raised over it: the stretch is cut after each letter that has one,
      // and each cut piece, from the left, goes at its own place, the vowel over its letter first
      const texts = segs.map(g => g.text);
      for (let k = segs.length - 1; k >= 0; k--) {
        const g = segs[k];
        const x = g.marks ? g.x : part.left;
        if (g.marks) {
          const mark = document.createElementNS(SVG, 'tspan');
          mark.setAttribute('x', r2(x));
          mark.setAttribute('dy', r2(-rise));
          mark.textContent = g.marks;
          span.appendChild(mark);
        }
        const bit = document.createElementNS(SVG, 'tspan');
        bit.setAttribute('x', r2(x));
        if (g.marks) bit.setAttribute('dy', r2(rise));
        bit.textContent = visualOrder(shape(g.text, run, texts.slice(0, k).join(''), texts.slice(k + 1).join('')));
        span.appendChild(bit);
      }
    }
  });
  // what the screen does not draw is not printed: the PDF step would print the glyph a face has
  // for it (a bar, a hyphen) and move on by its advance
  for (const t of texts) {
    const walker = document.createTreeWalker(t, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const node = n as Text;
      if (INVISIBLE.test(node.data)) node.data = node.data.replace(INVISIBLE_ALL, '');
    }
  }
  // the spaces as written: the run after one starts where the screen has it
  for (const t of texts) t.setAttribute('xml:space', 'preserve');
  const decorated = Array.from(root.querySelectorAll('[text-decoration]'));
  decorated.forEach((el, i) => {
    for (const a of ['text-decoration', 'text-decoration-style']) el.removeAttribute(a);
    const text = el.closest('text');
    if (!text || !text.parentNode) return;
    let after: Node = text;
    for (const line of lines[i]) { text.parentNode.insertBefore(line, after.nextSibling); after = line; }
  });
}

/** How far the PDF step moves on after a character in a font (a run's, as the browser has it):
 *  its advance without kerning, as the canvas measures it. */
function advances(): (ch: string, font: string) => number {
  const ctx = document.createElement('canvas').getContext('2d');
  const seen = new Map<string, number>();
  return (ch, font) => {
    const key = `${font}|${ch}`;
    let w = seen.get(key);
    if (w === undefined) {
      w = 0;
      if (ctx) { ctx.font = font; ctx.fontKerning = 'none'; w = ctx.measureText(ch).width; }
      seen.set(key, w);
    }
    return w;
  };
}

/** Where a left-to-right stretch strays from where the PDF step would put its characters one
 *  after the other (the screen kerns them): the characters to start anew from, in order. */
function kernCuts(part: Piece, advance: (ch: string) => number): number[] {
  const cuts: number[] = [];
  const chars = part.text;
  let pen = part.at[0]?.x ?? part.left;
  for (let i = 0; i < chars.length; i++) {
    const ch = chars.codePointAt(i)! > 0xFFFF ? chars.slice(i, i + 2) : chars[i];
    if (i > 0 && !MARK.test(ch) && !INVISIBLE.test(ch) && Math.abs(part.at[i].x - pen) > 0.25) {
      cuts.push(i);
      pen = part.at[i].x;
    }
    pen += advance(ch);
    if (ch.length === 2) i++;
  }
  return cuts;
}

// letters of the scripts written from right to left (Hebrew, Arabic, Syriac, Thaana, N'Ko …)
const RTL = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF]|\uD802[\uDC00-\uDFFF]|\uD83A[\uDC00-\uDFFF]|\uD83B[\uDC00-\uDEFF]/;
// a text the screen may lay out from right to left: such letters, or a mark that turns text round
const BIDI = new RegExp(`${RTL.source}|[\u061C\u200F\u202B\u202E\u2067]`);

const MARK = /[\p{M}\u200C\u200D]/u;

// a stretch of a run, with where each of its characters starts (its left end, and its line)
interface Piece { text: string; left: number; rtl: boolean; at: { x: number; y: number }[]; cuts?: number[] }

const MIRRORED: Record<string, string> = { '(': ')', ')': '(', '[': ']', ']': '[', '{': '}', '}': '{', '<': '>', '>': '<', '«': '»', '»': '«' };

/** A right-to-left stretch in the order it is seen from the left: its characters turned round,
 *  and the brackets mirrored as the screen draws them. The marks on a letter come just before it:
 *  the faces draw a mark of these scripts without width, over the glyph that follows it. */
function visualOrder(text: string): string {
  const clusters = text.match(/\P{M}\p{M}*|\p{M}+/gu) ?? [];
  return clusters.reverse().map(c => {
    const [base, ...marks] = Array.from(c);
    return MIRRORED[c] ?? (/\p{M}/u.test(base) ? c : marks.join('') + base);
  }).join('');
}

// the shadda, and the marks the screen stacks over it rather than on the letter
const SHADDA = '\u0651', OVER_SHADDA = /[\u064B\u064C\u064E\u064F\u0652\u0670]/u;
// how far such a mark is raised, in ems: the height of the shadda, as the screen stacks them
const OVER_SHADDA_RISE = 0.3;

type Cut = { text: string; marks: string; x: number };

/** A stretch's text cut after each letter with a vowel on its shadda, in the order written: each
 *  piece without those vowels, with the vowels it ends with and the left end of their letter. The
 *  faces would draw such a vowel on the letter, through the shadda. */
function liftOverShadda(part: Piece): Cut[] {
  const out: Cut[] = [{ text: '', marks: '', x: part.left }];
  if (!part.text.includes(SHADDA)) return [{ text: part.text, marks: '', x: part.left }];
  for (const m of part.text.matchAll(/\P{M}\p{M}*|\p{M}+/gu)) {
    const c = m[0], chars = Array.from(c);
    const over = c.includes(SHADDA) ? chars.filter((ch, k) => k > 0 && OVER_SHADDA.test(ch)) : [];
    const at = part.at[m.index!];
    const last = out[out.length - 1];
    if (!over.length || !at) { last.text += c; continue; }
    last.text += chars.filter((ch, k) => k === 0 || !OVER_SHADDA.test(ch)).join('');
    last.marks = over.join('');
    last.x = at.x;
    out.push({ text: '', marks: '', x: part.left });
  }
  if (!out[out.length - 1].text) out.pop();
  return out;
}

/** A run cut where its direction changes or its characters stop following each other on the
 *  line, as the browser lays it out: each stretch with the left end the browser gives it. */
function directionPieces(run: SVGTextContentElement): Piece[] | null {
  const text = run.textContent ?? '';
  const n = run.getNumberOfChars();
  if (n !== text.length) return null;
  const out: Piece[] = [];
  const at: { x: number; y: number }[] = [];
  let from = 0, left = Infinity, dir = 0, edge = NaN;
  const close = (to: number) => {
    if (to > from) out.push({ text: text.slice(from, to), left: Number.isFinite(left) ? left : 0, rtl: dir < 0, at: at.slice(from, to) });
    from = to; left = Infinity; dir = 0; edge = NaN;
  };
  for (let i = 0; i < n; i++) {
    const start = run.getStartPositionOfChar(i);
    const a = start.x, b = run.getEndPositionOfChar(i).x;
    at.push({ x: Math.min(a, b), y: start.y });
    const own = b > a + 0.01 ? 1 : b < a - 0.01 ? -1 : 0;
    // the second half of a pair, marks without width and joiners stay with what they belong to;
    // so do marks the browser gives their letter's extent: they sit on that letter
    const joined = own === 0 || /[\uDC00-\uDFFF]/.test(text[i]) || MARK.test(text[i]);
    if (!joined && i > from && (own !== dir && dir !== 0 || Math.abs(a - edge) > 0.5)) close(i);
    if (own !== 0 && !joined) { dir = dir || own; edge = b; }
    left = Math.min(left, a, b);
  }
  close(n);
  return out;
}

/** Puts every piece of a text's text in a tspan of its own; gives those tspans in order. */
function wrapRuns(text: SVGTextElement): SVGTextContentElement[] {
  const nodes: Text[] = [];
  const walker = document.createTreeWalker(text, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if ((n as Text).data) nodes.push(n as Text);
  return nodes.map(node => {
    const parent = node.parentElement!;
    if (parent.localName === 'tspan' && parent.childNodes.length === 1 && !parent.hasAttribute('y')) {
      return parent as unknown as SVGTextContentElement;
    }
    const span = document.createElementNS(SVG, 'tspan') as SVGTSpanElement;
    parent.replaceChild(span, node);
    span.appendChild(node);
    return span;
  });
}

/** The lines that draw an element's decorations, from where the browser puts its characters. */
function decorationLines(el: SVGTextContentElement): SVGElement[] {
  const deco = el.getAttribute('text-decoration') ?? '';
  const under = /underline/.test(deco), strike = /line-through/.test(deco);
  const wavy = el.getAttribute('text-decoration-style') === 'wavy';
  if (!under && !strike) return [];
  const text = el.closest('text');
  if (!text) return [];
  // a whole text is decorated line by line; a run inside a line on its own
  const lines = el === text ? Array.from(text.querySelectorAll('tspan[y]')) as SVGTextContentElement[] : [];
  const runs = lines.length ? lines : [el];
  const size = parseFloat(getComputedStyle(el).fontSize) || 14;
  // drawn in the fill of the run that declares it, as on screen
  const color = el.getAttribute('fill') || 'currentColor';
  const width = r2(Math.max(0.5, size / 14));
  const out: SVGElement[] = [];
  for (const run of runs) {
    const n = run.getNumberOfChars();
    if (n <= 0 || !run.textContent?.trim()) continue;
    const start = run.getStartPositionOfChar(0), end = run.getEndPositionOfChar(n - 1);
    const x1 = Math.min(start.x, end.x), x2 = Math.max(start.x, end.x);
    for (const dy of [under ? size * 0.12 : NaN, strike ? -size * 0.3 : NaN]) {
      if (!Number.isFinite(dy)) continue;
      const y = start.y + dy;
      const line = document.createElementNS(SVG, 'path');
      line.setAttribute('d', wavy && dy > 0 ? wave(x1, x2, y + size * 0.04, size) : `M${r2(x1)},${r2(y)}H${r2(x2)}`);
      line.setAttribute('stroke', color);
      line.setAttribute('stroke-width', width);
      line.setAttribute('fill', 'none');
      out.push(line);
    }
  }
  return out;
}

/** A wavy line from x1 to x2 around y, its waves sized to the text. */
function wave(x1: number, x2: number, y: number, size: number): string {
  const half = Math.max(2, size * 0.18), amp = Math.max(1, size * 0.1);
  const steps = Math.max(1, Math.round((x2 - x1) / half));
  const step = (x2 - x1) / steps;
  let d = `M${r2(x1)},${r2(y)}`;
  for (let i = 0; i < steps; i++) d += `q${r2(step / 2)},${r2(i % 2 ? amp * 2 : -amp * 2)} ${r2(step)},0`;
  return d;
}
