// The editor page in Chromium: every function the native side calls and every message the page
// posts, through a recording window.webkit.messageHandlers.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from '../../shared/testing/browser.mjs';
import { clearPosted, drawnTexts, edits, openEditor, placeCaret, posted } from '../testing/page.mjs';

let context;
before(async () => { context = await launchBrowser(); });
after(async () => { await context?.close(); });

const mermaidDoc = 'sequenceDiagram\n    title: Login\n    Alice->>Bob: Hello\n    Bob-->>Alice: Hi\n';
const plantDoc = '@startuml\ntitle "Order flow"\nA -> B : request\nB --> A : reply\n@enduml\n';
const tricky = 'title "Quotes"\nA -> B : say "hi" \\ back\\n</script>\nB -> A : ünïcødé ✓\n';

const value = (page) => page.evaluate(() => window.codeEditor.getValue());
const diffVisible = (page) => page.evaluate(() => window.editorPage.diffVisible);
const waitForDraw = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 200)));

describe('start-up', () => {
  test('asks for the current file once, loads nothing from the network and raises no errors', async () => {
    const page = await openEditor(context);
    await page.waitForTimeout(300);
    assert.deepEqual(await posted(page), [{ name: 'getCurrentFileHandler', body: {} }]);
    // Show a diff so the worker starts too, then look at everything the page requested.
    await page.evaluate(() => window.setEditorContentForRegularFile('A -> B\nB -> C\n', 'A -> B\n'));
    await page.waitForFunction(() => window.editorPage.diffEditor()?.getLineChanges()?.length === 1);
    const foreign = page.requests.filter((u) => !u.startsWith('file:') && !u.startsWith('blob:') && !u.startsWith('data:'));
    assert.deepEqual(foreign, []);
    assert.deepEqual(page.problems, []);
    assert.deepEqual(await page.evaluate(() => window.editorPage.workerStats), { created: 1, failed: 0 });
    await page.close();
  });
});

describe('loading texts', () => {
  test('texts set by the native side are shown and drawn but are not user edits', async () => {
    const page = await openEditor(context);
    const cases = [
      ['setEditorContentForRegularFile', [plantDoc], plantDoc, 'Order flow'],
      ['setEditorContentWithoutChangeTracking', [mermaidDoc], mermaidDoc, 'Login'],
      ['setEditorContentForRegularFile', [tricky, tricky], tricky, 'Quotes'],
    ];
    for (const [fn, args, expected, title] of cases) {
      await clearPosted(page);
      await page.evaluate(([fn, args]) => window[fn](...args), [fn, args]);
      assert.equal(await value(page), expected, fn);
      assert.equal(await diffVisible(page), false, fn);
      const names = (await posted(page)).map((m) => m.name);
      assert.deepEqual(names, ['contentHandler', 'titleHandler'], fn);
      assert.deepEqual(await drawnTexts(page), [expected]);
      assert.deepEqual(await posted(page, 'titleHandler'), [title]);
    }
    await page.close();
  });

  test('handleGetCurrentFileResponse shows the file, the diff when it has changes, or an empty editor', async () => {
    const page = await openEditor(context);
    const cases = [
      [{ filePath: '/d/a.msd', content: plantDoc, originalContent: plantDoc, hasChanges: false }, plantDoc, false],
      [{ filePath: '/d/a.msd', content: mermaidDoc, originalContent: plantDoc, hasChanges: true }, mermaidDoc, true],
      [{ filePath: null, content: null, hasChanges: false }, '', false],
    ];
    for (const [response, text, diff] of cases) {
      await page.evaluate((r) => window.handleGetCurrentFileResponse(r), response);
      assert.equal(await value(page), text);
      assert.equal(await diffVisible(page), diff);
    }
    const user = (await posted(page)).filter((m) => m.name === 'contentChangeHandler' || m.name === 'fileContentChangedHandler');
    assert.deepEqual(user, []);
    await page.close();
  });

  test('codeEditor.setValue replaces the text without counting as an edit', async () => {
    const page = await openEditor(context);
    await page.evaluate((t) => window.setEditorContentForRegularFile(t), plantDoc);
    await clearPosted(page);
    await page.evaluate(() => window.codeEditor.setValue(''));
    assert.equal(await value(page), '');
    assert.deepEqual((await posted(page)).map((m) => m.name), ['contentHandler', 'titleHandler']);
    await page.close();
  });

  // The text shown is the text given, a first U+FEFF (a file's own, after its byte-order mark)
  // included; another document's text opens at its start, wherever the caret and the sideways
  // scroll were in the one left, while the same document's text put in again keeps the caret.
  test('a text put in is shown as given; another document opens at its start', async () => {
    const first = `sequenceDiagram\n    A->>B: ${'x'.repeat(300)}\n    B-->>A: ok\n`;
    const cases = [
      { name: 'another document, after End on a long line', session: 2,
        text: `sequenceDiagram\n    C->>D: ${'y'.repeat(300)}\n    D-->>C: ok\n`, caret: [1, 1] },
      { name: 'another document of one line', session: 2, text: 'y'.repeat(400), caret: [1, 1] },
      { name: 'the same document\'s text, a proposal', session: 1, text: first.replace(': ok', ': fine'), original: first,
        caret: [2, 312] },
      { name: 'a text starting with U+FEFF', session: 2, text: '\ufeffsequenceDiagram\n    A->>B: hi\n', caret: [1, 1] },
      { name: 'a text starting with U+FEFF and CRLF', session: 2, text: '\ufeffsequenceDiagram\r\n    A->>B: hi\r\n', caret: [1, 1] },
    ];
    for (const c of cases) {
      const page = await openEditor(context);
      await page.evaluate((t) => { window.setEditorSession(1); window.setEditorContentForRegularFile(t); }, first);
      await placeCaret(page, 2, 1);
      await page.keyboard.press('End');
      assert.ok(await page.evaluate(() => window.codeEditor.editor.getScrollLeft()) > 0, c.name);
      await clearPosted(page);
      await page.evaluate(({ session, text, original }) => {
        window.setEditorSession(session);
        window.setEditorContentForRegularFile(text, original ?? text);
      }, c);
      assert.equal(await value(page), c.text, c.name);
      assert.deepEqual(await drawnTexts(page), [c.text], c.name);
      assert.equal(await diffVisible(page), c.original !== undefined, c.name);
      assert.equal(await page.evaluate(() => window.editorPage.isModified), c.original !== undefined, c.name);
      const shown = await page.evaluate(() => {
        const ed = window.editorPage.diffVisible ? window.editorPage.diffEditor().getModifiedEditor() : window.codeEditor.editor;
        const at = ed.getPosition();
        return { caret: [at.lineNumber, at.column], left: ed.getScrollLeft() };
      });
      assert.deepEqual(shown.caret, c.caret, c.name);
      if (c.caret[1] === 1) assert.equal(shown.left, 0, c.name);
      await page.close();
    }
  });

  test('a text read again from disk replaces only the saved text, keeping the cursor line', async () => {
    const page = await openEditor(context);
    const saved = 'A -> B : one\nA -> B : two\nA -> B : three\n';
    await page.evaluate((t) => window.setEditorContentForRegularFile(t), saved);
    await page.evaluate(() => window.codeEditor.editor.setPosition({ lineNumber: 3, column: 4 }));
    await clearPosted(page);
    const fresh = 'C -> D : 1\nC -> D : 2\nC -> D : 3\nC -> D : 4\n';
    assert.equal(await page.evaluate(([t, e]) => window.reloadEditorContentFromDisk(t, e), [fresh, saved]), true);
    assert.equal(await value(page), fresh);
    assert.equal(await page.evaluate(() => window.codeEditor.editor.getPosition().lineNumber), 3);
    // Not an edit: nothing is reported as modified.
    assert.equal((await posted(page)).some((m) => m.name === 'contentChangeHandler'), false);
    // The editor no longer shows the saved text (an edit on its way): nothing is replaced.
    assert.equal(await page.evaluate(([t, e]) => window.reloadEditorContentFromDisk(t, e), ['other\n', saved]), false);
    assert.equal(await value(page), fresh);
    // Under review of a proposal: nothing is replaced either.
    await page.evaluate(() => window.showDiffEditor('C -> D : 1\n', 'C -> D : proposed\n'));
    assert.equal(await page.evaluate(() => window.reloadEditorContentFromDisk('other\n', null)), false);
    await page.close();
  });
});

describe('user edits', () => {
  test('edits carry the session the native side gave for the document, and only that one', async () => {
    const page = await openEditor(context);
    await page.evaluate((t) => { window.setEditorSession(7); window.setEditorContentForRegularFile(t); }, plantDoc);
    await clearPosted(page);
    await placeCaret(page, 3, 11);
    await page.keyboard.type('X');
    assert.deepEqual((await edits(page)).map((m) => m.session), [7]);
    assert.deepEqual(await posted(page, 'fileContentChangedHandler'), [{ isModified: true, session: 7 }]);
    // Anything but a whole number clears it: edits then go untagged.
    await page.evaluate(() => window.setEditorSession('7'));
    await clearPosted(page);
    await page.keyboard.type('Y');
    assert.deepEqual(await posted(page, 'fileContentChangedHandler'), [{ isModified: true }]);
    await page.close();
  });

  test('keys are counted: edits name them, the native side can wait for them, another text waits for them', async () => {
    const page = await openEditor(context);
    await page.evaluate((t) => { window.setEditorSession(7); window.setEditorContentForRegularFile(t); }, plantDoc);
    await placeCaret(page, 3, 11);
    await clearPosted(page);
    await page.keyboard.type('ab');
    assert.deepEqual((await posted(page, 'contentChangeHandler')).map((b) => b.keys), [1, 2]);
    assert.equal(await page.evaluate(() => window.editorKeysHandled(2)), 2);

    // Asked for a key not handled yet: the answer comes after that key's edit.
    await page.evaluate(() => { window.editorKeysHandled(3).then((k) => window.__posted.push({ name: 'answered', body: k })); });
    await page.keyboard.type('c');
    await page.waitForFunction(() => window.__posted.some((m) => m.name === 'answered'));
    assert.deepEqual((await posted(page)).filter((m) => m.name !== 'fileContentChangedHandler' && m.name !== 'contentHandler' && m.name !== 'titleHandler')
      .map((m) => m.name === 'answered' ? `answered ${m.body}` : `${m.name} ${m.body.keys}`),
    ['contentChangeHandler 1', 'contentChangeHandler 2', 'contentChangeHandler 3', 'answered 3']);

    // Another document's text, sent after five keys were handed over, waits for the fifth.
    await page.evaluate(() => window.afterEditorKeys(5, () => { window.setEditorSession(9); window.setEditorContentForRegularFile('B -> C : next\n'); }));
    await page.keyboard.type('d');
    assert.equal(await value(page), plantDoc.replace('A -> B : r', 'A -> B : rabcd'));
    await page.keyboard.type('e');
    await page.waitForFunction(() => window.codeEditor.getValue() === 'B -> C : next\n');
    const last = (await edits(page)).at(-1);
    assert.deepEqual(last, { content: plantDoc.replace('A -> B : r', 'A -> B : rabcde'), session: 7 });
    // Keys that never come hold a text back a few seconds at most.
    await page.evaluate(() => window.afterEditorKeys(50, () => window.setEditorContentForRegularFile('C -> D : late\n')));
    assert.equal(await value(page), 'B -> C : next\n');
    await page.waitForFunction(() => window.codeEditor.getValue() === 'C -> D : late\n', null, { timeout: 20000 });
    await page.close();
  });

  test('numbered hand-offs: one whose keys are named later waits for them, and the page says when each is in place', async () => {
    const page = await openEditor(context);
    await page.evaluate((t) => window.setEditorContentForRegularFile(t), plantDoc);
    await placeCaret(page, 3, 11);
    await page.evaluate(() => {
      window.placedAnswers = [];
      window.editorHandOffPlaced(2).then((n) => window.placedAnswers.push(n));
      window.editorHandOff(1, 0, () => window.setEditorContentForRegularFile('A -> B : first\n'));
      // Keys were still held on the native side as this one was made: how many is named later.
      window.editorHandOff(2, null, () => window.setEditorContentForRegularFile('A -> B : second\n'));
    });
    assert.equal(await value(page), 'A -> B : first\n');
    assert.deepEqual(await page.evaluate(() => window.placedAnswers), []);
    await placeCaret(page, 1, 15);
    await page.keyboard.type('x');
    await page.evaluate(() => window.editorKeysBefore(2, 1));
    await page.waitForFunction(() => window.codeEditor.getValue() === 'A -> B : second\n');
    await page.waitForFunction(() => window.placedAnswers.length === 1);
    assert.deepEqual(await page.evaluate(() => window.placedAnswers), [2]);
    assert.equal((await edits(page)).at(-1).content, 'A -> B : firstx\n');
    // Asked for a hand-off that never comes: answered after a few seconds with what is in place,
    // never as in place itself.
    assert.equal(await page.evaluate(() => window.editorHandOffPlaced(9)), 2);
    // One whose text could not be put in is not in place either.
    assert.equal(await page.evaluate(() => {
      const answer = window.editorHandOffPlaced(3);
      window.editorHandOff(3, 0, () => { throw new Error('no text'); });
      return answer;
    }), 2);
    assert.equal(await page.evaluate(() => window.editorHandOffPlaced(3)), 2);
    assert.equal(await value(page), 'A -> B : second\n');
    await page.close();
  });

  test('every keystroke posts its text and the modified state; the drawing follows within a frame', async () => {
    const page = await openEditor(context);
    await page.evaluate((t) => window.setEditorContentForRegularFile(t), plantDoc);
    await clearPosted(page);
    await placeCaret(page, 3, 11);
    await page.keyboard.type('XY');
    const changes = await edits(page);
    assert.equal(changes.length, 2);
    assert.equal(changes[0].content, plantDoc.replace('A -> B : r', 'A -> B : rX'));
    assert.equal(changes[1].content, plantDoc.replace('A -> B : r', 'A -> B : rXY'));
    assert.deepEqual(await posted(page, 'fileContentChangedHandler'), [{ isModified: true }, { isModified: true }]);
    await waitForDraw(page);
    const draws = await drawnTexts(page);
    assert.ok(draws.length >= 1 && draws.length <= 2);
    assert.equal(draws.at(-1), changes[1].content);

    // Undoing back to the loaded text reports the file unmodified.
    await clearPosted(page);
    await page.evaluate(() => window.codeEditor.trigger('source', 'undo'));
    assert.equal(await value(page), plantDoc);
    assert.deepEqual(await edits(page), [{ content: plantDoc }]);
    assert.deepEqual(await posted(page, 'fileContentChangedHandler'), [{ isModified: false }]);
    await page.evaluate(() => window.codeEditor.trigger('source', 'redo'));
    assert.equal(await value(page), changes[1].content);
    await page.close();
  });

  test('after the loaded text only the change of each edit goes out, and it makes the editor\'s text', async () => {
    const page = await openEditor(context);
    const long = Array.from({ length: 3000 }, (_, i) => `A -> B : message ${i} 😀`).join('\r\n') + '\r\n';
    await page.evaluate((t) => window.setEditorContentForRegularFile(t), long);
    await clearPosted(page);
    const steps = [
      ['a key', async () => { await placeCaret(page, 2, 5); await page.keyboard.type('x'); }],
      ['Enter', () => page.keyboard.press('Enter')],
      ['Backspace into the line before', async () => { await page.keyboard.press('Home'); await page.keyboard.press('Backspace'); }],
      ['an emoji, then Backspace over it', async () => { await page.keyboard.type('😀'); await page.keyboard.press('Backspace'); }],
      ['Delete before an emoji', async () => { await placeCaret(page, 5, 19); await page.keyboard.press('Delete'); }],
      ['an edit cutting a surrogate pair', () => page.evaluate(() => window.codeEditor.editor.executeEdits('t',
        [{ range: { startLineNumber: 6, startColumn: 20, endLineNumber: 6, endColumn: 21 }, text: '' }]))],
      // (one change from the first cursor to the last)
      ['several cursors', () => page.evaluate(() => {
        const ed = window.codeEditor.editor;
        ed.setSelections([10, 2000, 2990].map((l) => ({ selectionStartLineNumber: l, selectionStartColumn: 3, positionLineNumber: l, positionColumn: 3 })));
        ed.trigger('keyboard', 'type', { text: '#' });
      })],
      ['a paste over several lines', () => page.evaluate(() => {
        window.codeEditor.editor.setSelection({ startLineNumber: 20, startColumn: 4, endLineNumber: 40, endColumn: 2 });
        window.performEditorPaste('one\ntwo\nthree');
      })],
      ['undo and redo', () => page.evaluate(() => { window.codeEditor.trigger('s', 'undo'); window.codeEditor.trigger('s', 'redo'); window.codeEditor.trigger('s', 'undo'); })],
      ['select all, cut', () => page.evaluate(() => { window.performEditorSelectAll(); window.performEditorCut(); })],
      ['type into the empty text', () => page.keyboard.type('B -> A')],
    ];
    for (const [step, run] of steps) {
      await clearPosted(page);
      await run();
      const text = await value(page);
      const bodies = await posted(page, 'contentHandler');
      assert.ok(bodies.length >= 1, step);
      assert.ok(bodies.every((b) => b.content === undefined), step);
      if (step !== 'several cursors') assert.ok(bodies.every((b) => b.inserted.length < 1000), step);
      assert.deepEqual((await drawnTexts(page)).at(-1), text, step);
      assert.deepEqual((await edits(page)).at(-1), { content: text }, step);
    }
    await page.close();
  });

  test('asked for it, the page posts its whole text and reports its edit again', async () => {
    const page = await openEditor(context);
    await page.evaluate((t) => window.setEditorContentForRegularFile(t), plantDoc);
    await clearPosted(page);
    // not edited yet: the text only
    await page.evaluate(() => window.resendEditorText());
    assert.deepEqual((await posted(page)).map((m) => m.name), ['contentHandler']);
    assert.equal((await posted(page, 'contentHandler'))[0].content, plantDoc);
    await placeCaret(page, 1, 1);
    await page.keyboard.type('Q');
    await clearPosted(page);
    await page.evaluate(() => window.resendEditorText());
    assert.equal((await posted(page, 'contentHandler'))[0].content, 'Q' + plantDoc);
    assert.deepEqual(await edits(page), [{ content: 'Q' + plantDoc }]);
    assert.deepEqual(await posted(page, 'fileContentChangedHandler'), [{ isModified: true }]);
    await page.close();
  });

  test('Enter starts a new line while suggestions show; Tab, or Enter on a chosen entry, takes one', async () => {
    const page = await openEditor(context);
    const doc = '@startuml\nAlice -> Bobby : hello\n\n@enduml\n';
    const cases = [
      [['Enter'], 'Bo\n'],
      [['Tab'], 'Bobby\n'],
      [['ArrowDown', 'Enter'], 'Bobby\n'],
    ];
    for (const [keys, want] of cases) {
      await page.evaluate((t) => window.setEditorContentForRegularFile(t), doc);
      await placeCaret(page, 3, 1);
      await page.keyboard.type('Bo');
      await page.waitForSelector('.suggest-widget.visible', { timeout: 5000 });
      for (const key of keys) await page.keyboard.press(key);
      const lines = (await value(page)).split('\n');
      assert.equal(lines.slice(2, 4).join('\n').slice(0, want.length), want, keys.join('+'));
    }
    await page.close();
  });

  test('a file with CRLF line ends keeps them and is unmodified again after undo', async () => {
    const page = await openEditor(context);
    const crlf = 'A -> B : one\r\nB -> A : two\r\n';
    await page.evaluate((t) => window.setEditorContentForRegularFile(t, t), crlf);
    await placeCaret(page, 2, 1);
    await page.keyboard.type('#');
    await page.evaluate(() => window.codeEditor.trigger('source', 'undo'));
    assert.deepEqual(await edits(page), [
      { content: 'A -> B : one\r\n#B -> A : two\r\n' }, { content: crlf },
    ]);
    assert.deepEqual(await posted(page, 'fileContentChangedHandler'), [{ isModified: true }, { isModified: false }]);
    await page.close();
  });

  test('U+2028 and U+2029 in a file stay as they are, with no prompt to remove them', async () => {
    const page = await openEditor(context);
    // Such a prompt's default button removes the characters: it is taken as a user would.
    const dialogs = [];
    page.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.accept(); });
    const text = 'A -> B : one\u2028two\nB -> A : three\u2029\n';
    const loads = [
      ['setEditorContentForRegularFile', [text, text]],
      ['setEditorContentWithoutChangeTracking', [text]],
      ['handleGetCurrentFileResponse', [{ filePath: '/d/u.msd', content: text, originalContent: text, hasChanges: false }]],
      ['setEditorContentForRegularFile', [text, 'A -> B : one\n']],
    ];
    for (const [fn, args] of loads) {
      await clearPosted(page);
      await page.evaluate(([fn, args]) => window[fn](...args), [fn, args]);
      assert.equal(await value(page), text, fn);
      if (await diffVisible(page)) continue;
      await placeCaret(page, 1, 1);
      await page.keyboard.type('#');
      assert.equal(await value(page), `#${text}`, fn);
      assert.deepEqual(await edits(page), [{ content: `#${text}` }], fn);
    }
    assert.deepEqual(dialogs, []);
    await page.close();
  });

  test('after a load without change tracking every edit counts as a modification', async () => {
    const page = await openEditor(context);
    await page.evaluate((t) => window.setEditorContentWithoutChangeTracking(t), plantDoc);
    await placeCaret(page, 1, 1);
    await page.keyboard.type('x');
    await page.keyboard.press('Backspace');
    assert.deepEqual(await posted(page, 'fileContentChangedHandler'), [{ isModified: true }, { isModified: true }]);
    await page.close();
  });

  test('a saved text is what the modified state compares with; the undo history stays', async () => {
    const page = await openEditor(context);
    // Restored unsaved text (no change tracking), then saved by the native side.
    await page.evaluate((t) => window.setEditorContentWithoutChangeTracking(t), plantDoc);
    await page.evaluate((t) => window.setEditorSavedText(t), plantDoc);
    await placeCaret(page, 1, 1);
    await page.keyboard.type('x');
    await page.evaluate(() => window.codeEditor.trigger('source', 'undo'));
    assert.equal(await value(page), plantDoc);
    assert.deepEqual(await posted(page, 'fileContentChangedHandler'), [{ isModified: true }, { isModified: false }]);
    await page.close();
  });

  test('undo history belongs to the file: loading another file clears it', async () => {
    const page = await openEditor(context);
    await page.evaluate(() => window.setEditorContentForRegularFile('first file\n'));
    await placeCaret(page, 1, 1);
    await page.keyboard.type('typed ');
    for (const load of ['setEditorContentForRegularFile', 'setEditorContentWithoutChangeTracking']) {
      await page.evaluate((fn) => window[fn]('second file\n'), load);
      await page.evaluate(() => { for (let i = 0; i < 5; i++) window.codeEditor.trigger('source', 'undo'); });
      assert.equal(await value(page), 'second file\n', load);
    }
    await page.close();
  });

  test('the title follows the document', async () => {
    const page = await openEditor(context);
    await page.evaluate((t) => window.setEditorContentForRegularFile(t), plantDoc);
    await placeCaret(page, 2, 18);
    await page.keyboard.type(' v2');
    await waitForDraw(page);
    // on a busy machine the keys may come slower than the draw delay, each posting its title
    const titles = await posted(page, 'titleHandler');
    assert.deepEqual([titles[0], titles.at(-1)], ['Order flow', 'Order flow v2']);
    await page.close();
  });
});

describe('reviewing proposed changes', () => {
  const original = 'A -> B : one\nB -> A : two\n';
  const proposed = 'A -> B : one\nB -> A : two\nA -> C : three\n';

  for (const [how, run, decided] of [
    ['Accept All button', (page) => page.click('#accept-all'), [{ content: proposed }]],
    ['acceptAllChanges()', (page) => page.evaluate(() => window.acceptAllChanges()), []],
  ]) {
    test(`${how} keeps the proposed text and records it`, async () => {
      const page = await openEditor(context);
      await page.evaluate(([p, o]) => window.setEditorContentForRegularFile(p, o), [proposed, original]);
      assert.equal(await diffVisible(page), true);
      assert.equal(await page.isVisible('#diff-bar'), true);
      await page.waitForFunction(() => document.getElementById('diff-summary').textContent === '1 change');
      await clearPosted(page);
      await run(page);
      assert.equal(await diffVisible(page), false);
      assert.equal(await page.isVisible('#diff-bar'), false);
      assert.equal(await value(page), proposed);
      assert.deepEqual(await edits(page), [{ content: proposed }]);
      assert.deepEqual(await posted(page, 'fileContentChangedHandler'), [{ isModified: true }]);
      assert.deepEqual(await posted(page, 'getOriginalContentHandler'), []);
      // Only the user's click is a decision the native side acts on (it saves the text shown).
      assert.deepEqual(await posted(page, 'acceptChangesHandler'), decided);
      await page.close();
    });
  }

  test('keys typed while a proposal arrives land in the text shown', async () => {
    const page = await openEditor(context);
    await page.evaluate((o) => window.setEditorContentForRegularFile(o, o), original);
    await placeCaret(page, 3, 1);
    await page.keyboard.type('X');
    const own = original + 'X';
    await page.evaluate(([p, o]) => window.setEditorContentForRegularFile(p, o), [proposed, own]);
    assert.equal(await diffVisible(page), true);
    await page.keyboard.type('YZ');
    const shown = await value(page);
    assert.ok(shown.includes('YZ'), shown);
    assert.equal(shown.replace('YZ', ''), proposed);
    // The review shown again a moment later (as the native side does) keeps those keys.
    await page.evaluate(([o, p]) => window.showDiffEditor(o, p), [own, proposed]);
    assert.equal(await value(page), shown);
    // Closing the review hands the keyboard back to the editor.
    await page.evaluate(() => window.hideDiffEditor());
    await page.keyboard.type('W');
    assert.equal(await value(page), shown.replace('YZ', 'YZW'));
    await page.close();
  });

  test('the review bar keeps Accept and Reject on screen at any width', async () => {
    for (const width of [160, 240, 320, 600]) {
      const page = await openEditor(context, { viewport: { width, height: 400 } });
      await page.evaluate(([p, o]) => window.setEditorContentForRegularFile(p, o), [proposed, original]);
      for (const id of ['#accept-all', '#reject-all']) {
        const box = await page.locator(id).boundingBox();
        assert.ok(box && box.x >= 0 && box.x + box.width <= width && box.y + box.height <= 400, `${id} at ${width}: ${JSON.stringify(box)}`);
      }
      await page.click('#accept-all');
      assert.equal(await diffVisible(page), false, `accept at ${width}`);
      await page.close();
    }
  });

  for (const [how, run] of [
    ['Reject All button', (page) => page.click('#reject-all')],
    ['rejectAllChanges()', (page) => page.evaluate(() => window.rejectAllChanges())],
  ]) {
    test(`${how} restores the original and tells it with the review's session`, async () => {
      const page = await openEditor(context);
      await page.evaluate(([o, p]) => { window.setEditorSession(7); window.showDiffEditor(o, p); }, [original, proposed]);
      assert.equal(await value(page), proposed);
      assert.equal(await diffVisible(page), true);
      await clearPosted(page);
      await run(page);
      assert.equal(await diffVisible(page), false);
      assert.equal(await value(page), original);
      const names = (await posted(page)).map((m) => m.name);
      assert.deepEqual(await posted(page, 'getOriginalContentHandler'), [{ content: original, session: 7 }]);
      assert.ok(!names.includes('contentChangeHandler'));
      assert.deepEqual(await drawnTexts(page), [original]);
      await page.close();
    });
  }

  test('a Reject while the page has no focus keeps the caret where it was in the review', async () => {
    const page = await openEditor(context);
    await page.evaluate(([p, o]) => window.setEditorContentForRegularFile(p, o), [proposed, original]);
    await placeCaret(page, 2, 4);
    await page.evaluate(() => document.activeElement.blur());
    await page.evaluate(() => window.rejectAllChanges());
    assert.equal(await value(page), original);
    await page.evaluate(() => window.codeEditor.editor.focus());
    await page.keyboard.type('K');
    assert.equal(await value(page), 'A -> B : one\nB -K> A : two\n');
    await page.close();
  });

  test('rejectAllChanges without a review leaves the typed text alone', async () => {
    const page = await openEditor(context);
    await page.evaluate((o) => window.setEditorContentForRegularFile(o), original);
    await placeCaret(page, 1, 1);
    await page.keyboard.type('Z');
    await clearPosted(page);
    await page.evaluate(() => window.rejectAllChanges());
    assert.equal(await value(page), 'Z' + original);
    assert.deepEqual(await posted(page, 'getOriginalContentHandler'), []);
    await page.close();
  });

  test('edits in the review are user edits; hideDiffEditor keeps the text', async () => {
    const page = await openEditor(context);
    await page.evaluate(([p, o]) => window.setEditorContentForRegularFile(p, o), [proposed, original]);
    await clearPosted(page);
    await placeCaret(page, 3, 1);
    await page.keyboard.type('Z');
    assert.deepEqual(await edits(page), [{ content: 'A -> B : one\nB -> A : two\nZA -> C : three\n' }]);
    await page.evaluate(() => window.hideDiffEditor());
    assert.equal(await diffVisible(page), false);
    assert.equal(await value(page), 'A -> B : one\nB -> A : two\nZA -> C : three\n');
    await page.close();
  });

  test('the same text and original show no review; showing it twice keeps one review', async () => {
    const page = await openEditor(context);
    await page.evaluate((o) => window.setEditorContentForRegularFile(o, o), original);
    assert.equal(await diffVisible(page), false);
    await page.evaluate((o) => window.showDiffEditor(o, o), original);
    assert.equal(await diffVisible(page), false);
    await page.evaluate(([p, o]) => window.setEditorContentForRegularFile(p, o), [proposed, original]);
    await page.evaluate(([o, p]) => window.showDiffEditor(o, p), [original, proposed]);
    assert.equal(await diffVisible(page), true);
    assert.equal(await page.locator('#diff .monaco-diff-editor').count(), 1);
    await page.close();
  });
});

describe('edit commands', () => {
  const doc = 'alpha beta\ngamma delta\n';

  test('copy, cut, paste and select all', async () => {
    const page = await openEditor(context);
    await page.evaluate((t) => window.setEditorContentForRegularFile(t), doc);
    await page.evaluate(() => window.codeEditor.editor.setSelection({ startLineNumber: 1, startColumn: 7, endLineNumber: 2, endColumn: 6 }));
    await page.evaluate(() => window.performEditorCopy());
    assert.deepEqual(await posted(page, 'clipboardHandler'), [{ type: 'copy', text: 'beta\ngamma' }]);
    assert.equal(await value(page), doc);

    await clearPosted(page);
    await page.evaluate(() => window.performEditorCut());
    assert.deepEqual(await posted(page, 'clipboardHandler'), [{ type: 'cut', text: 'beta\ngamma' }]);
    assert.equal(await value(page), 'alpha  delta\n');
    assert.deepEqual(await edits(page), [{ content: 'alpha  delta\n' }]);

    await clearPosted(page);
    const pasted = 'say "hi" \\ \'there\'\nnext';
    await page.evaluate((t) => window.performEditorPaste(t), pasted);
    assert.equal(await value(page), `alpha ${pasted} delta\n`);
    assert.deepEqual(await edits(page), [{ content: `alpha ${pasted} delta\n` }]);

    await clearPosted(page);
    await page.evaluate(() => { window.performEditorSelectAll(); window.performEditorCopy(); });
    assert.deepEqual(await posted(page, 'clipboardHandler'), [{ type: 'copy', text: `alpha ${pasted} delta\n` }]);
    await page.close();
  });

  test('a paste and the keys that come right after it both go in, in order', async () => {
    const page = await openEditor(context);
    await page.evaluate((t) => window.setEditorContentForRegularFile(t), doc);
    await placeCaret(page, 1, 6);
    await clearPosted(page);
    // The paste event of the textarea as the engine sends it for Ctrl+V, and a key in the same
    // turn (keys queued behind a paste on a busy page come so).
    await page.evaluate(() => {
      const area = document.querySelector('#editor textarea');
      area.focus();
      const data = new DataTransfer();
      data.setData('text/plain', ' PASTED');
      area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      window.codeEditor.editor.trigger('keyboard', 'type', { text: 'Z' });
    });
    await waitForDraw(page);
    assert.equal(await value(page), 'alpha PASTEDZ beta\ngamma delta\n');
    assert.equal((await edits(page)).at(-1).content, 'alpha PASTEDZ beta\ngamma delta\n');
    await page.close();
  });

  test('copy and cut with an empty selection take the whole line', async () => {
    const page = await openEditor(context);
    await page.evaluate((t) => window.setEditorContentForRegularFile(t), doc);
    await placeCaret(page, 2, 3);
    await page.evaluate(() => { window.performEditorCopy(); window.performEditorCut(); });
    assert.deepEqual(await posted(page, 'clipboardHandler'), [
      { type: 'copy', text: 'gamma delta\n' }, { type: 'cut', text: 'gamma delta\n' },
    ]);
    assert.equal(await value(page), 'alpha beta\n');
    await page.close();
  });

  test('highlightLineInEditor selects the line with that index and ignores bad indexes', async () => {
    const page = await openEditor(context);
    const lines = Array.from({ length: 10000 }, (_, i) => `A -> B : message ${i}`).join('\n');
    await page.evaluate((t) => window.setEditorContentForRegularFile(t), lines);
    const selection = () => page.evaluate(() => {
      const s = window.codeEditor.editor.getSelection();
      return [s.startLineNumber, s.startColumn, s.endLineNumber, s.endColumn];
    });
    const cases = [[2, [3, 1, 3, 19]], [9999, [10000, 1, 10000, 22]], [50000, [10000, 1, 10000, 22]], [-4, [1, 1, 1, 19]]];
    for (const [index, expected] of cases) {
      await page.evaluate((i) => window.highlightLineInEditor(i), index);
      assert.deepEqual(await selection(), expected, `index ${index}`);
    }
    // The far end of a 10,000-line document is scrolled into view.
    await page.evaluate(() => window.highlightLineInEditor(9998));
    await page.waitForFunction(() => [...document.querySelectorAll('#editor .view-line')].some((l) => l.textContent.replace(/\u00a0/g, ' ') === 'A -> B : message 9998'));
    for (const bad of [1.5, 'x', null]) {
      await page.evaluate((i) => window.highlightLineInEditor(i), bad);
      assert.deepEqual(await selection(), [9999, 1, 9999, 22]);
    }
    await page.close();
  });

  test('word wrap on and off', async () => {
    const page = await openEditor(context, { viewport: { width: 400, height: 300 } });
    await page.evaluate(() => window.setEditorContentForRegularFile('A -> B : ' + 'word '.repeat(60)));
    const rows = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(document.querySelectorAll('#editor .view-line').length)))));
    assert.equal(await rows(), 1);
    await page.evaluate(() => window.setEditorWordWrap('on'));
    assert.ok((await rows()) > 3);
    await page.evaluate(() => window.setEditorWordWrap('off'));
    assert.equal(await rows(), 1);
    await page.close();
  });

  test('the theme follows setMacOSTheme', async () => {
    const page = await openEditor(context);
    const background = () => page.evaluate(() => getComputedStyle(document.querySelector('#editor .monaco-editor-background')).backgroundColor);
    await page.evaluate(() => window.setMacOSTheme('dark'));
    assert.equal(await background(), 'rgb(30, 30, 30)');
    assert.equal(await page.evaluate(() => document.body.classList.contains('dark')), true);
    await page.evaluate(() => window.setMacOSTheme('light'));
    assert.equal(await background(), 'rgb(255, 255, 254)');
    assert.equal(await page.evaluate(() => document.body.classList.contains('dark')), false);
    await page.close();
  });
});

describe('notations', () => {
  test('the grammar follows the first meaningful line and switches when it changes', async () => {
    const page = await openEditor(context);
    const language = () => page.evaluate(() => window.codeEditor.getModel().getLanguageId());
    await page.evaluate((t) => window.setEditorContentForRegularFile(t), '%% a comment\n\nsequenceDiagram\nA->>B: hi\n');
    assert.equal(await language(), 'msd-mermaid');
    await page.evaluate((t) => window.setEditorContentForRegularFile(t), plantDoc);
    assert.equal(await language(), 'msd-plantuml');
    // Typing the Mermaid header over the PlantUML one switches the grammar.
    await page.evaluate(() => window.codeEditor.editor.setSelection({ startLineNumber: 1, startColumn: 1, endLineNumber: 1, endColumn: 10 }));
    await page.evaluate(() => window.codeEditor.focus());
    await page.keyboard.type('sequenceDiagram');
    await waitForDraw(page);
    assert.equal(await language(), 'msd-mermaid');
    await page.close();
  });
});
