// Builds the chat page into WebContent/chat: index.html and its files under assets/, as the
// app:// scheme serves them.
import { copyFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export async function build(outDir, { esbuild, target }) {
  const dir = path.join(outDir, 'chat');
  await mkdir(path.join(dir, 'assets'), { recursive: true });
  await esbuild.build({
    bundle: true, format: 'iife', target, logLevel: 'warning', minify: true, legalComments: 'none',
    entryPoints: [path.join(here, 'src', 'main.ts')], outfile: path.join(dir, 'assets', 'chat.js'),
  });
  await copyFile(path.join(here, 'index.html'), path.join(dir, 'index.html'));
  await copyFile(path.join(here, 'chat.css'), path.join(dir, 'assets', 'chat.css'));
}
