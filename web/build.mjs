// Builds every page into the WebContent folder given as the first argument.
// Each page folder owns a build.mjs exporting `build(outDir, tools)`.
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import * as esbuild from 'esbuild';

const here = path.dirname(fileURLToPath(import.meta.url));
const outDir = path.resolve(process.argv[2] ?? path.join(here, '..', 'build', 'WebContent'));
const only = process.argv.slice(3);

// QtWebEngine 6.4 runs Chromium 102.
export const target = 'chrome102';

const pages = ['diagram', 'editor', 'chat', 'guides'];
await mkdir(outDir, { recursive: true });
for (const page of pages) {
  if (only.length && !only.includes(page)) continue;
  const file = path.join(here, page, 'build.mjs');
  let mod;
  try {
    mod = await import(pathToFileURL(file).href);
  } catch (err) {
    if (err.code === 'ERR_MODULE_NOT_FOUND') continue;
    throw err;
  }
  const started = Date.now();
  await mod.build(outDir, { esbuild, target, root: here });
  console.log(`built ${page} in ${Date.now() - started} ms`);
}
