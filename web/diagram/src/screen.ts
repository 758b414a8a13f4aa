// The drawing on screen. A tall drawing is put on screen only around the part in view: the SVG
// keeps its full size, so the page scrolls over all of it, and scrolling or zooming brings in the
// pieces that come into view. An edit then rebuilds and repaints only what is near the view, even
// when it moves every message (a label that becomes the widest between two lifelines).
import { drawIcons } from './icons';
import type { Layout } from './layout';
import { layerEdits, shownPieces } from './pieces';
import { VNode, toDom, toXml } from './vnode';

// Below this many pieces the whole drawing goes on screen.
const WINDOW_MIN_PIECES = 400;

interface View { top: number; bottom: number; margin: number }

/** The rows to put on screen for a view: it and its margin above and below; null for all of them. */
const around = (v: View | null): [number, number] | null => (v ? [v.top - v.margin, v.bottom + v.margin] : null);

export class ScreenDrawing {
  svg: SVGSVGElement | null = null;
  private tree: VNode | null = null;
  private layout: Layout | null = null;
  /** the markup of the pieces on screen, layer by layer; null when the next drawing starts afresh */
  private layers: string[][] | null = null;
  /** the rows on screen; null when the whole drawing is */
  private range: [number, number] | null = null;
  private readonly markup = new WeakMap<VNode, string>();
  /** where the drawing starts on the page (px from the top of the document) and the window's height,
   *  measured when the page is laid out anyway (a scroll, a resize), so a drawing never makes the
   *  browser lay out the page before its time */
  private measured: { pageTop: number; viewHeight: number } | null = null;
  /** whether the drawing has pieces enough to be put on screen only around the view */
  private many = false;

  constructor(private readonly container: HTMLElement, private readonly zoom: () => number) {}

  /** Puts a new drawing on screen, replacing only the pieces that differ from the ones there. */
  show(tree: VNode, L: Layout) {
    this.tree = tree;
    this.layout = L;
    let pieces = 0;
    for (const c of tree.children) if (typeof c !== 'string') pieces += c.children.length;
    this.many = pieces >= WINDOW_MIN_PIECES;
    this.put(around(this.view()));
  }

  /** After a scroll, a resize or a zoom: brings in what came into view. */
  follow() {
    const L = this.layout;
    if (!this.tree || !L || !this.svg || this.svg.parentNode !== this.container) return;
    this.measured = null;
    const view = this.view();
    if (!view || !this.range) {
      if (view || this.range) this.put(around(view));
      return;
    }
    // once the view comes within half the margin of an end of what is on screen (short of the
    // drawing's own end), the part around it is put there afresh
    const [top, bottom] = this.range;
    const half = view.margin / 2;
    if ((view.top < top + half && top > L.minY) || (view.bottom > bottom - half && bottom < L.minY + L.height)) {
      this.put(around(view));
    }
  }

  /** What is on screen may not be what was last put there: the next drawing replaces it whole. */
  forget() { this.layers = null; }

  clear() {
    if (this.svg) { this.svg.remove(); this.svg = null; }
    this.measured = null;
    this.tree = null;
    this.layout = null;
    this.layers = null;
    this.range = null;
  }

  /** Runs `fn` with all of the drawing on screen (an export reads every piece's style), then puts
   *  back the part in view. Nothing is painted in between. */
  withWholeDrawing<T>(fn: (svg: SVGSVGElement) => T): T {
    if (!this.range || !this.tree) return fn(this.svg!);
    const range = this.range;
    this.put(null);
    try { return fn(this.svg!); } finally { this.put(range); }
  }

  /** Whether only a part of the drawing is on screen, and which rows (for tests and benchmarks). */
  shownRange(): [number, number] | null { return this.range; }

  private put(range: [number, number] | null) {
    const tree = this.tree!;
    const shown = shownPieces(tree, range);
    const layers = shown.map(l => l.map(p => (typeof p === 'string' ? toXml({ tag: 'tspan', attrs: {}, children: [p] }) : this.markupOf(p))));
    if (!this.svg || this.svg.parentNode !== this.container || !this.layers || !this.patch(tree, shown, layers)) {
      // one string parsed by the browser in one go is far cheaper than building elements one by one
      this.container.innerHTML = this.wholeMarkup(tree, layers);
      this.svg = this.container.firstElementChild as SVGSVGElement;
    }
    this.layers = layers;
    this.range = range;
    this.applyZoom();
    drawIcons(this.svg!);
  }

  applyZoom() {
    const el = this.svg, L = this.layout;
    if (!el || !L) return;
    const z = this.zoom();
    const width = String(Math.round(L.width * z)), height = String(Math.round(L.height * z));
    if (el.getAttribute('width') !== width) el.setAttribute('width', width);
    if (el.getAttribute('height') !== height) el.setAttribute('height', height);
  }

  /** The rows in view and a screenful's rows to keep above and below them; null when the whole
   *  drawing goes on screen. */
  private view(): View | null {
    const L = this.layout!;
    const z = this.zoom();
    if (!this.many) return null;
    if (!this.measured) {
      const onScreen = this.svg && this.svg.parentNode === this.container ? this.svg : this.container;
      this.measured = {
        pageTop: onScreen.getBoundingClientRect().top + window.scrollY,
        viewHeight: window.innerHeight || document.documentElement.clientHeight || 800,
      };
    }
    const { pageTop, viewHeight } = this.measured;
    if (L.height * z <= viewHeight * 4) return null;
    // a notice shown or hidden above the drawing since moves it by less than the screenful kept around the view
    const top = pageTop - window.scrollY;
    return { top: L.minY - top / z, bottom: L.minY + (viewHeight - top) / z, margin: viewHeight / z };
  }

  // pieces kept from the last drawing keep their markup
  private markupOf(node: VNode): string {
    let s = this.markup.get(node);
    if (s === undefined) { s = toXml(node); this.markup.set(node, s); }
    return s;
  }

  private wholeMarkup(tree: VNode, layers: string[][]): string {
    const open = (n: VNode) => toXml({ tag: n.tag, attrs: n.attrs, children: [''] }).replace(/<\/[^<]*$/, '');
    let s = open(tree);
    tree.children.forEach((c, i) => { const g = c as VNode; s += open(g) + layers[i].join('') + `</${g.tag}>`; });
    return s + `</${tree.tag}>`;
  }

  /** Brings the drawing on screen in line with a new one by replacing only the changed pieces of
   *  each layer; false when too much changed for that to pay. */
  private patch(tree: VNode, shown: (VNode | string)[][], layers: string[][]): boolean {
    const el = this.svg!;
    const prevLayers = this.layers!;
    if (el.children.length !== layers.length) return false;
    const plans = [];
    let changed = 0, total = 0;
    for (let i = 0; i < layers.length; i++) {
      if (el.children[i].childNodes.length !== prevLayers[i].length) return false;
      const edits = layerEdits(prevLayers[i], layers[i]);
      for (const e of edits) changed += e.to - e.from;
      total += layers[i].length;
      plans.push(edits);
    }
    if (changed > 200 && changed > total / 3) return false;
    for (const k in tree.attrs) {
      if (k === 'width' || k === 'height') continue;  // set by the zoom
      const v = String(tree.attrs[k]);
      if (el.getAttribute(k) !== v) el.setAttribute(k, v);
    }
    plans.forEach((edits, i) => {
      const layer = el.children[i];
      for (const e of edits) {
        for (let j = e.at + e.remove - 1; j >= e.at; j--) layer.removeChild(layer.childNodes[j]);
        if (e.to <= e.from) continue;
        const frag = document.createDocumentFragment();
        for (let j = e.from; j < e.to; j++) {
          const c = shown[i][j];
          frag.appendChild(typeof c === 'string' ? document.createTextNode(c) : toDom(c));
        }
        layer.insertBefore(frag, layer.childNodes[e.at] ?? null);
      }
    });
    return true;
  }
}
