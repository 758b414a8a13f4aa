// The diagram page: receives texts and settings from the app, draws them, zooms and exports.
import { parse } from './parse';
import { IncrementalParser } from './incremental';
import { Layout, Measure, Theme, defaultTheme, documentFont, layout } from './layout';
import { RenderCache, render } from './render';
import { ScreenDrawing } from './screen';
import { IdleWarmUp } from './warmup';
import { Diagram, ParseError } from './model';
import { ExportRefusal, exportPdfFrom, exportPngFrom, exportSvgText } from './export';
import { textCuts, withLeftOut } from './leftout';
import { safeColor } from './text';
import { offerLinks } from './links';
import { MAX_MESSAGES, limitDiagram } from './limit';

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
let lastKey = '', lastText = '';
const screen = new ScreenDrawing(container, () => Number(w.currentZoom) || 1);
const links = offerLinks(container);

function guard<T extends (...a: any[]) => any>(name: string, fn: T): T {
  return ((...args: any[]) => {
    try {
      const r = fn(...args);
      if (r && typeof r.then === 'function') {
        // a refused export tells the app why; any other failure gives nothing
        return r.catch((e: unknown) => {
          if (e instanceof ExportRefusal) throw e;
          console.error(`${name} failed:`, e);
          return '';
        });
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
const widthCaches = new Map<string, Map<string, number>>();
let widthCache = new Map<string, number>();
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

// The stylesheet's defaults are read once: asking for computed styles on every drawing would
// make the browser restyle the whole previous drawing first.
const sheetDefaults = new Map<string, string>();
function cssVar(name: string): string {
  const own = root.style.getPropertyValue(name);
  if (own) return own.trim();
  let v = sheetDefaults.get(name);
  if (v === undefined) { v = getComputedStyle(root).getPropertyValue(name).trim(); sheetDefaults.set(name, v); }
  return v;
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
  return t;
}

/** The theme texts are measured with from now on: each font keeps its own widths. */
function useTheme(t: Theme) {
  currentTheme = t;
  const key = `${t.fontFamily}|${t.fontWeight}|${t.fontStyle}`;
  if (key === fontKey) return;
  fontKey = key;
  let cache = widthCaches.get(key);
  if (!cache) {
    if (widthCaches.size >= 4) widthCaches.clear();
    cache = new Map();
    widthCaches.set(key, cache);
  }
  widthCache = cache;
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

// Colour custom properties the app may write; each must hold a plain colour.
const SETTING_COLOR_VARS = new Set([
  '--html-bg-color', ...Object.values(SETTING_VARS).map(v => v[0]).filter(name => name.endsWith('-color')),
]);
const COLOR_VARS = ['--text-color', '--frame-color', '--frame-tab-color', ...SETTING_COLOR_VARS];

/**
 * A colour of the settings as the settings window reads it, so the drawing shows the colour the
 * window shows whatever form the text is stored in: blanks at the ends and every "#" left out,
 * the hexadecimal number at the start is RRGGBB when six characters are left and RRGGBBAA when
 * eight are. Any other text (#RGB, a colour name, rgb(…), a byte-order mark in front) is no
 * colour to the window, which shows its default: the default is drawn.
 */
function settingColor(v: unknown): string | undefined {
  if (typeof v !== 'string') return undefined;
  // the blanks the window trims: not JavaScript's own set, which also takes U+FEFF
  const trimmed = v.replace(/^[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+|[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+$/g, '');
  if (/^#(?:[0-9a-f]{6}|[0-9a-f]{8})$/i.test(trimmed)) return trimmed;
  const digits = trimmed.replace(/#/g, '');
  const lead = /^(?:0x(?=[0-9a-f]))?([0-9a-f]+)/i.exec(digits);
  if (!lead || (digits.length !== 6 && digits.length !== 8)) return undefined;
  const n = parseInt(lead[1].slice(-8), 16);
  return '#' + n.toString(16).padStart(digits.length, '0').toUpperCase();
}

const colorFor = (name: string, v: unknown) => (SETTING_COLOR_VARS.has(name) ? settingColor(v) : safeColor(v));

// A value that is not a plain colour (a url(), an expression) is removed before anything is drawn
// with it; a setting's colour in a form the settings window reads but CSS does not is rewritten.
function dropBadColorVars() {
  for (const name of COLOR_VARS) {
    const raw = root.style.getPropertyValue(name);
    // a setting's colour is read as the window reads it, which trims fewer characters than trim()
    const v = SETTING_COLOR_VARS.has(name) ? raw : raw.trim();
    if (!v.trim()) continue;
    const c = colorFor(name, v);
    if (!c) {
      root.style.removeProperty(name);
      console.warn(`${name}: “${v.slice(0, 80)}” is not a colour; the default is used`);
    } else if (c !== v) {
      root.style.setProperty(name, c);
    }
  }
}

// The app writes custom properties directly; redraw when one that changes sizes moves.
new MutationObserver(() => { dropBadColorVars(); scheduleRedraw(); })
  .observe(root, { attributes: true, attributeFilter: ['style'] });

let redrawQueued = false;
function scheduleRedraw() {
  if (redrawQueued) return;
  redrawQueued = true;
  requestAnimationFrame(() => { redrawQueued = false; try { redraw(); } catch (e) { failed(e); } });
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
  banner.dataset.line = String(first.line);
  banner.textContent = `Line ${first.line + 1}: ${first.message}${more}`;
  banner.hidden = false;
}

// Whatever goes wrong while drawing ends in the banner; the last drawing stays on screen.
function failed(e: unknown) {
  console.error('drawing failed:', e);
  lastKey = '';
  screen.forget();  // what is on screen may be half updated: the next drawing starts afresh
  let reason = 'unknown error';
  try { reason = e instanceof Error ? e.message : String(e); } catch { /* keep the generic reason */ }
  document.body.classList.add('has-error');
  banner.textContent = `The diagram could not be drawn: ${reason}`;
  banner.hidden = false;
}

// Where the time of the last drawing went (ms), for the benchmarks.
const timings = { startedAt: 0, parse: 0, layout: 0, svg: 0, mount: 0, total: 0, paintedAt: 0, draws: 0 };
const now = () => performance.timeOrigin + performance.now();

const reader = new IncrementalParser();

function draw(text: string, force = false) {
  try { drawText(text, force); } catch (e) { failed(e); }
  try { links.refresh(); } catch (e) { console.error('links failed:', e); }
}

function drawText(text: string, force: boolean) {
  const theme = readTheme();
  // the text is compared as it is: copying a long one into a key costs more than the comparison
  const key = JSON.stringify([theme, w.renderMonochrome, w.renderInvertedBlackAndWhite, w.themeOverrideSkinparams]);
  if (!force && key === lastKey && text === lastText && (screen.svg || !text.trim())) return;
  const t0 = now();
  timings.startedAt = t0;
  // an edit is read again only from the checkpoint before it to where the reading meets the last one
  const { diagram, errors } = reader.parse(text, MAX_MESSAGES);
  timings.parse = now() - t0;
  showError(errors);
  lastKey = key;
  lastText = text;
  if (!text.trim()) {
    lastGood = null;
    screen.clear();
    lastLayout = null;
    // the hint only for a document known to be empty, not while the app has yet to send one
    emptyState.hidden = !documentGiven;
    return;
  }
  // A line that cannot be read costs only that line: the rest is drawn. With nothing readable
  // at all, the last good drawing stays.
  emptyState.hidden = true;
  if (errors.length && !diagram.participants.length) {
    if (lastGood && (!screen.svg || force)) mount(lastGood.diagram, theme);
    return;
  }
  if (!errors.length) lastGood = { diagram, text };
  showError(errors.concat(mount(diagram, theme)));
  timings.total = now() - t0;
  warmUp.offer(rehearse, timings.total);
}

/** Draws the text as a key would change it and back, within one task so nothing of it is painted. */
function rehearse() {
  const text = lastText;
  // only while the screen shows the drawing of that text (not a model, another document or a failure)
  if (!text.trim() || !screen.svg || !lastKey) return;
  const kept = { ...timings };
  try {
    // a blank line at the end changes nothing drawn, but takes every step a key takes
    draw(text + '\n');
  } finally {
    draw(text);
    Object.assign(timings, kept);
  }
}

/** Draws a diagram; gives the notices about what it left out (the part of a huge diagram, colours). */
function mount(whole: Diagram, theme: Theme): ParseError[] {
  let t = now();
  const { diagram, notices } = limitDiagram(whole);
  // the document's own font, unless the app's settings win over the document's
  const font = w.themeOverrideSkinparams ? undefined : documentFont(diagram, theme.fontFamily);
  if (font) theme = { ...theme, fontFamily: font };
  useTheme(theme);
  // what is left out (the part of a huge diagram, texts drawn in part) is said in the banner and at the drawing's
  // end, which every export holds
  const drawn = layout(diagram, theme, measure);
  const cuts = notices.concat(textCuts(drawn)).sort((a, b) => a.line - b.line);
  const size = Math.min(72, Math.max(6, Number(theme.fontSize) || 14));
  const L = withLeftOut(drawn, cuts, Math.max(6, Math.round(size * 0.8)), measure);
  const dropped: ParseError[] = [];
  timings.layout = now() - t; t = now();
  const opts = { overrideSkin: !!w.themeOverrideSkinparams, monochrome: !!w.renderMonochrome, inverted: !!w.renderInvertedBlackAndWhite };
  const tree = render(L, { ...opts, dropped }, renderCache);
  timings.svg = now() - t; t = now();
  lastLayout = L;
  emptyState.hidden = true;
  // pieces equal to the ones on screen are kept as they are, so an edit redraws only what it
  // changed and the browser restyles and repaints only that
  screen.show(tree, L);
  timings.mount = now() - t;
  timings.draws++;
  notePaint();
  return cuts.concat(dropped.sort((a, b) => a.line - b.line));
}

const renderCache: RenderCache = { context: '', messages: [] };
const warmUp = new IdleWarmUp(40);

let paintPending = false;
function notePaint() {
  if (paintPending) return;
  paintPending = true;
  requestAnimationFrame(() => setTimeout(() => { paintPending = false; timings.paintedAt = now(); }, 0));
}

function redraw() {
  if (typeof w.previousContent === 'string' && (w.previousContent || screen.svg)) draw(w.previousContent);
}

// ---------- zoom
function initZoom() {
  if (zoomChosen) return;
  const d = Number(w.defaultZoomLevel);
  if (Number.isFinite(d) && d > 0) { w.currentZoom = clampZoom(d) / 100; zoomChosen = true; }
}
function clampZoom(percent: number) { return Math.min(500, Math.max(10, percent)); }
function setZoomPercent(percent: number) {
  const p = Number(percent);
  if (!Number.isFinite(p)) return;
  zoomChosen = true;
  w.currentZoom = clampZoom(p) / 100;
  screen.applyZoom();
  screen.follow();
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

// scrolling or resizing brings in the pieces of a tall drawing that come into view
const follow = () => { try { screen.follow(); } catch (e) { console.error('scrolling failed:', e); } };
window.addEventListener('scroll', follow, { passive: true });
window.addEventListener('resize', follow);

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

// The text the app last relayed, with its number. The app then sends only what the next edit
// changed, against that number and length; a change made against anything else is refused
// (null), and the app sends the text whole.
let relayed: { number: number; text: string } | null = null;
// Whether the app has sent a document's text: until then an empty text means none has come yet.
let documentGiven = false;
w.receiveRelayedText = guard('receiveRelayedText', (number: unknown, text: unknown) => {
  const s = typeof text === 'string' ? text : '';
  documentGiven = true;
  relayed = Number.isSafeInteger(number) ? { number: number as number, text: s } : null;
  w.receiveContent(s);
  return relayed ? relayed.number : null;
});
w.receiveRelayedChange = guard('receiveRelayedChange',
  (baseNumber: unknown, baseLength: unknown, start: unknown, removed: unknown, inserted: unknown, number: unknown) => {
    const base = relayed;
    if (!base || base.number !== baseNumber || base.text.length !== baseLength || typeof inserted !== 'string'
        || !Number.isSafeInteger(number) || !Number.isSafeInteger(start) || !Number.isSafeInteger(removed)) return null;
    const from = start as number, count = removed as number;
    if (from < 0 || count < 0 || from + count > base.text.length) return null;
    const text = base.text.slice(0, from) + inserted + base.text.slice(from + count);
    relayed = { number: number as number, text };
    w.receiveContent(text);
    return relayed.number;
  });
// Another document is about to be shown: nothing drawn for the previous one may stay on screen
// or be exported for it.
w.beginDocument = guard('beginDocument', () => {
  // its text comes next
  documentGiven = true;
  lastGood = null;
  lastKey = '';
  lastLayout = null;
  screen.clear();
});
w.renderDiagram = w.receiveContent;
w.updateChart = w.receiveContent;

w.receiveAST = guard('receiveAST', (ast: any) => {
  const diagram = toDiagram(ast);
  if (!diagram) { showError([{ line: 0, message: 'the diagram data could not be read' }]); return; }
  initZoom();
  lastGood = { diagram, text: '' };
  lastKey = '';
  try { showError(mount(diagram, readTheme())); } catch (e) { failed(e); }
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
    if (cv && cv[0].endsWith('-color')) {
      const c = colorFor(cv[0], v);
      if (c) pairs.push([cv[0], c]);
      else {
        root.style.removeProperty(cv[0]);
        console.warn(`${k}: “${String(v).slice(0, 80)}” is not a colour; the default is used`);
      }
    } else if (cv && (typeof v === 'string' || typeof v === 'number') && safeCssValue(String(v))) {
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

// The face that draws each family of the settings' menu, as the menu names it: only faces the
// setup installs, so what is picked is what is drawn (and what the PDF embeds).
const FONT_STACKS: Record<string, string> = {
  system: "'DejaVu Sans', sans-serif",
  helveticaNeue: "'Liberation Sans', sans-serif",
  menlo: "'DejaVu Sans Mono', monospace",
  courierNew: "'Liberation Mono', monospace",
  sfMono: "'DejaVu Sans Mono', monospace",
  monaco: "'DejaVu Sans Mono', monospace",
  andaleMono: "'DejaVu Sans Mono', monospace",
  consolas: "'DejaVu Sans Mono', monospace",
  lucidaGrande: "'DejaVu Sans', sans-serif",
  georgia: "'DejaVu Serif', serif",
  avenir: "'DejaVu Sans', sans-serif",
  timesNewRoman: "'Liberation Serif', serif",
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
// an export holds every piece of the drawing, also those not on screen
const exportText = (L: Layout) => screen.withWholeDrawing(el => exportSvgText(el, L));
w.exportSvg = guard('exportSvg', () => (screen.svg && lastLayout ? exportText(lastLayout) : ''));
w.exportPng = guard('exportPng', async () => (screen.svg && lastLayout ? exportPngFrom(exportText(lastLayout), lastLayout) : ''));
w.exportPdf = guard('exportPdf', async () => (screen.svg && lastLayout ? exportPdfFrom(exportText(lastLayout), lastLayout) : ''));

// for tests and tools
w.__diagram = { parse, layout: () => lastLayout, redraw: () => redraw(), rehearse: () => rehearse(), timings, shownRange: () => screen.shownRange() };

// defaults when the page is opened on its own
setTimelineOpacity(1);
if (w.previousContent) w.receiveContent(w.previousContent);
