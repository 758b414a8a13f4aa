// A tiny element tree: the renderer builds it, the page mounts it as DOM, tests and tools print it.
export interface VNode { tag: string; attrs: Record<string, string | number>; children: (VNode | string)[] }

export function h(tag: string, attrs: Record<string, string | number | undefined | null | false> = {},
                  children: (VNode | string | null | undefined | false)[] = []): VNode {
  const a: Record<string, string | number> = {};
  for (const k in attrs) { const v = attrs[k]; if (v !== undefined && v !== null && v !== false) a[k] = v; }
  return { tag, attrs: a, children: children.filter((c): c is VNode | string => c !== null && c !== undefined && c !== false) };
}

const SVG_NS = 'http://www.w3.org/2000/svg';

/** Builds real SVG elements; texts become text nodes, never markup. */
export function toDom(node: VNode, doc: Document = document): SVGElement {
  const el = doc.createElementNS(SVG_NS, node.tag) as SVGElement;
  for (const k in node.attrs) el.setAttribute(k, String(node.attrs[k]));
  for (const c of node.children) el.appendChild(typeof c === 'string' ? doc.createTextNode(c) : toDom(c, doc));
  return el;
}

const esc = (s: string) => s.replace(/[&<>"]/g, c => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]!));

export function toXml(node: VNode): string {
  let s = '<' + node.tag;
  for (const k in node.attrs) s += ` ${k}="${esc(String(node.attrs[k]))}"`;
  if (!node.children.length) return s + '/>';
  s += '>';
  for (const c of node.children) s += typeof c === 'string' ? esc(c) : toXml(c);
  return s + `</${node.tag}>`;
}

export function collectText(node: VNode | string): string {
  return typeof node === 'string' ? node : node.children.map(collectText).join(node.tag === 'text' ? '\n' : '');
}
