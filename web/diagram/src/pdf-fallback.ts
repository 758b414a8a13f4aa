// Loaded by a PDF export only when its drawing has characters the embedded faces lack.
import data from 'pdf-fallback-font';

(window as any).__orvintaPdfFallback = data;
