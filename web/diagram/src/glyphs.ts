// Which embedded face prints each character of a PDF: the face of the text's own family and
// weight where it has the glyph, else the nearest face that has it (the DejaVu face behind a
// Liberation one, the upright face, the DejaVu sans faces), else the fallback face. A character
// no face has is named rather than printed as an empty box.

import { INVISIBLE } from './pdf-text';

export interface Face {
  file: string; family: string; style: string; coverage: number[];
  /** the marks the face gives an advance of their own, as ranges like `coverage`: its embedded
   *  copy gives them none, and draws each over the glyph after it */
  spacingMarks?: number[];
}

/** Whether a face's ranges [first, last, first, last, …] hold a code point. */
export function covers(ranges: number[], cp: number): boolean {
  let lo = 0, hi = ranges.length / 2 - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (cp < ranges[2 * mid]) hi = mid - 1;
    else if (cp > ranges[2 * mid + 1]) lo = mid + 1;
    else return true;
  }
  return false;
}

/** The face style of an element whose font attributes are set: normal, bold, italic or bolditalic. */
export function faceStyle(el: Element): string {
  const bold = el.getAttribute('font-weight') === '700', italic = el.getAttribute('font-style') === 'italic';
  return bold && italic ? 'bolditalic' : bold ? 'bold' : italic ? 'italic' : 'normal';
}

/** The face a family and style print with: a family without a slanted face prints upright. */
export function faceFor<F extends Face>(list: F[], family: string, style: string): F | undefined {
  const upright = style === 'bolditalic' ? 'bold' : style === 'italic' ? 'normal' : style;
  return list.find(x => x.family === family && x.style === style) ?? list.find(x => x.family === family && x.style === upright);
}

// spaces, controls, joiners and variation selectors print no glyph of their own (nor does what
// the screen draws nothing for: the PDF leaves it out)
const SILENT = /^[\s\p{Cc}\p{Cf}\u{FE00}-\u{FE0F}]$/u;
const silent = (ch: string) => SILENT.test(ch) || INVISIBLE.test(ch);

// A Liberation face lacks many symbols; the screen draws those in the DejaVu face of the same
// kind (the generic family behind it), and so does the PDF.
const BACKUP: Record<string, string> = { orvintalibsans: 'orvintasans', orvintalibserif: 'orvintaserif', orvintalibmono: 'orvintamono' };
// The other family of the same kind: it has scripts the DejaVu serif and mono faces lack (Hebrew).
const KIN: Record<string, string> = { orvintaserif: 'orvintalibserif', orvintamono: 'orvintalibmono' };
// The face that has the most scripts (Hebrew, Arabic, Persian …), upright where its slanted faces
// lack them.
const WIDEST = 'orvintasans';

/** The faces a text of a family and style prints with, nearest first: its own, the DejaVu face
 *  behind a Liberation one, the same upright and in the regular weight, the other family of its
 *  kind, then the widest family. */
export function facesFor<F extends Face>(list: F[], family: string, style: string): F[] {
  const upright = style === 'bolditalic' ? 'bold' : style === 'italic' ? 'normal' : style;
  const out: F[] = [];
  const add = (fam: string | undefined, st: string) => {
    const f = fam ? list.find(x => x.family === fam && x.style === st) : undefined;
    if (f && !out.includes(f)) out.push(f);
  };
  for (const st of [style, upright, 'normal']) { add(family, st); add(BACKUP[family], st); }
  for (const fam of [KIN[family], WIDEST]) for (const st of [style, upright, 'normal']) add(fam, st);
  return out;
}

/** How wide a text is in a face, and on screen in an element's font; the same unit for both. */
export interface Widths { face(ch: string, face: Face): number; screen(ch: string, el: Element): number }

/**
 * Puts every run of characters its text's face lacks into a tspan of a face that has them: the
 * nearest (see `facesFor`) whose width is the screen's, as `widths` tells, so that the text
 * takes the room the screen gives it, else the closest in width, else the fallback face. Text in a bold
 * font that falls to a face of regular weight is drawn bold by an outline in its colour, as the
 * screen does.
 * Gives the characters that no face has, and whether the fallback face is used.
 */
export function assignFaces(root: Element, list: Face[], fallback: Face | null, widths?: Widths): { missing: string[]; fallbackUsed: boolean } {
  const missing = new Set<string>();
  let fallbackUsed = false;
  const doc = root.ownerDocument!;
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const parent = n.parentElement;
    if (parent && (parent.localName === 'text' || parent.localName === 'tspan')) nodes.push(n as Text);
  }
  for (const node of nodes) {
    const parent = node.parentElement!;
    const family = parent.getAttribute('font-family') ?? '';
    const face = faceFor(list, family, faceStyle(parent));
    if (!face) continue;
    const others = facesFor(list, family, faceStyle(parent)).filter(f => f !== face);
    if (fallback) others.push(fallback);
    // the stretches the text's own face lacks (a mark with its letter), each printed whole in
    // the nearest face that has all of it and takes the room the screen gives it (else the one
    // closest to that room); else each character in the nearest face that has it
    const stretches: [string, boolean][] = [];
    for (const ch of node.data) {
      const cp = ch.codePointAt(0)!;
      const last = stretches[stretches.length - 1];
      // a mark goes with its letter; so does a joiner or a mark of direction, which then stays
      // between the letters it joins or parts (the PDF leaves it out once they are joined)
      const lacking = last?.[1] && (/\p{M}/u.test(ch) || INVISIBLE.test(ch)) ? true : !silent(ch) && !covers(face.coverage, cp);
      if (last && last[1] === lacking) last[0] += ch; else stretches.push([ch, lacking]);
    }
    const runs: [string, Face | null][] = [];
    const put = (text: string, other: Face | null) => {
      const last = runs[runs.length - 1];
      if (last && last[1] === other) last[0] += text; else runs.push([text, other]);
    };
    for (const [text, lacking] of stretches) {
      if (!lacking) { put(text, null); continue; }
      const cps = Array.from(text, c => c.codePointAt(0)!).filter((cp, k) => !silent(Array.from(text)[k]));
      const having = others.filter(f => cps.every(cp => covers(f.coverage, cp)));
      if (having.length) {
        const want = widths?.screen(text, parent);
        const off = (f: Face) => (want === undefined ? 0 : Math.abs(widths!.face(text, f) - want));
        const near = having.find(f => off(f) <= 0.03 * want! + 0.5);
        put(text, near ?? having.reduce((best, f) => (off(f) < off(best) ? f : best)));
        continue;
      }
      for (const ch of text) {
        const cp = ch.codePointAt(0)!;
        const other = silent(ch) || covers(face.coverage, cp) ? null : others.find(f => covers(f.coverage, cp)) ?? null;
        if (!other && !silent(ch) && !covers(face.coverage, cp)) missing.add(ch);
        put(ch, other);
      }
    }
    if (!runs.some(r => r[1])) continue;
    if (runs.some(r => r[1] === fallback)) fallbackUsed = true;
    const frag = doc.createDocumentFragment();
    for (const [text, other] of runs) {
      if (!other) { frag.appendChild(doc.createTextNode(text)); continue; }
      const span = doc.createElementNS('http://www.w3.org/2000/svg', 'tspan');
      span.setAttribute('font-family', other.family);
      span.setAttribute('font-weight', /bold/.test(other.style) ? '700' : '400');
      span.setAttribute('font-style', /italic/.test(other.style) ? 'italic' : 'normal');
      const fill = parent.closest('[fill]')?.getAttribute('fill');
      if (/bold/.test(faceStyle(parent)) && !/bold/.test(other.style) && fill && fill !== 'none') {
        span.setAttribute('stroke', fill);
        span.setAttribute('stroke-width', String(Math.round((parseFloat(parent.closest('[font-size]')?.getAttribute('font-size') ?? '14') || 14) * 3) / 100));
        span.setAttribute('stroke-linejoin', 'round');
      }
      span.textContent = text;
      frag.appendChild(span);
    }
    parent.replaceChild(frag, node);
  }
  return { missing: [...missing], fallbackUsed };
}

/** What the user is told of characters no face has: each with its code point, the first few. */
export function missingMessage(chars: string[]): string {
  const named = chars.slice(0, 10).map(c => `“${c}” (U+${c.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0')})`);
  return `no font can print ${chars.length === 1 ? 'this character' : 'these characters'} in a PDF: ` +
    named.join(', ') + (chars.length > 10 ? ` and ${chars.length - 10} more` : '');
}
