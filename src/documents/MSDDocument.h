#pragma once

#include "platform/WebView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One diagram file opened as a document: its UTF-8 text kept in step with the editor page.
// The document has no window; after a read it pushes its text into the editor page, and when
// the editor page reports a change it pulls the editor's text. Its edited state follows the
// modified marks of the modification tracker. Reads and writes may run on another thread and
// hop to the main thread for the text.
class MSDDocument : public QObject
{
    Q_OBJECT
public:
    static inline const QString errorDomain = QStringLiteral("MSDDocumentErrorDomain");

    struct Error
    {
        QString domain;
        int code = 0;
        QString message;
    };

    enum class ChangeKind { Done, Undone, Redone, Cleared };

    explicit MSDDocument(QObject *parent = nullptr);
    ~MSDDocument() override;

    QString content() const;
    void setContent(const QString &text);

    WebView *sidebarWebView() const { return m_sidebarWebView; }
    void setSidebarWebView(WebView *view) { m_sidebarWebView = view; }

    std::optional<QString> filePath() const { return m_filePath; }
    void setFilePath(const std::optional<QString> &path) { m_filePath = path; }

    // Told, on the main thread, when an edit marks the file modified (true) or a save or clear
    // marks it unmodified (false). Without one, the document keeps only its own change count.
    using ModifiedMarker = std::function<void(const QString &path, bool modified)>;
    void setModifiedMarker(ModifiedMarker marker) { m_modifiedMarker = std::move(marker); }

    // Types by their identifiers, and whether a path has a diagram document's name: .msd,
    // .sequence, .txt, .text, or one of the notations' own endings (.puml, .plantuml, .pu,
    // .iuml, .wsd, .mmd, .mermaid).
    static QStringList readableTypes();
    static QStringList writableTypes();
    static bool canRead(const QString &path);
    // The endings canRead takes, without their dot, the app's own first.
    static const QStringList &documentSuffixes();
    // "Sequence diagrams (*.msd … *.mermaid)": the name filter of the file dialogs.
    static QString documentNameFilter();
    // The MIME type the desktop knows the file by: the diagram type for .msd and .sequence
    // files, else what the file name says ("text/plain" for .txt).
    static QString mimeTypeOf(const QString &path);
    static inline const QString mimeType = QStringLiteral("application/x-orvinta-msd");
    static bool autosavesInPlace() { return true; }

    // Reads the file and takes its text; on success the document's file path is the path.
    bool readFromFile(const QString &path, Error *error = nullptr);
    bool readFromData(const QByteArray &data, Error *error = nullptr);
    // The current text as UTF-8.
    std::optional<QByteArray> dataOfType(Error *error = nullptr);
    // Writes the current text to the path (atomically).
    bool writeToFile(const QString &path, Error *error = nullptr);

    void updateChangeCount(ChangeKind kind);
    bool isDocumentEdited() const;
    // Starts following the editor page's change reports.
    void makeWindowControllers();

    void syncContentToWebView();
    void pullContentFromEditor();

    // The editor page's text, asked for and awaited at most this long by writes off the main thread.
    static constexpr int editorAnswerTimeoutMs = 2000;

signals:
    void contentChanged();

private:
    std::optional<QString> currentText();
    template <typename F>
    void onMainThread(F work);

    QString m_content;
    QPointer<WebView> m_sidebarWebView;
    std::optional<QString> m_filePath;
    ModifiedMarker m_modifiedMarker;
    int m_changeCount = 0;
    bool m_observing = false;
};
