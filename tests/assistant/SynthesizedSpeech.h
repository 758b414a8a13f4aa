#pragma once

// Speech for the dictation suites: espeak-ng says a sentence, sox makes it 16 kHz mono signed
// 16-bit little-endian samples, as the microphone would deliver them.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace Speech {

// The samples of `sentence` spoken in `voice` (espeak-ng's default when none); empty when a
// tool is missing or fails.
inline QByteArray synthesize(const QString &sentence, const QString &voice = {})
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString raw = dir.filePath(QStringLiteral("speech.raw"));
    QStringList speak{QStringLiteral("-w"), wav};
    if (!voice.isEmpty())
        speak << QStringLiteral("-v") << voice;
    speak << sentence;
    if (QProcess::execute(QStringLiteral("espeak-ng"), speak) != 0)
        return {};
    if (QProcess::execute(QStringLiteral("sox"), {wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                                  QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                                  QStringLiteral("-e"), QStringLiteral("signed-integer"),
                                                  QStringLiteral("-t"), QStringLiteral("raw"), raw})
        != 0)
        return {};
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace Speech
