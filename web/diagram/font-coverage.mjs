// The characters a TrueType font has glyphs for, read from its character map: a sorted list of
// ranges [first, last, first, last, …] of code points.

/** Reads the best Unicode subtable of the font's `cmap` table (format 12, else format 4). */
export function fontCoverage(buf) {
  const u16 = o => buf.readUInt16BE(o), u32 = o => buf.readUInt32BE(o);
  const tables = u16(4);
  let cmap = -1;
  for (let i = 0; i < tables; i++) {
    const rec = 12 + 16 * i;
    if (buf.toString('latin1', rec, rec + 4) === 'cmap') cmap = u32(rec + 8);
  }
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
  if (bestFormat === 12) {
    const groups = u32(best + 12);
    for (let i = 0; i < groups; i++) {
      const g = best + 16 + 12 * i;
      if (u32(g + 8) !== 0) pairs.push([u32(g), u32(g + 4)]);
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
        if (glyph !== 0) pairs.push([c, c]);
      }
    }
  }
  pairs.sort((p, q) => p[0] - q[0]);
  for (const [a, b] of pairs) add(a, b);
  return ranges;
}
