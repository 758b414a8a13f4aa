/*
 * Wraps one pocketsphinx decoder, built for a language model when first needed and reused until
 * another model is asked for. begin ends any open utterance, clears the session, makes sure the
 * decoder exists and opens an utterance, and only then records the session. feed, finish and
 * cancel act only for that recorded session while an utterance is open, so a session whose begin
 * failed, or that was replaced, gets no answers. Partial results are emitted only when their text
 * changes, and a finish emits exactly one final result.
 */
#include "assistant/SpeechRecognizer.h"

#include <QFileInfo>

#include <pocketsphinx.h>

namespace {
// All three model paths hang off the model directory; modelPresent requires the acoustic model as
// a folder and the other two as files.
QString acousticModel(const QString &dir) { return dir + QStringLiteral("/en-us"); }
QString defaultLanguageModel(const QString &dir) { return dir + QStringLiteral("/en-us.lm.bin"); }
QString dictionary(const QString &dir) { return dir + QStringLiteral("/cmudict-en-us.dict"); }
} // namespace

SpeechRecognizer::SpeechRecognizer(const QString &modelDirectory, QObject *parent)
    : QObject(parent), m_modelDirectory(modelDirectory)
{
}

SpeechRecognizer::~SpeechRecognizer()
{
    release();
}

QString SpeechRecognizer::defaultModelDirectory()
{
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

bool SpeechRecognizer::modelPresent(const QString &modelDirectory)
{
    return QFileInfo(acousticModel(modelDirectory)).isDir() && QFileInfo(defaultLanguageModel(modelDirectory)).isFile()
           && QFileInfo(dictionary(modelDirectory)).isFile();
}

// Ends an open utterance before freeing the decoder, then frees the config, and resets every piece
// of state so that the next ensureDecoder builds from scratch; the destructor relies on this too.
void SpeechRecognizer::release()
{
    if (m_decoder) {
        if (m_inUtterance)
            ps_end_utt(m_decoder);
        ps_free(m_decoder);
    }
    if (m_config)
        cmd_ln_free_r(m_config);
    m_decoder = nullptr;
    m_config = nullptr;
    m_inUtterance = false;
    m_languageModel.clear();
}

bool SpeechRecognizer::ensureDecoder(const QString &languageModel, QString *error)
{
    // The same model reuses the built decoder; a different one, for example the default after a
    // custom model, tears it down and builds again.
    if (m_decoder && m_languageModel == languageModel)
        return true;
    // Released first, so a build that fails leaves no decoder and an empty model name, and the
    // next call tries again.
    release();
    if (!modelPresent(m_modelDirectory)) {
        *error = QStringLiteral("The speech model is not installed");
        return false;
    }
    const QByteArray hmm = acousticModel(m_modelDirectory).toLocal8Bit();
    const QByteArray lm = languageModel.toLocal8Bit();
    const QByteArray dict = dictionary(m_modelDirectory).toLocal8Bit();
    m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                           dict.constData(), "-logfn", "/dev/null", nullptr);
    if (!m_config) {
        *error = QStringLiteral("The speech recogniser could not be configured");
        return false;
    }
    // When the decoder cannot be built, the config is freed here so that release never finds a
    // half-built pair.
    m_decoder = ps_init(m_config);
    if (!m_decoder) {
        cmd_ln_free_r(m_config);
        m_config = nullptr;
        *error = QStringLiteral("The speech recogniser could not load its language model");
        return false;
    }
    m_languageModel = languageModel;
    return true;
}

void SpeechRecognizer::begin(int session, const QString &languageModel)
{
    // An empty model stands for the directory's default; the model actually used is reported back
    // through started.
    const QString model = languageModel.isEmpty() ? defaultLanguageModel(m_modelDirectory) : languageModel;
    QString error;
    // An utterance still open from an earlier session is ended without a result.
    if (m_decoder && m_inUtterance) {
        ps_end_utt(m_decoder);
        m_inUtterance = false;
    }
    // Cleared before anything can fail, so that until the start succeeds, calls tagged with either
    // the old or the new session are ignored.
    m_session = 0;
    if (!ensureDecoder(model, &error)) {
        emit failed(session, error);
        return;
    }
    if (ps_start_utt(m_decoder) < 0) {
        emit failed(session, QStringLiteral("The speech recogniser could not start"));
        return;
    }
    m_session = session;
    m_inUtterance = true;
    m_lastPartial.clear();
    emit started(session, model);
}

void SpeechRecognizer::feed(int session, const QByteArray &samples)
{
    // Samples are 16-bit values: 10 bytes make 5 samples, and a trailing odd byte is dropped;
    // fewer than 2 bytes hold no sample.
    if (session != m_session || !m_inUtterance || samples.size() < 2)
        return;
    const auto *data = reinterpret_cast<const int16 *>(samples.constData());
    // On a processing error the utterance is closed, so the session's later feeds and its finish
    // do nothing after the failure is reported.
    if (ps_process_raw(m_decoder, data, size_t(samples.size() / 2), FALSE, FALSE) < 0) {
        ps_end_utt(m_decoder);
        m_inUtterance = false;
        emit failed(session, QStringLiteral("The speech recogniser could not process the audio"));
        return;
    }
    int32 score = 0;
    const char *hyp = ps_get_hyp(m_decoder, &score);
    const QString text = hyp ? QString::fromUtf8(hyp).trimmed() : QString();
    // For example, two feeds that both decode to "hello" emit one partial result.
    if (!text.isEmpty() && text != m_lastPartial) {
        m_lastPartial = text;
        emit result(session, text, false);
    }
}

// The final result is emitted even when empty (no hypothesis), leaving it to the receiver to
// decide what an empty final means.
void SpeechRecognizer::finish(int session)
{
    if (session != m_session || !m_inUtterance)
        return;
    ps_end_utt(m_decoder);
    m_inUtterance = false;
    int32 score = 0;
    const char *hyp = ps_get_hyp(m_decoder, &score);
    emit result(session, hyp ? QString::fromUtf8(hyp).trimmed() : QString(), true);
}

// Closes the utterance without emitting anything; feeds that arrive later for the session are
// ignored.
void SpeechRecognizer::cancel(int session)
{
    if (session != m_session || !m_inUtterance)
        return;
    ps_end_utt(m_decoder);
    m_inUtterance = false;
}
