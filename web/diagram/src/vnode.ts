// A tiny element tree: the renderer builds it, the page mounts it as DOM, tests and tools print it.
export interface VNode {
  tag: string;
  attrs: Record<string, string | number>;
  children: (VNode | string)[];
  /** the rows of the drawing a top-level piece covers (top and bottom); a piece without one spans all of it */
  span?: [number, number];
}

export function h(tag: string, attrs: Record<string, string | number | undefined | null | false> = {},
                  children: (VNode | string | null | undefined | false)[] = []): VNode {
  const a: Record<string, string | number> = {};
  for (const k in attrs) { const v = attrs[k]; if (v !== undefined && v !== null && v !== false) a[k] = v; }
  let kids = children as (VNode | string)[];
  for (let i = 0; i < children.length; i++) {
    const c = children[i];
    if (c === null || c === undefined || c === false) {
      kids = children.filter((x): x is VNode | string => x !== null && x !== undefined && x !== false);
      break;
    }
  }
  return { tag, attrs: a, children: kids };
}

/** A node built only when something first reads it: most pieces of a tall drawing never go on screen. */
export function deferred(build: () => VNode): VNode {
  let node: VNode | null = null;
  const get = () => (node ??= build());
  return {
    get tag() { return get().tag; },
    get attrs() { return get().attrs; },
    get children() { return get().children; },
  } as VNode;
}

const SVG_NS = 'http://www.w3.org/2000/svg';

/** Builds real SVG elements; texts become text nodes, never markup. */
export function toDom(node: VNode, doc: Document = document): SVGElement {
  const el = doc.createElementNS(SVG_NS, node.tag) as SVGElement;
  for (const k in node.attrs) el.setAttribute(k, String(node.attrs[k]));
  for (const c of node.children) el.appendChild(typeof c === 'string' ? doc.createTextNode(c) : toDom(c, doc));
  return el;
}

const ESC = /[&<>"]/;
const escChar = (c: string) => (c === '&' ? '&amp;' : c === '<' ? '&lt;' : c === '>' ? '&gt;' : '&quot;');
const esc = (s: string) => (ESC.test(s) ? s.replace(/[&<>"]/g, escChar) : s);

export function toXml(node: VNode): string {
  let s = '<' + node.tag;
  const attrs = node.attrs;
  for (const k in attrs) {
    const v = attrs[k];
    s += ' ' + k + '="' + (typeof v === 'number' ? String(v) : esc(v)) + '"';
  }
  const kids = node.children;
  if (!kids.length) return s + '/>';
  s += '>';
  for (let i = 0; i < kids.length; i++) {
    const c = kids[i];
    s += typeof c === 'string' ? esc(c) : toXml(c);
  }
  return s + '</' + node.tag + '>';
}

export function collectText(node: VNode | string): string {
  return typeof node === 'string' ? node : node.children.map(collectText).join(node.tag === 'text' ? '\n' : '');
}
