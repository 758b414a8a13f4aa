#include "webbridge/WindowlessDialogs.h"

#include "platform/ConsoleLog.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTranslator>

namespace {

// The engine words its own question before a page is left through the application's
// translations, as it asks, and a page's confirm() can carry any words, those included. Given
// this translation, the engine's question (and it alone) arrives as a mark no page knows.
class EngineQuestionMark : public QTranslator
{
public:
    explicit EngineQuestionMark(QObject *parent) : QTranslator(parent)
    {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        m_mark = QStringLiteral("orvinta-leave-question-");
        for (quint32 word : words)
            m_mark += QString::number(word, 16).rightJustified(8, QLatin1Char('0'));
    }

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "QWebEnginePage") == 0
            && qstrcmp(sourceText, "Are you sure you want to leave this page? Changes that you made may not be saved.") == 0)
            return m_mark;
        return {};
    }

    const QString &mark() const { return m_mark; }

private:
    QString m_mark;
};

// Installed once, for as long as the application runs.
const EngineQuestionMark *engineQuestionMark()
{
    static EngineQuestionMark *mark = [] {
        auto *translator = new EngineQuestionMark(QCoreApplication::instance());
        QCoreApplication::installTranslator(translator);
        return translator;
    }();
    return mark;
}

} // namespace

WindowlessDialogs::WindowlessDialogs(QString page) : m_page(std::move(page))
{
    engineQuestionMark();
}

void WindowlessDialogs::alert()
{
    note();
}

bool WindowlessDialogs::confirm(const QString &message)
{
    // The engine's own question when a page that asks to be kept is left, known by its mark
    // (a page's confirm in the same words is the page's).
    if (message == engineQuestionMark()->mark())
        return true;
    note();
    return false;
}

bool WindowlessDialogs::prompt()
{
    note();
    return false;
}

void WindowlessDialogs::note()
{
    if (m_noted)
        return;
    m_noted = true;
    consoleLog(QStringLiteral("🚫 The ") + m_page
               + QStringLiteral(" page's dialogs (alert, confirm, prompt) are answered without a window"));
}
