// Builds the diagram page: index.html, diagram.css, index.js and the PDF export helper.
import { copyFile, readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

// The PDF export embeds the fonts the screen draws with (Debian's DejaVu families, from
// fonts-dejavu-core and fonts-dejavu-extra), so every symbol the screen shows prints too.
const FONT_DIR = process.env.ORVINTA_PDF_FONT_DIR || '/usr/share/fonts/truetype/dejavu';
const FONTS = [
  ['DejaVuSans.ttf', 'orvintasans', 'normal', true],
  ['DejaVuSans-Bold.ttf', 'orvintasans', 'bold', true],
  ['DejaVuSans-Oblique.ttf', 'orvintasans', 'italic', false],
  ['DejaVuSans-BoldOblique.ttf', 'orvintasans', 'bolditalic', false],
  ['DejaVuSansMono.ttf', 'orvintamono', 'normal', true],
  ['DejaVuSansMono-Bold.ttf', 'orvintamono', 'bold', true],
  ['DejaVuSerif.ttf', 'orvintaserif', 'normal', true],
  ['DejaVuSerif-Bold.ttf', 'orvintaserif', 'bold', true],
];

const pdfFonts = {
  name: 'pdf-fonts',
  setup(b) {
    b.onResolve({ filter: /^pdf-fonts$/ }, () => ({ path: 'pdf-fonts', namespace: 'pdf-fonts' }));
    b.onLoad({ filter: /.*/, namespace: 'pdf-fonts' }, async () => {
      const list = [];
      for (const [file, family, style, required] of FONTS) {
        const full = path.join(FONT_DIR, file);
        if (!existsSync(full)) {
          if (required) throw new Error(`font ${full} is missing: run scripts/setup.sh (fonts-dejavu-core)`);
          continue;
        }
        list.push({ file, family, style, data: (await readFile(full)).toString('base64') });
      }
      return { contents: `export default ${JSON.stringify(list)};`, loader: 'js' };
    });
  },
};

export async function build(outDir, { esbuild, target }) {
  const common = { bundle: true, format: 'iife', target, logLevel: 'warning', minify: true, legalComments: 'none' };
  await Promise.all([
    esbuild.build({ ...common, entryPoints: [path.join(here, 'src', 'main.ts')], outfile: path.join(outDir, 'index.js') }),
    esbuild.build({
      ...common, entryPoints: [path.join(here, 'src', 'pdf-lib.ts')], outfile: path.join(outDir, 'diagram-pdf.js'),
      // optional parts of jsPDF for HTML capture; never used here
      external: ['html2canvas', 'dompurify', 'canvg'],
      plugins: [pdfFonts],
    }),
  ]);
  await copyFile(path.join(here, 'index.html'), path.join(outDir, 'index.html'));
  await copyFile(path.join(here, 'diagram.css'), path.join(outDir, 'diagram.css'));
}
