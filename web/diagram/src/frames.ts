// Which participants each frame holds, found in one pass over the events: a Mermaid-style frame keeps to
// their lifelines, and the labels it carries wrap to the room they leave.
import { DiagramEvent, GroupElse, GroupStart } from './model';

/**
 * A frame's participants, by index from `lo` to `hi` (none when `lo > hi`); how many frames lie around it
 * (`depth`); the lines that divide it; the participants whose bars run past its top, with how many levels each.
 */
export interface FrameSpan { lo: number; hi: number; depth: number; sections: GroupElse[]; bars: Map<number, number> }

/** Every frame's span: its messages' and notes' participants, and those of the frames inside it. */
export function frameSpans(events: DiagramEvent[], index: Map<string, number>): Map<GroupStart, FrameSpan> {
  const out = new Map<GroupStart, FrameSpan>();
  const open: { g: GroupStart; f: FrameSpan }[] = [];
  // the levels of bar each participant has open
  const levels = new Map<number, number>();
  const level = (id: string, by: number | null) => {
    const i = index.get(id);
    if (i === undefined) return;
    const n = by === null ? 0 : Math.max(0, (levels.get(i) ?? 0) + by);
    if (n) levels.set(i, n); else levels.delete(i);
  };
  const take = (id: string) => {
    const i = index.get(id), top = open[open.length - 1];
    if (i === undefined || !top) return;
    top.f.lo = Math.min(top.f.lo, i);
    top.f.hi = Math.max(top.f.hi, i);
  };
  const close = () => {
    const { g, f } = open.pop()!;
    out.set(g, f);
    const outer = open[open.length - 1];
    if (!outer) return;
    outer.f.lo = Math.min(outer.f.lo, f.lo);
    outer.f.hi = Math.max(outer.f.hi, f.hi);
  };
  for (const e of events) {
    switch (e.type) {
      case 'group': {
        open.push({ g: e, f: { lo: Infinity, hi: -Infinity, depth: open.length, sections: [], bars: new Map(levels) } });
        break;
      }
      case 'else': open[open.length - 1]?.f.sections.push(e); break;
      case 'end': if (open.length) close(); break;
      case 'message': take(e.from); take(e.to); break;
      case 'note': case 'ref': for (const t of e.targets) take(t); break;
      case 'activate': if (!e.recolor) level(e.id, 1); break;
      case 'deactivate': level(e.id, -1); break;
      case 'destroy': level(e.id, null); break;
    }
  }
  // frames left open end with the text
  while (open.length) close();
  return out;
}

/**
 * Where what each frame holds begins on the left: `leftOf` gives where a message or a note begins (undefined for
 * what takes no room), a frame inside reaches 12 further, and a frame that holds nothing begins at `empty`.
 */
export function frameLefts(events: DiagramEvent[], leftOf: (e: DiagramEvent) => number | undefined,
                           empty: number): Map<GroupStart, number> {
  const out = new Map<GroupStart, number>();
  const open: { g: GroupStart; left: number }[] = [];
  const close = () => {
    const { g, left } = open.pop()!;
    const at = Number.isFinite(left) ? left : empty;
    out.set(g, at);
    const outer = open[open.length - 1];
    if (outer) outer.left = Math.min(outer.left, at - 12);
  };
  for (const e of events) {
    if (e.type === 'group') open.push({ g: e, left: Infinity });
    else if (e.type === 'end') { if (open.length) close(); }
    else if (open.length) {
      const x = leftOf(e);
      if (x !== undefined) open[open.length - 1].left = Math.min(open[open.length - 1].left, x);
    }
  }
  while (open.length) close();
  return out;
}

/**
 * Where a label beside a frame's tab starts, and the width it wraps to: from `from` up to `to`, clear of the bars
 * past the frame's top (their left edges ascending, each `barW` wide; a label keeps 2 clear of a bar, and starts 6
 * past one it lies beyond). The first place where it fits whole; else the widest stretch, never narrower than its
 * widest word (`widest`): a word wider than every stretch goes where it fits, whole.
 */
export function labelRoom(from: number, to: number, bars: number[], barW: number, natural: number,
                          widest: number): { at: number; width: number } {
  let best = { at: from, width: -Infinity };
  let x = from;
  for (let k = 0; k <= bars.length; k++) {
    const bx = k < bars.length ? bars[k] : Infinity;
    if (bx + barW <= x - 2) continue;
    const room = Math.min(bx - 2, to) - x;
    if (room >= natural) return { at: x, width: natural };
    if (room > best.width) best = { at: x, width: room };
    if (bx >= to) break;
    x = Math.max(x, bx + barW + 6);
  }
  if (best.width >= widest) return best;
  return { at: pastBars(from, widest, bars, barW), width: widest };
}

/** Where a label `width` wide starts at `from`, or beyond the bars in its way (as `labelRoom` keeps clear of them). */
export function pastBars(from: number, width: number, bars: number[], barW: number): number {
  let x = from;
  for (const bx of bars) if (bx < x + width + 2 && bx + barW > x - 2) x = bx + barW + 6;
  return x;
}
