#pragma once

#include "platform/InputDuringWait.h"
#include "platform/WebView.h"

#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class WebView;

// The keys handed to the editor page and those it has handled. The page may fall behind (a busy
// machine, a page held up): a key pressed while one document was shown can then reach the page
// after the native side has moved on. A step that must not run ahead of the user's keys (opening
// another document, a save, an export, a quit, removing a folder) settles first: it waits, a
// bounded time, until the page has handled every key handed to it and reported the edits they
// made, so those edits are filed under the document they were typed in.
//
// The keys are counted as they reach the view's widgets, and with them the presses and releases
// of mouse buttons (a click or a middle-button paste changes the text as a key does; "keys"
// below means all of them); the page counts the same events as it handles them and names that
// number with each edit, so after ordinary typing nothing needs to be asked. Drops are not
// counted: the editor view takes none (a drag over it goes to the window's drop handling, which
// takes only files), so a drop never changes the editor's text.
//
// From the moment the app hands the page something to put into the editor (another document's
// text, a proposal, an Edit menu command) until the page says it is in place, the user's input
// for the editor is held here, not handed over, and then handed over in the order it came: a
// key pressed after a switch goes into the text shown by it, never into the text left.
class EditorKeyLedger : public QObject
{
public:
    explicit EditorKeyLedger(QObject *parent = nullptr);

    // The editor view whose keys are counted (none: every step goes on at once).
    void watch(WebView *view);

    // True at once when the page has handled every key handed to it and holds none back;
    // otherwise waits (events other than the user's input are processed meanwhile) until it has,
    // or until `timeoutMs` has passed: false then, and until the page has handled those keys (or
    // handles any key again) the next steps do not wait but are answered false at once. Keys
    // held for a page that is loaded again (or that has not put in place what it was handed)
    // are waited for as well: the page takes them once it holds its text, and the step goes on
    // once it has handled them; a page that will not come back (left after ending each time it
    // loaded) never takes them: false at once. A step asked from a page's message cannot wait
    // (the engine answers nothing before it returns): false at once.
    //
    // Input the user makes while a step waits is held and handed over afterwards, in order: by
    // default once the step has gone on (keys typed after a click on another file go into that
    // file's text); for a step that opens a dialog next, the editor's input goes to the editor
    // before it (keys typed before a dialog shows go where they were typed).
    enum class Meanwhile { AfterStep, BeforeDialog };
    bool settle(Meanwhile meanwhile = Meanwhile::AfterStep);
    bool settle(int timeoutMs, Meanwhile meanwhile = Meanwhile::AfterStep);
    // How long settle() waits; the default suits a user at the keyboard, a test on a loaded
    // machine that lets a held page go during the wait asks for more.
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }
    // Keys handed to the page that it has not reported handled yet.
    qint64 keysInFlight() const { return m_handed - m_handled; }
    // All keys handed to the view, and those of them handled (counting on across pages).
    qint64 keysHanded() const { return m_handed; }
    qint64 keysHandled() const { return m_handled; }
    // The keys handed to the page now shown, in the page's own count: a text sent to the page
    // names it, and the page puts the text in place only once it has handled them.
    qint64 keysHandedToPage() const { return m_handed - m_pageStart; }

    // What the app puts into the editor (another document's text, a proposal, a rejected
    // proposal's text given back, an Edit menu command) takes its turn behind the keys handed to
    // the page before it, however long the page takes to handle them: their edits are the text's
    // they were typed into. This is the one way a text reaches the editor: `statement` runs in
    // the page once it has handled those keys, and the input that follows is held until it has
    // run. `What::document`: the text of the document shown, which a page loaded afresh waits
    // for before it takes any key (the keys pressed meanwhile go in after it, in order).
    // `What::nextDocument`: another document's text, given while the page is loaded again before
    // it holds the text it is loaded with: it follows that text and the input held for it, which
    // stays the text's it was typed into. Until the page holds its text, an edit (an Edit menu
    // command, a proposal) waits here in line with the input held, and so does everything handed
    // after one that waits. `done` has the script's outcome (not the statement's value).
    enum class What { edit, document, nextDocument };
    // `textSession`: the app's session of a document's text (see markHeldInput), when it is not
    // the one shown now.
    void putInEditor(const QString &statement, ScriptCompletion done = {}, What what = What::edit,
                     std::optional<int> textSession = std::nullopt);
    // The same for `expression`, whose value `done` gets once the page has evaluated it there.
    void putInEditorAnswering(const QString &expression, ScriptCompletion done);
    // The body of an async function that reads `expression` in the page once it has handled
    // the keys handed to it before: what an act reads of the editor is what those keys made. A
    // page that holds no document's text yet answers none.
    QString readBehindKeys(const QString &expression);
    // Input events held for the page, not handed over yet.
    int inputHeld() const { return int(m_held.size()); }
    // Keys or clicks held for the page, not handed over yet (what settle() waits for besides
    // the keys handed).
    bool holdsKeys() const;
    // True while the user's input for the editor would be held, not handed over: the page has
    // not spoken since it loaded, holds no document's text yet, or has not put in place all the
    // app handed it.
    bool holdsInput() const { return !pageTakesInput() || mustHold(); }
    // True until the page (loaded afresh or again) has put in place the first document's text
    // it was handed.
    bool awaitsDocument() const { return m_awaitingDocument; }
    // True once the page now shown has been handed a document's text.
    bool documentHanded() const { return !m_awaitingDocument || m_documentHandOff > 0; }
    // A load is under way over a page that holds its text: it may yet be refused and that page
    // stay. A text put into the editor meanwhile waits here in line with the keys typed, for
    // that page or the one loaded.
    bool pageMayStay() const;

    // While a step waits (settle), the app's other work goes on inside the wait: what must see
    // the step's outcome (the document a switch opens) is run with afterWait, from the event
    // loop once the step has gone on (at once from the loop when none waits).
    bool isWaiting() const { return m_settling; }
    void afterWait(std::function<void()> then);

    static constexpr int defaultTimeoutMs = 4000;
    // What a statement put into the editor is answered when it was made while one document was
    // shown and the page, loaded again, is handed another document's text first: it is put into
    // no document.
    static const QString madeInAnotherDocumentError;

    // Told when keys the user typed are gone with a page whose process ended (they were typed
    // into a document whose text was no longer to be shown): the number of each, in the count of
    // keys handed (keysHanded), so the window names the document each was typed into. Only the
    // keys told as keys count: a modifier pressed with a key, a release (it carries the number of
    // the press before it, which may be of the document before) are not.
    void onKeysLost(std::function<void(const std::vector<qint64> &keys)> told) { m_keysLost = std::move(told); }
    // The keys the page has not taken: the numbers (in the count of keys handed) of those handed
    // to it that it has not reported handled, and the sessions (see markHeldInput) of those held
    // for it; presses and clicks only, as above. What a step that waited for them in vain names.
    struct KeysNotTaken
    {
        std::vector<qint64> handed;
        std::vector<int> heldSessions;
    };
    KeysNotTaken keysNotTaken() const;
    // The latest session (see markHeldInput) a key or click for the editor was typed in, handed
    // to the page or held for it (none: 0): a key held while one document was shown and handed
    // once another was shown was typed into the first.
    int latestSessionTypedIn() const;
    // The app's number for the document shown (its editor session, begun before its text is
    // handed to the page), and whether two sessions show the same document: input held for the
    // page is marked with the session it was typed in, and never goes in after the text of
    // another document. `told`: keys held for the page that no text it is handed took (typed into
    // a document whose text is not handed to it first again), the session they were typed in and
    // how many, so the window names their document.
    void markHeldInput(std::function<int()> shownSession, std::function<bool(int, int)> sameDocument,
                       std::function<void(int session, qint64 count)> told)
    {
        m_shownSession = std::move(shownSession);
        m_isSameDocument = std::move(sameDocument);
        m_heldKeysLost = std::move(told);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // True when a hand-off of `what` waits in line with the held input (see putInEditor).
    bool holdsHandOff(What what) const;
    // A hand-off held: called with no failure when its turn comes, with why it is not handed
    // over when it will not be (the page will not come back to take it, or it was made in a
    // document whose text the page is not handed first).
    using HeldHandOff = std::function<void(const std::optional<QString> &failure)>;
    // Puts `send` in line with the held input; `session`: the document shown when it was made.
    void holdHandOff(HeldHandOff send, int session = 0);
    // Hands a statement to the page now; `session`: the app's session of a document's text.
    void sendToEditor(const QString &statement, ScriptCompletion done, What what, int session);
    // Answers every hand-off held (or every document's text held) as gone and drops it.
    void failHeldHandOffs(bool documentsOnly = false);
    // The input events of the view's widget that the page counts as well.
    static bool changesText(QEvent::Type type);
    // The input events held while the page is not to take input yet.
    static bool holds(QEvent::Type type);
    static bool isPointer(QEvent::Type type);
    static constexpr size_t maxHeldInputs = 100000;
    void countWidget(QObject *object);
    // The page's count (keys since it loaded) in the view's count.
    void pageHandled(qint64 pageKeys);
    // Numbers the next hand-off and answers the page's call that runs `run` behind the keys.
    QString handOff(const QString &run, bool document = false, int session = 0);
    // A program that runs `statement` in the page behind the keys (see putInEditor).
    QString behindKeys(const QString &statement, bool document, int session);
    // The body of an async function that answers `expression` evaluated behind the keys.
    QString behindKeysAnswering(const QString &expression);
    void askPlaced(qint64 handOff);
    // The page has put hand-offs up to `placed` in place.
    void placed(qint64 placed);
    // The page's process ended, or another page took its place.
    void pageGone();
    // A new page (or none): what was handed to the one before is gone with it; input held for it
    // waits for the document's text the new page is handed.
    void pageReset();
    // A load began and was refused: the page that stayed is as it was before it.
    void pageStayed();
    // A page that awaits its first text and is not being handed one: the first text held goes.
    void sendHeldDocument();
    bool mustHold() const;
    // Hands over the held input that may go now, and tells the page of the keys before the next
    // hand-off once they are all handed over.
    void release();
    // The page has spoken and loaded: it may take input.
    bool pageTakesInput() const;
    void pageConnected();
    // Keeps the keyboard focus in the view while the engine remakes its page's widget.
    void keepFocusWhileRemade();
    // The page may still take what is held for it: it is not left after ending each time it
    // loaded.
    bool pageComesBack() const;
    // True when `receiver` passes `event` on to the editor view.
    bool isForEditor(QObject *receiver, QEvent *event) const;
    // Input taken while a step waited: after the step, or the editor's ahead of a dialog.
    void handBack(std::vector<InputDuringWait::Input> taken, Meanwhile meanwhile);

    struct HeldInput
    {
        qint64 after = 0; // the hand-off it follows (the count of hand-offs made when it came)
        std::unique_ptr<QEvent> event;
        // A hand-off made while the page could not take it yet (no event then).
        HeldHandOff handOff;
        bool document = false; // of a document's text
        bool changesDocument = false; // a text in place of the one shown (the shown one's or another's)
        int session = 0; // the app's session of the document shown when it came (see markHeldInput)
    };
    // A key handed to the page and not yet reported handled: `number` in the view's count (the
    // press's own; its release and what follows it carry that of the last press), `after` the
    // hand-off it follows.
    struct HandedKey
    {
        qint64 number = 0;
        qint64 after = 0;
        std::unique_ptr<QEvent> event;
    };
    std::deque<HeldInput> m_held;
    qint64 m_handOffs = 0; // made to the page now shown
    qint64 m_placed = 0;   // of those, in place
    QSet<qint64> m_unnamed; // hand-offs made while input was held: the page learns later how many keys precede them
    // The page holds no document's text yet (loaded afresh, or its process ended): every input
    // is held, and goes in after the first document's text handed to it (`m_documentHandOff`).
    bool m_awaitingDocument = true;
    qint64 m_documentHandOff = 0;
    int m_pageGeneration = 0;
    // What was known of the page when a load began, until it ends.
    struct PageState
    {
        qint64 handOffs = 0;
        qint64 placed = 0;
        QSet<qint64> unnamed;
        bool awaitingDocument = true;
        qint64 documentHandOff = 0;
        qint64 pageStart = 0;
        qint64 handled = 0;
        qint64 stuckAt = 0;
        std::vector<qint64> heldAfter; // the hand-off each input held then follows
        std::deque<HandedKey> notHandled;
        qint64 lastDocumentHandOff = 0;
    };
    std::optional<PageState> m_beforeLoad;
    bool m_replaying = false;
    qint64 m_replayAfter = 0; // while held input is handed over: the hand-off it follows
    int m_replaySession = 0;  // and the session it was typed in
    int m_latestTypedSession = 0; // see latestSessionTypedIn
    // Keys handed to the page it has not reported handled yet, and the last hand-off of a
    // document's text made to it: a page whose process ends takes the keys it had not handled
    // with it, and those typed into the text it still shows are typed again into the page loaded
    // in its place (`typeAgainAfterEnd`).
    std::deque<HandedKey> m_notHandled;
    qint64 m_lastDocumentHandOff = 0;
    // The caret's offset in the text of the page's last edit (none once another text is handed),
    // and, after a page's end, that caret: the page loaded in its place puts the caret there with
    // the text, so the keys it had not handled and those typed since go in where the user typed.
    std::optional<qint64> m_caret;
    std::optional<qint64> m_caretAfterEnd;
    static constexpr size_t maxKeysKept = 100000;
    void noteHanded(const QEvent *event);
    // The first text of the page is handed, of session `textSession`'s document: input held for
    // it that was typed into another document is dropped (see markHeldInput).
    void dropInputOfOtherDocuments(int textSession);
    static bool isModifierPress(const QEvent *event);
    // A key press or a click, told as a key of its own (see onKeysLost).
    static bool isToldKey(const QEvent *event);
    void forgetHandledKeys();
    void typeAgainAfterEnd();

    QPointer<WebView> m_view;
    qint64 m_handed = 0;  // keys handed to the view
    qint64 m_handled = 0; // of those, handled by the page
    qint64 m_pageStart = 0; // the view's count when the page began counting
    qint64 m_stuckAt = 0;   // the keys a step waited for in vain, until the page has handled them
    bool m_settling = false;
    // While a step waits for the keys held for the page: its taking of the user's input (what
    // is held is older and passes it), and its loop, ended once nothing is held.
    InputDuringWait *m_waitInput = nullptr;
    QPointer<QEventLoop> m_heldWait;
    // A step waited in vain for the keys held: none waits for them again until the page has
    // taken them or holds its text anew.
    bool m_heldStuck = false;
    std::vector<std::function<void()>> m_afterWait;
    int m_timeoutMs = defaultTimeoutMs;
    std::function<void(const std::vector<qint64> &)> m_keysLost;
    std::function<int()> m_shownSession;
    std::function<bool(int, int)> m_isSameDocument;
    std::function<void(int, qint64)> m_heldKeysLost;
};
