// Detects the notation from the first meaningful line and runs the matching parser.
import { ParseResult, emptyDiagram } from './model';
import { parseMermaid } from './mermaid';
import { parsePlantUml } from './plantuml';

export function detectNotation(text: string): 'mermaid' | 'plantuml' | null {
  for (const raw of text.split(/\r\n|\n|\r/)) {
    const s = raw.trim();
    if (!s || s.startsWith('%%') || s.startsWith("'")) continue;
    if (/^sequenceDiagram\b/.test(s)) return 'mermaid';
    if (/^@startuml\b/i.test(s)) return 'plantuml';
    return null;
  }
  return null;
}

export function parse(text: string): ParseResult {
  const src = String(text ?? '');
  const notation = detectNotation(src);
  if (notation === 'mermaid') return parseMermaid(src);
  if (notation === 'plantuml') return parsePlantUml(src);
  const lines = src.split(/\r\n|\n|\r/);
  const first = Math.max(0, lines.findIndex(l => l.trim() !== ''));
  if (lines[first] === undefined || lines[first].trim() === '') return { diagram: emptyDiagram('mermaid'), errors: [] };
  return {
    diagram: emptyDiagram('mermaid'),
    errors: [{ line: first, message: 'a diagram starts with “sequenceDiagram” or “@startuml”' }],
  };
}
