// Finds the arrow of a PlantUML-style message line in one pass: `[` or `]` for the diagram's
// border, decorations at either end (`o`, `x`, full, thin and half heads) and a body of dashes
// with an optional `[style]` in it.
import { Head } from './model';

export interface ArrowMatch {
  start: number;           // first character of the arrow (its `[` included)
  end: number;             // one past its last character (its `]` included)
  fromBorder: boolean;     // `[->`, or `?->` (short)
  toBorder: boolean;       // `->]`, or `->?` (short)
  short: boolean;          // the border end is `?`: a short arrow beside the participant
  dashes: number;
  style?: string;          // text between the brackets of `-[#red,bold]->`
  tail: Head; tailCircle: boolean; tailCross: boolean;
  head: Head; headCircle: boolean; headCross: boolean;
}

const RIGHT_HEADS: Record<string, Head> = {
  '': 'none', '>': 'filled', '>>': 'open', '\\': 'half-top', '/': 'half-bottom', '\\\\': 'half-top-open', '//': 'half-bottom-open',
};
const LEFT_HEADS: Record<string, Head> = {
  '': 'none', '<': 'filled', '<<': 'open', '/': 'half-top', '\\': 'half-bottom', '//': 'half-top-open', '\\\\': 'half-bottom-open',
};
// `?` is the short border (`?x->`), never a name glued to a decoration
const isNameChar = (c: string | undefined) => c !== undefined && !/[\s"<>[\]:\-/\\+*!#?]/.test(c);

/** The first arrow outside quotes, or null when the line has none. */
export function findArrow(s: string): ArrowMatch | null {
  let quoted = false;
  let closeMissingFrom = Infinity;  // no `]` at or after this index
  for (let i = 0; i < s.length; i++) {
    const c = s[i];
    if (c === '"') { quoted = !quoted; continue; }
    if (quoted || c !== '-') continue;
    // body: dashes with at most one [style] after the first dash
    let j = i, dashes = 0;
    let style: string | undefined;
    while (j < s.length) {
      if (s[j] === '-') { dashes++; j++; continue; }
      if (s[j] === '[' && style === undefined && j + 1 < closeMissingFrom) {
        const close = s.indexOf(']', j + 1);
        if (close < 0) { closeMissingFrom = j + 1; break; }
        style = s.slice(j + 1, close);
        j = close + 1;
        continue;
      }
      break;
    }
    // right end: up to three decoration characters, then the border
    let k = j;
    while (k < s.length && k - j < 3 && '>/\\ox'.includes(s[k])) k++;
    let right = s.slice(j, k);
    // an o or x glued to the following name belongs to the name (A->oscar)
    while (/[ox]$/.test(right) && isNameChar(s[k])) { right = right.slice(0, -1); k--; }
    const toBorder = s[k] === ']' || s[k] === '?';
    // left end: up to three decoration characters before the body, then the border
    let a = i;
    while (a > 0 && i - a < 3 && '</\\ox'.includes(s[a - 1])) a--;
    let left = s.slice(a, i);
    while (/^[ox]/.test(left) && isNameChar(s[a - 1])) { left = left.slice(1); a++; }
    const fromBorder = a > 0 && (s[a - 1] === '[' || s[a - 1] === '?');
    const r = /^([^ox]*)([ox]?)$/.exec(right), l = /^([ox]?)([^ox]*)$/.exec(left);
    const head = r ? RIGHT_HEADS[r[1]] : undefined, tail = l ? LEFT_HEADS[l[2]] : undefined;
    const decorated = left || right || fromBorder || toBorder;
    if (!decorated || !r || !l || head === undefined || tail === undefined) { i = j - 1; continue; }
    return {
      start: fromBorder ? a - 1 : a, end: toBorder ? k + 1 : k, fromBorder, toBorder, dashes, style,
      short: (fromBorder && s[a - 1] === '?') || (toBorder && s[k] === '?'),
      tail, tailCircle: l[1] === 'o', tailCross: l[1] === 'x',
      head, headCircle: r[2] === 'o', headCross: r[2] === 'x',
    };
  }
  return null;
}
