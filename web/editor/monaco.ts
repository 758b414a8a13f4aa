// The editor core without the bundled web languages: only our two notations are registered.
import 'monaco-editor/esm/vs/editor/edcore.main.js';
import * as monaco from 'monaco-editor/esm/vs/editor/editor.api.js';
import workerSource from 'editor-worker-source';

export { monaco };

// Monaco's language services (diff computation, word suggestions) run in a worker. The page is
// opened from a file:// URL, where a worker script file cannot be loaded, so the worker is
// bundled into this script and started from a Blob URL.
export const workerStats = { created: 0, failed: 0 };
let workerUrl: string | null = null;

(self as any).MonacoEnvironment = {
  getWorker(_moduleId: string, label: string): Worker {
    try {
      workerUrl ??= URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));
      const worker = new Worker(workerUrl, { name: label });
      workerStats.created++;
      return worker;
    } catch (err) {
      // Monaco then runs the worker code on the page's own thread.
      workerStats.failed++;
      throw err;
    }
  },
};
