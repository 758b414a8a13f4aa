#include "documents/MSDDocument.h"

#include "platform/ConsoleLog.h"

#include "documents/FileModificationTracker.h"
#include "platform/NotificationCenter.h"
#include "platform/PageLiteral.h"
#include "platform/WebViewJavaScriptHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QThread>
#include <QtDebug>
#include <memory>

namespace {

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

MSDDocument::MSDDocument(QObject *parent) : QObject(parent) {}

MSDDocument::~MSDDocument() = default;

template <typename F>
void MSDDocument::onMainThread(F work)
{
    if (isMainThread())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

QString MSDDocument::content() const
{
    return m_content;
}

void MSDDocument::setContent(const QString &text)
{
    m_content = text;
    emit contentChanged();
}

QStringList MSDDocument::readableTypes()
{
    return {QStringLiteral("public.text"), QStringLiteral("public.plain-text"), QStringLiteral("com.orvinta.msd"),
            QStringLiteral("public.data")};
}

QStringList MSDDocument::writableTypes()
{
    return readableTypes().mid(0, 3);
}

const QStringList &MSDDocument::documentSuffixes()
{
    // The app's own endings, plain text, and the two notations' own endings.
    static const QStringList suffixes{QStringLiteral("msd"),      QStringLiteral("sequence"), QStringLiteral("txt"),
                                      QStringLiteral("text"),     QStringLiteral("puml"),     QStringLiteral("plantuml"),
                                      QStringLiteral("pu"),       QStringLiteral("iuml"),     QStringLiteral("wsd"),
                                      QStringLiteral("mmd"),      QStringLiteral("mermaid")};
    return suffixes;
}

bool MSDDocument::canRead(const QString &path)
{
    return documentSuffixes().contains(QFileInfo(path).suffix().toLower());
}

QString MSDDocument::documentNameFilter()
{
    QStringList patterns;
    for (const QString &suffix : documentSuffixes())
        patterns << QStringLiteral("*.") + suffix;
    return QStringLiteral("Sequence diagrams (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString MSDDocument::mimeTypeOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("msd") || suffix == QLatin1String("sequence"))
        return mimeType;
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
}

void MSDDocument::updateChangeCount(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Done:
    case ChangeKind::Redone:
        ++m_changeCount;
        break;
    case ChangeKind::Undone:
        m_changeCount = qMax(0, m_changeCount - 1);
        break;
    case ChangeKind::Cleared:
        m_changeCount = 0;
        break;
    }
    if (!m_filePath || !m_modifiedMarker || (kind != ChangeKind::Done && kind != ChangeKind::Cleared))
        return;
    const QString path = *m_filePath;
    QMetaObject::invokeMethod(
        this, [marker = m_modifiedMarker, kind, path]() { marker(path, kind == ChangeKind::Done); },
        Qt::QueuedConnection);
}

bool MSDDocument::isDocumentEdited() const
{
    if (!m_filePath)
        return m_changeCount > 0;
    bool marked = false;
    const QString path = *m_filePath;
    const_cast<MSDDocument *>(this)->onMainThread(
        [&marked, path]() { marked = FileModificationTracker::sharedModifiedFiles().contains(path); });
    return marked || m_changeCount > 0;
}

void MSDDocument::makeWindowControllers()
{
    if (m_observing)
        return;
    m_observing = true;
    NotificationCenter::defaultCenter().observe(QStringLiteral("MSDDocumentContentShouldUpdate"), this,
                                                [this](const QVariant &, const QVariantMap &) { pullContentFromEditor(); });
}

void MSDDocument::pullContentFromEditor()
{
    if (!m_sidebarWebView)
        return;
    QPointer<MSDDocument> self(this);
    m_sidebarWebView->evaluateJavaScript(WebViewJavaScriptHelper::editorTextScript, [self](const ScriptResult &result) {
        if (!result.ok) {
            qWarning().noquote() << logSafeText(QStringLiteral("❌ Error getting content from webview: ") + result.error);
            return;
        }
        if (!self || result.value.typeId() != QMetaType::QString)
            return;
        const QString text = result.value.toString();
        if (text == self->m_content)
            return;
        self->setContent(text);
        self->updateChangeCount(ChangeKind::Done);
    });
}
