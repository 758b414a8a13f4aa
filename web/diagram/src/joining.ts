// Arabic letters joined as the screen joins them, for the PDF step, which draws each character's
// glyph as it stands: every letter becomes its presentation form (isolated, final, initial or
// medial) by the letters around it, marks and joiners aside, and lam before alef becomes their
// ligature. A form the printing face lacks stays the letter itself: unjoined, never lost.

type Forms = { iso: number; fin?: number; ini?: number; med?: number };

let table: { forms: Map<number, Forms>; lamAlef: Map<number, [number, number]> } | null = null;

/** The presentation forms of each letter, read from the compatibility decompositions of the
 *  presentation form blocks: each letter's forms stand together, isolated, final, initial, medial
 *  (a letter that joins on one side only has the first two; alef maksura's initial and medial
 *  forms come in a later block). */
function forms() {
  if (table) return table;
  const map = new Map<number, Forms>(), lamAlef = new Map<number, [number, number]>();
  for (const [from, to] of [[0xFE70, 0xFEFC], [0xFB50, 0xFBFF]]) {
    let run: number[] = [], base = '';
    const flush = () => {
      const cps = Array.from(base, c => c.codePointAt(0)!);
      if (cps.length === 1) {
        const had = map.get(cps[0]);
        if (!had) map.set(cps[0], { iso: run[0], fin: run[1], ini: run[2], med: run[3] });
        else if (run.length === 2 && had.ini === undefined) { had.ini = run[0]; had.med = run[1]; }
      } else if (cps.length === 2 && cps[0] === 0x0644 && run.length === 2) {
        lamAlef.set(cps[1], [run[0], run[1]]);
      }
      run = []; base = '';
    };
    for (let cp = from; cp <= to; cp++) {
      const ch = String.fromCodePoint(cp), n = ch.normalize('NFKC');
      if (n === ch || /\s|\u0640/.test(n)) { flush(); continue; }
      if (n !== base) flush();
      base = n; run.push(cp);
    }
    flush();
  }
  table = { forms: map, lamAlef };
  return table;
}

const TATWEEL = 0x0640, ZWJ = 0x200D, ZWNJ = 0x200C, LAM = 0x0644;

// how a character joins: T sits on its letter and lets the letters around it join; C joins on
// both sides without a form of its own (tatweel, the joiner); D and R join on both sides or only
// to the letter before; U joins to none
function joining(cp: number, ch: string): 'T' | 'C' | 'D' | 'R' | 'U' {
  if (cp === TATWEEL || cp === ZWJ) return 'C';
  if (cp === ZWNJ) return 'U';
  if (/[\p{Mn}\p{Me}\p{Cf}]/u.test(ch)) return 'T';
  const f = forms().forms.get(cp);
  if (!f || f.fin === undefined) return 'U';
  return f.ini !== undefined && f.med !== undefined ? 'D' : 'R';
}

/** The text with its Arabic letters in the forms the screen shows, in the same (logical) order;
 *  `has` tells whether the printing face has a character. `before` and `after` are the text it
 *  stands between, which its first and last letters may join. */
export function joinArabic(text: string, has: (cp: number) => boolean, before = '', after = ''): string {
  if (!/[\u0600-\u06FF\u0750-\u08FF]/.test(text)) return text;
  const head = Array.from(before).length;
  const chars = Array.from(before + text + after), end = chars.length - Array.from(after).length;
  const cps = chars.map(c => c.codePointAt(0)!);
  const types = chars.map((c, i) => joining(cps[i], c));
  const { forms: map, lamAlef } = forms();
  // the nearest character on each side that is no mark
  const near = (i: number, step: number) => {
    for (let j = i + step; j >= 0 && j < chars.length; j += step) if (types[j] !== 'T') return j;
    return -1;
  };
  const out: string[] = [];
  for (let i = head; i < end; i++) {
    const t = types[i];
    if (t !== 'D' && t !== 'R') { out.push(chars[i]); continue; }
    const p = near(i, -1), n = near(i, 1);
    const joined = p >= 0 && (types[p] === 'D' || types[p] === 'C');
    const joins = t === 'D' && n >= 0 && (types[n] === 'D' || types[n] === 'R' || types[n] === 'C');
    const f = map.get(cps[i])!;
    // lam and the alef after it print as one glyph, the marks of both after it
    const lig = cps[i] === LAM && joins ? lamAlef.get(cps[n]) : undefined;
    const ligature = lig && n < end ? lig[joined ? 1 : 0] : undefined;
    if (ligature !== undefined && has(ligature)) {
      out.push(String.fromCodePoint(ligature));
      for (let j = i + 1; j < n; j++) out.push(chars[j]);
      // the alef's own marks follow in the loop
      i = n;
      continue;
    }
    const form = joined && joins ? f.med : joined ? f.fin : joins ? f.ini : f.iso;
    out.push(form !== undefined && has(form) ? String.fromCodePoint(form) : chars[i]);
  }
  return out.join('');
}
