// Builds the diagram page: index.html, diagram.css, index.js, the PDF export helper and its fallback face.
import { copyFile, readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { fontCoverage, spacingMarks, zeroMarkAdvances } from './font-coverage.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// The PDF export embeds the fonts the screen draws with (Debian's DejaVu families, from
// fonts-dejavu-core and fonts-dejavu-extra, and the Liberation faces of fonts-liberation2 that
// the settings offer for Helvetica Neue, Times New Roman and Courier New), so every symbol the
// screen shows prints too. Each family the settings offer comes in every weight and slant the
// settings and the notations' formatting can ask for: upright, bold, italic, bold italic, and
// light where the family has a light face.
const FONT_DIR = process.env.ORVINTA_PDF_FONT_DIR || '/usr/share/fonts/truetype/dejavu';
const LIBERATION_DIR = process.env.ORVINTA_PDF_LIBERATION_DIR || '/usr/share/fonts/truetype/liberation2';
const FONTS = [
  ['DejaVuSans.ttf', 'orvintasans', 'normal'],
  ['DejaVuSans-Bold.ttf', 'orvintasans', 'bold'],
  ['DejaVuSans-Oblique.ttf', 'orvintasans', 'italic'],
  ['DejaVuSans-BoldOblique.ttf', 'orvintasans', 'bolditalic'],
  // the sans family's light weight (300) draws in its extra light face on screen
  ['DejaVuSans-ExtraLight.ttf', 'orvintasanslight', 'normal'],
  ['DejaVuSansMono.ttf', 'orvintamono', 'normal'],
  ['DejaVuSansMono-Bold.ttf', 'orvintamono', 'bold'],
  ['DejaVuSansMono-Oblique.ttf', 'orvintamono', 'italic'],
  ['DejaVuSansMono-BoldOblique.ttf', 'orvintamono', 'bolditalic'],
  ['DejaVuSerif.ttf', 'orvintaserif', 'normal'],
  ['DejaVuSerif-Bold.ttf', 'orvintaserif', 'bold'],
  ['DejaVuSerif-Italic.ttf', 'orvintaserif', 'italic'],
  ['DejaVuSerif-BoldItalic.ttf', 'orvintaserif', 'bolditalic'],
].map(([file, family, style]) => [FONT_DIR, file, family, style]).concat(
  ['Sans', 'Serif', 'Mono'].flatMap(kind => [
    ['Regular', 'normal'], ['Bold', 'bold'], ['Italic', 'italic'], ['BoldItalic', 'bolditalic'],
  ].map(([face, style]) => [LIBERATION_DIR, `Liberation${kind}-${face}.ttf`, `orvintalib${kind.toLowerCase()}`, style])));

// Characters these faces lack (Chinese, Japanese, Korean …) print in a fallback face, from
// fonts-droid-fallback. It is large, so it has a script of its own, loaded only by a PDF that needs it.
const FALLBACK_FONT = process.env.ORVINTA_PDF_FALLBACK_FONT || '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf';

const pdfFonts = {
  name: 'pdf-fonts',
  setup(b) {
    b.onResolve({ filter: /^pdf-(fonts|fallback-font)$/ }, a => ({ path: a.path, namespace: 'pdf-fonts' }));
    b.onLoad({ filter: /.*/, namespace: 'pdf-fonts' }, async a => {
      const hasFallback = existsSync(FALLBACK_FONT);
      if (a.path === 'pdf-fallback-font') {
        const data = hasFallback ? (await readFile(FALLBACK_FONT)).toString('base64') : '';
        return { contents: `export default ${JSON.stringify(data)};`, loader: 'js' };
      }
      const list = [];
      for (const [dir, file, family, style] of FONTS) {
        const full = path.join(dir, file);
        // a face left out would print its text in another face than the screen shows
        if (!existsSync(full)) throw new Error(`font ${full} is missing: run scripts/setup.sh (fonts-dejavu-core, fonts-dejavu-extra, fonts-liberation2)`);
        const bytes = await readFile(full);
        // the marks the face gives an advance print without it, set on their letter as on screen
        const marks = spacingMarks(bytes);
        list.push({ file, family, style, data: zeroMarkAdvances(bytes, marks).toString('base64'), coverage: fontCoverage(bytes), spacingMarks: marks });
      }
      let fallback = null;
      if (hasFallback) {
        fallback = { file: path.basename(FALLBACK_FONT), family: 'orvintafallback', style: 'normal',
                     coverage: fontCoverage(await readFile(FALLBACK_FONT)) };
      } else {
        console.warn(`font ${FALLBACK_FONT} is missing (scripts/setup.sh installs fonts-droid-fallback): ` +
                     'a PDF export names the characters it cannot print');
      }
      return { contents: `export default ${JSON.stringify(list)};\nexport const fallback = ${JSON.stringify(fallback)};`, loader: 'js' };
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
    esbuild.build({
      ...common, entryPoints: [path.join(here, 'src', 'pdf-fallback.ts')], outfile: path.join(outDir, 'diagram-pdf-fallback.js'),
      plugins: [pdfFonts],
    }),
  ]);
  await copyFile(path.join(here, 'index.html'), path.join(outDir, 'index.html'));
  await copyFile(path.join(here, 'diagram.css'), path.join(outDir, 'diagram.css'));
}
