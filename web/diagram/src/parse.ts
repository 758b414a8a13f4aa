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
  if (!src.trim()) return { diagram: emptyDiagram('mermaid'), errors: [] };
  // Without a header line the text reads as the PlantUML-style notation.
  return parsePlantUml(src, true);
}
