#include "platform/DesktopApplications.h"

#include <QProcess>
#include <QStandardPaths>

namespace DesktopApplications {

std::optional<bool> hasDefaultApplication(const QString &mimeType)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // A short shell script; it never waits for anything but the file system.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return std::nullopt;
    }
    if (query.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return !QString::fromUtf8(query.readAllStandardOutput()).trimmed().isEmpty();
}

} // namespace DesktopApplications
