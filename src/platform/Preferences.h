#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

// Typed preference store kept as one JSON file in the application's config folder.
// Absent keys stay absent (distinct from false / 0); registered defaults answer reads of
// absent keys without being written. Every change is written atomically.
class Preferences : public QObject
{
    Q_OBJECT
public:
    explicit Preferences(const QString &filePath, QObject *parent = nullptr);

    // The process-wide store under QStandardPaths::AppConfigLocation.
    static Preferences &standard();
    static QString defaultFilePath();

    QString filePath() const { return m_filePath; }

    void registerDefaults(const QVariantMap &defaults);

    // True when the user's own domain holds a value under the key.
    bool contains(const QString &key) const;
    // True when the key has a value in the user domain or the registered defaults.
    bool hasObject(const QString &key) const;

    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    bool boolValue(const QString &key, bool fallback = false) const;
    double doubleValue(const QString &key, double fallback = 0.0) const;
    QString stringValue(const QString &key, const QString &fallback = {}) const;
    QStringList stringList(const QString &key) const;
    QVariantMap map(const QString &key) const;
    QByteArray data(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void setData(const QString &key, const QByteArray &data);
    void remove(const QString &key);
    // Removes every key of the user domain.
    void clear();
    QStringList keys() const;

    // Re-reads the file (tests, or another writer).
    void reload();

    // A file that could not be read is kept aside (its name with ".unreadable" added, or
    // ".unreadable-2" and on when a copy kept earlier holds that name) rather than overwritten
    // by the next change, and the store starts empty. When it cannot be kept aside (a folder
    // that takes no files), the file is left untouched: changes hold for this run only.
    struct KeptAside
    {
        QString location; // empty when even keeping it aside failed
        QString reason;
    };
    // Set when the last load met such a file.
    std::optional<KeptAside> unreadableFileKeptAside() const { return m_keptAside; }

signals:
    void changed(const QString &key);
    // A change could not be written to the file (`key`, empty when every key was removed): it
    // holds for this run only. Emitted for every failed write; the log has it too.
    void saveFailed(const QString &key, const QString &reason);

private:
    void save(const QString &key);

    QString m_filePath;
    QJsonObject m_values;
    QVariantMap m_defaults;
    std::optional<KeptAside> m_keptAside;
    bool m_leftUntouched = false; // an unreadable file no copy holds: nothing is written
};
