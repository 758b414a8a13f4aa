// Bundles the browser-free part of the renderer (parse, layout, element tree) for node tests.
import * as esbuild from 'esbuild';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

const result = await esbuild.build({
  entryPoints: [path.join(here, '..', 'src', 'core.ts')],
  bundle: true, format: 'esm', platform: 'neutral', write: false, target: 'es2021', logLevel: 'warning',
});
const code = result.outputFiles[0].text;
export const core = await import('data:text/javascript;base64,' + Buffer.from(code).toString('base64'));

export const templatesDir = path.join(here, '..', '..', '..', 'resources', 'templates');
export const templates = JSON.parse(readFileSync(path.join(templatesDir, 'index.json'), 'utf8'))
  .map(t => ({ ...t, text: readFileSync(path.join(templatesDir, t.file), 'utf8') }));
void readdirSync;
