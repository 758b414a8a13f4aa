// Minimal editor page: a text area posting the messages the native side expects.
type Handler = { postMessage(body: unknown): void };
const w = window as any;
const area = document.getElementById('code') as HTMLTextAreaElement;

function post(name: string, body: unknown) {
  const h: Handler | undefined = w.webkit?.messageHandlers?.[name];
  if (h) h.postMessage(body);
}

let original: string | null = null;

function setText(text: string) {
  area.value = text;
  post('contentHandler', text);
}

area.addEventListener('input', () => {
  post('contentChangeHandler', { content: area.value });
  post('contentHandler', area.value);
  post('fileContentChangedHandler', { isModified: original === null || area.value !== original });
});

w.codeEditor = {
  getValue: () => area.value,
  setValue: (t: string) => setText(String(t ?? '')),
  trigger: (_source: string, action: string) => document.execCommand(action === 'redo' ? 'redo' : 'undo'),
};
w.setEditorContentForRegularFile = (text: string, originalText?: string) => {
  original = originalText ?? text;
  setText(String(text ?? ''));
};
w.setEditorContentWithoutChangeTracking = (text: string) => setText(String(text ?? ''));
w.handleGetCurrentFileResponse = (resp: any) => {
  if (resp && typeof resp.content === 'string') w.setEditorContentForRegularFile(resp.content, resp.originalContent ?? undefined);
};
w.highlightLineInEditor = (line: number) => {
  const lines = area.value.split('\n');
  let start = 0;
  for (let i = 0; i < line && i < lines.length; i++) start += lines[i].length + 1;
  area.focus();
  area.setSelectionRange(start, start + (lines[line]?.length ?? 0));
};
w.showDiffEditor = (orig: string, proposed: string) => { original = orig; setText(proposed); };
w.acceptAllChanges = () => { original = area.value; };
w.rejectAllChanges = () => { if (original !== null) setText(original); post('getOriginalContentHandler', {}); };
w.hideDiffEditor = () => {};
w.loadFile = (_path: string) => {};
w.performEditorCut = () => { document.execCommand('cut'); };
w.performEditorCopy = () => {
  post('clipboardHandler', { type: 'copy', text: area.value.substring(area.selectionStart, area.selectionEnd) });
};
w.performEditorSelectAll = () => area.select();
w.performEditorPaste = (text: string) => { area.setRangeText(String(text ?? ''), area.selectionStart, area.selectionEnd, 'end'); area.dispatchEvent(new Event('input')); };
w.setEditorWordWrap = (mode: string) => { area.style.whiteSpace = mode === 'on' ? 'pre-wrap' : 'pre'; };
w.setMacOSTheme = (theme: string) => document.body.classList.toggle('dark', theme === 'dark');

window.addEventListener('load', () => post('getCurrentFileHandler', {}));
