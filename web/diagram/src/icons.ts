// Icons of the `<&name>` form that no face has a fair symbol for, drawn as their own shapes. A
// text holds a blank where such an icon stands (so that the browser places it among the words,
// in either direction), and the shape is drawn over that blank once the text is on the page: on
// screen, and so in every export, which copies the drawing on screen.

const SVG = 'http://www.w3.org/2000/svg';

/** What stands in a text for an icon drawn as its shape: a blank as wide as a letter. */
export const ICON_BLANK = '\u2003';

// each shape on a grid of 16 by 16, its foot on the line the text stands on: parts filled in the
// text's colour, and parts drawn as lines of it
type Part = { d: string; line?: boolean };
const SHAPES: Record<string, Part[]> = {
  bell: [
    { d: 'M8,1a1,1 0 0 1 1,1v0.6A4.5,4.5 0 0 1 12.5,7v3.5l1.5,2V13H2v-0.5l1.5,-2V7A4.5,4.5 0 0 1 7,2.6V2a1,1 0 0 1 1,-1Z' },
    { d: 'M6.3,14h3.4a1.7,1.7 0 0 1 -3.4,0Z' },
  ],
  wifi: [
    { d: 'M1.5,6.3a9,9 0 0 1 13,0M3.9,8.8a5.6,5.6 0 0 1 8.2,0M6.3,11.3a2.3,2.3 0 0 1 3.4,0', line: true },
    { d: 'M6.8,14a1.2,1.2 0 1 0 2.4,0a1.2,1.2 0 1 0 -2.4,0Z' },
  ],
  'lock-unlocked': [
    { d: 'M3,7.5h10V15H3Z' },
    { d: 'M10.5,7.5V4.5a2.5,2.5 0 0 0 -5,0v0.8', line: true },
  ],
};

/** The names of the icons drawn as shapes. */
export const SHAPED_ICONS = new Set(Object.keys(SHAPES));

/** Draws the shape of every icon of the drawing over the blank that stands for it: into the group
 *  of icons that follows each text that has some, afresh each time (the text may have moved). */
export function drawIcons(root: Element): void {
  const groups = root.getElementsByClassName('text-icons');
  if (!groups.length) return;
  // everything is measured before anything is drawn: one layout of the page
  const plans: [Element, Part[], string, string][][] = [];
  for (const group of Array.from(groups)) {
    const text = group.previousElementSibling as SVGTextElement | null;
    const out: [Element, Part[], string, string][] = [];
    plans.push(out);
    if (!text || text.localName !== 'text') continue;
    for (const span of Array.from(text.querySelectorAll('tspan[data-icon]')) as SVGTSpanElement[]) {
      const parts = SHAPES[span.getAttribute('data-icon') ?? ''];
      if (!parts || span.getNumberOfChars() < 1) continue;
      const box = span.getExtentOfChar(0), foot = span.getStartPositionOfChar(0).y;
      const style = getComputedStyle(span);
      const size = Math.min(box.width, (parseFloat(style.fontSize) || 14) * 0.85);
      const k = size / 16, x = box.x + (box.width - size) / 2, y = foot - size * 0.95;
      out.push([group, parts, `translate(${r2(x)},${r2(y)}) scale(${r2(k, 1000)})`, style.fill]);
    }
  }
  Array.from(groups).forEach((group, i) => {
    group.textContent = '';
    for (const [, parts, transform, colour] of plans[i]) {
      for (const part of parts) {
        const path = document.createElementNS(SVG, 'path');
        path.setAttribute('d', part.d);
        path.setAttribute('transform', transform);
        path.setAttribute('style', part.line ? `fill:none;stroke:${colour};stroke-width:1.6;stroke-linecap:round`
          : `fill:${colour};stroke:none`);
        group.appendChild(path);
      }
    }
  });
}

const r2 = (n: number, by = 100) => String(Math.round(n * by) / by);
