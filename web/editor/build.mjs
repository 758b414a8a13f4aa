// Builds the editor page: sidebar.html, sidebar.js, sidebar.css and Monaco's icon font.
// Monaco's editor worker is bundled separately and embedded into sidebar.js as text, so the
// page can start it from a Blob URL when it is opened from a file:// URL.
import { copyFile } from 'node:fs/promises';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

export async function build(outDir, { esbuild, target }) {
  const workerEntry = require.resolve('monaco-editor/esm/vs/editor/editor.worker.js');
  const worker = await esbuild.build({
    entryPoints: [workerEntry],
    bundle: true, format: 'iife', target, minify: true, write: false, logLevel: 'warning',
  });
  const workerSource = worker.outputFiles[0].text;

  const embedWorker = {
    name: 'editor-worker-source',
    setup(b) {
      b.onResolve({ filter: /^editor-worker-source$/ }, () => ({ path: 'editor-worker-source', namespace: 'embedded' }));
      b.onLoad({ filter: /.*/, namespace: 'embedded' }, () => ({ contents: workerSource, loader: 'text' }));
    },
  };

  await esbuild.build({
    entryPoints: [path.join(here, 'main.ts')],
    bundle: true, format: 'iife', target, minify: true,
    outfile: path.join(outDir, 'sidebar.js'),
    loader: { '.ttf': 'file' }, assetNames: '[name]',
    plugins: [embedWorker],
    logLevel: 'warning',
  });
  await copyFile(path.join(here, 'sidebar.html'), path.join(outDir, 'sidebar.html'));
}
