#include "documents/PendingProposalStore.h"

#include "documents/RecoveryFileManager.h"
#include "platform/ConsoleLog.h"
#include "platform/PrivateFiles.h"

#include <QFile>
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

// What was last read or written, so an unchanged store is not written again.
QHash<QString, PendingProposalStore::Entry> &cached()
{
    static QHash<QString, PendingProposalStore::Entry> entries;
    return entries;
}

bool sameEntries(const QHash<QString, PendingProposalStore::Entry> &a, const QHash<QString, PendingProposalStore::Entry> &b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.constEnd() || other->before != it->before || other->proposed != it->proposed
            || other->reviewed != it->reviewed)
            return false;
    }
    return true;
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
    const QHash<QString, Entry> entries = readAll();
    const auto it = entries.constFind(untitledKey);
    return it == entries.constEnd() ? std::nullopt : std::optional<Entry>(*it);
}

void PendingProposalStore::keepUntitled(const std::optional<Entry> &entry)
{
    QHash<QString, Entry> entries = cached();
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
    QFile file(path.value_or(QString()));
    if (path && file.open(QIODevice::ReadOnly)) {
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QJsonObject entry = it.value().toObject();
            const QJsonValue before = entry.value(QStringLiteral("before"));
            const QJsonValue proposed = entry.value(QStringLiteral("proposed"));
            const QJsonValue reviewed = entry.value(QStringLiteral("reviewed"));
            if (!before.isString() || !proposed.isString())
                continue;
            entries.insert(it.key(), Entry{before.toString(), proposed.toString(),
                                           reviewed.isString() ? reviewed.toString() : proposed.toString()});
        }
    }
    cached() = entries;
    return entries;
}

void PendingProposalStore::keep(const FileModificationTracker::History &history)
{
    QHash<QString, Entry> entries;
    const QHash<QString, Entry> &known = cached();
    // The untitled document's entry is not the tracker's.
    if (known.contains(untitledKey))
        entries.insert(untitledKey, known.value(untitledKey));
    for (auto it = history.constBegin(); it != history.constEnd(); ++it) {
        const FileModificationTracker::FileModificationRef record = it.value();
        if (!record || record->applied)
            continue;
        Entry entry{record->before, record->after, record->after};
        const auto previous = known.constFind(it.key());
        if (previous != known.constEnd() && previous->before == entry.before && previous->proposed == entry.proposed)
            entry.reviewed = previous->reviewed;
        entries.insert(it.key(), entry);
    }
    write(entries);
}

void PendingProposalStore::setReviewedText(const QString &path, const QString &text)
{
    QHash<QString, Entry> entries = cached();
    const auto it = entries.find(path);
    if (it == entries.end())
        return;
    it->reviewed = text;
    write(entries);
}

void PendingProposalStore::write(const QHash<QString, Entry> &entries)
{
    if (sameEntries(entries, cached()))
        return;
    const std::optional<QString> path = storePath();
    if (!path)
        return;
    cached() = entries;
    if (entries.isEmpty()) {
        QFile::remove(*path);
        return;
    }
    QJsonObject object;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        object.insert(it.key(), QJsonObject{{QStringLiteral("before"), it->before},
                                            {QStringLiteral("proposed"), it->proposed},
                                            {QStringLiteral("reviewed"), it->reviewed}});
    // The user's texts: readable by the user alone.
    QString error;
    if (!PrivateFiles::write(*path, QJsonDocument(object).toJson(QJsonDocument::Compact), &error))
        consoleLog(QStringLiteral("❌ Error saving the proposals under review: ") + error);
}
