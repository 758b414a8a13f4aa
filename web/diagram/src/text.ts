// Text helpers: line breaks, entity codes, the small set of formatting tags, colours.

import { ICON_BLANK, SHAPED_ICONS } from './icons';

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
  /** a link's address (`[[address label]]`), and the tip written for it (`[[address{tip} label]]`) */
  link?: string;
  tip?: string;
  /** an icon drawn as its shape (`<&bell>`) over the run, which holds only a blank (see icons.ts) */
  icon?: string;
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
// what a `~` makes literal: the next character, when it could start markup
const ESCAPABLE = new Set(['*', '/', '_', '-', '"', '~', '<', '[', '#', '\\']);
// `--` strikes what it wraps when text follows it at once: not before a blank, so `a -- b` stays
// text, nor before what continues an arrow (`-->`, `--|`)
const NOT_STRUCK = /[\s\-<>|]/;
const opensStrike = (c: string | undefined) => c !== undefined && !NOT_STRUCK.test(c);
// what ends the address of a link
const LINK_END = /[\s{}\[\]]/;
// `<&name>`: an icon's name
const ICON = /<&([a-z0-9][a-z0-9-]{0,40})>/iy;

/** Icons of the `<&name>` form drawn as the symbol of an installed face closest to each (those of
 *  `SHAPED_ICONS` as their own shapes); other names stay text. */
export const ICONS: Record<string, string> = {
  check: '\u2713', x: '\u2717', 'circle-check': '\u2714', 'circle-x': '\u2716', warning: '\u26a0', info: '\u2139',
  'question-mark': '?', plus: '+', minus: '\u2212', star: '\u2605', heart: '\u2665', bolt: '\u26a1', flash: '\u26a1',
  'envelope-closed': '\u2709', home: '\u2302', cog: '\u2699', flag: '\u2691', pencil: '\u270e', phone: '\u260e',
  cloud: '\u2601', sun: '\u2600', moon: '\u263e', ban: '\u2298', 'media-play': '\u25b6', 'media-stop': '\u25a0',
  menu: '\u2630', target: '\u25ce', reload: '\u21bb', 'loop-circular': '\u21bb', transfer: '\u21c4',
  'arrow-right': '\u2192', 'arrow-left': '\u2190', 'arrow-top': '\u2191', 'arrow-bottom': '\u2193',
  'caret-right': '\u25b8', 'caret-left': '\u25c2', 'caret-top': '\u25b4', 'caret-bottom': '\u25be',
  'chevron-right': '\u203a', 'chevron-left': '\u2039', clock: '\u25f7', person: '\u263a',
  euro: '\u20ac', dollar: '$', 'musical-note': '\u266a', 'thumb-up': '\u261d', 'action-undo': '\u21b6',
  'action-redo': '\u21b7', 'zoom-in': '\u2295', 'zoom-out': '\u2296',
  'lock-locked': '\u22a0', key: '\u26b7', people: '\u263a\u263a', cart: '\u22ce', trash: '\u2327', calendar: '\u25a6',
  globe: '\u2641', bug: '\u2623', timer: '\u25f4', terminal: '>_', 'cloud-upload': '\u2601\u2191',
  'cloud-download': '\u2601\u2193', signal: '\u2582\u2584\u2586',
  'thumb-down': '\u261f', infinity: '\u221e', loop: '\u21bb', 'media-record': '\u25cf', eject: '\u23cf',
  'data-transfer-download': '\u21e9', 'data-transfer-upload': '\u21e7', yen: '\u00a5', 'british-pound': '\u00a3',
};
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
  // the link the run being flushed is the label of, the icon it stands for
  let linkOf: { link: string; tip?: string } | null = null;
  let iconOf = '';
  const flush = () => {
    if (!buf) return;
    const sp: Span = { text: buf };
    if (linkOf) { sp.link = linkOf.link; if (linkOf.tip) sp.tip = linkOf.tip; }
    if (iconOf) sp.icon = iconOf;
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
  // where the next `]]` and `}` are, each found once for all the `[[` before it (so that many `[[` stay linear)
  let linkClose = -1, braceClose = -1;
  let i = 0;
  while (i < line.length) {
    const ch = line[i];
    // `[[address]]`, `[[address label]]`, `[[address{tip} label]]`: the label (or the address) as a link's text
    if (creole && ch === '[' && line[i + 1] === '[') {
      if (linkClose < i + 2) { linkClose = line.indexOf(']]', i + 2); if (linkClose < 0) linkClose = Infinity; }
      // the address runs to a blank, brace or bracket: no address holds the next `[[`, so each is read once;
      // blanks before an address that names its scheme are no part of it
      let start = i + 2;
      while (start < line.length && start < i + 22 && line[start] === ' ') start++;
      if (start > i + 2 && !/^[a-z][a-z0-9+.-]{0,20}:/i.test(line.slice(start, start + 24))) start = i + 2;
      let k = start;
      if (linkClose < Infinity) while (k < linkClose && !LINK_END.test(line[k])) k++;
      let ln: { link: string; tip?: string; label: string } | null = null;
      if (k > start && k <= linkClose) {
        let from = k, tip: string | undefined;
        if (line[k] === '{') {
          if (braceClose < k) { braceClose = line.indexOf('}', k); if (braceClose < 0) braceClose = Infinity; }
          from = braceClose < linkClose ? braceClose + 1 : -1;
          if (from >= 0) tip = line.slice(k + 1, braceClose).trim();
        }
        if (from >= 0) ln = { link: line.slice(start, k), ...(tip ? { tip } : {}), label: line.slice(from, linkClose).trim() };
      }
      if (ln) {
        flush();
        linkOf = ln.tip ? { link: ln.link, tip: ln.tip } : { link: ln.link };
        buf = ln.label || ln.link;
        flush();
        linkOf = null;
        i = linkClose + 2;
        continue;
      }
    }
    // `<&check>`: an icon drawn as a symbol; a name without one stays text
    if (creole && ch === '<' && line[i + 1] === '&') {
      ICON.lastIndex = i;
      const m = ICON.exec(line);
      const name = m ? m[1].toLowerCase() : '';
      if (m && SHAPED_ICONS.has(name)) {
        flush();
        buf = ICON_BLANK; iconOf = name;
        flush();
        iconOf = '';
        i += m[0].length;
        continue;
      }
      const symbol = m ? ICONS[name] : undefined;
      if (m && symbol) { buf += symbol; i += m[0].length; continue; }
    }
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
      if (key && (two !== '--' || open[two] || opensStrike(line[i + 2]))) {
        // `~~~~` waves nothing: it is two escaped `~`
        const close = line.indexOf(two, i + 2);
        if (open[two] || close > 0 && !(two === '~~' && close === i + 2)) {
          flush();
          open[two] = !open[two];
          (f as any)[key] = open[two] ? (f as any)[key] + 1 : Math.max(0, (f as any)[key] - 1);
          i += 2;
          continue;
        }
      }
    }
    // `~`: the character after it is text, not markup (`~**`, `~--`, `~~`, `~<b>`, `~[[`)
    if (creole && ch === '~' && ESCAPABLE.has(line[i + 1] ?? '')) { buf += line[i + 1]; i += 2; continue; }
    // plain text up to the next character that may open a tag or a creole mark
    let j = i + 1;
    while (j < line.length && !(line[j] === '<' && TAG_NEXT.test(line[j + 1] ?? '')) &&
           !(creole && (CREOLE_START.has(line[j]) && line[j + 1] === line[j] &&
                        (line[j] !== '-' || open['--'] || opensStrike(line[j + 2])) ||
                        line[j] === '~' && ESCAPABLE.has(line[j + 1] ?? '') ||
                        line[j] === '[' && line[j + 1] === '[' || line[j] === '<' && line[j + 1] === '&'))) j++;
    buf += line.slice(i, j);
    i = j;
  }
  flush();
  return spans;
}

/** The inside of `[[…]]`: an address (no blank, brace or bracket in it), then `{tip}` and a label, each optional. */
export function readLink(inner: string): { link: string; tip?: string; label: string } | null {
  if (/^ +[a-z][a-z0-9+.-]{0,20}:/i.test(inner)) inner = inner.trimStart();
  let k = 0;
  while (k < inner.length && !LINK_END.test(inner[k])) k++;
  if (k === 0) return null;
  const link = inner.slice(0, k);
  let rest = inner.slice(k), tip: string | undefined;
  if (rest[0] === '{') {
    const close = rest.indexOf('}');
    if (close < 0) return null;
    tip = rest.slice(1, close).trim();
    rest = rest.slice(close + 1);
  }
  return { link, ...(tip ? { tip } : {}), label: rest.trim() };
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
