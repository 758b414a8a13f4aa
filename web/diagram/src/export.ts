// Standalone SVG, PNG and PDF of the drawn diagram.
import type { Layout } from './layout';
import { Face, Widths, assignFaces, covers, faceFor, faceStyle, missingMessage } from './glyphs';
import { joinArabic } from './joining';
import { SCREEN_FAMILY, fixText } from './pdf-text';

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
  return '<?xml version="1.0" encoding="UTF-8"?>\n' + xmlSafe(new XMLSerializer().serializeToString(clone));
}

// Characters XML does not allow (controls, U+FFFE, U+FFFF, halves of a surrogate pair) would make
// the file unreadable, and with it the PNG and the PDF made from it: each is written as U+FFFD,
// which every face the exports use has, so the text still shows where one stood.
const NOT_XML = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
function xmlSafe(xml: string): string {
  return xml.replace(NOT_XML, '\uFFFD');
}

// The largest PNG the page makes: the canvas it is drawn on holds no more.
export const PNG_MAX_SIDE = 16000, PNG_MAX_PIXELS = 120e6;

export async function exportPngFrom(svgText: string, L: Layout): Promise<string> {
  // two pixels to a unit where the image stays within the limit, fewer down to one; a drawing
  // that needs less than one would come out smaller than the screen shows it and is refused
  const scale = Math.min(2, PNG_MAX_SIDE / L.width, PNG_MAX_SIDE / L.height, Math.sqrt(PNG_MAX_PIXELS / (L.width * L.height)));
  if (scale < 1) {
    const n = (v: number) => Math.ceil(v).toLocaleString('en-US');
    throw new ExportRefusal(`The diagram is too large for a PNG image: it is ${n(L.width)} × ${n(L.height)} pixels, and a PNG ` +
      `image is at most ${n(PNG_MAX_SIDE)} pixels wide and high (${n(PNG_MAX_PIXELS / 1e6)} million pixels in all). ` +
      'Export it as PDF or SVG, which hold the whole diagram.');
  }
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
  const faces = assignFaces(el, fonts, fallback, screenWidths());
  if (faces.missing.length) throw new ExportRefusal(missingMessage(faces.missing));
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;left:-100000px;top:0;visibility:hidden';
  host.appendChild(document.importNode(el, true));
  document.body.appendChild(host);
  try {
    // Arabic letters take the forms the screen joins them in, where the face that prints them has those
    const faceOf = (run: Element) => {
      const attr = (name: string) => run.closest(`[${name}]`)?.getAttribute(name) ?? '';
      const family = attr('font-family');
      const style = attr('font-weight') === '700' ? (attr('font-style') === 'italic' ? 'bolditalic' : 'bold') : attr('font-style') === 'italic' ? 'italic' : 'normal';
      return family === fallback?.family ? fallback : faceFor(fonts as Face[], family, style);
    };
    fixText(host.firstChild as SVGSVGElement, (text, run, before, after) => {
      const face = faceOf(run);
      return face ? joinArabic(text, cp => covers(face.coverage, cp), before, after) : text;
    }, run => {
      const marks = faceOf(run)?.spacingMarks;
      return cp => !!marks && covers(marks, cp);
    });
    const pages = pdfPages(L);
    const first = pages[0];
    const pdf = new jsPDF({ orientation: first.w > first.h ? 'l' : 'p', unit: 'pt', format: [first.w, first.h], compress: true });
    // every text comes in the order it is seen, each stretch of one direction placed on its own:
    // the PDF step must not turn any round again
    const write = pdf.text.bind(pdf);
    pdf.text = (text: unknown, x: number, y: number, options?: object, ...rest: unknown[]) =>
      write(text, x, y, { ...options, isInputVisual: true, isOutputVisual: true, isInputRtl: false, isOutputRtl: false }, ...rest);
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
    const drawn = host.firstChild as SVGSVGElement;
    if (pages.length === 1) {
      await pdf.svg(drawn, { x: 0, y: 0, width: L.width, height: L.height });
    } else {
      // each page gets the parts of the drawing that reach into it, placed so that its piece shows
      const boxes = pageBoxes(drawn, L);
      for (const [i, page] of pages.entries()) {
        if (i > 0) pdf.addPage([page.w, page.h], page.w > page.h ? 'l' : 'p');
        const piece = drawn.cloneNode(true) as SVGSVGElement;
        const all = Array.from(piece.querySelectorAll('*'));
        for (const [k, b] of boxes) {
          if (b.bottom < page.y || b.top > page.y + page.h || b.right < page.x || b.left > page.x + page.w) all[k].remove();
        }
        host.appendChild(piece);
        try {
          await pdf.svg(piece, { x: L.minX - page.x, y: L.minY - page.y, width: L.width, height: L.height });
        } finally {
          piece.remove();
        }
      }
    }
    return pdf.output('datauristring');
  } finally {
    host.remove();
  }
}

/** Widths of characters as the page's canvas measures them: in a face the PDF embeds, and in the
 *  font an element of the drawing shows on screen (where the browser may draw a character its
 *  face lacks in a face of its own choice). */
function screenWidths(): Widths | undefined {
  const ctx = document.createElement('canvas').getContext('2d');
  if (!ctx) return undefined;
  const seen = new Map<string, number>();
  const width = (ch: string, font: string) => {
    const key = `${font}|${ch}`;
    let w = seen.get(key);
    if (w === undefined) { ctx.font = font; w = ctx.measureText(ch).width; seen.set(key, w); }
    return w;
  };
  const font = (family: string, weight: string | number, italic: boolean, generic = '') =>
    `${italic ? 'italic ' : ''}${weight} 100px ${SCREEN_FAMILY[family] ?? "'DejaVu Sans'"}${generic}`;
  return {
    face: (ch, f) => width(ch, font(f.family, /bold/.test(f.style) ? 700 : f.family === 'orvintasanslight' ? 300 : 400, /italic/.test(f.style))),
    // the screen draws a character its face lacks in the face its generic family gives
    screen: (ch, el) => {
      const family = el.closest('[font-family]')?.getAttribute('font-family') ?? '';
      const weight = family === 'orvintasanslight' ? 300 : el.closest('[font-weight]')?.getAttribute('font-weight') === '700' ? 700 : 400;
      const generic = /mono/.test(family) ? ', monospace' : /serif/.test(family) ? ', serif' : ', sans-serif';
      return width(ch, font(family, weight, el.closest('[font-style]')?.getAttribute('font-style') === 'italic', generic));
    },
  };
}

// No page of a PDF is more than this many units wide or high: a larger drawing is printed on
// several pages, at full size, rather than cut off.
export const PDF_MAX_PAGE = 14400;

type PdfPage = { x: number; y: number; w: number; h: number };

/** The pages a drawing prints on, in the drawing's units: one where it fits, else strips of at most
 *  `PDF_MAX_PAGE` from top to bottom (and from left to right in each), cut between messages, notes
 *  and the other rows, and between participants (beside the labels of messages and notes where
 *  there is room), so that each of those is whole on one page where one can hold it. */
export function pdfPages(L: Layout, most = PDF_MAX_PAGE): PdfPage[] {
  // `busy` holds what is kept whole; `texts` what is cut as little as can be among the places that
  // keep `busy` whole
  const cut = (from: number, size: number, busy: [number, number][], texts: [number, number][] = []) => {
    // the stretches `busy` covers, overlapping ones joined
    const covered: [number, number][] = [];
    for (const [top, bottom] of [...busy].sort((a, b) => a[0] - b[0])) {
      const last = covered[covered.length - 1];
      if (last && top < last[1]) last[1] = Math.max(last[1], bottom); else covered.push([top, bottom]);
    }
    const cuts = [from];
    let at = from;
    const end = from + size;
    while (end - at > most) {
      const limit = at + most;
      // the last place up to the limit that lies between rows
      const across = covered.find(([top, bottom]) => top < limit && bottom > limit);
      let best = across ? across[0] : limit;
      // a row taller than half a page is cut where the page ends
      if (best - at < most / 2) best = limit;
      else if (texts.length) {
        // of the places between rows in the page's last half (the ends of rows and texts), the one
        // through the least text (the last of those)
        const lo = at + most / 2;
        const near = texts.filter(([top, bottom]) => bottom > lo && top < best);
        const free = (x: number) => !covered.some(([top, bottom]) => top < x && bottom > x);
        const through = (x: number) => near.reduce((n, [top, bottom]) => n + (top < x && bottom > x ? bottom - top : 0), 0);
        let fewest = through(best), pick = best;
        for (const x of [...near.flat(), ...covered.flat()]) {
          if (x < lo || x > best || !free(x)) continue;
          const n = through(x);
          if (n < fewest || (n === fewest && x > pick)) { fewest = n; pick = x; }
        }
        best = pick;
      }
      cuts.push(best);
      at = best;
    }
    cuts.push(end);
    return cuts;
  };
  const rows: [number, number][] = [];
  const row = (top: number, bottom: number) => { if (bottom > top) rows.push([top - 2, bottom + 2]); };
  for (const b of L.participants) {
    row(b.headTop, b.headTop + b.h);
    if (b.footer) row(b.footTop ?? b.lifeBottom, (b.footTop ?? b.lifeBottom) + b.h);
  }
  if (L.title) row(L.title.y, L.title.y + L.title.text.height);
  for (const it of L.items) {
    switch (it.k) {
      case 'message': {
        const low = Math.max(it.y, it.y + (it.slant ?? 0), it.self?.y2 ?? -Infinity, it.ty + it.text.height);
        row(Math.min(it.ty, it.y) - 6, low + 6);
        break;
      }
      case 'note': case 'ref': case 'legend': case 'menu': row(it.y, it.y + it.h); break;
      case 'divider': case 'newpage': row(it.y - it.text.height / 2 - 6, it.y + it.text.height / 2 + 6); break;
      case 'delay': row(it.y, it.y + it.h); break;
      case 'group': row(it.y, it.y + it.label.height + 8); break;
      case 'pagetext': row(it.y - it.text.height, it.y + it.text.height); break;
      default: break;
    }
  }
  // across, the pages are cut between participants, and where there is room, beside the texts
  // of messages and notes rather than through them
  const cols: [number, number][] = [], texts: [number, number][] = [];
  for (const b of L.participants) if (b.w > 0) cols.push([b.cx - b.w / 2 - 2, b.cx + b.w / 2 + 2]);
  for (const it of L.items) {
    if (it.k === 'message' && it.text.width > 0) {
      const left = it.anchor === 'middle' ? it.tx - it.text.width / 2 : it.tx;
      texts.push([left - 2, left + it.text.width + 2]);
    } else if (it.k === 'note') texts.push([it.x - 2, it.x + it.w + 2]);
  }
  const ys = cut(L.minY, L.height, rows);
  const xs = cut(L.minX, L.width, cols, texts);
  const pages: PdfPage[] = [];
  for (let i = 0; i + 1 < ys.length; i++) {
    for (let j = 0; j + 1 < xs.length; j++) pages.push({ x: xs[j], y: ys[i], w: xs[j + 1] - xs[j], h: ys[i + 1] - ys[i] });
  }
  return pages;
}

/** Where each drawn element of a drawing on the page lies, in the drawing's units, by its index
 *  among the drawing's elements: texts as a whole, no group (its parts tell) and nothing that
 *  only describes. */
function pageBoxes(root: SVGSVGElement, L: Layout): [number, DOMRect][] {
  const frame = root.getBoundingClientRect();
  const sx = L.width / (frame.width || L.width), sy = L.height / (frame.height || L.height);
  const out: [number, DOMRect][] = [];
  Array.from(root.querySelectorAll('*')).forEach((el, k) => {
    const name = el.localName;
    if (name === 'g' || name === 'svg' || name === 'tspan' || name === 'textPath' || el.closest('defs, clipPath, marker, pattern, mask, linearGradient, radialGradient, symbol')) return;
    if (el.parentElement?.closest('text')) return;
    const r = el.getBoundingClientRect();
    if (!r.width && !r.height) return;
    out.push([k, new DOMRect(L.minX + (r.left - frame.left) * sx, L.minY + (r.top - frame.top) * sy, r.width * sx, r.height * sy)]);
  });
  return out;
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
