// Parser for the PlantUML-style notation (`@startuml` … `@enduml`).
import {
  Diagram, DiagramEvent, GroupKind, Head, Message, Note, ParseError, ParseResult, Participant, ParticipantKind,
  emptyDiagram,
} from './model';
import { normalizeColor } from './text';
import { truncate } from './mermaid';

const KINDS = 'participant|actor|boundary|control|entity|database|collections|queue';
const DECL_RE = new RegExp(`^(create\\s+)?(${KINDS})\\s+(.+)$`, 'i');
const GROUP_RE = /^(alt|opt|loop|par|break|critical|group)(#\S+)?(?=\s|$)\s*(#\S+)?\s*(.*)$/i;
const ELSE_RE = /^else(#\S+)?(?=\s|$)\s*(#\S+)?\s*(.*)$/i;
const NOTE_RE = /^([hr]?note)\s+(left of|right of|left|right|over|across)\b\s*(.*)$/i;
const IGNORED = /^(hide|show|!\w+|scale|header|footer|caption|newpage|mainframe|left to right|top to bottom|legend|endlegend|end legend|skin\s)/i;
const NAME = String.raw`(?:"[^"]*"|[^\s"\-<>\[\]:+*!#]+)`;

interface Numbering { levels: number[]; inc: number; format?: string; on: boolean; used: boolean }

export function parsePlantUml(src: string, headerless = false): ParseResult {
  const d: Diagram = emptyDiagram('plantuml');
  const errors: ParseError[] = [];
  const byId = new Map<string, Participant>();
  const byLabel = new Map<string, Participant>();
  const groups: { line: number }[] = [];
  let box = -1, boxLine = 0;
  let started = headerless, ended = false;
  let autoactivate = false;
  let numbering: Numbering | null = null;
  const active: { caller: string; callee: string }[] = [];
  const pendingCreate = new Set<string>();
  let lastMessage: Message | null = null;

  const err = (line: number, message: string) => errors.push({ line, message });
  const push = (e: DiagramEvent) => d.events.push(e);
  const unquote = (s: string) => s.replace(/^"(.*)"$/s, '$1');
  const ensure = (rawName: string, line: number, kind: ParticipantKind = 'participant'): Participant => {
    const quoted = /^".*"$/s.test(rawName);
    const name = unquote(rawName.trim());
    let p = byId.get(name) ?? byLabel.get(name);
    void quoted;
    if (!p) {
      p = { id: name, label: name, kind, line };
      if (box >= 0) p.box = box;
      byId.set(name, p);
      byLabel.set(name, p);
      d.participants.push(p);
    }
    return p;
  };

  const lines = src.split(/\r\n|\n|\r/);
  for (let n = 0; n < lines.length; n++) {
    let s = lines[n].trim();
    if (!s) continue;
    // block comments /' … '/
    if (s.startsWith("/'")) {
      let end = s.indexOf("'/", 2);
      while (end < 0 && n + 1 < lines.length) { n++; end = lines[n].indexOf("'/"); if (end >= 0) break; }
      continue;
    }
    if (s.startsWith("'")) continue;
    if (!started) {
      if (/^@startuml\b/i.test(s)) { started = true; continue; }
      err(n, 'expected “@startuml” as the first line');
      break;
    }
    if (/^@enduml\b/i.test(s)) { ended = true; break; }
    let m: RegExpExecArray | null;

    // multi-line blocks: title, note, ref, skinparam { }
    if (/^title$/i.test(s)) {
      const body: string[] = [];
      const start = n;
      while (++n < lines.length && !/^\s*end\s*title\s*$/i.test(lines[n])) body.push(lines[n].trim());
      if (n >= lines.length) err(start, '“title” block is never closed with “end title”');
      d.title = body.join('\\n');
      continue;
    }
    if ((m = /^title\s*:?\s*(.*)$/i.exec(s))) { d.title = unquote(m[1]); continue; }
    if ((m = /^skinparam\s+(.*)$/i.exec(s))) {
      const rest = m[1].trim();
      const bm = /^([\w.]+)(?:<<[^>]*>>)?\s*\{\s*$/.exec(rest);
      if (bm) {
        const prefix = bm[1].toLowerCase();
        const start = n;
        while (++n < lines.length && !/^\s*\}\s*$/.test(lines[n])) {
          const kv = /^\s*([\w.]+)\s+(.+?)\s*$/.exec(lines[n]);
          if (kv) d.skin[prefix + kv[1].toLowerCase()] = kv[2];
        }
        if (n >= lines.length) err(start, 'skinparam block is never closed with “}”');
        continue;
      }
      const kv = /^([\w.]+)(?:<<[^>]*>>)?\s+(.+)$/.exec(rest);
      if (kv) d.skin[kv[1].toLowerCase()] = kv[2].trim();
      else err(n, `skinparam needs a name and a value: “${truncate(rest)}”`);
      continue;
    }
    if ((m = /^hide\s+unlinked$/i.exec(s))) { d.hideUnlinked = true; continue; }
    if (/^hide\s+footbox$/i.test(s)) { d.hideFootbox = true; continue; }
    if ((m = /^autoactivate\s+(on|off)$/i.exec(s))) { autoactivate = m[1].toLowerCase() === 'on'; continue; }
    if ((m = /^autonumber\b\s*(.*)$/i.exec(s))) {
      const r = parseAutonumber(m[1].trim(), numbering);
      if (typeof r === 'string') err(n, r);
      else { numbering = r; d.autonumber = true; }
      continue;
    }

    // participants
    if ((m = DECL_RE.exec(s))) {
      const kind = m[2].toLowerCase() as ParticipantKind;
      const r = parseDecl(m[3]);
      if (!r) { err(n, `could not read the participant “${truncate(m[3])}”`); continue; }
      let p = byId.get(r.id);
      if (!p) {
        p = { id: r.id, label: r.label, kind, line: n };
        if (box >= 0) p.box = box;
        byId.set(r.id, p);
        d.participants.push(p);
      } else { p.kind = kind; p.label = r.label; if (box >= 0 && p.box === undefined) p.box = box; }
      byLabel.set(r.label, p);
      if (r.color) p.color = r.color;
      if (r.order !== undefined) p.order = r.order;
      if (m[1]) { pendingCreate.add(p.id); p.createdAt = -1; }
      continue;
    }
    if ((m = /^create\s+(\S+)$/i.exec(s))) {
      const p = ensure(m[1], n);
      pendingCreate.add(p.id); p.createdAt = -1;
      continue;
    }
    if ((m = /^box(?:\s+(.*))?$/i.exec(s)) && !/^box\s*-/i.test(s)) {
      if (box >= 0) { err(n, 'boxes cannot be nested'); continue; }
      let rest = (m[1] ?? '').trim(), color: string | undefined;
      const cm = /\s*(#\S+)\s*$/.exec(rest);
      if (cm) { color = normalizeColor(cm[1]); rest = rest.slice(0, cm.index).trim(); }
      d.boxes.push({ label: unquote(rest), color, line: n });
      box = d.boxes.length - 1; boxLine = n;
      continue;
    }
    if (/^end\s*box$/i.test(s)) {
      if (box < 0) err(n, '“end box” without “box”');
      box = -1;
      continue;
    }

    // activations
    if ((m = new RegExp(`^(activate|deactivate|destroy)\\s+(${NAME})\\s*(#\\S+)?\\s*$`, 'i').exec(s))) {
      const p = ensure(m[2], n);
      const what = m[1].toLowerCase();
      if (what === 'activate') {
        push({ type: 'activate', id: p.id, color: normalizeColor(m[3]), line: n });
        if (lastMessage && lastMessage.to === p.id) active.push({ caller: lastMessage.from, callee: p.id });
        else active.push({ caller: p.id, callee: p.id });
      } else if (what === 'deactivate') {
        push({ type: 'deactivate', id: p.id, line: n });
        popActive(active, p.id);
      } else push({ type: 'destroy', id: p.id, line: n });
      continue;
    }
    if ((m = /^return\b\s*(.*)$/i.exec(s))) {
      const top = active.pop();
      if (!top) { err(n, '“return” without an active call'); continue; }
      const msg: Message = {
        type: 'message', from: top.callee, to: top.caller, text: m[1], line: n, style: 'dotted', head: 'open', tail: 'none',
        isReturn: true,
      };
      numberMessage(msg, numbering);
      push(msg);
      push({ type: 'deactivate', id: top.callee, line: n });
      lastMessage = msg;
      continue;
    }

    // notes and refs
    if ((m = NOTE_RE.exec(s))) {
      const kind = m[1].toLowerCase();
      const posWord = m[2].toLowerCase();
      let rest = m[3];
      let text: string | null = null;
      const colon = findColon(rest);
      if (colon >= 0) { text = rest.slice(colon + 1).trim(); rest = rest.slice(0, colon); }
      let color: string | undefined;
      const cm = /(#\S+)\s*$/.exec(rest.trim());
      if (cm) { color = normalizeColor(cm[1]); rest = rest.trim().slice(0, cm.index).trim(); }
      let targets: string[] = [];
      let attached = false;
      const position: Note['position'] = posWord.startsWith('left') ? 'left' : posWord.startsWith('right') ? 'right' :
        posWord === 'over' ? 'over' : 'across';
      if (posWord === 'left of' || posWord === 'right of') {
        const name = rest.trim();
        if (!name) { err(n, `“${m[1]} ${m[2]}” needs a participant`); continue; }
        targets = [ensure(name, n).id];
      } else if (posWord === 'left' || posWord === 'right') {
        if (lastMessage) { targets = [lastMessage.from, lastMessage.to]; attached = true; }
        else if (d.participants.length) targets = [d.participants[position === 'left' ? 0 : d.participants.length - 1].id];
      } else if (position === 'over') {
        targets = rest.split(',').map(t => t.trim()).filter(Boolean).map(t => ensure(t, n).id);
        if (!targets.length) { err(n, '“note over” needs a participant'); continue; }
      }
      if (text === null) {
        const body: string[] = [];
        const start = n;
        while (++n < lines.length && !/^\s*end\s*[hr]?note\s*$/i.test(lines[n])) body.push(lines[n].trim());
        if (n >= lines.length) { err(start, 'note is never closed with “end note”'); }
        text = body.join('\\n');
      }
      push({
        type: 'note', position, targets, text, color, line: n,
        shape: kind === 'hnote' ? 'hexagon' : kind === 'rnote' ? 'rect' : 'note', attached,
      });
      continue;
    }
    if ((m = /^ref\s+over\s+(.*)$/i.exec(s))) {
      let rest = m[1];
      let text: string | null = null;
      const colon = findColon(rest);
      if (colon >= 0) { text = rest.slice(colon + 1).trim(); rest = rest.slice(0, colon); }
      let color: string | undefined;
      const cm = /(#\S+)\s*$/.exec(rest.trim());
      if (cm) { color = normalizeColor(cm[1]); rest = rest.trim().slice(0, cm.index); }
      const targets = rest.split(',').map(t => t.trim()).filter(Boolean).map(t => ensure(t, n).id);
      if (!targets.length) { err(n, '“ref over” needs a participant'); continue; }
      const start = n;
      if (text === null) {
        const body: string[] = [];
        while (++n < lines.length && !/^\s*end\s*ref\s*$/i.test(lines[n])) body.push(lines[n].trim());
        if (n >= lines.length) err(start, 'ref is never closed with “end ref”');
        text = body.join('\\n');
      }
      push({ type: 'ref', targets, text, color, line: start });
      continue;
    }

    // groups
    if ((m = GROUP_RE.exec(s))) {
      const kind = m[1].toLowerCase() as GroupKind;
      push({ type: 'group', kind, label: m[4], headerColor: normalizeColor(m[2]), color: normalizeColor(m[3]), line: n });
      groups.push({ line: n });
      continue;
    }
    if ((m = ELSE_RE.exec(s))) {
      if (!groups.length) { err(n, '“else” outside of a group'); continue; }
      push({ type: 'else', label: m[3], color: normalizeColor(m[2] ?? m[1]), line: n });
      continue;
    }
    if (/^end$/i.test(s)) {
      if (!groups.length) { err(n, '“end” without an open group'); continue; }
      groups.pop();
      push({ type: 'end', line: n });
      continue;
    }
    if ((m = /^==+\s*(.*?)\s*==+$/.exec(s))) { push({ type: 'divider', text: m[1], line: n }); continue; }
    if ((m = /^\.\.\.\s*(?:(.*?)\s*\.\.\.)?$/.exec(s))) { push({ type: 'delay', text: m[1] ?? '', line: n }); continue; }
    if (/^\|\|\|$/.test(s)) { push({ type: 'space', size: 20, line: n }); continue; }
    if ((m = /^\|\|(\d+)\|\|$/.exec(s))) { push({ type: 'space', size: Math.min(2000, Number(m[1])), line: n }); continue; }

    // messages
    const msg = parseMessage(s, n);
    if (msg && typeof msg === 'object') {
      const { message, mods, actColor } = msg;
      if (message.from !== '[') ensure(message.from, n);
      if (message.to !== ']') ensure(message.to, n);
      message.from = message.from === '[' ? '[' : ensure(message.from, n).id;
      message.to = message.to === ']' ? ']' : ensure(message.to, n).id;
      numberMessage(message, numbering);
      const target = message.to;
      if (pendingCreate.has(target) || mods.includes('**')) {
        pendingCreate.delete(target);
        const p = byId.get(target);
        if (p) { p.createdAt = d.events.length; message.createTarget = true; }
      }
      push(message);
      lastMessage = message;
      const isParticipant = (id: string) => id !== '[' && id !== ']';
      if (mods.includes('--') && isParticipant(message.from)) {
        push({ type: 'deactivate', id: message.from, line: n });
        popActive(active, message.from);
      }
      if ((mods.includes('++') || (autoactivate && message.style === 'solid' && message.head !== 'none')) &&
          isParticipant(target) && !mods.includes('!!')) {
        push({ type: 'activate', id: target, color: actColor, line: n });
        active.push({ caller: message.from, callee: target });
      } else if (autoactivate && message.style === 'dotted' && isParticipant(message.from) && !mods.includes('--')) {
        if (popActive(active, message.from)) push({ type: 'deactivate', id: message.from, line: n });
      }
      if (mods.includes('!!') && isParticipant(target)) push({ type: 'destroy', id: target, line: n });
      continue;
    }
    if (IGNORED.test(s)) {
      if (/^legend/i.test(s) && !/^legend\b.*:/.test(s)) { while (++n < lines.length && !/^\s*end\s*legend\s*$/i.test(lines[n])); }
      continue;
    }
    err(n, typeof msg === 'string' ? msg : `could not read “${truncate(s)}”`);
  }
  // A missing @enduml is forgiven: the text is often still being typed.
  void ended;
  if (!started && errors.length === 0) err(0, 'expected “@startuml” as the first line');
  for (const g of groups) err(g.line, 'group is never closed with “end”');
  if (box >= 0) err(boxLine, '“box” is never closed with “end box”');
  for (const id of pendingCreate) { const p = byId.get(id); if (p) delete p.createdAt; }
  if (d.hideUnlinked) {
    const used = new Set<string>();
    for (const e of d.events) {
      if (e.type === 'message') { used.add(e.from); used.add(e.to); }
      else if (e.type === 'note' || e.type === 'ref') e.targets.forEach(t => used.add(t));
      else if ('id' in e) used.add(e.id);
    }
    d.participants = d.participants.filter(p => used.has(p.id));
  }
  // stable sort by `order`
  if (d.participants.some(p => p.order !== undefined)) {
    const idx = new Map(d.participants.map((p, i) => [p, i]));
    d.participants.sort((a, b) => (a.order ?? 0) - (b.order ?? 0) || idx.get(a)! - idx.get(b)!);
  }
  return { diagram: d, errors };
}

function popActive(active: { caller: string; callee: string }[], id: string): boolean {
  for (let i = active.length - 1; i >= 0; i--) if (active[i].callee === id) { active.splice(i, 1); return true; }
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

/** `"Long name" as L #red order 10`, `L as "Long name"`, `Bob #99FF99`, `Foo <<stereo>>` */
function parseDecl(rest: string): { id: string; label: string; color?: string; order?: number } | null {
  let s = rest.trim();
  let order: number | undefined, color: string | undefined;
  let m = /\s+order\s+(-?\d+)\s*$/i.exec(s);
  if (m) { order = Number(m[1]); s = s.slice(0, m.index).trim(); }
  m = /\s*(#[^\s"]+)\s*$/.exec(s);
  if (m && m.index > 0) { color = normalizeColor(m[1]); s = s.slice(0, m.index).trim(); }
  m = /\s*<<[^>]*>>\s*$/.exec(s);
  if (m) s = s.slice(0, m.index).trim();
  m = /\s+order\s+(-?\d+)\s*$/i.exec(s);
  if (m) { order = Number(m[1]); s = s.slice(0, m.index).trim(); }
  const uq = (x: string) => x.replace(/^"(.*)"$/s, '$1');
  m = /^("[^"]*"|\S+)\s+as\s+("[^"]*"|\S+)$/i.exec(s);
  if (m) {
    // the quoted side is the display text; with neither quoted, `Display as Alias`
    const a = m[1], b = m[2];
    if (b.startsWith('"') && !a.startsWith('"')) return { id: uq(a), label: uq(b), color, order };
    return { id: uq(b), label: uq(a), color, order };
  }
  if (/^"[^"]*"$/.test(s) || /^\S+$/.test(s)) return { id: uq(s), label: uq(s), color, order };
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
    return { ...base, on: true, inc: m[1] ? Number(m[1]) : base.inc, format: format ?? base.format };
  }
  if ((m = /^inc\s+([A-Za-z])$/i.exec(args))) {
    if (!prev) return '“autonumber inc” needs a multi-level autonumber first';
    const level = m[1].toUpperCase().charCodeAt(0) - 65;
    const levels = prev.levels.slice();
    while (levels.length <= level) levels.push(1);
    // The next message gets the raised number, so the last level is set one step back.
    levels[level] += 1;
    for (let i = level + 1; i < levels.length; i++) levels[i] = 1;
    levels[levels.length - 1] -= prev.inc;
    return { ...prev, levels, format: format ?? prev.format, on: true };
  }
  if ((m = /^(\d+(?:\.\d+)*)?\s*(\d+)?$/.exec(args))) {
    const inc = m[2] ? Number(m[2]) : 1;
    const levels = (m[1] ?? '1').split('.').map(Number);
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
  return format.replace(/(<[^>]*>)|([0#]+)/g, (whole, tag, digits) => {
    if (tag || done || !digits) return whole;
    done = true;
    if (levels.length > 1) return value;
    return digits[0] === '0' ? value.padStart(digits.length, '0') : value;
  }) + (done ? '' : value);
}

const NAME_CHARS = /[^\s"<>\[\]:]/;

/** Finds the arrow in a message line and splits it into its parts. */
function parseMessage(s: string, n: number): { message: Message; mods: string[]; actColor?: string } | string | null {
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
  // locate the shaft: first '-' outside quotes that is next to an arrow character
  const re = /(\[?)([<ox\\/]{0,2})(-+)(\[[^\]]*\])?(-*)(>>|>|\\\\|\\|\/\/|\/)?([ox]?)(\]?)/g;
  let m: RegExpExecArray | null;
  let found: RegExpExecArray | null = null;
  q = false;
  while ((m = re.exec(head))) {
    const before = head.slice(0, m.index);
    if ((before.split('"').length - 1) % 2 === 1) continue;
    const leftHead = m[2], rightHead = m[6] ?? '', rightEnd = m[7];
    if (!leftHead && !rightHead && !m[1] && !m[8] && !rightEnd) continue;
    found = m;
    break;
  }
  if (!found) return null;
  let [whole, lb, leftHead, dashes1, bracket, dashes2, rightHead = '', rightEnd, rb] = found;
  let start = found.index, end = found.index + whole.length;
  // x / o heads glued to a name (Box->Bob) belong to the name
  let left = head.slice(0, start);
  while (!lb && /[xo]/.test(leftHead[0] ?? '') && left && NAME_CHARS.test(left[left.length - 1])) {
    left += leftHead[0];
    leftHead = leftHead.slice(1);
  }
  let right = head.slice(end);
  if (!rb && rightEnd && right && NAME_CHARS.test(right[0]) && !/[+*!-]/.test(right[0])) {
    right = rightEnd + right;
    rightEnd = '';
  }
  left = left.trim();
  right = right.trim();
  if (!lb && !left) return null;
  // modifiers after the target
  const mods: string[] = [];
  let actColor: string | undefined;
  let cm = /\s*(#[^\s]+)\s*$/.exec(right);
  if (cm && cm.index > 0) { actColor = normalizeColor(cm[1]); right = right.slice(0, cm.index).trim(); }
  let mm: RegExpExecArray | null;
  while ((mm = /(\+\+|--|\*\*|!!)\s*$/.exec(right))) { mods.unshift(mm[1]); right = right.slice(0, mm.index).trim(); }
  if (!rb && !right) return `message without a receiver: “${truncate(s)}”`;
  if (lb && left) return `could not read “${truncate(s)}”`;
  if (!lb && !new RegExp(`^${NAME}$`).test(left)) return null;
  if (!rb && !new RegExp(`^${NAME}$`).test(right)) return null;
  if (rb && right) return `could not read “${truncate(s)}”`;

  let style: Message['style'] = dashes1.length + dashes2.length >= 2 ? 'dotted' : 'solid';
  let color: string | undefined, thickness: number | undefined, hidden = false;
  if (bracket) {
    for (const part of bracket.slice(1, -1).split(/[,;]/)) {
      const p = part.trim().toLowerCase();
      if (!p) continue;
      if (p.startsWith('#')) color = normalizeColor(part.trim()) ?? color;
      else if (p === 'dotted' || p === 'dashed') style = 'dotted';
      else if (p === 'bold') thickness = 2.5;
      else if (p === 'plain') style = 'solid';
      else if (p === 'hidden') hidden = true;
      else if (/^thickness\s*=\s*\d+(\.\d+)?$/.test(p)) thickness = Number(p.split('=')[1]);
      else if (normalizeColor(p)) color = normalizeColor(p);
    }
  }
  const headOf = (h: string): Head =>
    h === '>' ? 'filled' : h === '>>' ? 'open' : h === '\\' ? 'half-top' : h === '/' ? 'half-bottom' :
    h === '\\\\' ? 'half-top-open' : h === '//' ? 'half-bottom-open' : 'none';
  const tailChars = leftHead.replace(/[xo]/g, '');
  const tailOf = (h: string): Head =>
    h === '<' ? 'filled' : h === '<<' ? 'open' : h === '/' ? 'half-top' : h === '\\' ? 'half-bottom' :
    h === '//' ? 'half-top-open' : h === '\\\\' ? 'half-bottom-open' : 'none';
  let headKind = headOf(rightHead);
  let tail = tailOf(tailChars);
  const message: Message = {
    type: 'message', from: lb ? '[' : unquoteName(left), to: rb ? ']' : unquoteName(right), text, line: n,
    style, head: headKind, tail,
  };
  if (rightEnd === 'x') message.head = 'cross';
  if (rightEnd === 'o') message.headCircle = true;
  if (leftHead.includes('x')) message.tail = 'cross';
  if (leftHead.includes('o')) message.tailCircle = true;
  if (color) message.color = color;
  if (thickness) message.thickness = thickness;
  if (hidden) message.hidden = true;
  return { message, mods, actColor };
}

function unquoteName(s: string): string { return s.replace(/^"(.*)"$/s, '$1'); }
