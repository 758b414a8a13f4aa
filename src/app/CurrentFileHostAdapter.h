#pragma once

#include "documents/CurrentFileHost.h"

class AppDelegate;

// The window as the current file's keeper sees it: the delegate's editor and diagram pages, its
// notices, recent files and sidebar selection. Owned by the delegate.
class CurrentFileHostAdapter : public CurrentFileHost
{
public:
    explicit CurrentFileHostAdapter(AppDelegate *delegate) : m_delegate(delegate) {}

    // The script, run in the editor page before a text is set, that tags later edits with the
    // session.
    static QString sessionScript(int session);
    // The whole script that shows `text` in the editor page.
    static QString editorScript(const EditorText &text);

    bool hasEditor() const override;
    bool isEditorPageLoaded() const override;
    void showInEditor(const EditorText &text) override;
    void reloadEditorFromDisk(const QString &text, const std::optional<QString> &savedText, int session,
                              std::function<void(std::optional<bool> replaced)> done) override;
    bool settleEditorKeys() override;
    EditorKeys editorKeys() const override;
    void readEditorText(const QString &path, std::function<void(std::optional<QString> text)> done) override;
    void showInDiagram(const QString &text) override;
    void attachDocument(MSDDocument *document) override;
    void showNotice(const QString &message, bool error) override;
    void withdrawNotice(const QString &message) override;
    void showLastingNotice(const QString &message) override;
    void showUnsavedTextNotice(const QString &message, const QString &path) override;
    void addToRecentFiles(const QString &path) override;
    void listInSidebar(const QString &path) override;
    void selectInSidebar(const QString &path) override;
    bool isDialogOpen() const override;
    void saveUntitledDocument(std::function<void(bool saved)> done) override;

private:
    AppDelegate *m_delegate;
};
