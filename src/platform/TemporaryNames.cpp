/*
 * Cuts encoded names to a byte budget without splitting UTF-8 characters.
 */
#include "platform/TemporaryNames.h"

#include <QFile>
#include <QFileInfo>

QByteArray cutFileName(QByteArray name, qsizetype room)
{
    if (name.size() <= room)
        return name;
    qsizetype cut = room;
    // Backs up over continuation bytes (10xxxxxx) so the cut falls on a character's first byte.
    while (cut > 0 && (uchar(name.at(cut)) & 0xC0) == 0x80)
        --cut;
    name.truncate(cut);
    return name;
}

QByteArray temporaryStemOf(const QString &target)
{
    // 248 bytes plus the dot is 249, leaving exactly six of the 255.
    return cutFileName(QFile::encodeName(QFileInfo(target).fileName()), longestFileName - 7) + '.';
}
