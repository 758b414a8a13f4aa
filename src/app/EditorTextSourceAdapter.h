#pragma once

#include "documents/EditorTextSource.h"

#include <QPointer>

class AppDelegate;

// The editor's sessions and keys as the file operations read them: the delegate's current file
// keeper and key ledger. Owned by the file operations manager.
class EditorTextSourceAdapter : public EditorTextSource
{
public:
    explicit EditorTextSourceAdapter(AppDelegate *delegate) : m_delegate(delegate) {}

    std::optional<int> sessionShowing(const QString &path) const override;
    std::optional<int> shownSession() const override;
    QString readBehindKeys(const QString &expression) const override;
    std::optional<QString> heldText(const QString &path) const override;
    bool holdsOnlyWrittenText(const QString &path) const override;

private:
    QPointer<AppDelegate> m_delegate;
};
