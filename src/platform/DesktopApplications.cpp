#include "platform/DesktopApplications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace DesktopApplications {

namespace {

// Lists and desktop entries are small; anything else under their names is not read.
constexpr qint64 kLargestReadFile = 4 * 1024 * 1024;

QStringList folders(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    QStringList list;
    for (const QString &folder : (value.isEmpty() ? fallback : value).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        list << QDir::cleanPath(folder);
    return list;
}

QString oneFolder(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::cleanPath(value.isEmpty() ? fallback : value);
}

QStringList linesOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kLargestReadFile)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(kLargestReadFile)).split(QLatin1Char('\n'));
}

// The folders that hold desktop entries, the user's first.
QStringList applicationFolders()
{
    const QString home = QDir::homePath();
    QStringList list{oneFolder("XDG_DATA_HOME", home + QStringLiteral("/.local/share")) + QStringLiteral("/applications")};
    for (const QString &folder : folders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share/:/usr/share/")))
        list << folder + QStringLiteral("/applications");
    return list;
}

// The desktop entry of an id ("org.example.Viewer.desktop"; "a-b.desktop" may also be
// "a/b.desktop"), when one is installed.
QString entryFile(const QString &id)
{
    if (id.isEmpty() || id.contains(QLatin1String("..")) || id.startsWith(QLatin1Char('/')))
        return {};
    for (const QString &folder : applicationFolders()) {
        const QString direct = folder + QLatin1Char('/') + id;
        if (QFileInfo(direct).isFile())
            return direct;
        const QString nested = folder + QLatin1Char('/') + QString(id).replace(QLatin1Char('-'), QLatin1Char('/'));
        if (QFileInfo(nested).isFile())
            return nested;
    }
    return {};
}

// Whether a desktop entry starts a program that is there.
bool startsAProgram(const QString &entry)
{
    bool inEntry = false;
    for (const QString &raw : linesOf(entry)) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec="))) {
            QString program = line.mid(5).trimmed().section(QLatin1Char(' '), 0, 0);
            if (program.size() > 1 && program.startsWith(QLatin1Char('"')) && program.endsWith(QLatin1Char('"')))
                program = program.mid(1, program.size() - 2);
            if (program.isEmpty())
                return false;
            if (QDir::isAbsolutePath(program))
                return QFileInfo(program).isExecutable();
            return !QStandardPaths::findExecutable(program).isEmpty();
        }
    }
    return false;
}

// The applications a mimeapps.list names as the type's default.
QStringList listedDefaults(const QString &list, const QString &mimeType)
{
    bool inDefaults = false;
    for (const QString &raw : linesOf(list)) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inDefaults = line == QLatin1String("[Default Applications]");
        else if (inDefaults && line.startsWith(mimeType + QLatin1Char('=')))
            return line.mid(mimeType.size() + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return {};
}

// Whether a cache or defaults list (lines "type=app.desktop;…") names an application for the type.
bool namesAnApplication(const QString &list, const QString &mimeType)
{
    for (const QString &raw : linesOf(list)) {
        const QString line = raw.trimmed();
        if (line.startsWith(mimeType + QLatin1Char('=')) && !line.mid(mimeType.size() + 1).section(QLatin1Char(';'), 0, 0).isEmpty())
            return true;
    }
    return false;
}

// Whether a desktop entry declares the type among those it opens.
bool declares(const QString &entry, const QString &mimeType)
{
    for (const QString &raw : linesOf(entry)) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("MimeType=")))
            return line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts).contains(mimeType);
    }
    return false;
}

} // namespace

std::optional<bool> hasDefaultApplication(const QString &mimeType)
{
    static const QRegularExpression form(QStringLiteral("\\A[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+\\z"));
    if (!form.match(mimeType).hasMatch())
        return std::nullopt;
    const QString home = QDir::homePath();

    // 1. The defaults the lists name, desktop-specific lists first, where the entry is installed
    //    and its program is there.
    QStringList desktops;
    for (const QString &desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << desktop.toLower() + QLatin1Char('-');
    desktops << QString();
    QStringList listFolders{oneFolder("XDG_CONFIG_HOME", home + QStringLiteral("/.config"))};
    listFolders << folders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    listFolders << applicationFolders();
    for (const QString &folder : std::as_const(listFolders))
        for (const QString &prefix : std::as_const(desktops))
            for (const QString &id : listedDefaults(folder + QLatin1Char('/') + prefix + QStringLiteral("mimeapps.list"), mimeType)) {
                const QString entry = entryFile(id.trimmed());
                if (!entry.isEmpty() && startsAProgram(entry))
                    return true;
            }

    // 2. The older defaults lists and the caches of the installed entries.
    const QString menuPrefix = qEnvironmentVariable("XDG_MENU_PREFIX");
    for (const QString &folder : applicationFolders())
        for (const QString &prefix : {menuPrefix, QString()})
            for (const char *name : {"defaults.list", "mimeinfo.cache"})
                if (namesAnApplication(folder + QLatin1Char('/') + prefix + QLatin1String(name), mimeType))
                    return true;

    // 3. Any installed entry that declares the type.
    for (const QString &folder : applicationFolders()) {
        QDirIterator entries(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext())
            if (declares(entries.next(), mimeType))
                return true;
    }
    return false;
}

} // namespace DesktopApplications
