#pragma once

// The base of suites that type into the real editor page with real key events: open a file with
// the caret at the end of its text, press keys, and read what the recovery copy kept.

#include "AppWindowSuite.h"
#include "UntitledAnswer.h"
#include "documents/CurrentFileKeeper.h"
#include "documents/RecoveryFileManager.h"
#include "webbridge/EditorKeyLedger.h"

#include "documents/SavePanelHelper.h"

#include <QDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <optional>

class TypingWindowSuite : public AppWindowSuite
{
protected:
    // Save As asks with a window-modal dialog of its own, which answers "cancelled" when it is
    // closed; `dialog` follows the one shown. As it was once the returned guard goes.
    [[nodiscard]] static auto saveAsAsksWithADialog(QPointer<QDialog> &dialog)
    {
        SavePanelHelper::setPresenter([&dialog](const SavePanelHelper::SavePanelConfig &, QWidget *parent,
                                                SavePanelHelper::Completion done) {
            auto *shown = new QDialog(parent);
            shown->setAttribute(Qt::WA_DeleteOnClose);
            shown->setWindowModality(Qt::WindowModal);
            QObject::connect(shown, &QDialog::finished, shown, [done]() { done(std::nullopt); });
            shown->open();
            dialog = shown;
        });
        return qScopeGuard([] { SavePanelHelper::setPresenter({}); });
    }
    bool shows(const QString &text) { return PageTest::editorShows(editor(), text, 20000); }
    CurrentFileKeeper *keeper() const { return m_delegate->currentFileKeeper(); }
    QString file(const QString &name, const QString &text) { return AppWindowSuite::file(name, text.toUtf8()); }

    // Opens a file and puts the caret at the end of its text, the editor taking the keys (its
    // window has the keyboard: keys held for the page wait for that).
    // Untitled text an earlier test typed is not this test's: it is let go as the file opens
    // (a file opened over it asks first).
    void openForTyping(const QString &path, const QString &text)
    {
        if (!m_delegate->currentFilePath() && keeper()->holdsUntitledText()) {
            UntitledAnswer letGo(UntitledTextPrompt::Answer::dontSave);
            m_delegate->openDocumentAtPath(path);
        }
        m_delegate->openDocumentAtPath(path);
        QVERIFY(shows(text));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        caretToEnd();
    }
    // The same in the active window, for keys that go through the window system (a real X
    // keyboard, shortcuts, the clipboard).
    void openForTypingInActiveWindow(const QString &path, const QString &text)
    {
        openForTyping(path, text);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        caretToEnd();
    }
    // The caret at the end of the text shown, and the page ready for keys.
    void caretToEnd()
    {
        // First the page has spoken and put in place every text it was handed: a text put in
        // later would move the caret, and keys pressed before then are held back by the app (a
        // step that comes first finds none of them on their way). Keys pressed after this go to
        // the page at once.
        QTRY_VERIFY(!m_delegate->editorKeyLedger()->holdsInput());
        PageTest::evaluate(editor(), QStringLiteral("(function () { const ed = window.codeEditor.editor;"
                                                    " const m = window.codeEditor.getModel(); ed.focus();"
                                                    " ed.setPosition(m.getFullModelRange().getEndPosition()); })()"));
        editor()->setFocus();
        QTRY_VERIFY(editor()->focusProxy());
    }

    // Real key events, handed to the editor view as the window hands them.
    void pressKeys(const QString &keys) { QTest::keyClicks(editor()->focusProxy(), keys); }

    // The text the recovery copy of `path` holds; empty when there is none.
    static QString recoveryText(const QString &path)
    {
        const std::optional<QString> copy = RecoveryFileManager::getRecoveryFileURL(path);
        return copy ? QString::fromUtf8(TestFiles::readBytes(*copy)) : QString();
    }
};
