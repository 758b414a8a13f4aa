// Turns a layout into an SVG element tree. Colours come from CSS custom properties through classes;
// colours written in the document are set inline so they win.
import { Diagram, Head, ParseError, Participant } from './model';
import { CELL_PAD, Item, Layout, PBox, TextBlock, skinValue } from './layout';
import { RichLine, safeColor } from './text';
import { linkTitle, offeredAddress } from './links';
import { VNode, deferred, h } from './vnode';

export interface RenderOptions {
  /** app settings win over the document's skinparam values */
  overrideSkin?: boolean;
  monochrome?: boolean;
  inverted?: boolean;
  /** receives a notice, with its line, for each colour of the document left out of the drawing */
  dropped?: ParseError[];
}

const r1 = (n: number) => Math.round(n * 10) / 10;

type MessageItem = Extract<Item, { k: 'message' }>;

/** What one drawing leaves for the next: messages drawn the same way again reuse their pieces. */
export interface RenderCache { context: string; messages: { item: MessageItem; node: VNode; backKey: string }[] }

export function render(L: Layout, opts: RenderOptions = {}, cache?: RenderCache): VNode {
  const d = L.diagram;
  const t = L.theme;
  // several diagrams of one file: each drawn with its own settings, one below the other
  const parts = L.parts ?? [L];
  // everything besides the item itself that a message's drawing depends on
  const context = cache ? JSON.stringify([opts, t, parts.map(p => p.diagram.skin), d.notation]) : '';
  const previous = cache && cache.context === context ? cache.messages : [];
  const drawnMessages: RenderCache['messages'] = [];
  const drawn = parts.map(p => drawPart(p, opts, previous, drawnMessages));
  const layer = (k: keyof PartLayers) => drawn.flatMap(x => x[k]);

  const mono = opts.monochrome || opts.inverted || /^(true|reverse)$/i.test(d.skin['monochrome'] ?? '');
  const own = opts.overrideSkin || mono ? {} : ownColors(d, opts.dropped);
  const classes = ['msd-diagram', d.notation, mono ? 'mono' : '', opts.inverted || /^reverse$/i.test(d.skin['monochrome'] ?? '') ? 'inverted' : '',
    own.theme ? `theme-${own.theme}` : '', own.theme || own.back || own.font ? 'own-colors' : '']
    .filter(Boolean).join(' ');
  if (cache) { cache.context = context; cache.messages = drawnMessages; }

  // the document's background and text colour reach every piece drawn in the page's own colours
  const colors = [own.back && `background:${own.back};--html-bg-color:${own.back};--frame-tab-color:${own.back}`,
    own.font && `--text-color:${own.font};--participant-font-color:${own.font};--note-font-color:${own.font}`].filter(Boolean);
  const fontStyle = `font-family:${t.fontFamily.replace(/[;{}<>]/g, '')};font-size:${t.fontSize}px;` +
    `font-weight:${t.fontWeight};font-style:${t.fontStyle === 'italic' ? 'italic' : 'normal'}` + colors.map(c => ';' + c).join('');
  return h('svg', {
    xmlns: 'http://www.w3.org/2000/svg', class: classes, viewBox: `${L.minX} ${L.minY} ${L.width} ${L.height}`,
    width: L.width, height: L.height, style: fontStyle,
  }, [
    d.accTitle ? h('title', {}, [d.accTitle]) : null,
    d.accDescr ? h('desc', {}, [d.accDescr]) : null,
    h('g', { class: 'layer-back' }, layer('back')),
    h('g', { class: 'layer-lines' }, layer('lines')),
    h('g', { class: 'layer-frames' }, layer('frames')),
    h('g', { class: 'layer-activations' }, layer('acts')),
    h('g', { class: 'layer-frame-labels' }, layer('frameLabels')),
    h('g', { class: 'layer-front' }, layer('front')),
    h('g', { class: 'layer-participants' }, layer('heads')),
  ]);
}

/** The colours a document gives its whole drawing: its background, its text, a Mermaid-style theme (dark, forest). */
function ownColors(d: Diagram, dropped?: ParseError[]): { back?: string; font?: string; theme?: 'dark' | 'forest' } {
  const color = (key: string) => {
    const v = d.skin[key];
    if (v === undefined) return undefined;
    const c = safeColor(v);
    if (c === undefined) dropped?.push({ line: d.skinLines?.[key] ?? 0, message: `“${clip(v)}” is not a colour; drawn without it` });
    return c;
  };
  const theme = d.notation === 'mermaid' ? /^(dark|forest)$/i.exec(d.skin['theme'] ?? '')?.[1].toLowerCase() : undefined;
  return { back: color('backgroundcolor'), font: color('defaultfontcolor'), theme: theme as 'dark' | 'forest' | undefined };
}

/** The pieces of one drawing, by the layer they go into. */
interface PartLayers { back: VNode[]; lines: VNode[]; frames: VNode[]; acts: VNode[]; frameLabels: VNode[]; front: VNode[]; heads: VNode[] }

/** Draws one diagram's layout; messages drawn as in `previous` take their pieces from there. */
function drawPart(L: Layout, opts: RenderOptions, previous: RenderCache['messages'], drawnMessages: RenderCache['messages']): PartLayers {
  const d = L.diagram;
  const t = L.theme;
  const useSkin = !opts.overrideSkin;
  const skin = (...k: string[]) => (useSkin ? skinValue(d, ...k) : undefined);
  // Every colour the document gives passes here on its way into a style attribute.
  const seen = new Set<string>();
  const paint = (v: unknown, line: number | undefined): string | undefined => {
    if (v === undefined || v === null || v === '') return undefined;
    const c = safeColor(v);
    const key = `${line}|${String(v)}`;
    if (c === undefined && opts.dropped && !seen.has(key)) {
      seen.add(key);
      opts.dropped.push({ line: line ?? 0, message: `“${clip(String(v))}” is not a colour; drawn without it` });
    }
    return c;
  };
  const skinColor = (...keys: string[]): string | undefined => {
    if (!useSkin) return undefined;
    for (const k of keys) if (d.skin[k] !== undefined) return paint(d.skin[k], d.skinLines?.[k]);
    return undefined;
  };
  const round = parseFloat(skin('roundcorner') ?? '');
  const rx = Number.isFinite(round) ? Math.min(40, Math.max(0, round / 2)) : 4;
  const arrowThickness = parseFloat(skin('arrowthickness', 'sequencearrowthickness') ?? '');
  const arrowColor = skinColor('arrowcolor', 'sequencearrowcolor');
  const arrowFontColor = skinColor('arrowfontcolor', 'sequencearrowfontcolor');
  // the document's group background fills a group's tab; its border colour draws the frame
  const groupTabFill = skinColor('groupbackgroundcolor', 'sequencegroupbackgroundcolor');
  const groupBorder = skinColor('groupbordercolor', 'sequencegroupbordercolor');
  const groupHeaderFont = skinColor('groupheaderfontcolor', 'sequencegroupheaderfontcolor');
  const dividerFill = skinColor('dividerbackgroundcolor', 'sequencedividerbackgroundcolor');
  const boxFill = skinColor('boxbackgroundcolor', 'sequenceboxbackgroundcolor');
  const refFill = skinColor('referencebackgroundcolor', 'sequencereferencebackgroundcolor');
  /** a box's fill: its own colour, else the document's; an unnamed box without either is not filled */
  const boxColor = (c: string | undefined, named: boolean, line?: number) =>
    (c !== undefined ? paint(c, line) : boxFill ?? (named ? undefined : 'transparent'));
  const lifeColor = skinColor('lifelinebordercolor', 'sequencelifelinebordercolor');
  const A = Math.max(4, Math.min(20, t.arrowheadSize || 8));
  const underline = /\bunderline\b/i.test(skin('sequenceparticipant', 'participant') ?? '');
  const solidLifelines = /^solid$/i.test(skin('lifelinestrategy', 'sequencelifelinestrategy') ?? '');
  // A Mermaid-style half head turns with its line: the barb named for the top lies above a line that
  // runs rightwards, at whichever end it is written, and below one that runs leftwards.
  const turned: Partial<Record<Head, Head>> = {
    'half-top': 'half-bottom', 'half-bottom': 'half-top', 'half-top-open': 'half-bottom-open', 'half-bottom-open': 'half-top-open',
  };
  const turn = (k: Head, flip: boolean): Head => (flip && d.notation === 'mermaid' ? turned[k] ?? k : k);

  // a frame's lines lie under the activation bars, its tab and labels over them, so they stay readable
  const back: VNode[] = [], lines: VNode[] = [], acts: VNode[] = [], frames: VNode[] = [], frameLabels: VNode[] = [],
    front: VNode[] = [], heads: VNode[] = [];

  if (L.title) front.push(text(L.title.text, L.title.x, L.title.y, 'middle', 'title'));

  // The coloured areas behind the drawing, in the order they are drawn: a label's backing shows
  // what lies beneath it, so a label on a box or highlight is no patch and cuts no notch.
  const regions: Region[] = [];
  for (const it of L.items) {
    if (it.k === 'box') regions.push({ x: it.x, y: it.y, w: it.w, h: it.h, cls: 'box-rect', fill: boxColor(it.color, !!it.label.height, it.line) });
    else if (it.k === 'group' && (it.g.kind === 'rect' || it.g.color)) regions.push(...groupPieces(it, c => safeColor(c)));
  }
  const backed = (block: TextBlock, x: number, top: number, anchor: 'middle' | 'start', cls: string, color?: string): VNode[] => {
    const left = anchor === 'middle' ? x - block.width / 2 : x;
    return [backing(regions, ...backingRect(left, top, block)), text(block, x, top, anchor, cls, color)];
  };

  for (const it of L.items) {
    const nBack = back.length, nLines = lines.length, nFrames = frames.length, nLabels = frameLabels.length, nFront = front.length;
    switch (it.k) {
      case 'box': {
        const fill = boxColor(it.color, !!it.label.height, it.line);
        back.push(h('g', { class: 'box' + (isDark(fill) ? ' dark' : '') }, [
          h('rect', { class: 'box-rect', x: r1(it.x), y: r1(it.y), width: r1(it.w), height: r1(it.h), rx: 6,
                      style: fill ? `fill:${fill}` : undefined }),
          it.label.lines.length && it.label.height ? text(it.label, it.x + it.w / 2, it.y + 6, 'middle', 'box-label') : null,
        ]));
        break;
      }
      case 'group': group(it); if (it.g.kind === 'rect' || it.g.color) back.push(groupBack(it)); break;
      case 'activation': break; // drawn below, ordered by depth
      case 'message': {
        const before = previous[drawnMessages.length];
        let node: VNode;
        const backKey = backingKey(regions, it);
        // a colour left out is named now, whether the message is kept, or built only when read
        paint(it.m.color, it.m.line);
        if (before && before.backKey === backKey && sameMessage(before.item, it)) node = before.node;
        else node = deferred(() => message(it));
        drawnMessages.push({ item: it, node, backKey });
        front.push(node);
        break;
      }
      case 'note': front.push(note(it)); break;
      case 'ref': {
        const tagW = 34, hh = it.text.lineHeight + 2;
        const fill = paint(it.r.color, it.r.line) ?? refFill;
        front.push(h('g', { class: 'ref', 'data-line': it.r.line }, [
          h('rect', { class: 'ref-box', x: r1(it.x), y: r1(it.y), width: r1(it.w), height: r1(it.h), rx: 2,
                      style: fill ? `fill:${fill}` : undefined }),
          h('path', { class: 'group-tab', d: tab(it.x, it.y, tagW, hh) }),
          h('text', { class: 'group-tag', x: r1(it.x + 8), y: r1(it.y + hh * 0.72) }, ['ref']),
          text(it.text, it.x + it.w / 2, it.y + hh + (it.h - hh - it.text.height) / 2, 'middle', 'ref-text'),
        ]));
        break;
      }
      case 'divider': {
        const x1 = L.minX + 4, x2 = L.minX + L.width - 4;
        const tw = it.text.width + 20, th = Math.max(it.text.height, it.text.lineHeight) + 6;
        const cx = (x1 + x2) / 2;
        front.push(h('g', { class: 'divider', 'data-line': it.line }, [
          h('line', { class: 'divider-line', x1, x2, y1: r1(it.y - 2), y2: r1(it.y - 2) }),
          h('line', { class: 'divider-line', x1, x2, y1: r1(it.y + 2), y2: r1(it.y + 2) }),
          it.text.height ? h('rect', { class: 'divider-box', x: r1(cx - tw / 2), y: r1(it.y - th / 2), width: r1(tw),
                                        height: r1(th), rx: 3, style: dividerFill ? `fill:${dividerFill}` : undefined }) : null,
          it.text.height ? text(it.text, cx, it.y - it.text.height / 2, 'middle', 'divider-text') : null,
        ]));
        break;
      }
      case 'delay': {
        const cx = it.x ?? L.minX + L.width / 2;
        front.push(h('g', { class: 'delay', 'data-line': it.line }, [
          it.text.height ? text(it.text, cx, it.y + (it.h - it.text.height) / 2, 'middle', 'delay-text') : null,
        ]));
        // the lifelines go on dotted through the delay
        for (const b of L.participants) {
          if (b.lifeTop <= it.y && b.lifeBottom >= it.y + it.h) {
            lines.push(h('rect', { class: 'delay-gap', x: r1(b.cx - 3), y: r1(it.y), width: 6, height: r1(it.h) }));
            lines.push(h('line', { class: 'delay-line', x1: r1(b.cx), x2: r1(b.cx), y1: r1(it.y), y2: r1(it.y + it.h) }));
          }
        }
        break;
      }
      case 'newpage': case 'duration': case 'pagetext': case 'legend':
        front.push(pageItem(it));
        break;
      case 'mainframe': back.unshift(mainframe(it)); break;
      case 'menu':
        // labels only: the addresses stay out of the drawing
        front.push(h('g', { class: 'participant-menu', 'data-participant': it.id, 'data-line': it.line }, [
          h('rect', { class: 'menu-box', x: r1(it.x), y: r1(it.y), width: r1(it.w), height: r1(it.h), rx: 3 }),
          text(it.text, it.x + 8, it.y + 6, 'start', 'menu-text'),
        ]));
        break;
      case 'destroy': {
        const s = 8;
        front.push(h('path', { class: 'destroy', d: `M${r1(it.x - s)},${r1(it.y - s)}L${r1(it.x + s)},${r1(it.y + s)}M${r1(it.x + s)},${r1(it.y - s)}L${r1(it.x - s)},${r1(it.y + s)}` }));
        break;
      }
    }
    // the pieces an item added cover its rows; the main frame (put first) spans the whole drawing
    if (it.k !== 'mainframe') {
      const span = itemSpan(it);
      for (let i = nBack; i < back.length; i++) back[i].span = span;
      for (let i = nLines; i < lines.length; i++) lines[i].span = span;
      for (let i = nFrames; i < frames.length; i++) frames[i].span = span;
      for (let i = nLabels; i < frameLabels.length; i++) frameLabels[i].span = span;
      for (let i = nFront; i < front.length; i++) front[i].span = span;
    }
  }

  // nested activation bars sit to the right of their parents and are drawn over them
  const actOrder = L.items.filter((i): i is Extract<Item, { k: 'activation' }> => i.k === 'activation').sort((a, b) => a.x - b.x);
  acts.length = 0;
  for (const it of actOrder) {
    const fill = paint(it.color, it.line) ?? skinColor('lifelinebackgroundcolor', 'sequencelifelinebackgroundcolor');
    const bar = h('rect', { class: 'activation', x: r1(it.x), y: r1(it.y), width: it.w, height: r1(it.h), rx: 1.5,
                            style: fill ? `fill:${fill}` : undefined, 'data-participant': it.id });
    bar.span = itemSpan(it);
    acts.push(bar);
  }

  const darkBoxes = new Set<number>();
  d.boxes.forEach((bx, i) => { if (isDark(boxColor(bx.color, !!bx.label, bx.line))) darkBoxes.add(i); });
  const lifelines: VNode[] = [];
  for (const b of L.participants) {
    const style = [lifeColor && `stroke:${lifeColor}`, solidLifelines && 'stroke-dasharray:none'].filter(Boolean).join(';') || undefined;
    const onDark = b.p.box !== undefined && darkBoxes.has(b.p.box);
    lifelines.push(h('g', { class: onDark ? 'line on-dark' : 'line', 'data-participant': b.p.id }, [
      h('svg', { x: 0, y: 0, width: '100%', height: '100%', overflow: 'visible' }, [
        h('line', { class: 'lifeline', x1: r1(b.cx), x2: r1(b.cx), y1: r1(b.lifeTop), y2: r1(b.lifeBottom), style }),
      ]),
    ]));
    heads.push(spanned(participant(b, b.headTop, 'head'), b.headTop, b.headTop + b.h));
    if (b.footer) {
      const top = b.footTop ?? b.lifeBottom;
      heads.push(spanned(participant(b, top, 'foot'), top, top + b.h));
    }
  }

  return { back, lines: lifelines.reverse().concat(lines), frames, acts, frameLabels, front, heads };

  // ---------- pieces
  function participant(b: PBox, top: number, where: 'head' | 'foot'): VNode {
    const p = b.p;
    const kind = p.kind;
    // the participant values are a participant's own; other shapes keep their colours unless
    // their own values say otherwise
    // `skinparam sequence { ParticipantBackgroundColor … }` names them with the block's prefix
    const fill = paint(p.color, p.line) ?? skinColor(`${kind}backgroundcolor`, `sequence${kind}backgroundcolor`);
    const stroke = skinColor(`${kind}bordercolor`, `sequence${kind}bordercolor`);
    const fontColor = skinColor(`${kind}fontcolor`, `sequence${kind}fontcolor`);
    const labelClass = underline && kind === 'participant' ? 'participant-label underline' : 'participant-label';
    const shapeStyle = [fill && `fill:${fill}`, stroke && `stroke:${stroke}`].filter(Boolean).join(';') || undefined;
    const x = b.cx - b.w / 2;
    const children: (VNode | null)[] = [];
    const labelTop = (hgt: number) => top + (hgt - b.label.height) / 2;
    const icon = kind === 'actor' || kind === 'boundary' || kind === 'control' || kind === 'entity';
    if (icon) {
      const cy = top + 17, cx = b.cx;
      // the PlantUML-style notation writes the bottom figure's name above it; the Mermaid-style below
      const nameAbove = where === 'foot' && d.notation === 'plantuml';
      const iconY = nameAbove ? top + b.label.height + 4 : top;
      const icy = iconY + 17;
      if (kind === 'actor') {
        // the head is filled; the body is lines only
        children.push(h('path', { class: 'participant-box actor-figure', style: shapeStyle,
          d: `M${r1(cx)},${r1(iconY + 12)}m-7,0a7,7 0 1,0 14,0a7,7 0 1,0 -14,0` }));
        children.push(h('path', { class: 'participant-icon-line actor-figure', style: stroke ? `stroke:${stroke}` : undefined,
          d: `M${r1(cx)},${r1(iconY + 19)}V${r1(iconY + 28)}M${r1(cx - 10)},${r1(iconY + 22)}H${r1(cx + 10)}` +
             `M${r1(cx - 9)},${r1(iconY + 37)}L${r1(cx)},${r1(iconY + 28)}L${r1(cx + 9)},${r1(iconY + 37)}` }));
      } else {
        const circ = `M${r1(cx - 11)},${r1(icy)}a11,11 0 1,0 22,0a11,11 0 1,0 -22,0`;
        let extra = '';
        if (kind === 'boundary') extra = `M${r1(cx - 19)},${r1(icy - 11)}V${r1(icy + 11)}M${r1(cx - 19)},${r1(icy)}H${r1(cx - 11)}`;
        if (kind === 'control') extra = `M${r1(cx + 1)},${r1(icy - 15)}L${r1(cx - 3)},${r1(icy - 11)}L${r1(cx + 1)},${r1(icy - 7)}`;
        if (kind === 'entity') extra = `M${r1(cx - 11)},${r1(icy + 12)}H${r1(cx + 11)}`;
        children.push(h('path', { class: 'participant-box', d: circ, style: shapeStyle }));
        children.push(h('path', { class: 'participant-icon-line', d: extra, style: stroke ? `stroke:${stroke}` : undefined }));
      }
      void cy;
      const ly = nameAbove ? top : top + 40;
      children.push(text(b.label, b.cx, ly, 'middle', labelClass, fontColor));
    } else if (kind === 'database') {
      const e = 7, hh = b.h;
      children.push(h('path', { class: 'participant-box', style: shapeStyle,
        d: `M${r1(x)},${r1(top + e)}a${r1(b.w / 2)},${e} 0 0,1 ${r1(b.w)},0V${r1(top + hh - e)}a${r1(b.w / 2)},${e} 0 0,1 ${r1(-b.w)},0Z` }));
      children.push(h('path', { class: 'participant-icon-line', style: stroke ? `stroke:${stroke}` : undefined,
        d: `M${r1(x)},${r1(top + e)}a${r1(b.w / 2)},${e} 0 0,0 ${r1(b.w)},0` }));
      children.push(text(b.label, b.cx, top + e + (hh - e - b.label.height) / 2, 'middle', labelClass, fontColor));
    } else if (kind === 'queue') {
      const e = 7;
      children.push(h('path', { class: 'participant-box', style: shapeStyle,
        d: `M${r1(x + e)},${r1(top)}H${r1(x + b.w - e)}a${e},${r1(b.h / 2)} 0 0,1 0,${r1(b.h)}H${r1(x + e)}a${e},${r1(b.h / 2)} 0 0,1 0,${r1(-b.h)}Z` }));
      children.push(h('path', { class: 'participant-icon-line', style: stroke ? `stroke:${stroke}` : undefined,
        d: `M${r1(x + b.w - e)},${r1(top)}a${e},${r1(b.h / 2)} 0 0,0 0,${r1(b.h)}` }));
      children.push(text(b.label, b.cx - e / 2, labelTop(b.h), 'middle', labelClass, fontColor));
    } else if (kind === 'collections') {
      children.push(h('rect', { class: 'participant-box', x: r1(x + 6), y: r1(top), width: r1(b.w - 6), height: r1(b.h - 6), rx, style: shapeStyle }));
      children.push(h('rect', { class: 'participant-box', x: r1(x), y: r1(top + 6), width: r1(b.w - 6), height: r1(b.h - 6), rx, style: shapeStyle }));
      children.push(text(b.label, b.cx - 3, top + 6 + (b.h - 6 - b.label.height) / 2, 'middle', labelClass, fontColor));
    } else {
      children.push(h('rect', { class: 'participant-box', x: r1(x), y: r1(top), width: r1(b.w), height: r1(b.h), rx, style: shapeStyle }));
      const spotW = p.spot ? 22 : 0;
      children.push(text(b.label, b.cx + spotW / 2, labelTop(b.h), 'middle', labelClass, fontColor));
      if (p.spot) children.push(spot(p, b.cx + spotW / 2 - b.label.width / 2 - 12, labelTop(b.h) + b.label.height / 2));
    }
    if (p.link) children.push(h('title', {}, [linkTitle(p.link, p.tip)]));
    return h('g', { class: `participant participant-${kind} ${where}${p.link ? ' has-link' : ''}`, 'data-participant': p.id,
                    'data-line': p.line, 'data-href': p.link ? offeredAddress(p.link) ?? undefined : undefined }, children);
  }

  /** A stereotype's spot: its letter in a small coloured circle. */
  function spot(p: Participant, cx: number, cy: number): VNode {
    const fill = paint(p.spot!.color, p.line);
    return h('g', { class: 'participant-spot' }, [
      h('circle', { class: 'spot-circle', cx: r1(cx), cy: r1(cy), r: 9, style: fill ? `fill:${fill}` : undefined }),
      h('text', { class: 'spot-letter', x: r1(cx), y: r1(cy + 4.5), 'text-anchor': 'middle' }, [p.spot!.char]),
    ]);
  }

  /** Page breaks, durations, headers, footers, captions and the legend. */
  function pageItem(it: Extract<Item, { k: 'newpage' | 'duration' | 'pagetext' | 'legend' }>): VNode {
    switch (it.k) {
      case 'newpage': {
        const x1 = L.minX + 4, x2 = L.minX + L.width - 4;
        return h('g', { class: 'newpage', 'data-line': it.line }, [
          h('line', { class: 'newpage-line', x1: r1(x1), x2: r1(x2), y1: r1(it.y), y2: r1(it.y) }),
          ...(it.text.height ? backed(it.text, (x1 + x2) / 2, it.y + 2, 'middle', 'newpage-text') : []),
        ]);
      }
      case 'duration': {
        const a = A * 0.7;
        return h('g', { class: 'duration', 'data-line': it.line }, [
          h('path', { class: 'duration-line', d: `M${r1(it.x)},${r1(it.y1)}V${r1(it.y2)}` }),
          h('path', { class: 'arrowhead', d: `M${r1(it.x)},${r1(it.y1)}l${r1(-a / 2)},${r1(a)}h${r1(a)}Z` }),
          h('path', { class: 'arrowhead', d: `M${r1(it.x)},${r1(it.y2)}l${r1(-a / 2)},${r1(-a)}h${r1(a)}Z` }),
          ...(it.text.height ? backed(it.text, it.x - 6 - it.text.width, (it.y1 + it.y2) / 2 - it.text.height / 2, 'start', 'duration-text') : []),
        ]);
      }
      case 'pagetext': {
        // a page's texts between two pages lie over the lifelines: a backing keeps them readable
        const left = it.anchor === 'end' ? it.x - it.text.width : it.x - it.text.width / 2;
        return h('g', { class: `page-${it.what}` }, [
          backing(regions, ...backingRect(left, it.y, it.text)),
          it.anchor === 'end' ? endText(it.text, it.x, it.y, `page-text ${it.what}-text`)
            : text(it.text, it.x, it.y, 'middle', `page-text ${it.what}-text`),
        ]);
      }
      case 'legend':
        return h('g', { class: 'legend' }, [
          h('rect', { class: 'legend-box', x: r1(it.x), y: r1(it.y), width: r1(it.w), height: r1(it.h), rx: 3 }),
          text(it.text, it.x + 8, it.y + 5, 'start', 'legend-text'),
        ]);
    }
  }

  function mainframe(it: Extract<Item, { k: 'mainframe' }>): VNode {
    const hh = it.text.lineHeight + 4;
    return h('g', { class: 'mainframe' }, [
      h('rect', { class: 'mainframe-rect', x: r1(it.x), y: r1(it.y), width: r1(it.w), height: r1(it.h) }),
      h('path', { class: 'mainframe-tab', d: tab(it.x, it.y, it.tagW, hh) }),
      text(it.text, it.x + 8, it.y + 2, 'start', 'mainframe-text'),
    ]);
  }

  function message(it: Extract<Item, { k: 'message' }>): VNode {
    const m = it.m;
    const color = paint(m.color, m.line) ?? arrowColor;
    const thick = m.thickness ?? (Number.isFinite(arrowThickness) ? arrowThickness : undefined);
    const lineStyle = [color && `stroke:${color}`, thick && `stroke-width:${thick}px`].filter(Boolean).join(';') || undefined;
    // a colour paints a head's lines, and fills only the heads that are solid
    const headStyle = color ? { solid: `fill:${color};stroke:${color}`, lines: `stroke:${color}` } : undefined;
    const cls = `signal-line${m.style === 'dotted' ? ' dotted' : ''}${m.dots ? ' dots' : ''}`;
    const parts: VNode[] = [];
    const y = it.y;
    if (it.self) {
      const { x2, y2, xEnd } = it.self;
      // `A <- A` points back at its sender as `A -> A` does: its one head goes at the loop's end
      const back = d.notation === 'plantuml' && m.head === 'none' && m.tail !== 'none' && !m.headCircle;
      const endHead = back ? m.tail : m.head, startHead: Head = back ? 'none' : m.tail;
      parts.push(h('path', { class: cls, d: `M${r1(it.x1)},${r1(y)}H${r1(x2)}V${r1(y2)}`, style: lineStyle, fill: 'none' }));
      parts.push(h('g', { class: 'self-end' }, [
        h('path', { class: cls, d: `M${r1(x2)},${r1(y2)}H${r1(xEnd)}`, style: lineStyle, fill: 'none' }),
        // the loop comes back leftwards onto its sender, and leaves it rightwards
        ...arrowHead(turn(endHead, true), xEnd, y2, -1, headStyle, m.headCircle),
      ]));
      if (startHead !== 'none' || m.tailCircle) parts.push(...arrowHead(turn(startHead, false), it.x1, y, -1, headStyle, m.tailCircle));
    } else {
      const dir = it.x2 >= it.x1 ? 1 : -1;
      const slant = it.slant ?? 0, yEnd = y + slant;
      let x2 = it.x2;
      if (m.head === 'cross') x2 -= dir * 6;
      parts.push(h('line', { class: cls, x1: r1(it.x1), y1: r1(y), x2: r1(x2), y2: r1(slant && x2 !== it.x2 ? y + slant * (x2 - it.x1) / (it.x2 - it.x1) : yEnd), style: lineStyle }));
      const head = arrowHead(turn(m.head, dir < 0), it.x2, yEnd, dir as 1 | -1, headStyle, m.headCircle);
      const tail = arrowHead(turn(m.tail, dir < 0), it.x1, y, -dir as 1 | -1, headStyle, m.tailCircle);
      if (slant && it.x2 !== it.x1) {
        // the heads of a slanted arrow turn with its line
        const deg = r1(Math.atan2(slant, Math.abs(it.x2 - it.x1)) * 180 / Math.PI * dir);
        if (head.length) parts.push(h('g', { transform: `rotate(${deg} ${r1(it.x2)} ${r1(yEnd)})` }, head));
        if (tail.length) parts.push(h('g', { transform: `rotate(${deg} ${r1(it.x1)} ${r1(y)})` }, tail));
      } else parts.push(...head, ...tail);
    }
    if (it.text.height) parts.push(...backed(it.text, it.tx, it.ty, it.anchor, 'message-text', arrowFontColor));
    return h('g', { class: 'message' + (m.hidden ? ' hidden' : ''), 'data-line': m.line,
                    'data-from': m.from, 'data-to': m.to }, [
      // the arrow (or loop) and the label, wherever the row put it
      h('rect', { class: 'hit', x: r1(Math.min(it.x1, it.x2, it.anchor === 'middle' ? it.tx - it.text.width / 2 : it.tx)),
                  y: r1(Math.min(it.ty, y - 6)), width: r1(Math.max(Math.abs(it.x2 - it.x1), it.text.width, 20) + (it.self ? 30 + it.text.width : 0)),
                  height: r1(Math.max(it.self ? it.self.y2 : Math.max(y, y + (it.slant ?? 0)), it.ty + it.text.height) -
                             Math.min(it.ty, y - 6) + 6) }),
      ...parts,
    ]);
  }

  function arrowHead(kind: Head, x: number, y: number, dir: 1 | -1, styles: { solid: string; lines: string } | undefined,
                     circle?: boolean): VNode[] {
    const out: VNode[] = [];
    const style = styles?.solid, lines = styles?.lines;
    if (circle) {
      // the Mermaid-style central connection is a solid dot; the PlantUML-style circle a ring
      const dot = d.notation === 'mermaid';
      out.push(h('circle', { class: dot ? 'arrowhead-circle dot' : 'arrowhead-circle', cx: r1(x - dir * 4), cy: r1(y), r: 4,
                             style: dot ? style : lines }));
      x -= dir * 8;
    }
    const b = x - dir * A, hw = A / 2;
    const p = (px: number, py: number) => `${r1(px)},${r1(py)}`;
    switch (kind) {
      case 'filled': out.push(h('path', { class: 'arrowhead', d: `M${p(x, y)}L${p(b, y - hw)}L${p(b, y + hw)}Z`, style })); break;
      case 'open': case 'async':
        out.push(h('path', { class: 'arrowhead open', d: `M${p(b, y - hw)}L${p(x, y)}L${p(b, y + hw)}`, style: lines })); break;
      // half heads are one barb of a full head, drawn a little taller so they read as heads
      case 'half-top': out.push(h('path', { class: 'arrowhead', d: `M${p(x, y)}L${p(b, y - hw * 1.4)}L${p(b, y)}Z`, style })); break;
      case 'half-bottom': out.push(h('path', { class: 'arrowhead', d: `M${p(x, y)}L${p(b, y + hw * 1.4)}L${p(b, y)}Z`, style })); break;
      case 'half-top-open': out.push(h('path', { class: 'arrowhead open', d: `M${p(b, y - hw * 1.4)}L${p(x, y)}`, style: lines })); break;
      case 'half-bottom-open': out.push(h('path', { class: 'arrowhead open', d: `M${p(b, y + hw * 1.4)}L${p(x, y)}`, style: lines })); break;
      case 'cross': {
        const c = x - dir * 6, s = Math.max(4, A / 2);
        out.push(h('path', { class: 'arrowhead open cross', d: `M${p(c - s, y - s)}L${p(c + s, y + s)}M${p(c + s, y - s)}L${p(c - s, y + s)}`, style: lines }));
        break;
      }
    }
    return out;
  }

  function note(it: Extract<Item, { k: 'note' }>): VNode {
    const n = it.n;
    const fill = paint(n.color, n.line) ?? skinColor('notebackgroundcolor');
    const stroke = skinColor('notebordercolor');
    const style = [fill && `fill:${fill}`, stroke && `stroke:${stroke}`].filter(Boolean).join(';') || undefined;
    const { x, y, w, h: hh } = it;
    let shape: VNode;
    if (n.shape === 'hexagon') {
      const k = Math.min(10, hh / 2);
      shape = h('path', { class: 'note-box', style, d: `M${r1(x + k)},${r1(y)}H${r1(x + w - k)}L${r1(x + w)},${r1(y + hh / 2)}L${r1(x + w - k)},${r1(y + hh)}H${r1(x + k)}L${r1(x)},${r1(y + hh / 2)}Z` });
    } else if (n.shape === 'rect' || t.noteStyle !== 'folded') {
      shape = h('rect', { class: 'note-box', style, x: r1(x), y: r1(y), width: r1(w), height: r1(hh), rx: n.shape === 'rect' ? 0 : 2 });
    } else {
      const f = 9;
      shape = h('g', {}, [
        h('path', { class: 'note-box', style, d: `M${r1(x)},${r1(y)}H${r1(x + w - f)}L${r1(x + w)},${r1(y + f)}V${r1(y + hh)}H${r1(x)}Z` }),
        h('path', { class: 'note-fold', style: stroke ? `stroke:${stroke}` : undefined, d: `M${r1(x + w - f)},${r1(y)}V${r1(y + f)}H${r1(x + w)}` }),
      ]);
    }
    const fontColor = skinColor('notefontcolor');
    const folded = n.shape === 'note' && t.noteStyle === 'folded';
    // the PlantUML-style notation sets a note's lines flush left, near its left edge (a hexagon's text stays in
    // its middle), and centres those of a rectangular one (`rnote`); the Mermaid-style one centres them unless
    // `noteAlign` says otherwise
    const align = d.notation === 'mermaid' ? (skinValue(d, 'notealign') ?? 'center') : n.shape === 'rect' ? 'center' : 'left';
    const room = w - (folded ? 8 : 0);
    const top = y + (hh - it.text.height) / 2;
    let label: VNode;
    if (align === 'left') {
      const padX = Math.max(4, Math.min((room - it.text.width) / 2, n.shape === 'hexagon' ? Infinity : t.notePadding + 4));
      label = text(it.text, x + padX, top, 'start', 'note-text', fontColor);
    } else if (align === 'right') {
      label = text(it.text, x + room - Math.max(4, Math.min((room - it.text.width) / 2, t.notePadding + 4)), top, 'start', 'note-text', fontColor);
      label.attrs['text-anchor'] = 'end';
    } else label = text(it.text, x + (w - (folded ? 4 : 0)) / 2, top, 'middle', 'note-text', fontColor);
    return h('g', { class: `note note-${n.shape}`, 'data-line': n.line }, [shape, label]);
  }

  /** A frame: its outline and separators into the frames layer, its tab and labels above the bars. */
  function group(it: Extract<Item, { k: 'group' }>): void {
    const g = it.g;
    if (g.kind === 'rect') return;
    const hh = Math.max(it.label.lineHeight, it.label.height) + 4;
    const tagH = it.label.lineHeight + 4;
    const border = groupBorder ? `stroke:${groupBorder}` : undefined;
    const lines: VNode[] = [
      h('rect', { class: 'group-frame', x: r1(it.x), y: r1(it.y), width: r1(it.w), height: r1(it.h), rx: 2, style: border }),
    ];
    const labels: VNode[] = [];
    let labelX = it.x + 8;
    const header = paint(g.headerColor, g.line) ?? groupTabFill;
    if (it.tagW) {
      const tabStyle = [header && `fill:${header}`, border].filter(Boolean).join(';') || undefined;
      labels.push(h('path', { class: 'group-tab', d: tab(it.x, it.y, it.tagW, tagH), style: tabStyle }));
      const tagX = it.tagX ?? it.x + 8;
      if (it.tagText) labels.push(text(it.tagText, tagX, it.y + (tagH - it.tagText.lineHeight) / 2, 'start', 'group-tag', groupHeaderFont));
      else labels.push(h('text', { class: 'group-tag', x: r1(tagX), y: r1(it.y + tagH * 0.72),
                                   style: groupHeaderFont ? `fill:${groupHeaderFont}` : undefined }, [it.tag]));
      labelX = it.labelX ?? it.x + it.tagW + 8;
    } else if (header) {
      labels.push(h('rect', { class: 'group-tab', x: r1(it.x), y: r1(it.y), width: r1(it.w), height: r1(hh), style: `fill:${header}` }));
    }
    if (it.label.height) labels.push(...backed(it.label, labelX, it.y + 2, 'start', 'group-label', groupHeaderFont));
    for (const s of it.sections) {
      lines.push(h('line', { class: 'group-separator', x1: r1(it.x), x2: r1(it.x + it.w), y1: r1(s.y), y2: r1(s.y), style: border }));
      if (s.label.height) labels.push(...backed(s.label, s.x, s.y + 3, 'start', 'group-label'));
    }
    const attrs = { class: `group group-${g.kind}`, 'data-line': g.line };
    frames.push(h('g', attrs, lines));
    if (labels.length) frameLabels.push(h('g', { ...attrs, class: `${attrs.class} group-labels` }, labels));
  }

  function groupBack(it: Extract<Item, { k: 'group' }>): VNode {
    const rects = groupPieces(it, (c, line) => paint(c, line)).map(p =>
      h('rect', { class: p.cls, x: r1(p.x), y: r1(p.y), width: r1(p.w), height: r1(p.h), style: `fill:${p.fill}` }));
    return h('g', { class: 'group-background', 'data-line': it.g.line }, rects);
  }
}

/** A coloured area a label may lie on: drawn with the class and fill of what it stands for. */
interface Region { x: number; y: number; w: number; h: number; cls: string; fill?: string }

/** The coloured sections of a highlight or coloured group, top to bottom. */
// Enough above and below an item for what is drawn beside its rows: arrowheads, stereotypes,
// a label's backing, a participant's figure.
const SPAN_PAD = 60;

function spanned(node: VNode, top: number, bottom: number): VNode {
  node.span = [top - SPAN_PAD, bottom + SPAN_PAD];
  return node;
}

/** The rows an item's pieces cover. */
export function itemSpan(it: Item): [number, number] {
  let top: number, bottom: number;
  switch (it.k) {
    case 'message':
      top = Math.min(it.y, it.y + (it.slant ?? 0), it.ty);
      bottom = Math.max(it.y, it.y + (it.slant ?? 0), it.ty + it.text.height, it.self ? it.self.y2 : it.y);
      break;
    case 'divider': case 'newpage': top = it.y - it.text.height - 10; bottom = it.y + it.text.height + 10; break;
    case 'destroy': top = it.y; bottom = it.y; break;
    case 'duration': top = Math.min(it.y1, it.y2); bottom = Math.max(it.y1, it.y2) + it.text.height; break;
    case 'pagetext': top = it.y; bottom = it.y + it.text.height; break;
    default: top = it.y; bottom = it.y + it.h; break;
  }
  return [top - SPAN_PAD, bottom + SPAN_PAD];
}

function groupPieces(it: Extract<Item, { k: 'group' }>, color: (c: string | undefined, line: number) => string | undefined): Region[] {
  const out: Region[] = [];
  const bounds = [it.y, ...it.sections.map(s => s.y), it.y + it.h];
  const first = color(it.g.color, it.g.line);
  const colors = [first, ...it.sections.map(s => (s.color ? color(s.color, s.line) : first))];
  for (let i = 0; i < colors.length; i++) {
    if (!colors[i]) continue;
    out.push({ x: it.x, y: bounds[i], w: it.w, h: bounds[i + 1] - bounds[i], cls: it.g.kind === 'rect' ? 'rect-highlight' : 'group-back',
               fill: colors[i] });
  }
  return out;
}

const overlaps = (r: Region, x: number, y: number, w: number, h: number) =>
  r.x < x + w && r.x + r.w > x && r.y < y + h && r.y + r.h > y;

/** The backing of a label: the page's background, with every area that lies beneath it drawn
 *  again on top, piece by piece where the label straddles an area's edge. It hides the lines
 *  behind the label and nothing else. */
function backing(regions: Region[], x: number, y: number, w: number, hh: number): VNode {
  const plain = (bx: number, bw: number, rx?: number) =>
    h('rect', { class: 'label-back', x: r1(bx), y: r1(y), width: r1(bw), height: r1(hh), rx });
  const hits = regions.filter(r => overlaps(r, x, y, w, hh));
  if (!hits.length) return plain(x, w, 2);
  const cuts = (lo: number, hi: number, edges: number[]) =>
    [...new Set([lo, hi, ...edges.filter(v => v > lo && v < hi)])].sort((a, b) => a - b);
  const xs = cuts(x, x + w, hits.flatMap(r => [r.x, r.x + r.w]));
  const ys = cuts(y, y + hh, hits.flatMap(r => [r.y, r.y + r.h]));
  const pieces: VNode[] = [];
  for (let j = 0; j + 1 < ys.length; j++) {
    const cy = (ys[j] + ys[j + 1]) / 2;
    let runStart = xs[0], runKey = '', runStack: Region[] = [];
    const flush = (end: number) => {
      if (end <= runStart) return;
      const py = ys[j], ph = ys[j + 1] - ys[j];
      pieces.push(h('rect', { class: 'label-back', x: r1(runStart), y: r1(py), width: r1(end - runStart), height: r1(ph) }));
      for (const r of runStack) {
        pieces.push(h('rect', { class: `${r.cls} label-back-area`, x: r1(runStart), y: r1(py), width: r1(end - runStart), height: r1(ph),
                                style: r.fill ? `fill:${r.fill}` : undefined }));
      }
    };
    for (let i = 0; i + 1 < xs.length; i++) {
      const cx = (xs[i] + xs[i + 1]) / 2;
      const stack = hits.filter(r => cx > r.x && cx < r.x + r.w && cy > r.y && cy < r.y + r.h);
      const key = stack.map(r => hits.indexOf(r)).join(',');
      if (i === 0) { runKey = key; runStack = stack; continue; }
      if (key !== runKey) { flush(xs[i]); runStart = xs[i]; runKey = key; runStack = stack; }
    }
    flush(xs[xs.length - 1]);
  }
  return h('g', { class: 'label-backing' }, pieces);
}

/** Where a label's backing goes: on whole units, so pieces of it meet without a seam. */
function backingRect(left: number, top: number, block: TextBlock): [number, number, number, number] {
  const x = Math.floor(left - 3), y = Math.floor(top + 1);
  return [x, y, Math.ceil(left + block.width + 3) - x, Math.ceil(top + 1 + block.height) - y];
}

/** What a message's label backing depends on: the parts of the areas beneath its label. */
function backingKey(regions: Region[], it: MessageItem): string {
  if (!regions.length || !it.text.height) return '';
  const [x, y, w, hh] = backingRect(it.anchor === 'middle' ? it.tx - it.text.width / 2 : it.tx, it.ty, it.text);
  let key = '';
  for (const r of regions) {
    if (!overlaps(r, x, y, w, hh)) continue;
    key += `${Math.max(r.x, x)},${Math.min(r.x + r.w, x + w)},${Math.max(r.y, y)},${Math.min(r.y + r.h, y + hh)},${r.cls},${r.fill};`;
  }
  return key;
}

function sameMessage(a: MessageItem, b: MessageItem): boolean {
  if (a.x1 !== b.x1 || a.x2 !== b.x2 || a.y !== b.y || a.slant !== b.slant || a.tx !== b.tx || a.ty !== b.ty || a.anchor !== b.anchor) return false;
  if (a.self || b.self) {
    if (!a.self || !b.self || a.self.x2 !== b.self.x2 || a.self.y2 !== b.self.y2 || a.self.xEnd !== b.self.xEnd) return false;
  }
  const m = a.m, n = b.m;
  if (m.line !== n.line || m.from !== n.from || m.to !== n.to || m.style !== n.style || m.head !== n.head ||
      m.tail !== n.tail || m.color !== n.color || m.thickness !== n.thickness || !m.dots !== !n.dots || !m.headCircle !== !n.headCircle ||
      !m.tailCircle !== !n.tailCircle || !m.hidden !== !n.hidden) return false;
  return sameText(a.text, b.text);
}

function sameText(a: TextBlock, b: TextBlock): boolean {
  if (a.width !== b.width || a.height !== b.height || a.lineHeight !== b.lineHeight || a.lines.length !== b.lines.length) return false;
  for (let i = 0; i < a.lines.length; i++) {
    const x = a.lines[i], y = b.lines[i];
    if (x.length !== y.length) return false;
    for (let j = 0; j < x.length; j++) {
      const p = x[j], q = y[j];
      if (p.text !== q.text || !p.bold !== !q.bold || !p.italic !== !q.italic || !p.underline !== !q.underline ||
          !p.strike !== !q.strike || !p.mono !== !q.mono || p.color !== q.color || !p.wave !== !q.wave ||
          p.waveColor !== q.waveColor || p.underlineColor !== q.underlineColor || p.strikeColor !== q.strikeColor ||
          p.back !== q.back || p.size !== q.size || p.cellAt !== q.cellAt || p.rule !== q.rule || p.link !== q.link ||
          p.tip !== q.tip) return false;
    }
  }
  return true;
}

const DARK_NAMES = new Set(['black', 'navy', 'darkblue', 'mediumblue', 'blue', 'midnightblue', 'indigo', 'purple', 'maroon',
  'darkred', 'darkgreen', 'green', 'teal', 'darkslategray', 'darkslategrey', 'darkslateblue', 'darkmagenta',
  'darkolivegreen', 'brown', 'saddlebrown', 'dimgray', 'dimgrey', 'rebeccapurple', 'firebrick', 'darkcyan']);

/** Whether a colour is dark enough that black lines and texts on it are hard to see. */
export function isDark(color: string | undefined): boolean {
  if (!color) return false;
  const c = color.trim().toLowerCase();
  if (DARK_NAMES.has(c)) return true;
  let r: number, g: number, b: number;
  let m = /^#([0-9a-f])([0-9a-f])([0-9a-f])(?:[0-9a-f])?$/.exec(c);
  if (m) [r, g, b] = [m[1], m[2], m[3]].map(x => parseInt(x + x, 16));
  else if ((m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})(?:[0-9a-f]{2})?$/.exec(c))) [r, g, b] = [m[1], m[2], m[3]].map(x => parseInt(x, 16));
  else if ((m = /^rgba?\((\d+),(\d+),(\d+)/.exec(c.replace(/\s/g, '')))) [r, g, b] = [m[1], m[2], m[3]].map(Number);
  else return false;
  return 0.2126 * r + 0.7152 * g + 0.0722 * b < 110;
}

function tab(x: number, y: number, w: number, hh: number): string {
  return `M${r1(x)},${r1(y)}H${r1(x + w)}V${r1(y + hh - 6)}L${r1(x + w - 6)},${r1(y + hh)}H${r1(x)}Z`;
}

export function text(block: TextBlock, x: number, top: number, anchor: 'middle' | 'start', cls: string, color?: string): VNode {
  const lines: VNode[] = [];
  const backs: VNode[] = [];
  const base = top + block.lineHeight * 0.76;
  // a table's rows start at its left edge: the block's, or, centred, half the table's width left of x
  const tableLeft = (k: number) => {
    const tb = block.tables?.find(b => k >= b.first && k <= b.last);
    const w = tb ? tb.cols.reduce((a, b) => a + b, 0) : 0;
    return anchor === 'middle' ? x - w / 2 : x;
  };
  for (const tb of block.tables ?? []) backs.push(tableGrid(tb, tableLeft(tb.first), top, block.lineHeight));
  block.lines.forEach((line: RichLine, i) => {
    const spans = line.map(sp => {
      const st: string[] = [];
      if (sp.bold) st.push('font-weight:bold');
      if (sp.italic) st.push('font-style:italic');
      // A decoration is painted in the fill of the run that declares it: one in a colour of its own
      // is declared on a run around the text, whose own fill is the text's colour.
      // a link's label is underlined, its address (and tip) shown where the pointer rests on it
      const under = sp.underline || sp.wave || !!sp.link;
      const decos: [string, string | undefined][] = [];
      if (under) decos.push(['underline', cssColor(sp.wave ? sp.waveColor : sp.underlineColor)]);
      if (sp.strike) decos.push(['line-through', cssColor(sp.strikeColor)]);
      const plain = decos.filter(d => !d[1]).map(d => d[0]);
      const wavy = (lines: string[]) => (sp.wave && lines.includes('underline') ? ';text-decoration-style:wavy' : '');
      if (plain.length) st.push(`text-decoration:${plain.join(' ')}${wavy(plain)}`);
      if (sp.size) st.push(`font-size:${r1(sp.size)}px`);
      if (sp.mono) st.push('font-family:monospace');
      const coloured = decos.filter(d => d[1]);
      if (sp.color) st.push(`fill:${cssColor(sp.color) ?? 'inherit'}`);
      else if (coloured.length) st.push('fill:currentColor');
      // an icon drawn as its shape stands on a blank the page draws it over (see icons.ts)
      let run: VNode | string = st.length || sp.icon ? h('tspan', { style: st.length ? st.join(';') : undefined, 'data-icon': sp.icon }, [sp.text]) : sp.text;
      for (const colour of new Set(coloured.map(d => d[1]))) {
        const lines = coloured.filter(d => d[1] === colour).map(d => d[0]);
        run = h('tspan', { style: `text-decoration:${lines.join(' ')}${wavy(lines)};fill:${colour}` }, [run]);
      }
      if (sp.link) {
        run = h('tspan', { class: 'link', 'data-href': offeredAddress(sp.link) ?? undefined },
                [h('title', {}, [linkTitle(sp.link, sp.tip)]), run]);
      }
      return run;
    });
    if (line.some(sp => sp.back)) backs.push(...lineBacks(line, x, base + i * block.lineHeight, block, anchor));
    const y = r1(base + i * block.lineHeight);
    if (line[0]?.cell !== undefined) {
      // each cell's runs from where its column starts
      const left = tableLeft(i);
      const cells: VNode[] = [];
      let run: (VNode | string)[] = [];
      line.forEach((sp, k) => {
        if (sp.cell === undefined) { run.push(spans[k]); return; }
        run = [];
        cells.push(h('tspan', { x: r1(left + (sp.cellAt ?? 0) + CELL_PAD), 'text-anchor': 'start' }, run));
      });
      lines.push(h('tspan', { x: r1(left + CELL_PAD), y }, cells));
      return;
    }
    if (line[0]?.rule) {
      const mid = top + (i + 0.5) * block.lineHeight;
      if (line.length === 1) { backs.push(ruleLine(line[0].rule, x, mid, block, anchor)); return; }
      // a separator with a title: the title in the middle, the line either side of it
      const left = anchor === 'middle' ? x - block.width / 2 : x, centre = left + block.width / 2;
      let tw = 0;
      for (const sp of line) tw += sp.w ?? 0;
      const gap = tw / 2 + 6;
      backs.push(ruleLine(line[0].rule, left, mid, { ...block, width: Math.max(0, block.width / 2 - gap) }, 'start'));
      backs.push(ruleLine(line[0].rule, centre + gap, mid, { ...block, width: Math.max(0, block.width / 2 - gap) }, 'start'));
      lines.push(h('tspan', { x: r1(centre), y, 'text-anchor': 'middle' }, spans.slice(1)));
      return;
    }
    lines.push(h('tspan', { x: r1(x), y }, spans.length ? spans : ['']));
  });
  // `color` is the text's colour too: a run inside a coloured decoration takes it back from there
  const node = h('text', { class: cls, 'text-anchor': anchor === 'middle' ? 'middle' : 'start',
                           style: color ? `fill:${color};color:${color}` : undefined }, lines);
  const icons = block.lines.some(l => l.some(sp => sp.icon)) ? [h('g', { class: 'text-icons' })] : [];
  return backs.length || icons.length ? h('g', { class: 'text-backs' }, [...backs, node, ...icons]) : node;
}

/** The backgrounds of the runs of one line that have one (`<back:x>`), from the widths the layout measured. */
function lineBacks(line: RichLine, x: number, baseline: number, block: TextBlock, anchor: 'middle' | 'start'): VNode[] {
  let total = 0;
  for (const sp of line) total += sp.w ?? 0;
  let at = anchor === 'middle' ? x - total / 2 : x;
  const out: VNode[] = [];
  for (const sp of line) {
    const w = sp.w ?? 0;
    const fill = sp.back ? cssColor(sp.back) : undefined;
    if (fill && w > 0) {
      out.push(h('rect', { class: 'text-back', x: r1(at), y: r1(baseline - block.lineHeight * 0.76), width: r1(w),
                           height: r1(block.lineHeight), style: `fill:${fill}` }));
    }
    at += w;
  }
  return out;
}

/** The lines of a creole table: around it, between its rows and between its columns. */
function tableGrid(tb: NonNullable<TextBlock['tables']>[number], left: number, top: number, lineHeight: number): VNode {
  const y0 = top + tb.first * lineHeight, y1 = top + (tb.last + 1) * lineHeight;
  const w = tb.cols.reduce((a, b) => a + b, 0);
  let d = '';
  for (let r = tb.first; r <= tb.last + 1; r++) d += `M${r1(left)},${r1(top + r * lineHeight)}H${r1(left + w)}`;
  let at = left;
  for (let k = 0; k <= tb.cols.length; k++) { d += `M${r1(at)},${r1(y0)}V${r1(y1)}`; at += tb.cols[k] ?? 0; }
  return h('path', { class: 'text-table', d });
}

/** A creole separator line across a text block. */
function ruleLine(kind: NonNullable<RichLine[number]['rule']>, x: number, y: number, block: TextBlock, anchor: 'middle' | 'start'): VNode {
  const left = anchor === 'middle' ? x - block.width / 2 : x, right = left + block.width;
  const d = kind === 'double' ? `M${r1(left)},${r1(y - 1.5)}H${r1(right)}M${r1(left)},${r1(y + 1.5)}H${r1(right)}`
    : `M${r1(left)},${r1(y)}H${r1(right)}`;
  return h('path', { class: `text-rule ${kind}`, d });
}

/** A text whose lines end at x (right-aligned). */
function endText(block: TextBlock, x: number, top: number, cls: string): VNode {
  const node = text(block, x, top, 'start', cls);
  node.attrs['text-anchor'] = 'end';
  return node;
}

/** Colours from skin values and text tags: the same gate, without a notice. */
export const cssColor = (v: string | undefined): string | undefined => safeColor(v);

const clip = (s: string) => (s.length > 40 ? s.slice(0, 39) + '…' : s);

export type { Diagram, Participant };
