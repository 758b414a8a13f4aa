// Which embedded face prints each character of a PDF: the face of the text's own family and
// weight where it has the glyph, else the DejaVu face behind a Liberation one, else the fallback
// face. A character no face has is named rather
// than printed as an empty box.

export interface Face { file: string; family: string; style: string; coverage: number[] }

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

// spaces, controls, joiners and variation selectors print no glyph of their own
const SILENT = /^[\s\p{Cc}\p{Cf}\u{FE00}-\u{FE0F}]$/u;

// A Liberation face lacks many symbols; the screen draws those in the DejaVu face of the same
// kind (the generic family behind it), and so does the PDF.
const BACKUP: Record<string, string> = { orvintalibsans: 'orvintasans', orvintalibserif: 'orvintaserif', orvintalibmono: 'orvintamono' };

/**
 * Puts every run of characters its text's face lacks into a tspan of the face that has them: the
 * DejaVu face behind a Liberation one, else the fallback face.
 * Gives the characters that no face has, and whether the fallback face is used.
 */
export function assignFaces(root: Element, list: Face[], fallback: Face | null): { missing: string[]; fallbackUsed: boolean } {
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
    const backup = BACKUP[family] ? faceFor(list, BACKUP[family], faceStyle(parent)) : undefined;
    // the runs of the text: in its own face (''), the backup's ('backup') or the fallback's ('fallback')
    const runs: [string, string][] = [];
    for (const ch of node.data) {
      const cp = ch.codePointAt(0)!;
      let other = '';
      if (!SILENT.test(ch) && !covers(face.coverage, cp)) {
        if (backup && covers(backup.coverage, cp)) other = 'backup';
        else if (fallback && covers(fallback.coverage, cp)) other = 'fallback';
        else missing.add(ch);
      }
      const last = runs[runs.length - 1];
      if (last && last[1] === other) last[0] += ch; else runs.push([ch, other]);
    }
    if (!runs.some(r => r[1])) continue;
    if (runs.some(r => r[1] === 'fallback')) fallbackUsed = true;
    const frag = doc.createDocumentFragment();
    for (const [text, other] of runs) {
      if (!other) { frag.appendChild(doc.createTextNode(text)); continue; }
      const span = doc.createElementNS('http://www.w3.org/2000/svg', 'tspan');
      if (other === 'backup') {
        span.setAttribute('font-family', backup!.family);
        span.setAttribute('font-weight', parent.getAttribute('font-weight') ?? '400');
        span.setAttribute('font-style', parent.getAttribute('font-style') ?? 'normal');
      } else {
        span.setAttribute('font-family', fallback!.family);
        span.setAttribute('font-weight', '400');
        span.setAttribute('font-style', 'normal');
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
