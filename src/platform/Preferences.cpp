#include "platform/Preferences.h"
#include "platform/PrivateFiles.h"

#include "platform/ConsoleLog.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {
// Binary data is stored as a tagged base64 object so it reads back as bytes.
const QString kDataTag = QStringLiteral("$data");
// Settings, lists and maps of paths: far below this.
constexpr qint64 largestFile = 64 * 1000 * 1000;
}

Preferences::Preferences(const QString &filePath, QObject *parent)
    : QObject(parent), m_filePath(filePath)
{
    reload();
}

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
           + QStringLiteral("/preferences.json");
}

Preferences &Preferences::standard()
{
    static Preferences *instance = new Preferences(defaultFilePath());
    return *instance;
}

namespace {

// Keeps the unreadable file at `path` beside it under the first free name of
// "<name>.unreadable", "<name>.unreadable-2", ...: a copy kept earlier is never replaced.
// `move` renames the file there (what cannot be opened cannot be copied); otherwise a copy is
// made. The kept name, or empty when nothing could be kept.
QString keepAside(const QString &path, bool move)
{
    const QString base = path + QStringLiteral(".unreadable");
    for (int n = 1; n <= 100; ++n) {
        const QString aside = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        const QFileInfo taken(aside);
        if (taken.exists() || taken.isSymLink())
            continue;
        // Neither call writes over a file that is there: a name taken meanwhile is passed by.
        if (move ? QFile::rename(path, aside) : QFile::copy(path, aside)) {
            if (!move)
                PrivateFiles::narrow(aside);
            return aside;
        }
        if (!QFileInfo(aside).exists() && !QFileInfo(aside).isSymLink())
            return QString(); // the folder takes no file
    }
    return QString();
}

} // namespace

void Preferences::reload()
{
    m_values = {};
    m_keptAside.reset();
    m_leftUntouched = false;
    const QFileInfo there(m_filePath);
    if (!there.exists() && !there.isSymLink())
        return;
    // Read as every store of the application is (never through a link put in its place). Kept
    // aside rather than overwritten with the defaults at the next change; when no copy can be
    // kept the file stays as it is, and the settings live in this run only.
    QString reason;
    const std::optional<QByteArray> bytes = PrivateFiles::read(m_filePath, largestFile, &reason);
    if (!bytes) {
        const QString aside = keepAside(m_filePath, true);
        m_keptAside = KeptAside{aside, reason};
        m_leftUntouched = aside.isEmpty();
        consoleLog(QStringLiteral("❌ Could not read preferences (") + reason
                   + (aside.isEmpty() ? QStringLiteral("); the file could not be kept aside and is left untouched")
                                      : QStringLiteral("); moved the file to ") + aside));
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (!doc.isObject()) {
        const QString reason = error.error != QJsonParseError::NoError
                                   ? error.errorString() + QStringLiteral(" at byte ") + QString::number(error.offset)
                                   : QStringLiteral("it holds no settings object");
        const QString aside = keepAside(m_filePath, false);
        m_keptAside = KeptAside{aside, reason};
        m_leftUntouched = aside.isEmpty();
        consoleLog(QStringLiteral("⚠️ Preferences file was unreadable (") + reason
                   + (aside.isEmpty() ? QStringLiteral("); no copy could be kept, the file is left untouched")
                                      : QStringLiteral("); kept a copy at ") + aside));
        return;
    }
    m_values = doc.object();
}

void Preferences::registerDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_defaults.insert(it.key(), it.value());
}

bool Preferences::contains(const QString &key) const
{
    return m_values.contains(key);
}

bool Preferences::hasObject(const QString &key) const
{
    return m_values.contains(key) || m_defaults.contains(key);
}

QVariant Preferences::value(const QString &key, const QVariant &fallback) const
{
    if (m_values.contains(key)) {
        const QJsonValue v = m_values.value(key);
        if (v.isObject() && v.toObject().contains(kDataTag))
            return QByteArray::fromBase64(v.toObject().value(kDataTag).toString().toLatin1());
        return v.toVariant();
    }
    if (m_defaults.contains(key))
        return m_defaults.value(key);
    return fallback;
}

bool Preferences::boolValue(const QString &key, bool fallback) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return fallback;
    return v.toBool();
}

double Preferences::doubleValue(const QString &key, double fallback) const
{
    const QVariant v = value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

QString Preferences::stringValue(const QString &key, const QString &fallback) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString)
        return fallback;
    return v.toString();
}

QStringList Preferences::stringList(const QString &key) const
{
    return value(key).toStringList();
}

QVariantMap Preferences::map(const QString &key) const
{
    return value(key).toMap();
}

QByteArray Preferences::data(const QString &key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void Preferences::setValue(const QString &key, const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray) {
        setData(key, value.toByteArray());
        return;
    }
    m_values.insert(key, QJsonValue::fromVariant(value));
    save(key);
    emit changed(key);
}

void Preferences::setData(const QString &key, const QByteArray &data)
{
    m_values.insert(key, QJsonObject{{kDataTag, QString::fromLatin1(data.toBase64())}});
    save(key);
    emit changed(key);
}

void Preferences::remove(const QString &key)
{
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    save(key);
    emit changed(key);
}

void Preferences::clear()
{
    const QStringList old = m_values.keys();
    m_values = {};
    save(QString());
    for (const QString &key : old)
        emit changed(key);
}

QStringList Preferences::keys() const
{
    return m_values.keys();
}

void Preferences::save(const QString &key)
{
    // An unreadable file no copy holds is the user's only record of the settings: never written over.
    if (m_leftUntouched)
        return;
    // The preferences name the account and the user's files: 0600 in a 0700 folder.
    QString error;
    if (PrivateFiles::write(m_filePath, QJsonDocument(m_values).toJson(QJsonDocument::Indented), &error))
        return;
    consoleLog(QStringLiteral("❌ Could not write preferences: ") + error);
    emit saveFailed(key, error);
}
