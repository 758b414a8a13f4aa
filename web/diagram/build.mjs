// Builds the diagram page: index.html, diagram.css, index.js and the PDF export helper.
import { copyFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export async function build(outDir, { esbuild, target }) {
  const common = { bundle: true, format: 'iife', target, logLevel: 'warning', minify: true, legalComments: 'none' };
  await Promise.all([
    esbuild.build({ ...common, entryPoints: [path.join(here, 'src', 'main.ts')], outfile: path.join(outDir, 'index.js') }),
    esbuild.build({
      ...common, entryPoints: [path.join(here, 'src', 'pdf-lib.ts')], outfile: path.join(outDir, 'diagram-pdf.js'),
      // optional parts of jsPDF for HTML capture; never used here
      external: ['html2canvas', 'dompurify', 'canvg'],
    }),
  ]);
  await copyFile(path.join(here, 'index.html'), path.join(outDir, 'index.html'));
  await copyFile(path.join(here, 'diagram.css'), path.join(outDir, 'diagram.css'));
}
