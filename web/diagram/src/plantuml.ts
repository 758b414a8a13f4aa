// Parser for the PlantUML-style notation (`@startuml` … `@enduml`).
import {
  DIAGRAM_SETTINGS, Diagram, DiagramEvent, DiagramSettings, GroupKind, Head, Message, Note, ParseError, ParseResult, Participant,
  ParticipantKind, emptyDiagram,
} from './model';
import { normalizeColor, readLink } from './text';
import { truncate } from './mermaid';
import { findArrow } from './arrow';
import { LineSource, afterWord, afterWordAndSpace, isSpace, trailingHash, trailingOrder } from './scan';

const KINDS = 'participant|actor|boundary|control|entity|database|collections|queue';
const KIND_RE = new RegExp(`^(${KINDS})\\s`, 'i');
const GROUP_RE = /^(alt|opt|loop|par|break|critical|group)/i;
const NOTE_RE = /^([hr]?note)\s+(left of|right of|left|right|over|across)\b/i;
const IGNORED = /^(hide|show|!pragma\b|scale|left to right|top to bottom|skin\s)/i;
const MAX_BOX_DEPTH = 20;
const NAME = String.raw`(?:"[^"]*"|[^\s"\-<>\[\]:+*!#]+)`;

/** An open call: a `return` answers it with the head, the circle and the colour of its arrow. `onBar`: a level that
 *  `activate` opened on the bar the call just before it opened (with autoactivate): a `deactivate`
 *  closes it without ending that bar, and the call's answer closes it with the call. */
interface Call {
  caller: string; callee: string; head?: Head; headCircle?: boolean; color?: string; onBar?: boolean; recolored?: boolean;
}
/** what may stand between a message and the `return` that answers it: what opens and closes no call (a ref, and
 *  the lines that open, divide and close a frame, as well) */
const PASSED_BY_RETURN = new Set<DiagramEvent['type']>(['note', 'divider', 'delay', 'space', 'ref', 'group', 'else', 'end']);
const callOf = (m: Message, callee: string): Call =>
  ({ caller: m.from, callee, head: m.head, ...(m.headCircle ? { headCircle: true } : {}), ...(m.color ? { color: m.color } : {}) });
interface Numbering { levels: number[]; inc: number; format?: string; on: boolean; used: boolean }

/** Everything the parser carries from one line to the next. */
export interface PlantUmlState {
  d: Diagram;
  errors: ParseError[];
  byId: Map<string, Participant>;
  byLabel: Map<string, Participant>;
  groups: { line: number }[];
  box: number;
  boxStack: { index: number; line: number }[];
  started: boolean;
  ended: boolean;
  autoactivate: boolean;
  numbering: Numbering | null;
  /** open calls: who called whom, and the head of the call's arrow (a `return` answers with it) */
  active: Call[];
  pendingCreate: Set<string>;
  lastMessage: Message | null;
  /** a `return` with no open call answers the last message: nothing but what `PASSED_BY_RETURN` names since */
  answerable: boolean;
  messages: number;
  anchors: Set<string>;
  /** which diagram of the file is being read (the first is 0) */
  section: number;
}

export function plantUmlStart(headerless: boolean): PlantUmlState {
  return {
    d: emptyDiagram('plantuml'), errors: [], byId: new Map(), byLabel: new Map(), groups: [], box: -1, boxStack: [],
    started: headerless, ended: false, autoactivate: false, numbering: null, active: [], pendingCreate: new Set(),
    lastMessage: null, answerable: false, messages: 0, anchors: new Set(), section: 0,
  };
}

/** `maxMessages`: reading stops at the line of the message after that many (the drawing shows no more). */
export function parsePlantUml(src: string, headerless = false, maxMessages = Infinity): ParseResult {
  const st = plantUmlStart(headerless);
  plantUmlRead(st, new LineSource(src), 0, maxMessages);
  return plantUmlFinish(st);
}

/**
 * Reads on from line `n0` with the state the lines before it left. `atLine` is told of the start of every line
 * outside a block of several lines, before that line is read; reading stops when it answers true. Gives true
 * when it stopped so.
 */
export function plantUmlRead(st: PlantUmlState, lines: LineSource, n0: number, maxMessages = Infinity,
                             atLine?: (n: number) => boolean): boolean {
  const { d, errors, byId, byLabel, groups, boxStack, active, pendingCreate, anchors } = st;
  const err = (line: number, message: string) => errors.push({ line, message });
  const setSkin = (key: string, value: string, line: number) => { d.skin[key] = value; (d.skinLines ??= {})[key] = line; };
  const push = (e: DiagramEvent) => {
    d.events.push(e);
    if (e.type === 'message') st.messages++;
    st.answerable = e.type === 'message' || (st.answerable && PASSED_BY_RETURN.has(e.type));
  };
  const unquote = (s: string) => s.replace(/^"(.*)"$/s, '$1');
  const ensure = (rawName: string, line: number, kind: ParticipantKind = 'participant'): Participant => {
    const quoted = /^".*"$/s.test(rawName);
    const name = unquote(rawName.trim());
    let p = byId.get(name) ?? byLabel.get(name);
    void quoted;
    if (!p) {
      p = { id: name, label: name, kind, line };
      if (st.box >= 0) p.box = st.box;
      if (st.section) p.section = st.section;
      byId.set(name, p);
      byLabel.set(name, p);
      d.participants.push(p);
    }
    return p;
  };

  /** A participant from a declaration (`participant …` or an alias given in a message). */
  const declare = (r: Decl, kind: ParticipantKind, line: number, keepKind = false): Participant => {
    let p = byId.get(r.id);
    if (!p) {
      p = { id: r.id, label: r.label, kind, line };
      if (st.box >= 0) p.box = st.box;
      if (st.section) p.section = st.section;
      byId.set(r.id, p);
      d.participants.push(p);
    } else { if (!keepKind) p.kind = kind; p.label = r.label; if (st.box >= 0 && p.box === undefined) p.box = st.box; }
    byLabel.set(r.label, p);
    if (r.color) p.color = r.color;
    if (r.stereotype !== undefined) p.stereotype = r.stereotype;
    if (r.stereotypeWritten !== undefined) p.stereotypeWritten = r.stereotypeWritten;
    if (r.spot) p.spot = r.spot;
    if (r.link) { p.link = r.link; if (r.tip) p.tip = r.tip; else delete p.tip; }
    return p;
  };


  /** Ends the last level open on `id`: its bar, or the colour a level on a call's bar gave that bar. */
  const endLevel = (id: string, line: number) => {
    const level = closeLevel(active, id);
    if (!level?.onBar) push({ type: 'deactivate', id, line });
    else if (level.recolored) push({ type: 'activate', id, line, recolor: true, restore: true });
  };

  for (let n = n0; lines.has(n); n++) {
    if (atLine && atLine(n)) return true;
    if (st.messages > maxMessages) { d.readUpTo = n; break; }
    let s = lines.at(n).trim();
    if (!s) continue;
    // block comments /' … '/
    if (s.startsWith("/'")) {
      let end = s.indexOf("'/", 2);
      while (end < 0 && lines.has(n + 1)) { n++; end = lines.at(n).indexOf("'/"); if (end >= 0) break; }
      continue;
    }
    if (s.startsWith("'")) continue;
    if (!st.started) {
      if (/^@startuml\b/i.test(s)) { st.started = true; continue; }
      err(n, 'expected “@startuml” as the first line');
      break;
    }
    // after the end line only another diagram is read: it is drawn as a page of its own
    if (st.ended) {
      if (!/^@startuml\b/i.test(s)) continue;
      st.ended = false;
      // a diagram of its own: its own participants, boxes, title and settings
      const settings: DiagramSettings = {};
      for (const k of DIAGRAM_SETTINGS) {
        if (d[k] !== undefined) (settings as Record<string, unknown>)[k] = d[k];
        delete d[k];
      }
      d.skin = {}; d.autonumber = false;
      push({ type: 'newpage', text: '', line: n, ends: { settings, boxes: d.boxes.length } });
      st.section++;
      // a `create` the first diagram never followed with a message draws its participant on the top row
      for (const id of pendingCreate) { const p = byId.get(id); if (p) delete p.createdAt; }
      byId.clear(); byLabel.clear(); pendingCreate.clear(); anchors.clear();
      // what the first diagram left open stays there
      for (const g of groups) err(g.line, 'group is never closed with “end”');
      for (const b of boxStack) err(b.line, '“box” is never closed with “end box”');
      groups.length = 0;
      st.box = -1; boxStack.length = 0;
      st.numbering = null; st.autoactivate = false; st.lastMessage = null;
      active.length = 0;
      continue;
    }
    if (/^@enduml\b/i.test(s)) { st.ended = true; continue; }
    // a second start line changes nothing
    if (/^@startuml\b/i.test(s)) continue;
    let m: RegExpExecArray | null;
    // a style sheet is not drawn: named once, at its first line, and read over to its end
    if (/^<style>/i.test(s)) {
      const start = n;
      let closed = /<\/style>/i.test(s);
      while (!closed && lines.has(n + 1)) closed = /<\/style>/i.test(lines.at(++n));
      err(start, closed ? '“<style>” sheets are not drawn yet: use skinparam' : '“<style>” is never closed with “</style>”');
      continue;
    }

    let rest: string | null;
    // page furniture: header, footer, caption, legend, mainframe, newpage
    if ((m = /^(?:(?:left|right|center)\s+)?(header|footer)\b\s*:?/i.exec(s)) || (m = /^(caption|legend)\b\s*:?/i.exec(s))) {
      const kind = m[1].toLowerCase();
      let text = s.slice(m[0].length).trim();
      if (kind === 'legend' && /^(left|right|center|top|bottom)(\s+(left|right|center))?$/i.test(text)) {
        const side = /\b(left|right)\b/i.exec(text);
        if (side) d.legendAlign = side[1].toLowerCase() as 'left' | 'right';
        text = '';
      }
      if (!text && kind !== 'caption') {
        const body: string[] = [];
        const start = n;
        const endRe = new RegExp(`^\\s*end\\s*${kind}\\s*$`, 'i');
        while (lines.has(++n) && !endRe.test(lines.at(n))) body.push(lines.at(n).trim());
        if (!lines.has(n)) err(start, `“${kind}” block is never closed with “end${kind}”`);
        text = joinLines(body);
      }
      if (kind === 'legend') d.legend = text;
      else d[kind as 'header' | 'footer' | 'caption'] = text;
      continue;
    }
    if ((rest = afterWord(s, 'mainframe')) !== null) { d.mainframe = rest.trim(); continue; }
    if ((rest = afterWord(s, 'newpage')) !== null) { push({ type: 'newpage', text: rest.trim(), line: n }); continue; }

    // multi-line blocks: title, note, ref, skinparam { }
    if (/^title$/i.test(s)) {
      const body: string[] = [];
      const start = n;
      while (lines.has(++n) && !/^\s*end\s*title\s*$/i.test(lines.at(n))) body.push(lines.at(n).trim());
      if (!lines.has(n)) err(start, '“title” block is never closed with “end title”');
      d.title = joinLines(body);
      continue;
    }
    if (s.slice(0, 5).toLowerCase() === 'title') {
      rest = s.slice(5).trimStart();
      d.title = unquote((rest.startsWith(':') ? rest.slice(1) : rest).trimStart());
      continue;
    }
    if ((rest = afterWordAndSpace(s, 'skinparam')) !== null) {
      const bm = /^([\w.]+)(?:<<[^>]*>>)?\s*\{\s*$/.exec(rest);
      if (bm) {
        const prefix = bm[1].toLowerCase();
        const start = n;
        while (lines.has(++n) && !/^\s*\}\s*$/.test(lines.at(n))) {
          const kv = keyAndValue(lines.at(n).trim());
          if (kv) setSkin(prefix + kv[0].toLowerCase(), kv[1], n);
        }
        if (!lines.has(n)) err(start, 'skinparam block is never closed with “}”');
        continue;
      }
      const kv = keyAndValue(rest);
      if (kv) setSkin(kv[0].toLowerCase(), kv[1], n);
      else err(n, `skinparam needs a name and a value: “${truncate(rest)}”`);
      continue;
    }
    if ((m = /^hide\s+unlinked$/i.exec(s))) { d.hideUnlinked = true; continue; }
    if (/^hide\s+footbox$/i.test(s)) { d.hideFootbox = true; continue; }
    if ((m = /^autoactivate\s+(on|off)$/i.exec(s))) { st.autoactivate = m[1].toLowerCase() === 'on'; continue; }
    if ((rest = afterWord(s, 'autonumber')) !== null) {
      const r = parseAutonumber(rest.trim(), st.numbering);
      if (typeof r === 'string') err(n, r);
      else { st.numbering = r; d.autonumber = true; }
      continue;
    }

    // participants
    const created = afterWordAndSpace(s, 'create');
    // a participant named like a keyword starts a message: `Participant -> Bob`
    if ((m = KIND_RE.exec(created ?? s)) && !/^[-<?[\\/]/.test((created ?? s).slice(m[0].length).trimStart())) {
      const kind = m[1].toLowerCase() as ParticipantKind;
      let body = (created ?? s).slice(m[0].length).trim();
      // `participant Name [` … `]`: a name of several lines
      let lines2: string | undefined;
      const declLine = n;
      if (body.endsWith('[') && !body.endsWith('[[')) {
        const start = n;
        const block: string[] = [];
        while (lines.has(++n) && lines.at(n).trim() !== ']') block.push(lines.at(n).trim());
        if (!lines.has(n)) { err(start, `“${truncate(body)}” is never closed with “]”`); }
        body = body.slice(0, -1).trim();
        lines2 = joinLines(block);
      }
      const r = parseDecl(body);
      if (r && lines2 !== undefined) r.label = lines2;
      if (!r) { err(declLine, `could not read the participant “${truncate(body)}”`); continue; }
      const p = declare(r, kind, declLine);
      if (r.order !== undefined) p.order = r.order;
      if (created !== null) { pendingCreate.add(p.id); p.createdAt = -1; }
      continue;
    }
    if ((m = /^create\s+(\S+)$/i.exec(s))) {
      const p = ensure(m[1], n);
      pendingCreate.add(p.id); p.createdAt = -1;
      continue;
    }
    if ((rest = s.length === 3 && s.toLowerCase() === 'box' ? '' : afterWordAndSpace(s, 'box')) !== null && !rest.startsWith('-')) {
      if (boxStack.length >= MAX_BOX_DEPTH) {
        err(n, `boxes nest at most ${MAX_BOX_DEPTH} deep`);
        boxStack.push({ index: st.box, line: n });
        continue;
      }
      let label = rest, color: string | undefined;
      const cm = trailingHash(label);
      if (cm) { color = normalizeColor(label.slice(cm.at)); label = label.slice(0, cm.start).trim(); }
      d.boxes.push({ label: unquote(label), color, line: n, ...(st.box >= 0 ? { parent: st.box } : {}) });
      st.box = d.boxes.length - 1;
      boxStack.push({ index: st.box, line: n });
      continue;
    }
    if (/^end\s*box$/i.test(s)) {
      if (st.box < 0) err(n, '“end box” without “box”');
      boxStack.pop();
      st.box = boxStack.length ? boxStack[boxStack.length - 1].index : -1;
      continue;
    }

    // activations
    const act = readActivation(s);
    if (act) {
      const p = ensure(act.name, n);
      const what = act.what;
      if (what === 'activate') {
        // with autoactivate, the message just before opened the bar: `activate` colours it, and opens a
        // level of its own on it that a later `deactivate` closes
        const last = d.events[d.events.length - 1];
        const call = active[active.length - 1];
        if (st.autoactivate && last?.type === 'activate' && last.id === p.id && d.events[d.events.length - 2] === st.lastMessage &&
            call?.callee === p.id) {
          const color = normalizeColor(act.color);
          if (color) push({ type: 'activate', id: p.id, color, line: n, recolor: true });
          active.push({ ...call, onBar: true, ...(color ? { recolored: true } : {}) });
          continue;
        }
        push({ type: 'activate', id: p.id, color: normalizeColor(act.color), line: n });
        if (st.lastMessage && st.lastMessage.to === p.id) active.push(callOf(st.lastMessage, p.id));
        else active.push({ caller: p.id, callee: p.id });
      } else if (what === 'deactivate') {
        endLevel(p.id, n);
      } else push({ type: 'destroy', id: p.id, line: n });
      continue;
    }
    if ((rest = afterWord(s, 'return')) !== null) {
      // the answer closes the call with the levels opened on its bar
      let top = active.pop();
      while (top?.onBar) top = active.pop();
      // after a message that opened no bar (with only notes, dividers, delays, spaces, refs and frame lines between), the
      // answer goes back along it and closes nothing
      const last = st.lastMessage;
      const plain = !top && last && !last.isReturn && st.answerable && last.from !== '[' && last.to !== ']';
      if (plain && last) top = callOf(last, last.to);
      if (!top) { err(n, '“return” without an active call'); continue; }
      const msg: Message = {
        type: 'message', from: top.callee, to: top.caller, text: rest.trim(), line: n, style: 'dotted',
        head: top.head && top.head !== 'none' ? top.head : 'open', tail: 'none',
        isReturn: true, ...(top.headCircle ? { headCircle: true } : {}), ...(top.color ? { color: top.color } : {}),
      };
      numberMessage(msg, st.numbering);
      push(msg);
      if (!plain) push({ type: 'deactivate', id: top.callee, line: n });
      st.lastMessage = msg;
      continue;
    }

    // notes and refs; `/ note` sits on the row of the note before it
    const aligned = s.startsWith('/') && NOTE_RE.test(s.slice(1).trimStart());
    if (aligned) s = s.slice(1).trimStart();
    if ((m = NOTE_RE.exec(s))) {
      const kind = m[1].toLowerCase();
      const posWord = m[2].toLowerCase();
      let rest = s.slice(m[0].length).trim();
      let text: string | null = null;
      const colon = findColon(rest);
      if (colon >= 0) { text = rest.slice(colon + 1).trim(); rest = rest.slice(0, colon); }
      let color: string | undefined;
      rest = rest.trim();
      const cm = trailingHash(rest);
      if (cm) { color = normalizeColor(rest.slice(cm.at)); rest = rest.slice(0, cm.at).trim(); }
      let targets: string[] = [];
      let attached = false;
      const position: Note['position'] = posWord.startsWith('left') ? 'left' : posWord.startsWith('right') ? 'right' :
        posWord === 'over' ? 'over' : 'across';
      if (posWord === 'left of' || posWord === 'right of') {
        const name = rest.trim();
        if (!name) { err(n, `“${m[1]} ${m[2]}” needs a participant`); continue; }
        targets = [ensure(name, n).id];
      } else if (posWord === 'left' || posWord === 'right') {
        if (st.lastMessage) { targets = [st.lastMessage.from, st.lastMessage.to]; attached = true; }
        else if (d.participants.length) targets = [d.participants[position === 'left' ? 0 : d.participants.length - 1].id];
      } else if (position === 'over') {
        targets = rest.split(',').map(t => t.trim()).filter(Boolean).map(t => ensure(t, n).id);
        if (!targets.length) { err(n, '“note over” needs a participant'); continue; }
      }
      if (text === null) {
        const body: string[] = [];
        const start = n;
        while (lines.has(++n) && !/^\s*end\s*[hr]?note\s*$/i.test(lines.at(n))) body.push(lines.at(n).trim());
        if (!lines.has(n)) { err(start, 'note is never closed with “end note”'); }
        text = joinLines(body);
      }
      // `%autonumber%` in a note is the number the last message took
      if (text.includes('%autonumber%')) text = text.split('%autonumber%').join(st.numbering?.used ? st.numbering.levels.join('.') : '');
      push({
        type: 'note', position, targets, text, color, line: n,
        shape: kind === 'hnote' ? 'hexagon' : kind === 'rnote' ? 'rect' : 'note', attached, ...(aligned ? { aligned } : {}),
      });
      continue;
    }
    if ((m = /^ref\s+over\s/i.exec(s))) {
      let rest = s.slice(m[0].length).trim();
      let text: string | null = null;
      const colon = findColon(rest);
      if (colon >= 0) { text = rest.slice(colon + 1).trim(); rest = rest.slice(0, colon); }
      let color: string | undefined;
      rest = rest.trim();
      const cm = trailingHash(rest);
      if (cm) { color = normalizeColor(rest.slice(cm.at)); rest = rest.slice(0, cm.at); }
      const targets = rest.split(',').map(t => t.trim()).filter(Boolean).map(t => ensure(t, n).id);
      if (!targets.length) { err(n, '“ref over” needs a participant'); continue; }
      const start = n;
      if (text === null) {
        const body: string[] = [];
        while (lines.has(++n) && !/^\s*end\s*ref\s*$/i.test(lines.at(n))) body.push(lines.at(n).trim());
        if (!lines.has(n)) err(start, 'ref is never closed with “end ref”');
        text = joinLines(body);
      }
      push({ type: 'ref', targets, text, color, line: start });
      continue;
    }

    // groups
    let g: ReturnType<typeof readGroup>;
    if ((m = GROUP_RE.exec(s)) && (g = readGroup(s.slice(m[0].length)))) {
      const kind = m[1].toLowerCase() as GroupKind;
      let label = g.label, secondLabel: string | undefined;
      if (kind === 'group' && label.endsWith(']')) {
        // the bracket that closes the label's end opens its second label, unless the two make a link
        let open = label.length - 1;
        for (let depth = 0; open >= 0; open--) {
          if (label[open] === ']') depth++;
          else if (label[open] === '[' && --depth === 0) break;
        }
        const inner = open >= 0 ? label.slice(open + 1, -1) : '';
        if (open >= 0 && !(inner.startsWith('[') && inner.endsWith(']'))) {
          secondLabel = inner.trim(); label = label.slice(0, open).trim();
        }
      }
      push({ type: 'group', kind, label, headerColor: normalizeColor(g.header), color: normalizeColor(g.color), line: n,
             ...(secondLabel !== undefined ? { secondLabel } : {}) });
      groups.push({ line: n });
      continue;
    }
    if (s.slice(0, 4).toLowerCase() === 'else' && (g = readGroup(s.slice(4)))) {
      if (!groups.length) { err(n, '“else” outside of a group'); continue; }
      push({ type: 'else', label: g.label, color: normalizeColor(g.color ?? g.header), line: n });
      continue;
    }
    if (/^end$/i.test(s)) {
      if (!groups.length) { err(n, '“end” without an open group'); continue; }
      groups.pop();
      push({ type: 'end', line: n });
      continue;
    }
    let between: string | null;
    if ((between = readDivider(s)) !== null) { push({ type: 'divider', text: between, line: n }); continue; }
    if ((between = readDelay(s)) !== null) { push({ type: 'delay', text: between, line: n }); continue; }
    if (/^\|\|\|$/.test(s)) { push({ type: 'space', size: 20, line: n }); continue; }
    if ((m = /^\|\|(\d+)\|\|$/.exec(s))) { push({ type: 'space', size: Math.min(2000, Number(m[1])), line: n }); continue; }

    // durations between anchors: `{start} <-> {end} : text`
    if ((m = /^\{([^{}]+)\}\s*<->\s*\{([^{}]+)\}\s*(?::(.*))?$/.exec(s))) {
      const [from, to] = [m[1].trim(), m[2].trim()];
      for (const a of [from, to]) if (!anchors.has(a)) err(n, `no message is anchored as “{${truncate(a)}}”`);
      push({ type: 'duration', from, to, text: (m[3] ?? '').trim(), line: n });
      continue;
    }

    // messages, with an anchor `{name}` or `&` (on the row of the one before) in front
    let anchor: string | undefined, parallel = false;
    let ms = s;
    if (ms.startsWith('{')) {
      const close = ms.indexOf('}');
      if (close > 1) { anchor = ms.slice(1, close).trim(); ms = ms.slice(close + 1).trimStart(); }
    }
    if (ms.startsWith('&')) { parallel = true; ms = ms.slice(1).trimStart(); }
    const msg = parseMessage(ms, n);
    if (msg && typeof msg === 'object') {
      const { message, mods, actColor } = msg;
      const named = (id: string, decl: Decl | undefined) => (decl ? declare(decl, 'participant', n, true) : ensure(id, n)).id;
      if (message.from !== '[') message.from = named(message.from, msg.fromDecl);
      if (message.to !== ']') message.to = named(message.to, msg.toDecl);
      numberMessage(message, st.numbering);
      if (message.text.includes('%autonumber%')) message.text = message.text.split('%autonumber%').join(message.number ?? '');
      if (anchor) { message.anchor = anchor; anchors.add(anchor); }
      if (parallel && st.lastMessage) message.parallel = true;
      const target = message.to;
      if (pendingCreate.has(target) || mods.includes('**')) {
        pendingCreate.delete(target);
        const p = byId.get(target);
        if (p) { p.createdAt = d.events.length; message.createTarget = true; }
      }
      push(message);
      st.lastMessage = message;
      const isParticipant = (id: string) => id !== '[' && id !== ']';
      if (mods.includes('--') && isParticipant(message.from)) endLevel(message.from, n);
      if ((mods.includes('++') || (st.autoactivate && message.style === 'solid' && message.head !== 'none')) &&
          isParticipant(target) && !mods.includes('!!')) {
        push({ type: 'activate', id: target, color: actColor, line: n });
        active.push(callOf(message, target));
      } else if (st.autoactivate && message.style === 'dotted' && isParticipant(message.from) && !mods.includes('--')) {
        if (closeCall(active, message.from)) push({ type: 'deactivate', id: message.from, line: n });
      }
      if (mods.includes('!!') && isParticipant(target)) push({ type: 'destroy', id: target, line: n });
      continue;
    }
    if (IGNORED.test(s)) continue;
    err(n, typeof msg === 'string' ? msg : `could not read “${truncate(s)}”`);
  }
  return false;
}

/** The result of a reading that has come to its end (changes the state: give it a copy to keep one). */
export function plantUmlFinish(st: PlantUmlState): ParseResult {
  const { d, errors, byId, groups, boxStack, pendingCreate } = st;
  const err = (line: number, message: string) => errors.push({ line, message });
  // A missing @enduml is forgiven: the text is often still being typed.
  if (!st.started && errors.length === 0) err(0, 'expected “@startuml” as the first line');
  // blocks still open where reading stopped may well be closed further on
  if (d.readUpTo === undefined) {
    for (const g of groups) err(g.line, 'group is never closed with “end”');
    for (const b of boxStack) err(b.line, '“box” is never closed with “end box”');
  }
  for (const id of pendingCreate) { const p = byId.get(id); if (p) delete p.createdAt; }
  // `hide unlinked`, for each diagram of the file that says so
  const hides = [] as boolean[];
  for (const e of d.events) if (e.type === 'newpage' && e.ends) hides.push(!!e.ends.settings.hideUnlinked);
  hides.push(!!d.hideUnlinked);
  if (hides.some(Boolean)) {
    const used = new Set<string>();
    let section = 0;
    const use = (id: string) => used.add(`${section}\u0000${id}`);
    for (const e of d.events) {
      if (e.type === 'message') { use(e.from); use(e.to); }
      else if (e.type === 'note' || e.type === 'ref') e.targets.forEach(use);
      else if (e.type === 'newpage') { if (e.ends) section++; }
      else if ('id' in e) use(e.id);
    }
    d.participants = d.participants.filter(p => !hides[p.section ?? 0] || used.has(`${p.section ?? 0}\u0000${p.id}`));
  }
  // stable sort by `order`, each diagram's participants after the one's before
  if (d.participants.some(p => p.order !== undefined)) {
    const idx = new Map(d.participants.map((p, i) => [p, i]));
    d.participants.sort((a, b) => (a.section ?? 0) - (b.section ?? 0) || (a.order ?? 0) - (b.order ?? 0) || idx.get(a)! - idx.get(b)!);
  }
  return { diagram: d, errors };
}

/** Closes the last level open on `id` and gives it (a bar of its own, or one on a call's bar); undefined when none is. */
function closeLevel(active: Call[], id: string): Call | undefined {
  for (let i = active.length - 1; i >= 0; i--) {
    if (active[i].callee !== id) continue;
    return active.splice(i, 1)[0];
  }
  return undefined;
}

/** Closes the last call open on `id` with the levels opened on its bar (they lie right above it). */
function closeCall(active: Call[], id: string): boolean {
  for (let i = active.length - 1; i >= 0; i--) {
    if (active[i].callee !== id) continue;
    let j = i;
    while (active[j].onBar && j > 0 && active[j - 1].callee === id) j--;
    const closed = active.splice(j, i - j + 1);
    return closed.some(c => !c.onBar);
  }
  return false;
}

function findColon(s: string): number {
  let q = false;
  for (let i = 0; i < s.length; i++) {
    if (s[i] === '"') q = !q;
    else if (s[i] === ':' && !q) return i;
  }
  return -1;
}

interface Decl {
  id: string; label: string; color?: string; order?: number; stereotype?: string; stereotypeWritten?: string;
  spot?: { char: string; color?: string };
  link?: string; tip?: string;
}

/** The `[[address{tip} label]]` of a declaration, outside quotes, and the declaration without it. */
function declLink(s: string): { rest: string; link?: string; tip?: string } {
  let q = false;
  for (let i = 0; i + 1 < s.length; i++) {
    if (s[i] === '"') q = !q;
    else if (!q && s[i] === '[' && s[i + 1] === '[') {
      const close = s.indexOf(']]', i + 2);
      const ln = close > 0 ? readLink(s.slice(i + 2, close)) : null;
      if (!ln) return { rest: s };
      const tip = ln.tip || ln.label;
      return { rest: (s.slice(0, i) + ' ' + s.slice(close + 2)).trim(), link: ln.link, ...(tip ? { tip } : {}) };
    }
  }
  return { rest: s };
}

/** `"Long name" as L #red order 10`, `L as "Long name"`, `Bob #99FF99`, `Foo << (C,#ADD1B2) stereo >>` */
function parseDecl(written: string): Decl | null {
  const linked = declLink(written.trim());
  const r = parseDeclBody(linked.rest);
  if (r && linked.link) { r.link = linked.link; if (linked.tip) r.tip = linked.tip; }
  return r;
}

function parseDeclBody(rest: string): Decl | null {
  let s = rest.trim();
  let order: number | undefined, color: string | undefined;
  let stereotype: string | undefined, stereotypeWritten: string | undefined, spot: Decl['spot'];
  // after the name: a stereotype, an order and a colour, each at most once, in any order
  for (let peeled = true; peeled;) {
    peeled = false;
    const o = order === undefined ? trailingOrder(s) : null;
    if (o) { order = o.order; s = o.rest; peeled = true; }
    const c = color === undefined ? trailingHash(s, '"') : null;
    if (c && c.start > 0) { color = normalizeColor(s.slice(c.at)); s = s.slice(0, c.start).trim(); peeled = true; }
    const st = stereotypeWritten === undefined ? trailingStereotype(s) : -1;
    if (st < 0) continue;
    peeled = true;
    stereotypeWritten = s.slice(st + 2, -2);
    stereotype = stereotypeWritten.trim();
    // a spot: `(C,#ADD1B2)` or `(C,red)` or `(C)` before the text
    const sm = /^\(\s*(\S)\s*(?:,\s*([^()\s]+)\s*)?\)\s*/.exec(stereotype);
    if (sm) {
      spot = { char: sm[1], ...(sm[2] ? { color: normalizeColor(sm[2]) } : {}) };
      stereotype = stereotype.slice(sm[0].length).trim();
      // the spot goes; the spaces around the text stay as written
      const lead = stereotypeWritten.length - stereotypeWritten.trimStart().length;
      stereotypeWritten = stereotypeWritten.slice(0, lead) + stereotypeWritten.slice(lead + sm[0].length);
    }
    s = s.slice(0, st).trim();
  }
  const extra = { color, order, ...(stereotype ? { stereotype, stereotypeWritten } : {}), ...(spot ? { spot } : {}) };
  let m: RegExpExecArray | null;
  const uq = (x: string) => x.replace(/^"(.*)"$/s, '$1');
  m = /^("[^"]*"|\S+)\s+as\s+("[^"]*"|\S+)$/i.exec(s);
  if (m) {
    // the quoted side is the display text; with neither quoted, `Display as Alias`
    const a = m[1], b = m[2];
    if (b.startsWith('"') && !a.startsWith('"')) return { id: uq(a), label: uq(b), ...extra };
    return { id: uq(b), label: uq(a), ...extra };
  }
  if (/^"[^"]*"$/.test(s) || /^\S+$/.test(s)) return { id: uq(s), label: uq(s), ...extra };
  return null;
}

function parseAutonumber(args: string, prev: Numbering | null): Numbering | string {
  let m: RegExpExecArray | null;
  let format: string | undefined;
  const fm = /"([^"]*)"\s*$/.exec(args);
  if (fm) { format = fm[1]; args = args.slice(0, fm.index).trim(); }
  if (/^stop$/i.test(args)) return prev ? { ...prev, on: false } : { levels: [0], inc: 1, on: false, used: false };
  if ((m = /^resume\b\s*(\d+)?$/i.exec(args))) {
    const base = prev ?? { levels: [0], inc: 1, on: true, used: false };
    const inc = m[1] ? Number(m[1]) : base.inc;
    // numbering goes on at the number that was next, and steps by the new increment after it
    const levels = base.levels.slice();
    levels[levels.length - 1] += base.inc - inc;
    return { ...base, levels, on: true, inc, format: format ?? base.format };
  }
  if ((m = /^inc\s+([A-Za-z])$/i.exec(args))) {
    if (!prev) return '“autonumber inc” needs a multi-level autonumber first';
    const level = m[1].toUpperCase().charCodeAt(0) - 65;
    const levels = prev.levels.slice();
    // the last level raised: the number that was next, one higher
    if (level === levels.length - 1) {
      levels[level] += 1;
      return { ...prev, levels, format: format ?? prev.format, on: true };
    }
    while (levels.length <= level) levels.push(1);
    // The next message gets the raised number, so the last level is set one step back.
    levels[level] += 1;
    for (let i = level + 1; i < levels.length; i++) levels[i] = 1;
    levels[levels.length - 1] -= prev.inc;
    return { ...prev, levels, format: format ?? prev.format, on: true };
  }
  const words = args ? args.split(/\s+/) : [];
  if (words.length <= 2 && (!words[0] || /^\d+(?:\.\d+)*$/.test(words[0])) && (!words[1] || /^\d+$/.test(words[1]))) {
    const inc = words[1] ? Number(words[1]) : 1;
    const levels = (words[0] || '1').split('.').map(Number);
    levels[levels.length - 1] -= inc;
    return { levels, inc, format, on: true, used: false };
  }
  return `could not read “autonumber ${truncate(args)}”`;
}

function numberMessage(msg: Message, nb: Numbering | null) {
  if (!nb || !nb.on) return;
  nb.levels[nb.levels.length - 1] += nb.inc;
  nb.used = true;
  msg.number = formatNumber(nb.levels, nb.format);
}

/** Applies a format such as `<b>[000]` or `<b>(<u>##</u>)`: the first run of 0 / # outside tags takes the number. */
export function formatNumber(levels: number[], format?: string): string {
  const value = levels.join('.');
  if (!format) return value;
  let done = false;
  return format.replace(/(<[^<>]*>)|([0#]+)/g, (whole, tag, digits) => {
    if (tag || done || !digits) return whole;
    done = true;
    if (levels.length > 1) return value;
    return digits[0] === '0' ? value.padStart(digits.length, '0') : value;
  }) + (done ? '' : value);
}


/** Finds the arrow in a message line and splits it into its parts. */
function parseMessage(s: string, n: number):
    { message: Message; mods: string[]; actColor?: string; fromDecl?: Decl; toDecl?: Decl } | string | null {
  // text after the first colon outside quotes / brackets
  let head = s, text = '';
  let q = false, br = 0;
  for (let i = 0; i < s.length; i++) {
    const c = s[i];
    if (c === '"') q = !q;
    else if (!q && c === '[' && s[i - 1] === '-') br++;
    else if (!q && c === ']') br = Math.max(0, br - 1);
    else if (!q && br === 0 && c === ':') { head = s.slice(0, i); text = s.slice(i + 1).trim(); break; }
  }
  const arrow = findArrow(head);
  if (!arrow) return null;
  const lb = arrow.fromBorder, bracket = arrow.style;
  let rb = arrow.toBorder;
  let left = head.slice(0, arrow.start);
  let right = head.slice(arrow.end);
  left = left.trim();
  right = right.trim();
  // `A ->(10) B` / `A (10)<- B`: the number beside the head is how much lower the arrow arrives
  let slant: number | undefined;
  const slantRight = /^\((\d{1,3})\)/.exec(right), slantLeft = /\((\d{1,3})\)$/.exec(left);
  if (slantRight) { slant = Number(slantRight[1]); right = right.slice(slantRight[0].length).trim(); }
  else if (slantLeft) { slant = -Number(slantLeft[1]); left = left.slice(0, -slantLeft[0].length).trim(); }
  if (!lb && !left) return null;
  // modifiers after the target
  const mods: string[] = [];
  let actColor: string | undefined;
  const cm = trailingHash(right);
  if (cm && cm.start > 0) { actColor = normalizeColor(right.slice(cm.at)); right = right.slice(0, cm.start).trim(); }
  // Walk back over the modifiers with an index and cut once: a long run of them stays linear.
  let end = right.length;
  while (end >= 2) {
    const tail = right.slice(end - 2, end);
    if (tail !== '++' && tail !== '--' && tail !== '**' && tail !== '!!') break;
    mods.push(tail);
    end -= 2;
    while (end > 0 && /\s/.test(right[end - 1])) end--;
  }
  mods.reverse();
  right = right.slice(0, end);
  if (lb && left) return `could not read “${truncate(s)}”`;
  if (rb && right) return `could not read “${truncate(s)}”`;
  // `A -> : text`: with no receiver the arrow goes to the right border, as `A ->]` does
  if (!rb && !right) {
    if (lb) return `message without a receiver: “${truncate(s)}”`;
    rb = true;
  }
  // a participant declared where it is first used: `"Bob()" -> "long" as Long`
  const aliasOf = (side: string) =>
    (/\sas\s/i.test(side) && !/^"[^"]*"$/.test(side) ? parseDecl(side) ?? undefined : undefined);
  const fromDecl = lb ? undefined : aliasOf(left), toDecl = rb ? undefined : aliasOf(right);
  if (!lb && !fromDecl && !new RegExp(`^${NAME}$`).test(left)) return null;
  if (!rb && !toDecl && !new RegExp(`^${NAME}$`).test(right)) return null;

  let style: Message['style'] = arrow.dashes >= 2 ? 'dotted' : 'solid';
  let color: string | undefined, thickness: number | undefined, hidden = false, dots = false;
  if (bracket) {
    for (const part of bracket.split(/[,;]/)) {
      const p = part.trim().toLowerCase();
      if (!p) continue;
      if (p.startsWith('#')) color = normalizeColor(part.trim()) ?? color;
      else if (p === 'dotted' || p === 'dashed') { style = 'dotted'; dots = p === 'dotted'; }
      else if (p === 'bold') thickness = 2.5;
      else if (p === 'plain') { style = 'solid'; dots = false; }
      else if (p === 'hidden') hidden = true;
      else if (/^thickness\s*=\s*\d+(\.\d+)?$/.test(p)) thickness = Number(p.split('=')[1]);
      else if (normalizeColor(p)) color = normalizeColor(p);
    }
  }
  const message: Message = {
    type: 'message', from: lb ? '[' : unquoteName(left), to: rb ? ']' : unquoteName(right), text, line: n,
    style, head: arrow.head, tail: arrow.tail,
  };
  if (arrow.short) message.short = true;
  if (arrow.headCross) message.head = 'cross';
  if (arrow.headCircle) message.headCircle = true;
  if (arrow.tailCircle) message.tailCircle = true;
  // `[x-> A`: a message lost on its way in from the border ends in a cross at the participant;
  // `[x<- A`: one sent to the left and lost there ends in a cross at the border, with no head.
  if (arrow.tailCross) { if (lb && message.tail === 'none') message.head = 'cross'; else message.tail = 'cross'; }
  if (color) message.color = color;
  if (thickness) message.thickness = thickness;
  if (hidden) message.hidden = true;
  if (dots && style === 'dotted') message.dots = true;
  if (slant) message.slant = slant;
  if (fromDecl) message.from = fromDecl.id;
  if (toDecl) message.to = toDecl.id;
  return { message, mods, actColor, fromDecl, toDecl };
}

/** `key value` of a skinparam line (a `<<stereotype>>` after the key is skipped). */
function keyAndValue(line: string): [string, string] | null {
  const m = /^([\w.]+)(?:<<[^>]*>>)?\s/.exec(line);
  if (!m) return null;
  const value = line.slice(m[0].length).trim();
  return value ? [m[1], value] : null;
}

/** `activate|deactivate|destroy Name [#colour]` */
function readActivation(s: string): { what: string; name: string; color?: string } | null {
  const m = /^(activate|deactivate|destroy)\s/i.exec(s);
  if (!m) return null;
  const rest = s.slice(m[0].length).trim();
  let end: number;
  if (rest.startsWith('"')) {
    end = rest.indexOf('"', 1) + 1;
    if (end === 0) return null;
  } else {
    end = 0;
    while (end < rest.length && NAME_CHAR.test(rest[end])) end++;
    if (end === 0) return null;
  }
  const after = rest.slice(end).trimStart();
  if (after && (after[0] !== '#' || after.length < 2 || /\s/.test(after))) return null;
  return { what: m[1].toLowerCase(), name: rest.slice(0, end), color: after || undefined };
}
const NAME_CHAR = /[^\s"\-<>\[\]:+*!#]/;

/** After a group keyword: `[#header] [#colour] label`, or null when a word character follows the keyword. */
function readGroup(rest: string): { header?: string; color?: string; label: string } | null {
  let header: string | undefined, color: string | undefined;
  const word = (t: string) => { let k = 0; while (k < t.length && !isSpace(t[k])) k++; return k; };
  let k = word(rest);
  if (rest.startsWith('#') && k > 1) { header = rest.slice(0, k); rest = rest.slice(k); }
  if (rest && !isSpace(rest[0])) return null;
  rest = rest.trimStart();
  k = word(rest);
  if (rest.startsWith('#') && k > 1) { color = rest.slice(0, k); rest = rest.slice(k).trimStart(); }
  return { header, color, label: rest };
}

/** `== text ==` */
function readDivider(s: string): string | null {
  let a = 0, b = s.length;
  while (a < b && s[a] === '=') a++;
  if (a === s.length) return s.length >= 4 ? '' : null;
  while (b > a && s[b - 1] === '=') b--;
  return a >= 2 && s.length - b >= 2 ? s.slice(a, b).trim() : null;
}

/** `...` or `... text ...` */
function readDelay(s: string): string | null {
  if (!s.startsWith('...')) return null;
  const rest = s.slice(3).trim();
  if (!rest) return '';
  return rest.endsWith('...') ? rest.slice(0, -3).trim() : null;
}

/** Where a `<<stereotype>>` closing a trimmed text starts, or -1. */
function trailingStereotype(s: string): number {
  if (!s.endsWith('>>')) return -1;
  const close = s.length - 2;
  const open = s.indexOf('<<', s.lastIndexOf('>', close - 1) + 1);
  if (open < 0 || open + 2 > close) return -1;
  return open;
}

function unquoteName(s: string): string { return s.replace(/^"(.*)"$/s, '$1'); }

/**
 * The lines of a block as one text, broken where they were: a line that ends in a backslash of
 * its own keeps it (doubled, so that it does not pair with the break after it).
 */
function joinLines(lines: string[]): string {
  return lines.map(l => (/(?:^|[^\\])(?:\\\\)*\\$/.test(l) ? l + '\\' : l)).join('\\n');
}
