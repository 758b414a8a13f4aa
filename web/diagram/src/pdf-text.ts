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
export function fixText(root: SVGSVGElement): void {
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
  let starts: number[], lines: SVGElement[][];
  try {
    // everything is measured before anything moves: one layout of the page
    starts = runs.map(r => (r.getNumberOfChars() > 0 ? r.getStartPositionOfChar(0).x : NaN));
    lines = Array.from(root.querySelectorAll('[text-decoration]')).map(el => decorationLines(el as SVGTextContentElement));
  } finally {
    for (const t of styled) {
      t.style.removeProperty('font-family'); t.style.removeProperty('font-weight'); t.style.removeProperty('white-space');
    }
    for (const t of styled) if (!t.getAttribute('style')) t.removeAttribute('style');
  }
  runs.forEach((run, i) => {
    if (!Number.isFinite(starts[i])) return;
    run.setAttribute('x', r2(starts[i]));
    run.setAttribute('text-anchor', 'start');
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
