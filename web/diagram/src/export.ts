// Standalone SVG, PNG and PDF of the drawn diagram.
import type { Layout } from './layout';
import { Face, assignFaces, faceFor, faceStyle, missingMessage } from './glyphs';
import { fixText } from './pdf-text';

const PROPS = [
  'fill', 'stroke', 'stroke-width', 'stroke-dasharray', 'stroke-linecap', 'stroke-linejoin', 'opacity', 'fill-opacity',
  'stroke-opacity', 'font-family', 'font-size', 'font-weight', 'font-style', 'text-decoration', 'visibility',
];
const SVG_NS = 'http://www.w3.org/2000/svg';

/** Copies the resolved styles onto a clone so the SVG draws the same without the page's stylesheet. */
export function exportSvgText(live: SVGSVGElement, L: Layout): string {
  const clone = live.cloneNode(true) as SVGSVGElement;
  const src = [live, ...Array.from(live.querySelectorAll('*'))];
  const dst = [clone, ...Array.from(clone.querySelectorAll('*'))];
  for (let i = 0; i < src.length; i++) {
    const cs = getComputedStyle(src[i]);
    const el = dst[i];
    const parts: string[] = [];
    for (const p of PROPS) {
      let v = cs.getPropertyValue(p);
      if (!v) continue;
      if (p === 'text-decoration') {
        // the underline a pointed-at message shows is a hint of the page, not part of the drawing
        v = cs.getPropertyValue('text-decoration-line');
        if (!v || v === 'none' || src[i].classList.contains('message-text')) continue;
        // a wave goes with it, after the shorthand that would reset it (its colour is the run's fill)
        parts.push(`${p}:${v}`);
        const style = cs.getPropertyValue('text-decoration-style');
        if (style && style !== 'solid') parts.push(`text-decoration-style:${style}`);
        continue;
      }
      parts.push(`${p}:${v}`);
    }
    if (el.tagName === 'text') parts.push(`white-space:pre`);
    el.setAttribute('style', parts.join(';'));
    el.removeAttribute('class');
  }
  clone.querySelectorAll('.hit').forEach(e => e.remove());
  for (const el of Array.from(clone.querySelectorAll('rect'))) {
    if ((el.getAttribute('style') ?? '').includes('fill:rgba(0, 0, 0, 0)') && !el.getAttribute('stroke')) {
      if (!(el.getAttribute('style') ?? '').match(/stroke:(?!none)/)) el.remove();
    }
  }
  clone.setAttribute('width', String(L.width));
  clone.setAttribute('height', String(L.height));
  clone.setAttribute('xmlns', SVG_NS);
  const bgColor = getComputedStyle(live).backgroundColor;
  const bg = document.createElementNS(SVG_NS, 'rect');
  bg.setAttribute('x', String(L.minX)); bg.setAttribute('y', String(L.minY));
  bg.setAttribute('width', String(L.width)); bg.setAttribute('height', String(L.height));
  const pageBg = bgColor && bgColor !== 'rgba(0, 0, 0, 0)' ? bgColor :
    getComputedStyle(document.documentElement).getPropertyValue('--html-bg-color').trim() || '#ffffff';
  bg.setAttribute('style', `fill:${pageBg};stroke:none`);
  clone.insertBefore(bg, clone.firstChild);
  return '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(clone);
}

export async function exportPngFrom(svgText: string, L: Layout): Promise<string> {
  let scale = 2;
  const maxSide = 16000, maxArea = 120e6;
  scale = Math.min(scale, maxSide / L.width, maxSide / L.height, Math.sqrt(maxArea / (L.width * L.height)));
  const img = new Image();
  img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svgText);
  await img.decode();
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(L.width * scale));
  canvas.height = Math.max(1, Math.round(L.height * scale));
  const ctx = canvas.getContext('2d')!;
  ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
  return canvas.toDataURL('image/png');
}

/** An export that would lose what the screen shows: refused, with the reason for the user. */
export class ExportRefusal extends Error {}

const scripts = new Map<string, Promise<any>>();
/** Runs a script of the page's bundle once; gives the value it leaves in `window[name]`. */
function loadScript(file: string, name: string): Promise<any> {
  const w = window as any;
  if (w[name]) return Promise.resolve(w[name]);
  let p = scripts.get(file);
  if (!p) {
    p = new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = new URL(file, document.baseURI).href;
      s.onload = () => (w[name] ? resolve(w[name]) : reject(new Error(`${file} did not load`)));
      s.onerror = () => { scripts.delete(file); reject(new Error(`${file} could not be loaded`)); };
      document.head.appendChild(s);
    });
    scripts.set(file, p);
  }
  return p;
}

export async function exportPdfFrom(svgText: string, L: Layout): Promise<string> {
  const { jsPDF, fonts, fallback } = await loadScript('diagram-pdf.js', '__orvintaPdf');
  const doc = new DOMParser().parseFromString(svgText, 'image/svg+xml');
  const el = doc.documentElement as unknown as SVGSVGElement;
  if (el.nodeName !== 'svg') throw new Error('export produced no SVG');
  // svg2pdf reads styles from attributes; move the inline style declarations there
  for (const node of [el, ...Array.from(el.querySelectorAll('*'))]) {
    const st = node.getAttribute('style');
    if (!st) continue;
    for (const decl of st.split(';')) {
      const i = decl.indexOf(':');
      if (i < 0) continue;
      const k = decl.slice(0, i).trim(), v = decl.slice(i + 1).trim();
      if (k && v && k !== 'white-space') node.setAttribute(k, pdfValue(k, v));
    }
    node.removeAttribute('style');
    // upright light sans text prints in the extra light face, as the screen draws it; the
    // face is that family's regular one
    if (node.getAttribute('font-weight') === '300') {
      if (node.getAttribute('font-family') === 'orvintasans' && node.getAttribute('font-style') !== 'italic') {
        node.setAttribute('font-family', 'orvintasanslight');
      }
      node.setAttribute('font-weight', '400');
    }
  }
  // svg2pdf takes an element's opacity in place of its parents' (a group's, the timeline
  // opacity on the lifelines' nested <svg>) where the screen multiplies them: each element
  // gets the product
  const compound = (node: Element, outer: number) => {
    const own = Number(node.getAttribute('opacity') ?? 1);
    const opacity = outer * (Number.isFinite(own) ? own : 1);
    if (opacity !== 1 || node.hasAttribute('opacity')) node.setAttribute('opacity', String(opacity));
    for (const child of Array.from(node.children)) compound(child, opacity);
  };
  compound(el, 1);
  const faces = assignFaces(el, fonts, fallback);
  if (faces.missing.length) throw new ExportRefusal(missingMessage(faces.missing));
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;left:-100000px;top:0;visibility:hidden';
  host.appendChild(document.importNode(el, true));
  document.body.appendChild(host);
  try {
    fixText(host.firstChild as SVGSVGElement);
    const pdf = new jsPDF({ orientation: L.width > L.height ? 'l' : 'p', unit: 'pt', format: [L.width, L.height], compress: true });
    // embed only the faces the drawing uses; a family without a slanted face prints slanted text
    // upright rather than in another family
    const used = new Set<string>(['orvintasans normal']);
    for (const node of [el, ...Array.from(el.querySelectorAll('text, tspan'))]) {
      const family = node.getAttribute('font-family');
      if (family) used.add(`${family} ${faceStyle(node)}`);
    }
    const list = fonts as (Face & { data: string })[];
    const added = new Set<string>();
    for (const key of used) {
      const [family, style] = key.split(' ');
      const f = faceFor(list, family, style);
      if (!f) continue;
      if (!added.has(f.file)) { pdf.addFileToVFS(f.file, f.data); added.add(f.file); }
      pdf.addFont(f.file, family, style);
      // the PDF names each face after its file (DejaVuSerif-Italic), so a reader tells them apart
      pdf.getFont(family, style).fontName = f.file.replace(/\.ttf$/, '');
    }
    if (faces.fallbackUsed) {
      pdf.addFileToVFS(fallback.file, await loadScript('diagram-pdf-fallback.js', '__orvintaPdfFallback'));
      pdf.addFont(fallback.file, fallback.family, 'normal');
    }
    await pdf.svg(host.firstChild as Element, { x: 0, y: 0, width: L.width, height: L.height });
    return pdf.output('datauristring');
  } finally {
    host.remove();
  }
}

/** The embedded font family for a screen font stack, and the weights (light, regular, bold) and slants it has. */
function pdfValue(k: string, v: string): string {
  if (k === 'font-family') {
    // the Liberation faces the settings offer print as themselves
    const first = v.split(',')[0].trim().replace(/^['"]|['"]$/g, '').toLowerCase();
    if (first === 'liberation sans') return 'orvintalibsans';
    if (first === 'liberation serif') return 'orvintalibserif';
    if (first === 'liberation mono') return 'orvintalibmono';
    return /mono|courier|menlo|consolas|monaco/i.test(v) ? 'orvintamono' :
      /georgia|times|serif/i.test(v.replace(/sans-serif/gi, '')) ? 'orvintaserif' : 'orvintasans';
  }
  if (k === 'font-weight') {
    return (v === 'bold' || v === 'bolder' || Number(v) >= 600) ? '700' : (v === 'lighter' || Number(v) <= 300) ? '300' : '400';
  }
  if (k === 'font-style') return /italic|oblique/.test(v) ? 'italic' : 'normal';
  if (k === 'fill' || k === 'stroke' || k === 'stop-color' || k === 'color') return pdfColor(v);
  return v;
}

let colorReader: CanvasRenderingContext2D | null | undefined;
/** A colour as the PDF step reads it with its opacity: the PDF step takes rgba(…) but drops the
 *  opacity of other forms (#RRGGBBAA, #RGBA, hsla(…)), so every colour goes in as the canvas
 *  writes it, "#rrggbb" or "rgba(r, g, b, a)". Anything that is no colour (none, url(…)) stays. */
function pdfColor(v: string): string {
  if (/^(none|currentcolor|inherit)$/i.test(v) || /^url\(/i.test(v)) return v;
  if (colorReader === undefined) colorReader = document.createElement('canvas').getContext('2d');
  if (!colorReader) return v;
  // a text the canvas does not take leaves the colour set before it: two different ones tell
  colorReader.fillStyle = '#000000';
  colorReader.fillStyle = v;
  const read = String(colorReader.fillStyle);
  colorReader.fillStyle = '#ffffff';
  colorReader.fillStyle = v;
  return read === String(colorReader.fillStyle) ? read : v;
}
