// Text helpers: line breaks, entity codes, the small set of formatting tags, colours.

export interface Span {
  text: string;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  strike?: boolean;
  mono?: boolean;
  color?: string;
  /** underline and strike-through in a colour of their own (`<u:red>`, `<s:red>`) */
  underlineColor?: string;
  strikeColor?: string;
  /** waved underline (`~~x~~`, `<w>`), in its own colour when one is given */
  wave?: boolean;
  waveColor?: string;
  /** background colour behind the run (`<back:x>`) */
  back?: string;
  /** font size in px (`<size:n>`) */
  size?: number;
  /** width of the run, set by the layout where the drawing needs it (for a background) */
  w?: number;
  /** a line of its own drawn across the text (creole `----`, `====`, `....`, `____`); the runs after it
   *  are its title, drawn in a gap in its middle (`--title--`) */
  rule?: 'solid' | 'double' | 'dotted' | 'bold';
  /** an empty run that starts a cell of a creole table row (`| a | b |`): the cell's column, and where it
   *  starts from the table's left edge (set by the layout) */
  cell?: number;
  cellAt?: number;
}
export type RichLine = Span[];

const NAMED_ENTITIES: Record<string, string> = {
  infin: '∞', hearts: '♥', amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0',
  copy: '©', reg: '®', trade: '™', larr: '←', rarr: '→', uarr: '↑', darr: '↓', harr: '↔',
  rArr: '⇒', lArr: '⇐', hArr: '⇔', deg: '°', plusmn: '±', times: '×', divide: '÷', ne: '≠',
  le: '≤', ge: '≥', asymp: '≈', mdash: '—', ndash: '–', hellip: '…', bull: '•', middot: '·',
  euro: '€', pound: '£', yen: '¥', cent: '¢', sect: '§', para: '¶', check: '✓', star: '★',
  spades: '♠', clubs: '♣', diams: '♦', alpha: 'α', beta: 'β', gamma: 'γ', delta: 'δ', pi: 'π',
  lambda: 'λ', mu: 'μ', sigma: 'σ', omega: 'ω', Delta: 'Δ', Sigma: 'Σ', Omega: 'Ω', semi: ';',
};

/** Mermaid entity codes: `#9829;`, `#x2665;` and named ones such as `#infin;`. */
export function decodeEntities(s: string): string {
  if (s.indexOf('#') < 0) return s;
  return s.replace(/#(x[0-9a-fA-F]{1,6}|[0-9]{1,7}|[A-Za-z][A-Za-z0-9]{1,10});/g, (whole, code: string) => {
    if (/^x/i.test(code) && /^x[0-9a-f]+$/i.test(code)) return safeCodePoint(parseInt(code.slice(1), 16), whole);
    if (/^[0-9]+$/.test(code)) return safeCodePoint(parseInt(code, 10), whole);
    return NAMED_ENTITIES[code] ?? whole;
  });
}

function safeCodePoint(n: number, fallback: string): string {
  if (!Number.isFinite(n) || n <= 0 || n > 0x10ffff || (n >= 0xd800 && n <= 0xdfff)) return fallback;
  return String.fromCodePoint(n);
}

/** Splits a text on `<br>`, `<br/>` and (when asked) the two characters backslash n. */
export function splitLines(s: string, backslashN: boolean): string[] {
  let parts = s.split(/<br\s*\/?>/i);
  if (backslashN) parts = parts.flatMap(splitBackslashN);
  return parts;
}

/** Splits on backslash n, except inside a ""monospaced"" run, where it is text; two backslashes
 *  anywhere stand for one. */
function splitBackslashN(s: string): string[] {
  if (s.indexOf('\\') < 0) return [s];
  const lastMark = s.lastIndexOf('""');
  const out: string[] = [];
  let line = '', from = 0, mono = false;
  for (let i = 0; i < s.length; i++) {
    if (s[i] === '"' && s[i + 1] === '"' && (mono || i < lastMark)) { mono = !mono; i++; continue; }
    if (s[i] !== '\\') continue;
    if (s[i + 1] === '\\') { line += s.slice(from, i + 1); from = i + 2; i++; }
    else if (!mono && s[i + 1] === 'n') { out.push(line + s.slice(from, i)); line = ''; from = i + 2; i++; }
  }
  out.push(line + s.slice(from));
  return out;
}

/** `<U+221E>`: a character given by its code point. */
export function decodeCodePoints(s: string): string {
  if (s.indexOf('<U+') < 0 && s.indexOf('<u+') < 0) return s;
  return s.replace(/<U\+([0-9a-fA-F]{1,6})>/gi, (whole, hex: string) => safeCodePoint(parseInt(hex, 16), whole));
}

// A formatting tag at one position of a line; every part is bounded, so a line full of `<` stays cheap.
const TAG = /<(\/?)(b|i|u|s|w|strike|color|font|back|size)(?:[:\s=]\s{0,20}(?:color\s{0,20}=\s{0,20})?["']?([#\w(),. %-]{1,60}?)["']?)?\s{0,20}>/iy;
const TAG_NEXT = /[\/bisucfw]/i;
// bounded, so a line full of `<img` stays cheap
const IMG = /<img(?::|\s+)[^<>]{1,500}>/iy;
/** What an image of a text is drawn as: a small empty frame. */
export const IMAGE_MARK = '\u25ad';
const CREOLE_START = new Set(['*', '/', '_', '-', '"', '~']);
const TOGGLES: Record<string, keyof Fmt> = {
  '**': 'bold', '//': 'italic', '__': 'underline', '--': 'strike', '""': 'mono', '~~': 'wave',
};

interface Fmt {
  bold: number; italic: number; underline: number; strike: number; mono: number; wave: number;
  colors: string[]; waveColors: string[]; backs: string[]; sizes: number[];
  /** the colours of open `<u>` and `<s>` tags ('' for none) */
  underlineColors: string[]; strikeColors: string[];
}

/**
 * Turns one line of text into styled spans. Known tags: <b> <i> <u> <s> <strike> <color:x> <font color=x>,
 * and creole **bold**, //italic//, __underline__, --strike--, ""mono"". Everything else stays literal text.
 */
export function parseRich(line: string, creole: boolean): RichLine {
  const spans: Span[] = [];
  const f: Fmt = { bold: 0, italic: 0, underline: 0, strike: 0, mono: 0, wave: 0, colors: [], waveColors: [], backs: [], sizes: [],
                   underlineColors: [], strikeColors: [] };
  let buf = '';
  const flush = () => {
    if (!buf) return;
    const sp: Span = { text: buf };
    if (f.bold > 0) sp.bold = true;
    if (f.italic > 0) sp.italic = true;
    if (f.underline > 0) sp.underline = true;
    if (f.strike > 0) sp.strike = true;
    const uc = f.underlineColors[f.underlineColors.length - 1], sc = f.strikeColors[f.strikeColors.length - 1];
    if (f.underline > 0 && uc) sp.underlineColor = uc;
    if (f.strike > 0 && sc) sp.strikeColor = sc;
    if (f.mono > 0) sp.mono = true;
    if (f.colors.length) sp.color = f.colors[f.colors.length - 1];
    if (f.wave > 0 || f.waveColors.length) {
      sp.wave = true;
      const wc = f.waveColors[f.waveColors.length - 1];
      if (wc) sp.waveColor = wc;
    }
    if (f.backs.length) sp.back = f.backs[f.backs.length - 1];
    if (f.sizes.length) sp.size = f.sizes[f.sizes.length - 1];
    spans.push(sp);
    buf = '';
  };
  const open: Record<string, boolean> = {};
  let i = 0;
  while (i < line.length) {
    const ch = line[i];
    // `<img:file>`, `<img file>`: an image of the document is never loaded; a small mark stands for it
    if (creole && ch === '<' && (line[i + 1] === 'i' || line[i + 1] === 'I')) {
      IMG.lastIndex = i;
      const m = IMG.exec(line);
      if (m) { flush(); buf = IMAGE_MARK; flush(); i += m[0].length; continue; }
    }
    if (ch === '<' && TAG_NEXT.test(line[i + 1] ?? '')) {
      TAG.lastIndex = i;
      const m = TAG.exec(line);
      if (m) {
        const closing = m[1] === '/';
        const tag = m[2].toLowerCase();
        const key: keyof Fmt =
          tag === 'b' ? 'bold' : tag === 'i' ? 'italic' : tag === 'u' ? 'underline' :
          tag === 's' || tag === 'strike' ? 'strike' : tag === 'w' ? 'waveColors' : tag === 'back' ? 'backs' :
          tag === 'size' ? 'sizes' : 'colors';
        flush();
        if (key === 'sizes') {
          const px = Number(m[3]);
          if (closing) f.sizes.pop();
          else if (m[3] && Number.isFinite(px) && px > 0) f.sizes.push(Math.min(200, px));
          else buf += m[0];
        } else if (key === 'colors' || key === 'backs') {
          if (closing) f[key].pop();
          else if (m[3]) f[key].push(normalizeColor(m[3]) ?? m[3]);
          else { buf += m[0]; }
        } else if (key === 'waveColors') {
          // `<w>` or `<w:colour>`: the colour may be absent, so an empty entry stands for the text's own
          if (closing) f.waveColors.pop(); else f.waveColors.push(m[3] ? normalizeColor(m[3]) ?? '' : '');
        } else {
          (f as any)[key] = Math.max(0, (f as any)[key] + (closing ? -1 : 1));
          // `<u:red>`, `<s:blue>`: the line in its own colour
          const stack = key === 'underline' ? f.underlineColors : key === 'strike' ? f.strikeColors : null;
          if (stack && closing) stack.pop();
          else if (stack) stack.push(m[3] ? normalizeColor(m[3]) ?? '' : '');
        }
        i += m[0].length;
        continue;
      }
    }
    if (creole && i + 1 < line.length) {
      const two = line.substr(i, 2);
      const key = TOGGLES[two];
      // `--` only toggles strike when it wraps a word, so arrows like `a -- b` stay text.
      if (key && (two !== '--' || open[two] || /\w/.test(line[i + 2] ?? ''))) {
        if (open[two] || line.indexOf(two, i + 2) > 0) {
          flush();
          open[two] = !open[two];
          (f as any)[key] = open[two] ? (f as any)[key] + 1 : Math.max(0, (f as any)[key] - 1);
          i += 2;
          continue;
        }
      }
    }
    // plain text up to the next character that may open a tag or a creole mark
    let j = i + 1;
    while (j < line.length && !(line[j] === '<' && TAG_NEXT.test(line[j + 1] ?? '')) &&
           !(creole && CREOLE_START.has(line[j]) && line[j + 1] === line[j] &&
             (line[j] !== '-' || open['--'] || /\w/.test(line[j + 2] ?? '')))) j++;
    buf += line.slice(i, j);
    i = j;
  }
  flush();
  return spans;
}

/** Full text → rich lines. PlantUML-style texts break on \n, both on <br/>. */
export function richText(s: string, notation: 'mermaid' | 'plantuml'): RichLine[] {
  // a Mermaid-style entity code is a character, never markup: `#lt;b#gt;` draws `<b>`
  if (notation === 'mermaid') {
    return splitLines(s, false).map(l => {
      const line = parseRich(l, false);
      for (const sp of line) sp.text = decodeEntities(sp.text);
      return line;
    });
  }
  const text = decodeCodePoints(s);
  const numbers: number[] = [];
  const lines = splitLines(text, true);
  return lines.map(l => creoleLine(l, numbers, lines.length > 1));
}

const RULES: Record<string, Span['rule']> = { '-': 'solid', '=': 'double', '.': 'dotted', '_': 'bold' };

/** One line of a creole text: separators, table rows, headings and list items, then the inline markup.
 *  `several`: the text has other lines, so a line such as `--title--` is a separator with a title rather than
 *  struck-through text. */
function creoleLine(line: string, numbers: number[], several: boolean): RichLine {
  const t = line.trim();
  const c = t[0];
  if (t.length >= 4 && RULES[c] !== undefined) {
    let k = 0;
    while (k < t.length && t[k] === c) k++;
    if (k === t.length) return [{ text: '', rule: RULES[c] }];
    let e = 0;
    while (e < t.length && t[t.length - 1 - e] === c) e++;
    const title = t.slice(k, t.length - e).trim();
    if (several && k >= 2 && e >= 2 && title) return [{ text: '', rule: RULES[c] }, ...parseRich(title, true)];
  }
  // `|= head |= head |`, `| cell | cell |`: a row of a table
  if (t.length >= 2 && c === '|' && t[t.length - 1] === '|') {
    const row: Span[] = [];
    t.slice(1, -1).split('|').forEach((cell, k) => {
      const head = cell.startsWith('=');
      row.push({ text: '', cell: k });
      for (const sp of parseRich((head ? cell.slice(1) : cell).trim(), true)) row.push(head ? { ...sp, bold: true } : sp);
    });
    return row;
  }
  // `= Title` … `==== Title`: headings, bold and larger the fewer the marks
  const heading = /^(={1,4})\s*(?=[^=\s])/.exec(t);
  if (heading) {
    const spans = parseRich(t.slice(heading[0].length), true);
    const size = [0, 20, 17, 15, 14][heading[1].length];
    return spans.map(sp => ({ ...sp, bold: true, ...(sp.size ? {} : { size }) }));
  }
  // `* item`, `** sub-item`, `# numbered`
  const item = /^([*#]{1,4})\s+/.exec(t);
  if (item) {
    const depth = item[1].length;
    let mark = '•';
    if (item[1][0] === '#') {
      numbers.length = depth;
      numbers[depth - 1] = (numbers[depth - 1] ?? 0) + 1;
      mark = `${numbers[depth - 1]}.`;
    }
    return [{ text: '\u00a0'.repeat(3 * (depth - 1)) + mark + ' ' }, ...parseRich(t.slice(item[0].length), true)];
  }
  return parseRich(line, true);
}

export function plainOf(line: RichLine): string {
  let s = '';
  for (const sp of line) s += sp.text;
  return s;
}

const CSS_COLORS = new Set((
  'aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown burlywood ' +
  'cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan darkgoldenrod darkgray ' +
  'darkgreen darkgrey darkkhaki darkmagenta darkolivegreen darkorange darkorchid darkred darksalmon darkseagreen ' +
  'darkslateblue darkslategray darkslategrey darkturquoise darkviolet deeppink deepskyblue dimgray dimgrey dodgerblue ' +
  'firebrick floralwhite forestgreen fuchsia gainsboro ghostwhite gold goldenrod gray green greenyellow grey honeydew ' +
  'hotpink indianred indigo ivory khaki lavender lavenderblush lawngreen lemonchiffon lightblue lightcoral lightcyan ' +
  'lightgoldenrodyellow lightgray lightgreen lightgrey lightpink lightsalmon lightseagreen lightskyblue lightslategray ' +
  'lightslategrey lightsteelblue lightyellow lime limegreen linen magenta maroon mediumaquamarine mediumblue ' +
  'mediumorchid mediumpurple mediumseagreen mediumslateblue mediumspringgreen mediumturquoise mediumvioletred ' +
  'midnightblue mintcream mistyrose moccasin navajowhite navy oldlace olive olivedrab orange orangered orchid ' +
  'palegoldenrod palegreen paleturquoise palevioletred papayawhip peachpuff peru pink plum powderblue purple ' +
  'rebeccapurple red rosybrown royalblue saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue ' +
  'slateblue slategray slategrey snow springgreen steelblue tan teal thistle tomato turquoise violet wheat white ' +
  'whitesmoke yellow yellowgreen transparent').split(' '));

export function isColorName(s: string): boolean { return CSS_COLORS.has(s.toLowerCase()); }

const HEX_COLOR = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FN_COLOR = /^(?:rgba?|hsla?)\(([^()]*)\)$/i;
const FN_ARGS = /^[\d\s.,%/+-]*$/;

/**
 * The one gate for every colour written into the drawing: a named colour (also as `#name`), `#hex`,
 * or rgb()/rgba()/hsl()/hsla() of plain numbers. Gives the colour to write, or undefined for
 * anything else, which must then be left out.
 */
export function safeColor(v: unknown): string | undefined {
  if (typeof v !== 'string') return undefined;
  const s = v.trim();
  if (!s || s.length > 64) return undefined;
  if (HEX_COLOR.test(s)) return s;
  const name = s.startsWith('#') ? s.slice(1) : s;
  if (isColorName(name)) return name.toLowerCase();
  const fn = FN_COLOR.exec(s);
  if (fn && /\d/.test(fn[1]) && FN_ARGS.test(fn[1].replace(/(\d)deg\b/gi, '$1'))) return s;
  return undefined;
}

/**
 * Accepts `#red`, `red`, `#f00`, `#FF9900`, `f00` (after a #), `rgb(1,2,3)`, `rgba(...)`, `hsl(...)`,
 * gradients `#red/blue` or `#red-blue` (first colour). Returns a CSS colour or undefined.
 */
export function normalizeColor(raw: string | undefined): string | undefined {
  if (!raw) return undefined;
  let s = raw.trim();
  if (!s) return undefined;
  if (/^(rgb|rgba|hsl|hsla)\([\d.%\s,/-]+\)$/i.test(s)) return s.replace(/\s+/g, '');
  if (s.startsWith('#')) s = s.slice(1);
  s = s.split(/[/\\|]/)[0];
  if (/^[0-9a-f]{3}$|^[0-9a-f]{4}$|^[0-9a-f]{6}$|^[0-9a-f]{8}$/i.test(s)) return '#' + s;
  const dash = s.split('-')[0];
  if (isColorName(s)) return s.toLowerCase();
  if (isColorName(dash)) return dash.toLowerCase();
  return undefined;
}
