// First simple diagram page: shows the received text until the renderer lands.
import { copyFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export async function build(outDir, { esbuild, target }) {
  await esbuild.build({
    entryPoints: [path.join(here, 'main.ts')],
    bundle: true, format: 'iife', target,
    outfile: path.join(outDir, 'index.js'), logLevel: 'warning',
  });
  await copyFile(path.join(here, 'index.html'), path.join(outDir, 'index.html'));
}
