/*
 * Finds the folder of bundled resources: a non-empty ORVINTA_RESOURCE_DIR, made absolute against
 * the working folder, else the executable's folder.
 */
#include "platform/ResourceLocator.h"

#include <QCoreApplication>
#include <QDir>

namespace ResourceLocator {

QString resourcePath()
{
    const QByteArray overridden = qgetenv("ORVINTA_RESOURCE_DIR");
    if (!overridden.isEmpty())
        return QDir(QString::fromLocal8Bit(overridden)).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString webContentPath()
{
    return resourcePath() + QStringLiteral("/WebContent");
}

} // namespace ResourceLocator
