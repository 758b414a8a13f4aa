// Loaded on first PDF export only: keeps the page's start-up script small. Carries the fonts the
// PDF embeds.
import { jsPDF } from 'jspdf';
import 'svg2pdf.js';
import fonts, { fallback } from 'pdf-fonts';

(window as any).__orvintaPdf = { jsPDF, fonts, fallback };
