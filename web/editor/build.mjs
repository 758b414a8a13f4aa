// First simple editor page: a plain text area that honours the native contract.
import { copyFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export async function build(outDir, { esbuild, target }) {
  await esbuild.build({
    entryPoints: [path.join(here, 'main.ts')],
    bundle: true, format: 'iife', target, minify: false,
    outfile: path.join(outDir, 'sidebar.js'), logLevel: 'warning',
  });
  await copyFile(path.join(here, 'sidebar.html'), path.join(outDir, 'sidebar.html'));
}
