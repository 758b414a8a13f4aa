// The chat page: sends the conversation to the account server's chat endpoint (relayed by the
// application, which replaces fetch for that endpoint) and shows each answer as text.

type Role = 'user' | 'assistant';
interface ChatMessage { role: Role; content: string }

const list = document.getElementById('messages') as HTMLOListElement;
const form = document.getElementById('composer') as HTMLFormElement;
const input = document.getElementById('input') as HTMLTextAreaElement;
const send = document.getElementById('send') as HTMLButtonElement;
const status = document.getElementById('status') as HTMLParagraphElement;
const history: ChatMessage[] = [];

function show(kind: Role | 'error', text: string): HTMLLIElement {
  const item = document.createElement('li');
  item.className = kind;
  item.textContent = text;
  list.appendChild(item);
  list.scrollTop = list.scrollHeight;
  return item;
}

function pick(value: unknown): string | null {
  if (typeof value === 'string') return value;
  if (!value || typeof value !== 'object') return null;
  const o = value as Record<string, unknown>;
  for (const key of ['reply', 'message', 'content', 'text', 'answer', 'delta']) {
    const found = pick(o[key]);
    if (found !== null) return found;
  }
  if (Array.isArray(o.choices) && o.choices.length) return pick(o.choices[0]);
  return null;
}

// The answer text: one JSON object, lines of JSON pieces, or plain text.
export function answerText(body: string): string {
  const trimmed = body.trim();
  try { const whole = pick(JSON.parse(trimmed)); if (whole !== null) return whole; } catch { /* not one object */ }
  const pieces: string[] = [];
  for (const line of trimmed.split('\n')) {
    const data = line.replace(/^data:\s?/, '').trim();
    if (!data || data === '[DONE]') continue;
    try { const piece = pick(JSON.parse(data)); pieces.push(piece ?? ''); } catch { pieces.push(line); }
  }
  return pieces.join('');
}

async function ask(text: string) {
  history.push({ role: 'user', content: text });
  show('user', text);
  send.disabled = true;
  status.hidden = false;
  status.textContent = 'Waiting for the answer…';
  try {
    const response = await fetch('/api/chat', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ messages: history }),
    });
    const body = await response.text();
    if (!response.ok) {
      show('error', `The assistant could not answer (status ${response.status}). ${answerText(body)}`.trim());
      return;
    }
    const answer = answerText(body);
    history.push({ role: 'assistant', content: answer });
    show('assistant', answer);
  } catch (e) {
    show('error', `The assistant could not be reached: ${e instanceof Error ? e.message : String(e)}`);
  } finally {
    send.disabled = false;
    status.hidden = true;
    input.focus();
  }
}

form.addEventListener('submit', event => {
  event.preventDefault();
  const text = input.value.trim();
  if (!text || send.disabled) return;
  input.value = '';
  void ask(text);
});
input.addEventListener('keydown', event => {
  if (event.key === 'Enter' && !event.shiftKey) { event.preventDefault(); form.requestSubmit(); }
});
