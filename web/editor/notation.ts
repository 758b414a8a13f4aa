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

// The diagram title: `title Text`, `title: Text` or a PlantUML `title … end title` block
// (its first line). Quotes around the text are dropped. Empty when the document has none.
// Runs on every edit, so it reads each line once and uses no pattern that can backtrack.
export function extractTitle(text: string): string {
  const lines = text.split('\n');
  return extractTitleOfLines(lines.length, (i) => lines[i]);
}

// The same, read line by line (an editor reads its lines without joining the whole text).
export function extractTitleOfLines(lineCount: number, lineAt: (i: number) => string): string {
  let endAt = -1; // the first `end title` line at or after the one looked at, once searched for
  for (let i = 0; i < lineCount; i++) {
    const raw = lineAt(i);
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
    const t = trimTabsAndSpaces(line, true, false);
    if (!t.startsWith('title')) continue;
    const after = t.slice(5);
    if (trimTabsAndSpaces(after, true, true) === '') {
      if (endAt < i) {
        endAt = lineCount;
        for (let j = i + 1; j < lineCount; j++) if (isEndTitle(lineAt(j))) { endAt = j; break; }
      }
      if (endAt < lineCount) return clean(firstFilledLine(lineAt, i + 1, endAt));
      if (after === '') continue;
      return '';
    }
    const rest = trimTabsAndSpaces(after, true, false);
    if (rest.startsWith(':')) return clean(trimTabsAndSpaces(rest.slice(1), true, true));
    if (rest.length < after.length) return clean(trimTabsAndSpaces(rest, false, true));
  }
  return '';
}

function trimTabsAndSpaces(s: string, start: boolean, end: boolean): string {
  let a = 0, b = s.length;
  if (start) while (a < b && (s[a] === ' ' || s[a] === '\t')) a++;
  if (end) while (b > a && (s[b - 1] === ' ' || s[b - 1] === '\t')) b--;
  return s.slice(a, b);
}

function isEndTitle(line: string): boolean {
  const t = trimTabsAndSpaces(line.endsWith('\r') ? line.slice(0, -1) : line, true, true);
  return t.startsWith('end') && t.endsWith('title') && t.length >= 8 &&
    trimTabsAndSpaces(t.slice(3, -5), true, true) === '';
}

function firstFilledLine(lineAt: (i: number) => string, from: number, to: number): string {
  for (let i = from; i < to; i++) { const t = lineAt(i).trim(); if (t !== '') return t; }
  return '';
}

function clean(raw: string): string {
  raw = raw.trim();
  if (raw.length >= 2 && raw.startsWith('"') && raw.endsWith('"')) raw = raw.slice(1, -1).trim();
  return raw;
}
