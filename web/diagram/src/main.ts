// The diagram page: receives texts and settings from the app, draws them, zooms and exports.
import { parse } from './parse';
import { Layout, Measure, Theme, defaultTheme, layout } from './layout';
import { render } from './render';
import { toDom } from './vnode';
import { Diagram, ParseError } from './model';
import { exportPdfFrom, exportPngFrom, exportSvgText } from './export';

const w = window as any;
const container = document.getElementById('diagram') as HTMLElement;
const banner = document.getElementById('error-banner') as HTMLElement;
const emptyState = document.getElementById('empty-state') as HTMLElement;
const root = document.documentElement;

// ---------- page state the app reads or writes
w.previousContent = w.previousContent ?? '';
w.currentZoom = 1.0;
if (w.showNumberedSignals === undefined) w.showNumberedSignals = false;
if (w.numberedSignalsStyle === undefined) w.numberedSignalsStyle = 'squareBrackets';
if (w.renderMonochrome === undefined) w.renderMonochrome = false;
if (w.renderInvertedBlackAndWhite === undefined) w.renderInvertedBlackAndWhite = false;
if (w.themeOverrideSkinparams === undefined) w.themeOverrideSkinparams = false;

const settings: Record<string, unknown> = {};
let zoomChosen = false;
let lastGood: { diagram: Diagram; text: string } | null = null;
let lastLayout: Layout | null = null;
let lastKey = '';
let svg: SVGSVGElement | null = null;

function guard<T extends (...a: any[]) => any>(name: string, fn: T): T {
  return ((...args: any[]) => {
    try {
      const r = fn(...args);
      if (r && typeof r.then === 'function') {
        return r.catch((e: unknown) => { console.error(`${name} failed:`, e); return ''; });
      }
      return r;
    } catch (e) {
      console.error(`${name} failed:`, e);
      return undefined;
    }
  }) as T;
}

// ---------- text measuring (canvas, cached)
const canvas = document.createElement('canvas').getContext('2d')!;
const widthCache = new Map<string, number>();
let fontKey = '';
const measure: Measure = (text, size, bold, italic, mono) => {
  if (!text) return 0;
  const key = `${size}|${bold ? 1 : 0}${italic ? 1 : 0}${mono ? 1 : 0}|${text}`;
  let v = widthCache.get(key);
  if (v === undefined) {
    const th = currentTheme;
    const weight = bold ? 700 : th.fontWeight;
    const style = italic || th.fontStyle === 'italic' ? 'italic' : 'normal';
    canvas.font = `${style} ${weight} ${size}px ${mono ? 'monospace' : th.fontFamily}`;
    v = canvas.measureText(text).width;
    if (widthCache.size > 20000) widthCache.clear();
    widthCache.set(key, v);
  }
  return v;
};

// ---------- theme: custom properties and settings object
let currentTheme: Theme = { ...defaultTheme };

function cssVar(name: string): string {
  return (root.style.getPropertyValue(name) || getComputedStyle(root).getPropertyValue(name)).trim();
}
function num(v: unknown, fallback: number): number {
  const n = typeof v === 'number' ? v : parseFloat(String(v ?? ''));
  return Number.isFinite(n) ? n : fallback;
}

function readTheme(): Theme {
  const s = settings;
  // A value that is one quoted name loses its quotes; a stack such as "Times New Roman", serif
  // keeps them, or its first name would be left with one stray quote.
  const family = cssVar('--description-font-family').replace(/^"([^"]*)"$/, '$1') || defaultTheme.fontFamily;
  const weight = num(cssVar('--description-font-weight'), 400);
  const thickness = num(cssVar('--signal-line-thickness'), num(s.signalLineThickness, 1.5));
  const t: Theme = {
    fontSize: num(cssVar('--description-font-size'), num(s.descriptionFontSize, 14)),
    fontFamily: family,
    fontWeight: weight,
    fontStyle: cssVar('--description-font-style') === 'italic' ? 'italic' : 'normal',
    participantPadding: num(cssVar('--participant-padding'), num(s.participantPadding, 12)),
    notePadding: num(cssVar('--note-description-padding'), num(s.noteDescriptionPadding, 6)),
    lineThickness: thickness,
    arrowheadSize: num(s.signalArrowheadSize, 8),
    selfEndOffset: num(cssVar('--self-end-bottom'), selfOffset(thickness)),
    showNumbers: !!w.showNumberedSignals,
    numberStyle: String(w.numberedSignalsStyle ?? 'squareBrackets'),
    noteStyle: String(s.noteStyle ?? 'folded') === 'default' ? 'default' : 'folded',
  };
  const key = `${t.fontFamily}|${t.fontWeight}|${t.fontStyle}`;
  if (key !== fontKey) { widthCache.clear(); fontKey = key; }
  return t;
}

function selfOffset(t: number): number {
  return t < 2 ? -6 : t < 2.5 ? -7 : t < 3 ? -8 : t < 3.5 ? -10 : t < 4 ? -11 : -12;
}

// settings-object keys that also have a custom property
const SETTING_VARS: Record<string, [string, 'px' | '']> = {
  timelineColor: ['--timeline-color', ''],
  noteDescriptionPadding: ['--note-description-padding', 'px'],
  noteBackgroundColor: ['--note-bg-color', ''],
  noteFontColor: ['--note-font-color', ''],
  noteBorderWidth: ['--note-border-width', 'px'],
  noteBorderColor: ['--note-border-color', ''],
  participantPadding: ['--participant-padding', 'px'],
  participantBackgroundColor: ['--participant-bg-color', ''],
  participantFontColor: ['--participant-font-color', ''],
  participantBorderColor: ['--participant-border-color', ''],
  participantBorderWidth: ['--participant-border-width', 'px'],
  signalLineColor: ['--signal-line-color', ''],
  signalLineThickness: ['--signal-line-thickness', 'px'],
  signalArrowheadColor: ['--signal-arrowhead-color', ''],
  activationboxbgcolor: ['--activation-bg-color', ''],
  activatebordercolor: ['--activation-border-color', ''],
  activateborderthickness: ['--activation-border-width', 'px'],
  descriptionFontSize: ['--description-font-size', 'px'],
};

function setTimelineOpacity(v: unknown) {
  const n = num(v, 1);
  let el = document.getElementById('timeline-opacity-style');
  if (!el) {
    el = document.createElement('style');
    el.id = 'timeline-opacity-style';
    document.head.appendChild(el);
  }
  el.textContent = `.msd-container .line svg { opacity: ${n} !important; }`;
}

// The app writes custom properties directly; redraw when one that changes sizes moves.
new MutationObserver(() => scheduleRedraw())
  .observe(root, { attributes: true, attributeFilter: ['style'] });

let redrawQueued = false;
function scheduleRedraw() {
  if (redrawQueued) return;
  redrawQueued = true;
  requestAnimationFrame(() => { redrawQueued = false; try { redraw(); } catch (e) { console.error('redraw failed:', e); } });
}

function setVars(pairs: [string, string][]) {
  for (const [k, v] of pairs) root.style.setProperty(k, v);
}

// ---------- drawing
function showError(errors: ParseError[]) {
  document.body.classList.toggle('has-error', errors.length > 0);
  if (!errors.length) { banner.hidden = true; banner.textContent = ''; return; }
  const first = errors[0];
  const more = errors.length > 1 ? ` (and ${errors.length - 1} more)` : '';
  banner.textContent = `Line ${first.line + 1}: ${first.message}${more}`;
  banner.hidden = false;
}

function draw(text: string, force = false) {
  const theme = readTheme();
  currentTheme = theme;
  const key = JSON.stringify([text, theme, w.renderMonochrome, w.renderInvertedBlackAndWhite, w.themeOverrideSkinparams]);
  if (!force && key === lastKey && svg) return;
  const { diagram, errors } = parse(text);
  showError(errors);
  if (errors.length) {
    // keep the last good drawing; redraw it only when the settings changed
    if (lastGood && (!svg || force)) mount(lastGood.diagram, theme);
    lastKey = '';
    return;
  }
  lastKey = key;
  if (!text.trim()) {
    lastGood = null;
    if (svg) { svg.remove(); svg = null; }
    lastLayout = null;
    emptyState.hidden = false;
    return;
  }
  lastGood = { diagram, text };
  mount(diagram, theme);
}

function mount(diagram: Diagram, theme: Theme) {
  currentTheme = theme;
  const L = layout(diagram, theme, measure);
  const tree = render(L, {
    overrideSkin: !!w.themeOverrideSkinparams,
    monochrome: !!w.renderMonochrome,
    inverted: !!w.renderInvertedBlackAndWhite,
  });
  const el = toDom(tree) as SVGSVGElement;
  lastLayout = L;
  emptyState.hidden = true;
  applyZoomTo(el);
  if (svg && svg.parentNode === container) container.replaceChild(el, svg);
  else { container.textContent = ''; container.appendChild(el); }
  svg = el;
}

function redraw() {
  if (typeof w.previousContent === 'string' && (w.previousContent || svg)) draw(w.previousContent, true);
}

// ---------- zoom
function initZoom() {
  if (zoomChosen) return;
  const d = Number(w.defaultZoomLevel);
  if (Number.isFinite(d) && d > 0) { w.currentZoom = clampZoom(d) / 100; zoomChosen = true; }
}
function clampZoom(percent: number) { return Math.min(500, Math.max(10, percent)); }
function applyZoomTo(el: SVGSVGElement | null) {
  if (!el || !lastLayout) return;
  const z = Number(w.currentZoom) || 1;
  el.setAttribute('width', String(Math.round(lastLayout.width * z)));
  el.setAttribute('height', String(Math.round(lastLayout.height * z)));
}
function setZoomPercent(percent: number) {
  const p = Number(percent);
  if (!Number.isFinite(p)) return;
  zoomChosen = true;
  w.currentZoom = clampZoom(p) / 100;
  applyZoomTo(svg);
}

function post(name: string, body: unknown) {
  try {
    const h = w.webkit?.messageHandlers?.[name];
    if (h && typeof h.postMessage === 'function') h.postMessage(body);
  } catch (e) { console.error(`posting ${name} failed:`, e); }
}

window.addEventListener('wheel', (ev: WheelEvent) => {
  if (!ev.ctrlKey && !ev.metaKey) return;
  ev.preventDefault();
  try {
    initZoom();
    const current = Math.round((Number(w.currentZoom) || 1) * 100);
    const rounded = Math.round(current / 10) * 10;
    const next = ev.deltaY < 0 ? Math.min(300, rounded + 10) : Math.max(50, rounded - 10);
    if (next === current) return;
    setZoomPercent(next);
    post('zoomLevelHandler', { zoomLevel: next });
  } catch (e) { console.error('zoom failed:', e); }
}, { passive: false });

container.addEventListener('click', (ev) => {
  try {
    const target = (ev.target as Element).closest?.('[data-line]');
    if (!target || !container.contains(target)) return;
    const line = Number(target.getAttribute('data-line'));
    if (Number.isInteger(line) && line >= 0) post('lineHighlightHandler', { type: 'highlightLine', lineIndex: line });
  } catch (e) { console.error('click failed:', e); }
});

// ---------- functions the app calls
w.receiveContent = guard('receiveContent', (text: unknown) => {
  initZoom();
  const s = typeof text === 'string' ? text : text == null ? '' : String(text);
  w.previousContent = s;
  draw(s);
});
// Another document is about to be shown: nothing drawn for the previous one may stay on screen
// or be exported for it.
w.beginDocument = guard('beginDocument', () => {
  lastGood = null;
  lastKey = '';
  lastLayout = null;
  if (svg) { svg.remove(); svg = null; }
});
w.renderDiagram = w.receiveContent;
w.updateChart = w.receiveContent;

w.receiveAST = guard('receiveAST', (ast: any) => {
  const diagram = toDiagram(ast);
  if (!diagram) { showError([{ line: 0, message: 'the diagram data could not be read' }]); return; }
  initZoom();
  showError([]);
  lastGood = { diagram, text: '' };
  lastKey = '';
  mount(diagram, readTheme());
});

function toDiagram(ast: any): Diagram | null {
  const d = ast && typeof ast === 'object' ? (ast.diagram && typeof ast.diagram === 'object' ? ast.diagram : ast) : null;
  if (!d || !Array.isArray(d.participants) || !Array.isArray(d.events)) return null;
  const parts = d.participants.filter((p: any) => p && typeof p.id === 'string').map((p: any) => ({
    id: p.id, label: typeof p.label === 'string' ? p.label : p.id, kind: typeof p.kind === 'string' ? p.kind : 'participant',
    line: Number.isInteger(p.line) ? p.line : 0, color: typeof p.color === 'string' ? p.color : undefined,
    box: Number.isInteger(p.box) ? p.box : undefined, createdAt: Number.isInteger(p.createdAt) ? p.createdAt : undefined,
  }));
  const known = new Set(['message', 'activate', 'deactivate', 'destroy', 'note', 'group', 'else', 'end', 'divider', 'delay', 'space', 'ref']);
  const events = d.events.filter((e: any) => e && known.has(e.type)).map((e: any) => ({
    ...e, line: Number.isInteger(e.line) ? e.line : 0,
    text: typeof e.text === 'string' ? e.text : e.text === undefined ? undefined : String(e.text),
    targets: Array.isArray(e.targets) ? e.targets.map(String) : e.targets,
  }));
  return {
    notation: d.notation === 'plantuml' ? 'plantuml' : 'mermaid',
    title: typeof d.title === 'string' ? d.title : undefined,
    participants: parts, boxes: Array.isArray(d.boxes) ? d.boxes : [], events,
    skin: d.skin && typeof d.skin === 'object' ? d.skin : {}, autonumber: !!d.autonumber,
    hideFootbox: !!d.hideFootbox,
  };
}

w.setZoomLevel = guard('setZoomLevel', (percent: number) => { setZoomPercent(percent); });
w.getCurrentZoomLevel = guard('getCurrentZoomLevel', () => { initZoom(); return Number(w.currentZoom) || 1; });
w.resetZoom = guard('resetZoom', () => {
  const d = Number(w.defaultZoomLevel);
  setZoomPercent(Number.isFinite(d) && d > 0 ? d : 100);
});

w.setShowNumberedSignals = guard('setShowNumberedSignals', (on: unknown) => {
  w.showNumberedSignals = on === true || on === 'true' || on === 1;
  scheduleRedraw();
});
w.setNumberedSignalsStyle = guard('setNumberedSignalsStyle', (style: unknown) => {
  w.numberedSignalsStyle = typeof style === 'string' ? style : 'squareBrackets';
  scheduleRedraw();
});

w.updateThemeSettings = guard('updateThemeSettings', (obj: unknown) => {
  if (!obj || typeof obj !== 'object') return;
  const o = obj as Record<string, unknown>;
  const pairs: [string, string][] = [];
  for (const k of Object.keys(o)) {
    const v = o[k];
    if (typeof v !== 'string' && typeof v !== 'number' && typeof v !== 'boolean') continue;
    settings[k] = v;
    const cv = SETTING_VARS[k];
    if (cv && (typeof v === 'string' || typeof v === 'number') && safeCssValue(String(v))) {
      pairs.push([cv[0], typeof v === 'number' ? `${v}${cv[1]}` : v]);
    }
  }
  if ('timelineOpacity' in o) setTimelineOpacity(o.timelineOpacity);
  if ('signalLineThickness' in o) pairs.push(['--self-end-bottom', `${selfOffset(num(o.signalLineThickness, 1.5))}px`]);
  if ('showNumberedSignals' in o) w.showNumberedSignals = o.showNumberedSignals === true;
  if ('numberedSignalsStyle' in o && typeof o.numberedSignalsStyle === 'string') w.numberedSignalsStyle = o.numberedSignalsStyle;
  if ('descriptionFontFamily' in o && typeof o.descriptionFontFamily === 'string') {
    const stack = FONT_STACKS[o.descriptionFontFamily];
    if (stack) pairs.push(['--description-font-family', stack]);
  }
  if ('descriptionFontStyle' in o && typeof o.descriptionFontStyle === 'string') {
    const [style, weight] = fontStyle(o.descriptionFontStyle);
    pairs.push(['--description-font-style', style], ['--description-font-weight', String(weight)]);
  }
  setVars(pairs);
  scheduleRedraw();
});

function safeCssValue(v: string) { return !/[;{}<>]/.test(v); }

const FONT_STACKS: Record<string, string> = {
  system: "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif",
  helveticaNeue: "'Helvetica Neue', Helvetica, Arial, sans-serif",
  menlo: "'Menlo', Monaco, Consolas, 'Liberation Mono', 'Courier New', monospace",
  courierNew: "'Courier New', Courier, monospace",
  sfMono: "'SFMono-Regular', 'SF Mono', Menlo, Monaco, Consolas, 'Liberation Mono', 'Courier New', monospace",
  monaco: "'Monaco', monospace",
  andaleMono: "'Andale Mono', monospace",
  consolas: "'Consolas', monospace",
  lucidaGrande: "'Lucida Grande', 'Lucida Sans Unicode', sans-serif",
  georgia: "'Georgia', serif",
  avenir: "'Avenir', 'Avenir Next', sans-serif",
  timesNewRoman: "'Times New Roman', Times, serif",
};
function fontStyle(name: string): [string, number] {
  switch (name) {
    case 'light': return ['normal', 300];
    case 'medium': return ['normal', 500];
    case 'semibold': return ['normal', 600];
    case 'bold': return ['normal', 700];
    case 'italic': return ['italic', 400];
    default: return ['normal', 400];
  }
}

w.applyDescriptionFontSettings = guard('applyDescriptionFontSettings', (obj: any) => {
  if (!obj || typeof obj !== 'object') return;
  const pairs: [string, string][] = [];
  const size = num(obj.fontSize, NaN);
  if (Number.isFinite(size) && size > 0) pairs.push(['--description-font-size', `${size}px`]);
  if (typeof obj.fontFamily === 'string' && obj.fontFamily.trim() && safeCssValue(obj.fontFamily)) {
    pairs.push(['--description-font-family', FONT_STACKS[obj.fontFamily] ?? obj.fontFamily]);
  }
  if (typeof obj.fontStyle === 'string') {
    const [style, weight] = fontStyle(obj.fontStyle);
    pairs.push(['--description-font-style', style], ['--description-font-weight', String(weight)]);
  }
  setVars(pairs);
  scheduleRedraw();
});

w.setMacOSTheme = guard('setMacOSTheme', (theme: unknown) => {
  const dark = theme === 'dark';
  document.body.classList.toggle('dark', dark);
  root.style.colorScheme = dark ? 'dark' : 'light';
});

// ---------- export
w.exportSvg = guard('exportSvg', () => (svg && lastLayout ? exportSvgText(svg, lastLayout) : ''));
w.exportPng = guard('exportPng', async () => (svg && lastLayout ? exportPngFrom(exportSvgText(svg, lastLayout), lastLayout) : ''));
w.exportPdf = guard('exportPdf', async () => (svg && lastLayout ? exportPdfFrom(exportSvgText(svg, lastLayout), lastLayout) : ''));

// for tests and tools
w.__diagram = { parse, layout: () => lastLayout, redraw: () => redraw() };

// defaults when the page is opened on its own
setTimelineOpacity(1);
if (w.previousContent) w.receiveContent(w.previousContent);
else emptyState.hidden = false;
