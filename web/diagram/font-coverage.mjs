// The characters a TrueType font has glyphs for, read from its character map: a sorted list of
// ranges [first, last, first, last, …] of code points. And the marks it gives an advance of
// their own (a monospaced face gives every glyph one), which the screen's shaper sets on their
// letter without it: the PDF embeds a copy of the face in which they have none.

/** Where each table of the font starts, and how long it is. */
function tableOffsets(buf) {
  const out = {};
  for (let i = 0; i < buf.readUInt16BE(4); i++) {
    const rec = 12 + 16 * i;
    out[buf.toString('latin1', rec, rec + 4)] = buf.readUInt32BE(rec + 8);
  }
  return out;
}

/** The characters the font has glyphs for. */
export function fontCoverage(buf) {
  return characterMap(buf).ranges;
}

/** The marks set on their letter (of no width of their own) whose glyphs have an advance, as
 *  ranges of code points: the screen's shaper sets them without it, the PDF step would move on
 *  by it. */
export function spacingMarks(buf) {
  const { glyphOf, ranges } = characterMap(buf);
  const t = tableOffsets(buf);
  if (t.hhea === undefined || t.hmtx === undefined) return [];
  const metrics = buf.readUInt16BE(t.hhea + 34);
  const advance = g => buf.readUInt16BE(t.hmtx + 4 * Math.min(g, metrics - 1));
  const out = [];
  for (let k = 0; k < ranges.length; k += 2) {
    for (let cp = ranges[k]; cp <= ranges[k + 1]; cp++) {
      if (!/[\p{Mn}\p{Me}]/u.test(String.fromCodePoint(cp)) || advance(glyphOf(cp)) === 0) continue;
      if (out.length && out[out.length - 1] + 1 === cp) out[out.length - 1] = cp;
      else out.push(cp, cp);
    }
  }
  return out;
}

/** The font with the glyphs of `marks` (ranges of code points) given no advance, as the screen's
 *  shaper sets them: a copy with a metric of its own for every glyph. */
export function zeroMarkAdvances(buf, marks) {
  if (!marks.length) return buf;
  const { glyphOf } = characterMap(buf);
  const count = buf.readUInt16BE(4);
  const tables = [];
  for (let i = 0; i < count; i++) {
    const rec = 12 + 16 * i;
    tables.push({ tag: buf.toString('latin1', rec, rec + 4), data: buf.subarray(buf.readUInt32BE(rec + 8), buf.readUInt32BE(rec + 8) + buf.readUInt32BE(rec + 12)) });
  }
  const find = tag => tables.find(x => x.tag === tag);
  const hhea = find('hhea'), hmtx = find('hmtx'), maxp = find('maxp'), head = find('head');
  if (!hhea || !hmtx || !maxp || !head) return buf;
  const metrics = hhea.data.readUInt16BE(34), glyphs = maxp.data.readUInt16BE(4);
  const wide = Buffer.alloc(4 * glyphs);
  for (let g = 0; g < glyphs; g++) {
    const m = Math.min(g, metrics - 1);
    wide.writeUInt16BE(hmtx.data.readUInt16BE(4 * m), 4 * g);
    wide.writeInt16BE(g < metrics ? hmtx.data.readInt16BE(4 * g + 2) : hmtx.data.readInt16BE(4 * metrics + 2 * (g - metrics)), 4 * g + 2);
  }
  for (let k = 0; k < marks.length; k += 2) {
    for (let cp = marks[k]; cp <= marks[k + 1]; cp++) {
      const g = glyphOf(cp);
      if (g > 0 && g < glyphs) wide.writeUInt16BE(0, 4 * g);
    }
  }
  hmtx.data = wide;
  hhea.data = Buffer.from(hhea.data);
  hhea.data.writeUInt16BE(glyphs, 34);
  head.data = Buffer.from(head.data);
  head.data.writeUInt32BE(0, 8);
  // the tables one after the other, each on a four-byte boundary, with their sums
  const sum = b => {
    let s = 0;
    for (let o = 0; o < b.length; o += 4) s = (s + ((b[o] << 24) | ((b[o + 1] ?? 0) << 16) | ((b[o + 2] ?? 0) << 8) | (b[o + 3] ?? 0))) >>> 0;
    return s;
  };
  const pad = n => (n + 3) & ~3;
  let at = 12 + 16 * count;
  const out = Buffer.alloc(at + tables.reduce((n, x) => n + pad(x.data.length), 0));
  buf.copy(out, 0, 0, 12);
  tables.forEach((x, i) => {
    const rec = 12 + 16 * i;
    out.write(x.tag, rec, 'latin1');
    out.writeUInt32BE(sum(x.data), rec + 4);
    out.writeUInt32BE(at, rec + 8);
    out.writeUInt32BE(x.data.length, rec + 12);
    x.data.copy(out, at);
    x.at = at;
    at += pad(x.data.length);
  });
  out.writeUInt32BE((0xB1B0AFBA - sum(out)) >>> 0, head.at + 8);
  return out;
}

/** The glyph of each character, from the best Unicode subtable of the font's `cmap` table
 *  (format 12, else format 4), and the ranges of characters that have one. */
function characterMap(buf) {
  const u16 = o => buf.readUInt16BE(o), u32 = o => buf.readUInt32BE(o);
  const cmap = tableOffsets(buf).cmap ?? -1;
  if (cmap < 0) throw new Error('font has no character map');
  let best = -1, bestFormat = 0;
  for (let i = 0; i < u16(cmap + 2); i++) {
    const rec = cmap + 4 + 8 * i;
    const platform = u16(rec), encoding = u16(rec + 2), at = cmap + u32(rec + 4);
    const unicode = platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10));
    const format = u16(at);
    if (unicode && (format === 12 || (format === 4 && bestFormat !== 12))) { best = at; bestFormat = format; }
  }
  if (best < 0) throw new Error('font has no Unicode character map');
  const ranges = [];
  const add = (a, b) => {
    if (ranges.length && ranges[ranges.length - 1] + 1 >= a) ranges[ranges.length - 1] = Math.max(ranges[ranges.length - 1], b);
    else ranges.push(a, b);
  };
  const pairs = [];
  const glyphs = new Map();
  if (bestFormat === 12) {
    const groups = u32(best + 12);
    for (let i = 0; i < groups; i++) {
      const g = best + 16 + 12 * i;
      if (u32(g + 8) !== 0) pairs.push([u32(g), u32(g + 4)]);
      for (let c = u32(g); c <= u32(g + 4); c++) glyphs.set(c, u32(g + 8) + c - u32(g));
    }
  } else {
    const segs = u16(best + 6) / 2;
    const ends = best + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs, offsets = deltas + 2 * segs;
    for (let s = 0; s < segs; s++) {
      const start = u16(starts + 2 * s), end = u16(ends + 2 * s), delta = u16(deltas + 2 * s), ro = u16(offsets + 2 * s);
      for (let c = start; c <= end && c !== 0xffff; c++) {
        let glyph;
        if (ro === 0) glyph = (c + delta) & 0xffff;
        else {
          const g = u16(offsets + 2 * s + ro + 2 * (c - start));
          glyph = g === 0 ? 0 : (g + delta) & 0xffff;
        }
        if (glyph !== 0) { pairs.push([c, c]); glyphs.set(c, glyph); }
      }
    }
  }
  pairs.sort((p, q) => p[0] - q[0]);
  for (const [a, b] of pairs) add(a, b);
  return { ranges, glyphOf: cp => glyphs.get(cp) ?? 0 };
}
