// Small hand-written scanners for the parsers. Each looks at every character a fixed number of times,
// so a long line costs time in proportion to its length, whatever it holds.

const SPACE = /\s/;
const WORD = /\w/;

export function isSpace(c: string | undefined): boolean { return c !== undefined && SPACE.test(c); }

/** What follows `word` (any case) at the start of `s`, when a non-word character or the end comes next. */
export function afterWord(s: string, word: string): string | null {
  if (s.length < word.length || s.slice(0, word.length).toLowerCase() !== word) return null;
  const next = s[word.length];
  return next === undefined || !WORD.test(next) ? s.slice(word.length) : null;
}

/** The trimmed rest after `word` and at least one white-space character; null when the line is not that. */
export function afterWordAndSpace(s: string, word: string): string | null {
  const rest = afterWord(s, word);
  return rest !== null && isSpace(rest[0]) ? rest.trim() : null;
}

/**
 * A `#colour` at the end of `s` (which has no trailing space): the token runs from the first `#` of the
 * last run of characters that are neither white space nor in `stop`. `start` is where the token begins,
 * or where the white space before it begins when the token is the whole run.
 */
export function trailingHash(s: string, stop = ''): { start: number; at: number } | null {
  let k = s.length;
  while (k > 0 && !isSpace(s[k - 1]) && !stop.includes(s[k - 1])) k--;
  const h = s.indexOf('#', k);
  if (h < 0 || h === s.length - 1) return null;
  let start = h;
  if (h === k) while (start > 0 && isSpace(s[start - 1])) start--;
  return { start, at: h };
}

/** The last white-space separated word of a trimmed `s`, and what comes before it (trimmed). */
export function lastWord(s: string): [string, string] {
  let k = s.length;
  while (k > 0 && !isSpace(s[k - 1])) k--;
  return [s.slice(0, k).trimEnd(), s.slice(k)];
}

/** `rest order N` at the end of a trimmed text: the number and the text before, or null. */
export function trailingOrder(s: string): { order: number; rest: string } | null {
  const [before, num] = lastWord(s);
  if (!/^-?\d+$/.test(num) || before.length < 6 || !isSpace(before[before.length - 6])) return null;
  if (before.slice(-5).toLowerCase() !== 'order') return null;
  return { order: Number(num), rest: before.slice(0, -5).trim() };
}

/**
 * The lines of a text, cut off it as they are asked for (in any order from the first asked on), so reading
 * that stops early never splits the rest. Starts at line `n0`, which begins at `at0`.
 */
export class LineSource {
  private readonly lines: string[] = [];
  private readonly starts: number[] = [];
  private next: number;
  private readonly ends = /\r\n|\n|\r/g;

  constructor(private readonly src: string, private readonly n0 = 0, at0 = 0) { this.next = at0; }

  private fill(n: number) {
    const src = this.src;
    while (this.n0 + this.lines.length <= n && this.next <= src.length) {
      this.ends.lastIndex = this.next;
      const m = this.ends.exec(src);
      const end = m ? m.index : src.length;
      this.starts.push(this.next);
      this.lines.push(src.slice(this.next, end));
      this.next = m ? end + m[0].length : src.length + 1;
    }
  }
  /** how many lines were cut off so far */
  get read(): number { return this.lines.length; }
  /** whether the text has a line `n` */
  has(n: number): boolean { this.fill(n); return n - this.n0 < this.lines.length; }
  /** line `n`, which must exist */
  at(n: number): string { this.fill(n); return this.lines[n - this.n0]; }
  /** where line `n` begins in the text */
  startOf(n: number): number { this.fill(n); return this.starts[n - this.n0]; }
}
