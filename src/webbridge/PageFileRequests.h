#pragma once

#include "documents/FileModificationTracker.h"
#include "documents/PageFileGate.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

// The file requests both pages' file interfaces answer alike, written once: finding the file a
// request names, the file shown, a file's text, a proposed text's size, creating a new file and
// opening a file for the editor. The editor page's interface (FileUtilityInterface) and the
// assistant's (RemoteFileUtilityHandler) each take from it the requests they serve and keep
// their own message names and missing-field answers. Every answer is {success: true, …} or
// {success: false, error}. Made for one request, over the application as it is then.
class PageFileRequests
{
public:
    // What the requests need of the application; both pages' hosts are one.
    class Host
    {
    public:
        // The one rule for which files a page may reach, over the lists as they are now.
        virtual PageFileGate pageFiles() const = 0;
        virtual FileModificationTracker::FileModificationRef lookupFileModification(const QString &path) const = 0;
        // The user's own text of a file as far as it is known without asking the editor.
        virtual std::optional<QString> usersOwnText(const QString &path) const = 0;
        // Makes a file current the one safe way (the text of the file being left is kept, the
        // sidebar selects it); false when it could not be opened.
        virtual bool openDocumentAtPath(const QString &path) = 0;
        // Runs `open` in the one line every opening the user did not make in the window waits
        // in (files handed over, proposals' files, the pages' openings): now, or once no dialog
        // or question is open and no step is under way, in the order asked. Runs nothing once
        // the host is gone.
        virtual void whenFilesMayOpen(std::function<void()> open) = 0;
        // Places a new file at root level of the sidebar.
        virtual void addFileToSidebar(const QString &path) = 0;

    protected:
        ~Host() = default;
    };
    // Reads the text of a file the gate passed from disk, that very file only; none, with the
    // reason in `error`, when it cannot.
    using ReadFile = std::function<std::optional<QString>(const PassedFile &file, QString *error)>;

    // The file a request acts on as the gate passed it, or the answer refusing it.
    struct Target
    {
        std::optional<PassedFile> file;
        QJsonObject refusal;
    };

    PageFileRequests(Host &host, QString documentsFolder);

    static QJsonObject success(QJsonObject more = {});
    static QJsonObject failure(const QString &error);

    // The file named by full path or by bare name, among those a page may reach: by name the
    // first of the folder tree (then the file shown), else of the recent files; the same file
    // for every request of either page. Refused "File not found: " + the name otherwise.
    Target named(const QString &pathOrName) const;
    // The file shown, for a request that acts on it; refused when none is shown or no page may
    // reach it.
    Target shown() const;

    // {name, path} of the file shown.
    QJsonObject currentSelectedFile() const;
    // The text a page is given of a file the gate passed: the stored updated text, a pending
    // proposal, the user's own unsaved text, the stored original, else the file read by `read`;
    // with its name and path when `withFileInfo`. Texts held for the path that were read from
    // another file than the one chosen there (ChosenFiles) are no page's: the file is read.
    QJsonObject fileContent(const PassedFile &file, bool withFileInfo, const ReadFile &read) const;
    // The answer that gives `text` as the content of the file at `path` (with its name and path
    // when `withFileInfo`).
    static QJsonObject contentAnswer(const QString &path, const QString &text, bool withFileInfo);
    // Why a proposed text cannot be taken (larger than a document may be), as its answer.
    static std::optional<QJsonObject> proposalRefusal(const QString &content);
    // The error a page gives a proposal it refuses itself for its size, before sending it.
    static QString proposalTooLargeError();
    // How a request that ends later is answered.
    using Answer = std::function<void(const QJsonObject &answer)>;
    // Creates an empty diagram document named `fileName` (a generated untitled name when it is
    // missing, not a text or empty) in the documents folder, never over anything there, puts it
    // at root level of the sidebar and makes it current; data {name, path}. It waits its turn
    // with the other openings (whenFilesMayOpen): nothing is made or opened under a dialog, a
    // question or a step under way, and `answer` has the outcome once it is done.
    void createNewFile(const QJsonValue &fileName, Answer answer);
    // Makes a file the gate passed current and shows the text editor, in its turn as above.
    void openInTextEditor(const QString &path, Answer answer);

private:
    QJsonObject createNewFileNow(const QString &name);
    QJsonObject openInTextEditorNow(const QString &path);

    Host &m_host;
    QString m_documentsFolder;
};
