// The text of a PDF where the screen has it. The PDF step lays text out itself: it drops
// spaces, and it draws no decoration. So every run of text is given the place the browser
// measures for it, and every underline, strike-through and wave is drawn as a line of its own.

const SVG = 'http://www.w3.org/2000/svg';

// The family the browser knows by name for each embedded PDF family: measured with it, a run
// of text sits where the PDF puts it.
const SCREEN_FAMILY: Record<string, string> = {
  orvintasans: "'DejaVu Sans'", orvintasanslight: "'DejaVu Sans'", orvintamono: "'DejaVu Sans Mono'",
  orvintaserif: "'DejaVu Serif'",
  orvintalibsans: "'Liberation Sans'", orvintalibserif: "'Liberation Serif'", orvintalibmono: "'Liberation Mono'",
  orvintafallback: "'Droid Sans Fallback'",
};

const r2 = (n: number) => String(Math.round(n * 100) / 100);

/** Places every run of text and draws its decorations; `root` is on the page, with its styles
 *  moved into attributes. */
export function fixText(root: SVGSVGElement, shape: (text: string) => string = t => t): void {
  const texts = Array.from(root.querySelectorAll('text')) as SVGTextElement[];
  if (!texts.length) return;
  const runs = texts.flatMap(wrapRuns);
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
    pieces = runs.map(r => (RTL.test(r.textContent ?? '') ? directionPieces(r) : null));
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
    if (!parts) { run.setAttribute('x', r2(starts[i])); return; }
    // a run with right-to-left text: each stretch of one direction at its own left end; the PDF
    // step writes text from left to right, so a right-to-left stretch goes in turned round (its
    // letters joined as they are on screen first), its marks after their letters
    run.textContent = '';
    for (const part of parts) {
      const span = document.createElementNS(SVG, 'tspan');
      span.setAttribute('x', r2(part.left));
      span.setAttribute('text-anchor', 'start');
      span.textContent = part.rtl ? visualOrder(shape(part.text)) : part.text;
      run.appendChild(span);
    }
  });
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

// letters of the scripts written from right to left (Hebrew, Arabic, Syriac, Thaana, N'Ko …)
const RTL = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF]|\uD802[\uDC00-\uDFFF]|\uD83A[\uDC00-\uDFFF]|\uD83B[\uDC00-\uDEFF]/;

interface Piece { text: string; left: number; rtl: boolean }

const MIRRORED: Record<string, string> = { '(': ')', ')': '(', '[': ']', ']': '[', '{': '}', '}': '{', '<': '>', '>': '<', '«': '»', '»': '«' };

/** A right-to-left stretch in the order it is seen from the left: its characters turned round,
 *  each with the marks that go on it, and the brackets mirrored as the screen draws them. */
function visualOrder(text: string): string {
  const clusters = text.match(/\P{M}\p{M}*|\p{M}+/gu) ?? [];
  return clusters.reverse().map(c => MIRRORED[c] ?? c).join('');
}

/** A run cut where its direction changes or its characters stop following each other on the
 *  line, as the browser lays it out: each stretch with the left end the browser gives it. */
function directionPieces(run: SVGTextContentElement): Piece[] | null {
  const text = run.textContent ?? '';
  const n = run.getNumberOfChars();
  if (n !== text.length) return null;
  const out: Piece[] = [];
  let from = 0, left = Infinity, dir = 0, edge = NaN;
  const close = (to: number) => {
    if (to > from) out.push({ text: text.slice(from, to), left: Number.isFinite(left) ? left : 0, rtl: dir < 0 });
    from = to; left = Infinity; dir = 0; edge = NaN;
  };
  for (let i = 0; i < n; i++) {
    const a = run.getStartPositionOfChar(i).x, b = run.getEndPositionOfChar(i).x;
    const own = b > a + 0.01 ? 1 : b < a - 0.01 ? -1 : 0;
    // the second half of a pair and marks without width stay with what they belong to
    const joined = own === 0 || /[\uDC00-\uDFFF]/.test(text[i]);
    if (!joined && i > from && (own !== dir && dir !== 0 || Math.abs(a - edge) > 0.5)) close(i);
    if (own !== 0) { dir = dir || own; edge = b; }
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
