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
#include <QSaveFile>
#include <QSemaphore>
#include <QStringDecoder>
#include <QThread>
#include <QtDebug>
#include <memory>

namespace {

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

MSDDocument::Error makeError(int code, const QString &message)
{
    return {MSDDocument::errorDomain, code, message};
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

bool MSDDocument::readFromFile(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = makeError(file.error(), file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (!readFromData(bytes, error))
        return false;
    onMainThread([this, path]() { m_filePath = QFileInfo(path).absoluteFilePath(); });
    return true;
}

bool MSDDocument::readFromData(const QByteArray &data, Error *error)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError()) {
        if (error)
            *error = makeError(1, QStringLiteral("Could not read file as UTF-8 text"));
        return false;
    }
    // Opening is no edit: the change count stays as it is.
    onMainThread([this, text]() { setContent(text); });
    QPointer<MSDDocument> self(this);
    QMetaObject::invokeMethod(
        this,
        [self]() {
            if (self)
                self->syncContentToWebView();
            NotificationCenter::defaultCenter().post(QStringLiteral("MSDDocumentContentDidChange"),
                                                     self ? QVariant::fromValue<QObject *>(self.data()) : QVariant());
        },
        Qt::QueuedConnection);
    return true;
}

std::optional<QString> MSDDocument::currentText()
{
    if (isMainThread() || !m_sidebarWebView) {
        // On the main thread the page's answer could only arrive after this call returns, so the
        // text kept in step with the editor is the current one.
        QString text;
        onMainThread([this, &text]() { text = m_content; });
        return text;
    }
    struct Answer
    {
        QSemaphore ready;
        std::optional<QString> text;
    };
    auto answer = std::make_shared<Answer>();
    QPointer<MSDDocument> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, answer]() {
            if (!self || !self->m_sidebarWebView) {
                answer->ready.release();
                return;
            }
            self->m_sidebarWebView->evaluateJavaScript(WebViewJavaScriptHelper::editorTextScript,
                                                       [answer](const ScriptResult &result) {
                                                           if (result.ok && result.value.typeId() == QMetaType::QString)
                                                               answer->text = result.value.toString();
                                                           answer->ready.release();
                                                       });
        },
        Qt::QueuedConnection);
    if (answer->ready.tryAcquire(1, editorAnswerTimeoutMs) && answer->text)
        return answer->text;
    QString text;
    onMainThread([this, &text]() { text = m_content; });
    return text;
}

std::optional<QByteArray> MSDDocument::dataOfType(Error *error)
{
    const std::optional<QString> text = currentText();
    if (!text) {
        if (error)
            *error = makeError(3, QStringLiteral("Could not get content to save"));
        return std::nullopt;
    }
    return text->toUtf8();
}

bool MSDDocument::writeToFile(const QString &path, Error *error)
{
    const std::optional<QString> text = currentText();
    if (!text) {
        if (error)
            *error = makeError(3, QStringLiteral("Could not get content to save"));
        return false;
    }
    QSaveFile file(path);
    const QByteArray bytes = text->toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = makeError(file.error(), file.errorString());
        file.cancelWriting();
        return false;
    }
    const QString written = *text;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QPointer<MSDDocument> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, written, absolute]() {
            if (self) {
                self->m_filePath = absolute;
                self->setContent(written);
                // What is on disk now is the document: a save clears the edited state.
                self->updateChangeCount(ChangeKind::Cleared);
            }
            NotificationCenter::defaultCenter().post(QStringLiteral("MSDDocumentContentDidChange"),
                                                     self ? QVariant::fromValue<QObject *>(self.data()) : QVariant());
        },
        Qt::QueuedConnection);
    return true;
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

void MSDDocument::syncContentToWebView()
{
    if (!m_sidebarWebView)
        return;
    m_sidebarWebView->evaluateJavaScript(
        QStringLiteral("console.log('📝 FILE_TRACKING: Called from MSDDocument - syncContentToWebView'); "
                       "window.setEditorContentForRegularFile(")
            + jsonLiteral(m_content) + QLatin1Char(')'),
        [](const ScriptResult &result) {
            if (!result.ok)
                qWarning().noquote() << logSafeText(QStringLiteral("❌ Error syncing content to webview: ") + result.error);
        });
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
