// Loaded on first PDF export only: keeps the page's start-up script small.
import { jsPDF } from 'jspdf';
import 'svg2pdf.js';

(window as any).__orvintaPdf = { jsPDF };
