// Parser for the Mermaid-style notation (`sequenceDiagram`).
import {
  Diagram, DiagramEvent, GroupKind, Head, LineStyle, Message, ParseError, ParseResult, Participant,
  ParticipantKind, emptyDiagram,
} from './model';
import { isColorName, normalizeColor } from './text';

const ARROWS: Record<string, { style: LineStyle; head: Head; tail: Head }> = {
  '<<-->>': { style: 'dotted', head: 'filled', tail: 'filled' },
  '<<->>': { style: 'solid', head: 'filled', tail: 'filled' },
  '-->>': { style: 'dotted', head: 'filled', tail: 'none' },
  '->>': { style: 'solid', head: 'filled', tail: 'none' },
  '-->': { style: 'dotted', head: 'none', tail: 'none' },
  '->': { style: 'solid', head: 'none', tail: 'none' },
  '--x': { style: 'dotted', head: 'cross', tail: 'none' },
  '-x': { style: 'solid', head: 'cross', tail: 'none' },
  '--)': { style: 'dotted', head: 'async', tail: 'none' },
  '-)': { style: 'solid', head: 'async', tail: 'none' },
};
const MESSAGE_RE =
  /^([^:<>+\-\s][^:<>]*?)\s*(<<-->>|<<->>|-->>|->>|-->|->|--x|-x|--\)|-\))\s*([+-]?)\s*([^:+\-\s][^:]*?)\s*(?::(.*))?$/;
const BLOCKS: Record<string, GroupKind> = {
  loop: 'loop', alt: 'alt', opt: 'opt', par: 'par', critical: 'critical', break: 'break', rect: 'rect',
};
const BRANCHES: Record<string, GroupKind[]> = { else: ['alt'], and: ['par'], option: ['critical'] };
const IGNORED = /^(links?|properties|details|accTitle|accDescr)\b/i;

export function parseMermaid(src: string): ParseResult {
  const d: Diagram = emptyDiagram('mermaid');
  const errors: ParseError[] = [];
  const byId = new Map<string, Participant>();
  const stack: { kind: GroupKind | 'box'; line: number }[] = [];
  let currentBox = -1;
  let number = 0, step = 1, numbering = false;
  let pendingCreate: string | null = null;
  const pendingDestroy = new Set<string>();
  let headerSeen = false;

  const ensure = (id: string, line: number, kind: ParticipantKind = 'participant', label?: string): Participant => {
    let p = byId.get(id);
    if (!p) {
      p = { id, label: label ?? id, kind, line };
      if (currentBox >= 0) p.box = currentBox;
      byId.set(id, p);
      d.participants.push(p);
    }
    return p;
  };
  const push = (e: DiagramEvent) => d.events.push(e);

  const lines = src.split(/\r\n|\n|\r/);
  for (let n = 0; n < lines.length; n++) {
    const raw = lines[n];
    let s = raw.trim();
    if (!s || s.startsWith('%%')) continue;
    if (s.endsWith(';') && !/#\w+;$/.test(s)) s = s.slice(0, -1).trimEnd();
    if (!headerSeen) {
      if (/^sequenceDiagram\b/.test(s)) { headerSeen = true; continue; }
      errors.push({ line: n, message: 'expected “sequenceDiagram” as the first line' });
      break;
    }
    let m: RegExpExecArray | null;
    if ((m = /^title\s*:?\s*(.*)$/i.exec(s))) { d.title = m[1]; continue; }
    if ((m = /^autonumber\b\s*(.*)$/i.exec(s))) {
      const args = m[1].trim();
      if (/^off$/i.test(args)) { numbering = false; continue; }
      const nums = args ? args.split(/\s+/).map(Number) : [];
      if (nums.some(x => !Number.isFinite(x))) { errors.push({ line: n, message: `autonumber takes a start and a step, not “${args}”` }); continue; }
      numbering = true; d.autonumber = true;
      number = nums.length > 0 ? nums[0] - (nums[1] ?? 1) : 0;
      step = nums[1] ?? 1;
      continue;
    }
    if ((m = /^(create\s+)?(participant|actor)\s+(.+?)(?:\s+as\s+(.+))?$/i.exec(s))) {
      const id = m[3].trim();
      const kind = m[2].toLowerCase() as ParticipantKind;
      const p = byId.get(id);
      if (p && !m[1]) { p.kind = kind; if (m[4]) p.label = m[4].trim(); continue; }
      const np = ensure(id, n, kind, m[4]?.trim());
      if (m[1]) { np.createdAt = -1; pendingCreate = id; }
      continue;
    }
    if ((m = /^destroy\s+(.+)$/i.exec(s))) { ensure(m[1].trim(), n); pendingDestroy.add(m[1].trim()); continue; }
    if ((m = /^box(?:\s+(.*))?$/i.exec(s))) {
      if (currentBox >= 0) { errors.push({ line: n, message: 'boxes cannot be nested' }); continue; }
      const rest = (m[1] ?? '').trim();
      let color: string | undefined, label = rest;
      const cm = /^((?:rgba?|hsla?)\([^)]*\)|#[0-9a-fA-F]{3,8}\b|\S+)\s*(.*)$/.exec(rest);
      if (cm && (cm[1].includes('(') || cm[1].startsWith('#') || isColorName(cm[1]))) {
        color = cm[1].toLowerCase() === 'transparent' ? undefined : normalizeColor(cm[1]);
        label = cm[2];
      }
      d.boxes.push({ label, color, line: n });
      currentBox = d.boxes.length - 1;
      stack.push({ kind: 'box', line: n });
      continue;
    }
    if ((m = /^(activate|deactivate)\s+(.+)$/i.exec(s))) {
      const id = m[2].trim();
      ensure(id, n);
      push(m[1].toLowerCase() === 'activate' ? { type: 'activate', id, line: n } : { type: 'deactivate', id, line: n });
      continue;
    }
    if ((m = /^note\s+(left of|right of|over)\s+([^:]+?)\s*:\s*(.*)$/i.exec(s))) {
      const pos = m[1].toLowerCase();
      const targets = m[2].split(',').map(t => t.trim()).filter(Boolean);
      for (const t of targets) ensure(t, n);
      push({
        type: 'note', position: pos === 'over' ? 'over' : pos.startsWith('left') ? 'left' : 'right',
        targets, text: m[3], shape: 'note', line: n,
      });
      continue;
    }
    if ((m = /^(loop|alt|opt|par|critical|break|rect)\b\s*(.*)$/i.exec(s))) {
      const kind = BLOCKS[m[1].toLowerCase()];
      if (kind === 'rect') push({ type: 'group', kind, label: '', color: normalizeColor(m[2]) ?? m[2].trim(), line: n });
      else push({ type: 'group', kind, label: m[2].trim(), line: n });
      stack.push({ kind, line: n });
      continue;
    }
    if ((m = /^(else|and|option)\b\s*(.*)$/i.exec(s))) {
      const top = stack[stack.length - 1];
      const allowed = BRANCHES[m[1].toLowerCase()];
      if (!top || top.kind === 'box' || !allowed.includes(top.kind as GroupKind)) {
        errors.push({ line: n, message: `“${m[1]}” outside of a ${allowed.join('/')} block` });
        continue;
      }
      push({ type: 'else', label: m[2].trim(), line: n });
      continue;
    }
    if (/^end$/i.test(s)) {
      const top = stack.pop();
      if (!top) { errors.push({ line: n, message: '“end” without an open block' }); continue; }
      if (top.kind === 'box') currentBox = -1;
      else push({ type: 'end', line: n });
      continue;
    }
    if ((m = MESSAGE_RE.exec(s))) {
      const from = m[1].trim(), to = m[4].trim();
      const a = ARROWS[m[2]];
      const created = pendingCreate === to;
      ensure(from, n); ensure(to, n);
      const msg: Message = {
        type: 'message', from, to, text: (m[5] ?? '').trim(), line: n, style: a.style, head: a.head, tail: a.tail,
      };
      if (numbering) { number += step; msg.number = String(number); }
      if (created) {
        msg.createTarget = true;
        byId.get(to)!.createdAt = d.events.length;
        pendingCreate = null;
      }
      push(msg);
      if (m[3] === '+') push({ type: 'activate', id: to, line: n });
      if (m[3] === '-') push({ type: 'deactivate', id: from, line: n });
      for (const id of [from, to]) {
        if (pendingDestroy.has(id)) { pendingDestroy.delete(id); push({ type: 'destroy', id, line: n }); }
      }
      continue;
    }
    if (IGNORED.test(s)) continue;
    errors.push({ line: n, message: `could not read “${truncate(s)}”` });
  }
  if (!headerSeen && errors.length === 0) errors.push({ line: 0, message: 'expected “sequenceDiagram” as the first line' });
  for (const open of stack) errors.push({ line: open.line, message: `“${open.kind}” block is never closed with “end”` });
  if (pendingCreate) {
    const p = byId.get(pendingCreate);
    if (p) delete p.createdAt;
  }
  return { diagram: d, errors };
}

export function truncate(s: string, n = 40): string { return s.length > n ? s.slice(0, n - 1) + '…' : s; }
