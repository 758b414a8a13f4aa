// Loaded on first PDF export only: keeps the page's start-up script small. Carries the fonts the
// PDF embeds.
import { jsPDF } from 'jspdf';
import 'svg2pdf.js';
import fonts, { fallback } from 'pdf-fonts';

// Right-to-left text reaches the PDF step already joined and turned round into the order it is
// seen (see pdf-text.ts): joining it again there would join letters that only stand side by side
// once turned round.
const api = jsPDF.API as any;
api.events = api.events.filter((e: [string, unknown]) => !(e[0] === 'preProcessText' && e[1] === api.processArabic));

(window as any).__orvintaPdf = { jsPDF, fonts, fallback };
