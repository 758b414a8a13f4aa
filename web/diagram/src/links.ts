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
    hit.title = el.querySelector(':scope > title')?.textContent || href;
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
