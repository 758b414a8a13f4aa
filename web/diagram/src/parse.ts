// Detects the notation from the first meaningful line and runs the matching parser.
import { ParseResult, emptyDiagram } from './model';
import { parseMermaid } from './mermaid';
import { parsePlantUml } from './plantuml';

export function detectNotation(text: string): 'mermaid' | 'plantuml' | null {
  // line by line without splitting the whole text: only the first lines matter
  const re = /[^\r\n]*(?:\r\n|\n|\r|$)/g;
  let front = false;
  for (let m = re.exec(text); m && m[0]; m = re.exec(text)) {
    const s = m[0].trim();
    // front matter (`---` … `---`) comes before the header
    if (!front && s === '---') { front = true; continue; }
    if (front) { if (s === '---') front = false; continue; }
    if (!s || s.startsWith('%%') || s.startsWith("'")) continue;
    if (/^sequenceDiagram\b/.test(s)) return 'mermaid';
    if (/^@startuml\b/i.test(s)) return 'plantuml';
    return null;
  }
  return null;
}

/** `maxMessages`: stop reading after the message past that many; the rest would not be drawn. */
export function parse(text: string, maxMessages = Infinity): ParseResult {
  const src = String(text ?? '');
  const notation = detectNotation(src);
  if (notation === 'mermaid') return parseMermaid(src, maxMessages);
  if (notation === 'plantuml') return parsePlantUml(src, false, maxMessages);
  if (!src.trim()) return { diagram: emptyDiagram('mermaid'), errors: [] };
  // Without a header line the text reads as the PlantUML-style notation.
  return parsePlantUml(src, true, maxMessages);
}
