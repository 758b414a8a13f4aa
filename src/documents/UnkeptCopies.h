#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The documents whose unsaved text no recovery copy holds because writing the copy failed (a
// full disk, a folder that takes no files), each with the reason. A failure is news to tell once
// per document and reason; a copy written (or nothing left to keep) ends it. The untitled
// document has the empty key.
class UnkeptCopies
{
public:
    // The copy of `key` could not be written: true when this is to be told (the first failure,
    // or another reason than the last one).
    bool failed(const QString &key, const QString &reason);
    // The copy of `key` was written, or it has nothing unsaved any more.
    void settled(const QString &key);
    QStringList keys() const { return m_reasons.keys(); }
    QString reason(const QString &key) const { return m_reasons.value(key); }
    bool isEmpty() const { return m_reasons.isEmpty(); }

private:
    QHash<QString, QString> m_reasons;
};
