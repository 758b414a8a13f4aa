// Which pieces of a drawing go on screen, and how to bring a layer on screen in line with new ones.
import type { VNode } from './vnode';

/** The pieces of each layer of the drawing that lie within the rows `range` (all of them without one). */
export function shownPieces(tree: VNode, range: [number, number] | null): (VNode | string)[][] {
  return tree.children.map(c => {
    const kids = typeof c === 'string' ? [] : c.children;
    if (!range) return kids;
    const [top, bottom] = range;
    return kids.filter(p => typeof p === 'string' || !p.span || (p.span[1] >= top && p.span[0] <= bottom));
  });
}

/** At position `at` of a layer, remove `remove` pieces, then insert the new pieces `from` to `to`. */
export interface Edit { at: number; remove: number; from: number; to: number }

/**
 * The edits that turn a layer's pieces `prev` into `next` (both as markup, in drawing order). A
 * scroll slides the shown part: pieces leave at one end of the moving run and come in at the other;
 * an edit of the text replaces a run in between. All three are found without comparing every pair.
 */
export function layerEdits(prev: string[], next: string[]): Edit[] {
  const edits: Edit[] = [];
  const cur = prev.slice();
  let a = 0;
  const extend = () => { while (a < cur.length && a < next.length && cur[a] === next[a]) a++; };
  extend();
  if (a < cur.length && a < next.length) {
    const k = cur.indexOf(next[a], a + 1);
    if (k > 0) {
      // the pieces before the one that now comes first have scrolled out
      edits.push({ at: a, remove: k - a, from: a, to: a });
      cur.splice(a, k - a);
    } else {
      const j = next.indexOf(cur[a], a + 1);
      if (j > 0) {
        // pieces have scrolled in before the one that came first
        edits.push({ at: a, remove: 0, from: a, to: j });
        cur.splice(a, 0, ...next.slice(a, j));
      }
    }
    extend();
  }
  const last = cur.length - 1, nextLast = next.length - 1;
  if (last >= a && nextLast >= a && cur[last] !== next[nextLast]) {
    const k = next.lastIndexOf(cur[last]);
    if (k >= a) {
      // pieces have scrolled in after the one that came last
      edits.push({ at: cur.length, remove: 0, from: k + 1, to: next.length });
      cur.push(...next.slice(k + 1));
    } else {
      const j = cur.lastIndexOf(next[nextLast]);
      if (j >= a) {
        // the pieces after the one that now comes last have scrolled out
        edits.push({ at: j + 1, remove: cur.length - j - 1, from: 0, to: 0 });
        cur.length = j + 1;
      }
    }
  }
  let b = 0;
  while (b < cur.length - a && b < next.length - a && cur[cur.length - 1 - b] === next[next.length - 1 - b]) b++;
  const remove = cur.length - b - a, to = next.length - b;
  if (remove > 0 || to > a) edits.push({ at: a, remove, from: a, to });
  return edits;
}

/** Applies edits to an array the way the page applies them to a layer's children. */
export function applyEdits<T>(prev: T[], next: T[], edits: Edit[]): T[] {
  const out = prev.slice();
  for (const e of edits) out.splice(e.at, e.remove, ...next.slice(e.from, e.to));
  return out;
}
