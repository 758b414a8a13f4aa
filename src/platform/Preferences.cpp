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

void Preferences::reload()
{
    m_values = {};
    m_keptAside.reset();
    QFile file(m_filePath);
    if (!file.exists())
        return;
    const QString aside = m_filePath + QStringLiteral(".unreadable");
    // Keep the unreadable file aside rather than overwrite it with an empty store at the next change.
    if (!file.open(QIODevice::ReadOnly)) {
        // What cannot be opened cannot be copied either; it moves aside whole.
        const QString reason = file.errorString();
        QFile::remove(aside);
        const bool kept = QFile::rename(m_filePath, aside);
        m_keptAside = KeptAside{kept ? aside : QString(), reason};
        consoleLog(QStringLiteral("❌ Could not read preferences (") + reason
                   + (kept ? QStringLiteral("); moved the file to ") + aside : QStringLiteral(")")));
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        const QString reason = error.error != QJsonParseError::NoError
                                   ? error.errorString() + QStringLiteral(" at byte ") + QString::number(error.offset)
                                   : QStringLiteral("it holds no settings object");
        QFile::remove(aside);
        file.close();
        const bool kept = QFile::copy(m_filePath, aside);
        if (kept)
            PrivateFiles::narrow(aside);
        m_keptAside = KeptAside{kept ? aside : QString(), reason};
        consoleLog(QStringLiteral("⚠️ Preferences file was unreadable (") + reason
                   + (kept ? QStringLiteral("); kept a copy at ") + aside : QStringLiteral("); no copy could be kept")));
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
    // The preferences name the account and the user's files: 0600 in a 0700 folder.
    QString error;
    if (PrivateFiles::write(m_filePath, QJsonDocument(m_values).toJson(QJsonDocument::Indented), &error))
        return;
    consoleLog(QStringLiteral("❌ Could not write preferences: ") + error);
    emit saveFailed(key, error);
}
