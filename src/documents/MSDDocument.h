#pragma once

#include "platform/WebView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One diagram file opened as a document: its text kept in step with the editor page. The
// document reads and writes no file (DocumentFileReader reads documents, FileOperationsManager
// writes them); it pushes its text into the editor page, and when the editor page reports a
// change it pulls the editor's text. Its edited state follows the modified marks of the
// modification tracker.
class MSDDocument : public QObject
{
    Q_OBJECT
public:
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

    void updateChangeCount(ChangeKind kind);
    bool isDocumentEdited() const;
    // Starts following the editor page's change reports.
    void makeWindowControllers();

    void pullContentFromEditor();

signals:
    void contentChanged();

private:
    template <typename F>
    void onMainThread(F work);

    QString m_content;
    QPointer<WebView> m_sidebarWebView;
    std::optional<QString> m_filePath;
    ModifiedMarker m_modifiedMarker;
    int m_changeCount = 0;
    bool m_observing = false;
};
