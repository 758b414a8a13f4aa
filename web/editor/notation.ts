// Which of the two notations a document is written in, and the title it declares.

export type Notation = 'mermaid' | 'plantuml';

export const languageIds: Record<Notation, string> = {
  mermaid: 'msd-mermaid',
  plantuml: 'msd-plantuml',
};

// Reads lines from the top until the first one that says something: blank lines, comments,
// Mermaid front matter and init directives are skipped. `sequenceDiagram` there means the
// Mermaid-style notation; everything else (`@startuml`, or a bare document) is PlantUML-style.
export function detectNotation(lineCount: number, lineAt: (i: number) => string): Notation {
  let i = 0;
  let inFrontMatter = false;
  let inBlockComment = false;
  for (; i < lineCount; i++) {
    const line = lineAt(i).trim();
    if (inBlockComment) {
      if (line.includes("'/")) inBlockComment = false;
      continue;
    }
    if (inFrontMatter) {
      if (line === '---') inFrontMatter = false;
      continue;
    }
    if (line === '') continue;
    if (line === '---' && i === firstNonBlank(lineCount, lineAt)) { inFrontMatter = true; continue; }
    if (line.startsWith('%%')) continue;
    if (line.startsWith("/'")) {
      if (!line.slice(2).includes("'/")) inBlockComment = true;
      continue;
    }
    if (line.startsWith("'")) continue;
    return /^sequenceDiagram\b/.test(line) ? 'mermaid' : 'plantuml';
  }
  return 'plantuml';
}

function firstNonBlank(lineCount: number, lineAt: (i: number) => string): number {
  for (let i = 0; i < lineCount; i++) if (lineAt(i).trim() !== '') return i;
  return -1;
}

export function detectNotationOfText(text: string): Notation {
  // Only the head of the document matters; avoid splitting a huge text.
  const head = text.length > 20000 ? text.slice(0, 20000) : text;
  const lines = head.split(/\r?\n/);
  return detectNotation(lines.length, (i) => lines[i]);
}

const titleLine = /^[ \t]*title(?:[ \t]*:[ \t]*|[ \t]+)(.*?)[ \t]*$/m;
const titleBlock = /^[ \t]*title[ \t]*\r?\n([\s\S]*?)^[ \t]*end[ \t]*title[ \t]*$/m;

// The diagram title: `title Text`, `title: Text` or a PlantUML `title … end title` block
// (its first line). Quotes around the text are dropped. Empty when the document has none.
export function extractTitle(text: string): string {
  const single = titleLine.exec(text);
  const block = titleBlock.exec(text);
  let raw = '';
  if (block && (!single || block.index <= single.index)) {
    raw = block[1].split(/\r?\n/).map((l) => l.trim()).find((l) => l !== '') ?? '';
  } else if (single) {
    raw = single[1];
  }
  raw = raw.trim();
  if (raw.length >= 2 && raw.startsWith('"') && raw.endsWith('"')) raw = raw.slice(1, -1).trim();
  return raw;
}
