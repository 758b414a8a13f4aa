#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QString>
#include <optional>

// The desktop's shared list of recently used documents: the XBEL file
// `$XDG_DATA_HOME/recently-used.xbel` that the desktops read for their recent documents and their
// launchers' jump lists. Documents are registered with this application (a name and the command
// that opens one, which hands the file to the running instance); entries of other applications
// are kept. A file that cannot be read is left as it is and the reason is returned.
class DesktopRecentDocuments
{
public:
    struct Document
    {
        QString path;
        QString mimeType;
    };

    // `program` is the executable that opens a document given as its argument.
    DesktopRecentDocuments(const QString &filePath, const QString &applicationName, const QString &program);

    // `recently-used.xbel` in the user's data folder.
    static QString defaultFilePath();

    QString filePath() const { return m_filePath; }
    QString applicationName() const { return m_applicationName; }
    // The command registered for a document: the program, then the document's address.
    QString exec() const;

    // Takes this application's registrations off every entry; an entry no other application
    // registered goes. None on success, else the reason nothing was written.
    std::optional<QString> removeApplicationEntries();

    // Brings this application's registrations in step with its recent files (`newestFirst`):
    // - a document that is not among them loses this application's registration (an entry no
    //   other application registered goes; other applications' registrations stay);
    // - each of `usedNow` (documents just opened again or added) is registered as used now;
    // - every listed document is registered, and the dates of this application's registrations
    //   follow the list's order: the newest on the list has the newest date. A registration
    //   that already fits keeps its date.
    // Nothing is written when nothing changes. None on success, else the reason nothing was
    // written.
    std::optional<QString> keepInStep(const QList<Document> &newestFirst, const QStringList &usedNow);
    // When this application last registered the document (none: not registered by it).
    std::optional<QDateTime> registeredAt(const QString &path) const;

private:
    QString m_filePath;
    QString m_applicationName;
    QString m_program;
};
