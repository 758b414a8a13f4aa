// Builds the two notation guides into PDF. Each example in a guide is drawn by the built diagram page
// (loaded in headless Chromium) and exported as SVG, then the guide is printed with page.pdf().
import { readFile, writeFile, access } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const GUIDES = [
  { source: 'korvala-pro.html', output: 'korvala-pro-documentation.pdf', title: 'Orvinta — @startuml notation' },
  { source: 'marmaid.html', output: 'marmaid-documentation.pdf', title: 'Orvinta — sequenceDiagram notation' },
];

const escapeHtml = s => s.replace(/[&<>"]/g, c => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));

export async function build(outDir, tools) {
  const page = path.join(outDir, 'index.html');
  try { await access(page); } catch {
    const diagram = await import(pathToFileURL(path.join(here, '..', 'diagram', 'build.mjs')).href);
    await diagram.build(outDir, tools);
  }
  const { launchBrowser } = await import(pathToFileURL(path.join(here, '..', 'shared', 'testing', 'browser.mjs')).href);
  const css = await readFile(path.join(here, 'guide.css'), 'utf8');
  const ctx = await launchBrowser();
  try {
    const renderer = await ctx.newPage();
    await renderer.goto(pathToFileURL(page).href);
    const printer = await ctx.newPage();
    for (const g of GUIDES) {
      const source = await readFile(path.join(here, g.source), 'utf8');
      const parts = [];
      const re = /<script type="text\/plain" class="example">([\s\S]*?)<\/script>/g;
      let last = 0, m;
      while ((m = re.exec(source))) {
        parts.push(source.slice(last, m.index));
        const text = m[1];
        const result = await renderer.evaluate(t => {
          window.receiveContent(t);
          const b = document.getElementById('error-banner');
          return { svg: window.exportSvg(), error: b.hidden ? '' : b.textContent };
        }, text);
        if (result.error || !result.svg) throw new Error(`${g.source}: example does not draw: ${result.error}\n${text}`);
        const src = 'data:image/svg+xml;base64,' + Buffer.from(result.svg).toString('base64');
        parts.push(`<div class="example"><pre>${escapeHtml(text)}</pre><div class="drawing"><img src="${src}" alt=""></div></div>`);
        last = m.index + m[0].length;
      }
      parts.push(source.slice(last));
      const html = `<!doctype html><html><head><meta charset="utf-8"><title>${escapeHtml(g.title)}</title>` +
        `<style>${css}</style></head><body>${parts.join('')}</body></html>`;
      await printer.setContent(html, { waitUntil: 'load' });
      const pdf = await printer.pdf({
        format: 'A4', printBackground: true, displayHeaderFooter: true, headerTemplate: '<span></span>',
        footerTemplate: `<div style="font-size:8px;width:100%;text-align:center;color:#888">${escapeHtml(g.title)} · <span class="pageNumber"></span>/<span class="totalPages"></span></div>`,
        margin: { top: '16mm', bottom: '18mm', left: '16mm', right: '16mm' },
      });
      await writeFile(path.join(outDir, g.output), pdf);
    }
  } finally {
    await ctx.close();
  }
}
