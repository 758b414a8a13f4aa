#include "app/EditorTextSourceAdapter.h"

#include "app/AppDelegate.h"
#include "documents/CurrentFileKeeper.h"
#include "documents/FileModificationTracker.h"
#include "webbridge/EditorKeyLedger.h"

#include <QFileInfo>

std::optional<int> EditorTextSourceAdapter::sessionShowing(const QString &path) const
{
    const CurrentFileKeeper *keeper = m_delegate ? m_delegate->currentFileKeeper() : nullptr;
    const std::optional<QString> current = keeper ? keeper->currentFilePath() : std::nullopt;
    if (!current || QFileInfo(*current).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
        return std::nullopt;
    return keeper->currentEditorSession();
}

std::optional<int> EditorTextSourceAdapter::shownSession() const
{
    const CurrentFileKeeper *keeper = m_delegate ? m_delegate->currentFileKeeper() : nullptr;
    return keeper ? std::optional<int>(keeper->currentEditorSession()) : std::nullopt;
}

QString EditorTextSourceAdapter::readBehindKeys(const QString &expression) const
{
    // Without the delegate there is no ledger, and no editor page to read either.
    EditorKeyLedger *keys = m_delegate ? m_delegate->editorKeyLedger() : nullptr;
    return keys ? keys->readBehindKeys(expression) : QStringLiteral("return null;");
}

bool EditorTextSourceAdapter::holdsOnlyWrittenText(const QString &path) const
{
    const CurrentFileKeeper *keeper = m_delegate ? m_delegate->currentFileKeeper() : nullptr;
    return !keeper || keeper->holdsOnlyWrittenText(path);
}

std::optional<QString> EditorTextSourceAdapter::heldText(const QString &path) const
{
    const CurrentFileKeeper *keeper = m_delegate ? m_delegate->currentFileKeeper() : nullptr;
    if (!keeper || !FileModificationTracker::sharedModifiedFiles().contains(path))
        return std::nullopt;
    return keeper->latestEditorText(path);
}
