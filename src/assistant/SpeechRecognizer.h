#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

struct ps_decoder_s;
struct cmd_ln_s;

// US English speech recognition with pocketsphinx. Lives on a worker thread; every call is
// tagged with the recording session it belongs to, and every answer carries that tag back so
// the owner can drop answers of a session it has left.
class SpeechRecognizer : public QObject
{
    Q_OBJECT
public:
    explicit SpeechRecognizer(const QString &modelDirectory, QObject *parent = nullptr);
    ~SpeechRecognizer() override;

    // Whether the acoustic model, the dictionary and the language model are all present.
    static bool modelPresent(const QString &modelDirectory);
    // The folder of Debian's US English model.
    static QString defaultModelDirectory();

public slots:
    // Starts an utterance; `languageModel` replaces the model's own language model when given.
    void begin(int session, const QString &languageModel);
    void feed(int session, const QByteArray &samples);
    // Ends the utterance and reports its final result.
    void finish(int session);
    // Ends the utterance without a result.
    void cancel(int session);

signals:
    void started(int session, const QString &languageModel);
    void result(int session, const QString &text, bool isFinal);
    void failed(int session, const QString &error);

private:
    bool ensureDecoder(const QString &languageModel, QString *error);
    void release();

    QString m_modelDirectory;
    QString m_languageModel;
    ps_decoder_s *m_decoder = nullptr;
    cmd_ln_s *m_config = nullptr;
    int m_session = 0;
    bool m_inUtterance = false;
    QString m_lastPartial;
};
