#include "documents/PendingProposalStore.h"

#include "documents/DocumentFileReader.h"
#include "documents/RecoveryFileManager.h"
#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"
#include "platform/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::optional<QString> storePath()
{
    const std::optional<QString> directory = RecoveryFileManager::recoveryDirectory();
    if (!directory)
        return std::nullopt;
    return *directory + QLatin1Char('/') + PendingProposalStore::storeFileName;
}

// What the store file holds (as last read or written), and what it should hold when a write
// failed: that is written at the next chance, whatever the change then.
struct StoreState
{
    QHash<QString, PendingProposalStore::Entry> onDisk;
    std::optional<QHash<QString, PendingProposalStore::Entry>> unwritten;
    QString reason;
};

StoreState &state()
{
    static StoreState store;
    return store;
}

// The entries as this run has them.
const QHash<QString, PendingProposalStore::Entry> &wanted()
{
    return state().unwritten ? *state().unwritten : state().onDisk;
}

bool sameEntry(const PendingProposalStore::Entry &a, const PendingProposalStore::Entry &b)
{
    return a.before == b.before && a.proposed == b.proposed && a.reviewed == b.reviewed && a.base == b.base;
}

bool sameEntries(const QHash<QString, PendingProposalStore::Entry> &a, const QHash<QString, PendingProposalStore::Entry> &b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.constEnd() || !sameEntry(*other, *it))
            return false;
    }
    return true;
}

// Room for a few reviews of the largest documents (three texts an entry); a larger store is not
// read at all rather than read without end.
constexpr qint64 largestStore = 10 * DocumentFileReader::maximumBytes;

std::optional<QString> oversizedText(std::initializer_list<QString> texts)
{
    for (const QString &text : texts)
        if (std::optional<QString> problem = DocumentFileReader::textSizeProblem(text))
            return problem;
    return std::nullopt;
}

} // namespace

QHash<QString, PendingProposalStore::Entry> PendingProposalStore::load()
{
    QHash<QString, Entry> entries = readAll();
    entries.remove(untitledKey);
    return entries;
}

std::optional<PendingProposalStore::Entry> PendingProposalStore::untitled()
{
    readAll();
    // As this run has it, also while a write of it is still owed.
    const QHash<QString, Entry> &entries = wanted();
    const auto it = entries.constFind(untitledKey);
    return it == entries.constEnd() ? std::nullopt : std::optional<Entry>(*it);
}

void PendingProposalStore::keepUntitled(const std::optional<Entry> &entry)
{
    QHash<QString, Entry> entries = wanted();
    if (entry)
        entries.insert(untitledKey, *entry);
    else
        entries.remove(untitledKey);
    write(entries);
}

QHash<QString, PendingProposalStore::Entry> PendingProposalStore::readAll()
{
    QHash<QString, Entry> entries;
    const std::optional<QString> path = storePath();
    // Read as outside input: the store itself (never a link put in its place), of a sane size.
    QString unread;
    const std::optional<QByteArray> bytes = path ? PrivateFiles::read(*path, largestStore, &unread) : std::nullopt;
    if (!bytes && path && (QFileInfo::exists(*path) || QFileInfo(*path).isSymLink()))
        consoleLog(QStringLiteral("⚠️ The proposals under review could not be read: ") + unread);
    if (bytes) {
        const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QJsonObject entry = it.value().toObject();
            const QJsonValue before = entry.value(QStringLiteral("before"));
            const QJsonValue proposed = entry.value(QStringLiteral("proposed"));
            const QJsonValue reviewed = entry.value(QStringLiteral("reviewed"));
            const QJsonValue base = entry.value(QStringLiteral("base"));
            if (!before.isString() || !proposed.isString())
                continue;
            // A proposal is held to the size of a file the app opens, as a page's proposal is
            // when it comes: a larger one would be written by an Accept.
            if (const std::optional<QString> problem = oversizedText({before.toString(), proposed.toString(),
                                                                      reviewed.toString()})) {
                consoleLog(QStringLiteral("⚠️ Left out a stored proposal for ") + it.key() + QStringLiteral(": ")
                           + *problem);
                continue;
            }
            entries.insert(it.key(), Entry{before.toString(), proposed.toString(),
                                           reviewed.isString() ? reviewed.toString() : proposed.toString(),
                                           base.isObject() ? FileDiskState::fromJson(base.toObject()) : std::nullopt});
        }
    }
    // A write still owed (it failed) stays owed: the file read is only what is on disk.
    state().onDisk = entries;
    return entries;
}

void PendingProposalStore::keep(const FileModificationTracker::History &history)
{
    QHash<QString, Entry> entries;
    const QHash<QString, Entry> &known = wanted();
    // The untitled document's entry is not the tracker's.
    if (known.contains(untitledKey))
        entries.insert(untitledKey, known.value(untitledKey));
    for (auto it = history.constBegin(); it != history.constEnd(); ++it) {
        const FileModificationTracker::FileModificationRef record = it.value();
        if (!record || record->applied)
            continue;
        // The disk state the review is based on: an Accept after a restart asks, as it does in
        // the same run, before it writes over a change made by another program (or creates the
        // file again).
        Entry entry{record->before, record->after, record->after, KnownDiskStates::recorded(it.key())};
        const auto previous = known.constFind(it.key());
        if (previous != known.constEnd() && previous->before == entry.before && previous->proposed == entry.proposed) {
            entry.reviewed = previous->reviewed;
            if (!entry.base)
                entry.base = previous->base;
        }
        entries.insert(it.key(), entry);
    }
    write(entries);
}

void PendingProposalStore::setReviewedText(const QString &path, const QString &text)
{
    QHash<QString, Entry> entries = wanted();
    const auto it = entries.find(path);
    if (it == entries.end())
        return;
    it->reviewed = text;
    write(entries);
}

void PendingProposalStore::keepWrittenBase(const QString &path)
{
    QHash<QString, Entry> entries = wanted();
    const auto it = entries.find(path);
    const std::optional<FileDiskState> written = KnownDiskStates::recorded(path);
    if (it == entries.end() || !written || it->base == written)
        return;
    it->base = written;
    write(entries);
}

std::optional<QString> PendingProposalStore::unwrittenReason()
{
    return state().unwritten ? std::optional<QString>(state().reason) : std::nullopt;
}

QStringList PendingProposalStore::unwrittenKeys()
{
    QStringList keys;
    if (!state().unwritten)
        return keys;
    const QHash<QString, Entry> &disk = state().onDisk;
    const QHash<QString, Entry> &owed = *state().unwritten;
    for (auto it = owed.constBegin(); it != owed.constEnd(); ++it)
        if (!disk.contains(it.key()) || !sameEntry(disk.value(it.key()), *it))
            keys << it.key();
    for (auto it = disk.constBegin(); it != disk.constEnd(); ++it)
        if (!owed.contains(it.key()))
            keys << it.key();
    keys.sort();
    return keys;
}

bool PendingProposalStore::retry()
{
    if (!state().unwritten)
        return true;
    const QHash<QString, Entry> owed = *state().unwritten;
    return write(owed);
}

bool PendingProposalStore::write(const QHash<QString, Entry> &entries)
{
    StoreState &store = state();
    const bool owedBefore = store.unwritten.has_value();
    const auto written = [&store, &entries, owedBefore]() {
        store.onDisk = entries;
        store.unwritten.reset();
        store.reason.clear();
        if (owedBefore)
            NotificationCenter::defaultCenter().post(storedNotification);
        return true;
    };
    if (sameEntries(entries, store.onDisk))
        return written();
    const std::optional<QString> path = storePath();
    QString error;
    bool ok = false;
    if (!path) {
        error = QStringLiteral("there is no data folder");
    } else if (entries.isEmpty()) {
        // Nothing under review: the file goes. One that stays would bring back at the next start
        // a review that was accepted or rejected.
        QFile file(*path);
        const QFileInfo there(*path);
        ok = (!there.exists() && !there.isSymLink()) || file.remove();
        if (!ok)
            error = file.errorString();
    } else {
        QJsonObject object;
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            QJsonObject entry{{QStringLiteral("before"), it->before},
                              {QStringLiteral("proposed"), it->proposed},
                              {QStringLiteral("reviewed"), it->reviewed}};
            if (it->base)
                entry.insert(QStringLiteral("base"), it->base->toJson());
            object.insert(it.key(), entry);
        }
        // The user's texts: readable by the user alone.
        ok = PrivateFiles::write(*path, QJsonDocument(object).toJson(QJsonDocument::Compact), &error);
    }
    if (ok)
        return written();
    // Kept to be written at the next chance; the caller's side tells the window.
    store.unwritten = entries;
    store.reason = error;
    consoleLog(QStringLiteral("❌ Error saving the proposals under review: ") + error);
    NotificationCenter::defaultCenter().post(unstoredNotification, {}, {{QStringLiteral("reason"), error}});
    return false;
}
