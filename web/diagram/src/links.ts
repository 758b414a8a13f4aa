// The links of a drawing, offered to the user's own click. The drawing holds no element that leads
// anywhere, nor do its exports: a link's label only carries its address (`data-href`). While the
// pointer rests on such a label, a plain link of the page lies over it, so that a click of the user
// on it follows that address, as the view lets a clicked link out, and nothing else does.

const SCHEMES = new Set(['http:', 'https:', 'mailto:']);

/** The address a link of a document may be offered with: a web or mail address, written in full; else null. */
export function offeredAddress(link: string): string | null {
  try {
    const u = new URL(link);
    return SCHEMES.has(u.protocol) ? u.href : null;
  } catch {
    return null;
  }
}

/** A text as a tip shows it in the order it is written: each character that changes the order of what follows
 *  (bidirectional controls and marks) or shows nothing (zero-width spaces, soft hyphens, byte-order marks, other
 *  controls) is written out, as "\u{202e}"; line breaks stay. */
export function visibleControls(text: string): string {
  return text.replace(/[\u0000-\u0008\u000b-\u001f\u007f-\u009f\u00ad\u034f\u061c\u200b\u200e\u200f\u2028-\u202e\u2060-\u2069\ufeff]/g,
    c => `\\u{${c.codePointAt(0)!.toString(16).padStart(4, '0')}}`);
}

/** Where a click on a link of `link` leads, as its tip tells it: for a web address the host the click opens, as the
 *  network is asked for it (an international name in its ASCII form, so a letter of another script shows; whatever
 *  stands before an "@" is not the host), for a mail address every address the mail goes to (mailRecipients); the
 *  address as written, every hidden character written out, for one that is not offered. */
export function linkDestination(link: string): string {
  const offered = offeredAddress(link);
  if (!offered) return visibleControls(link);
  const u = new URL(offered);
  if (u.protocol === 'mailto:') return mailRecipients(u);
  return u.host;
}

/** Every address a mail link sends to, as the mail program it is handed to takes them: those before the "?" and
 *  those of its "to" fields, then those of its "cc" and of its "bcc" fields (field names in any case), on one line:
 *  "help@desk.example; cc: a@x.example; bcc: b@x.example", each hidden character and line break written out. */
function mailRecipients(u: URL): string {
  const fields: Record<string, string[]> = { to: [], cc: [], bcc: [] };
  const take = (field: string[], text: string) => {
    for (const address of decodeURIComponentSafe(text).split(',')) if (address.trim()) field.push(address.trim());
  };
  take(fields.to, u.pathname);
  for (const piece of u.search.slice(1).split('&')) {
    const eq = piece.indexOf('=');
    const name = decodeURIComponentSafe(eq < 0 ? piece : piece.slice(0, eq)).trim().toLowerCase();
    if (eq >= 0 && (name === 'to' || name === 'cc' || name === 'bcc')) take(fields[name], piece.slice(eq + 1));
  }
  const parts = [fields.to.join(', ')].filter(Boolean);
  for (const name of ['cc', 'bcc']) if (fields[name].length) parts.push(`${name}: ${fields[name].join(', ')}`);
  const line = parts.join('; ') || 'no address';
  return visibleControls(line).replace(/[\t\n]/g, c => `\\u{${c.codePointAt(0)!.toString(16).padStart(4, '0')}}`);
}

function decodeURIComponentSafe(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** A link label's tip: the tip written for it, then where a click leads (linkDestination). */
export function linkTitle(link: string, tip?: string): string {
  const where = linkDestination(link);
  return tip ? `${visibleControls(tip)}\n${where}` : where;
}

/** Lays a link over each label of the drawing in `container` that the pointer rests on. `refresh`, after a
 *  drawing: the link stays only while a label of the same address lies under it, and moves with it. */
export function offerLinks(container: HTMLElement): { hide: () => void; refresh: () => void } {
  let hit: HTMLAnchorElement | null = null;
  const hide = () => { hit?.remove(); hit = null; };
  /** The label of an offered address in the drawing at a point of the window, under anything laid over it. */
  const labelAt = (x: number, y: number): Element | null => {
    for (const e of document.elementsFromPoint(x, y)) {
      const el = e.closest('[data-href]');
      if (el && container.contains(el)) return el;
    }
    return null;
  };
  const place = (el: Element): boolean => {
    const href = offeredAddress(el.getAttribute('data-href') ?? '');
    const r = el.getBoundingClientRect();
    if (!href || !r.width || !r.height) return false;
    if (!hit) {
      hit = document.createElement('a');
      hit.className = 'link-hit';
      hit.rel = 'noopener noreferrer';
      hit.addEventListener('pointerleave', hide);
      document.body.appendChild(hit);
    }
    hit.href = href;
    // what the label's own tip says: the tip written for it and the address
    hit.title = el.querySelector(':scope > title')?.textContent || linkDestination(href);
    hit.style.cssText = `position:absolute;display:block;z-index:5;cursor:pointer;left:${r.left + window.scrollX}px;` +
      `top:${r.top + window.scrollY}px;width:${r.width}px;height:${r.height}px`;
    return true;
  };
  container.addEventListener('pointerover', (ev) => {
    const el = (ev.target as Element | null)?.closest?.('[data-href]');
    if (!el || !container.contains(el)) return;
    hide();
    place(el);
  });
  const refresh = () => {
    if (!hit) return;
    const r = hit.getBoundingClientRect();
    const el = labelAt(r.left + r.width / 2, r.top + r.height / 2);
    const href = hit.href;
    if (!el || offeredAddress(el.getAttribute('data-href') ?? '') !== href || !place(el)) hide();
  };
  // the drawing moves under it: it goes, and comes again where the pointer next rests
  window.addEventListener('scroll', hide, { passive: true });
  window.addEventListener('resize', hide);
  window.addEventListener('wheel', hide, { passive: true });
  return { hide, refresh };
}
