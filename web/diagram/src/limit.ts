// Very large diagrams are drawn in part so that the page stays responsive: the first participants and
// the first messages, with a notice that says how much was left out and from which line on.
import { Diagram, DiagramEvent, ParseError } from './model';

export const MAX_PARTICIPANTS = 1000;
export const MAX_MESSAGES = 5000;

const count = (n: number) => n.toLocaleString('en-US');

export function limitDiagram(d: Diagram, maxParticipants = MAX_PARTICIPANTS, maxMessages = MAX_MESSAGES):
    { diagram: Diagram; notices: ParseError[] } {
  const notices: ParseError[] = [];
  let participants = d.participants, events = d.events;

  if (participants.length > maxParticipants) {
    const left = participants.slice(maxParticipants);
    participants = participants.slice(0, maxParticipants);
    const kept = new Set(participants.map(p => p.id));
    const ok = (id: string) => kept.has(id) || id === '[' || id === ']';
    events = [];
    for (const e of d.events) {
      if (e.type === 'message') { if (ok(e.from) && ok(e.to)) events.push(e); }
      else if (e.type === 'note' || e.type === 'ref') {
        const targets = e.targets.filter(ok);
        if (targets.length === e.targets.length) events.push(e);
        else if (targets.length) events.push({ ...e, targets } as DiagramEvent);
      } else if ('id' in e) { if (kept.has(e.id)) events.push(e); }
      else events.push(e);
    }
    let first = left[0].line;
    for (const p of left) first = Math.min(first, p.line);
    notices.push({ line: first, message: `only the first ${count(maxParticipants)} participants are drawn; ${count(left.length)} more are left out` });
  }

  let seen = 0, cut = -1;
  for (let i = 0; i < events.length; i++) {
    if (events[i].type !== 'message') continue;
    if (++seen === maxMessages + 1) cut = i;
  }
  if (cut >= 0) {
    const line = events[cut].line;
    events = events.slice(0, cut);
    // participants first named after the cut have nothing left to show
    if (participants.some(p => p.line >= line)) participants = participants.filter(p => p.line < line);
    // a text read only as far as the drawing goes does not know how many more there are
    notices.push({ line, message: d.readUpTo !== undefined
      ? `only the first ${count(maxMessages)} messages are drawn; the rest is left out`
      : `only the first ${count(maxMessages)} messages are drawn; ${count(seen - maxMessages)} more are left out` });
  }

  if (!notices.length) return { diagram: d, notices };
  return { diagram: { ...d, participants, events }, notices };
}
