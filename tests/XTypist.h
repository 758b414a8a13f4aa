#pragma once

// Types on the private X server's keyboard from another process (xdotool), as a user does, while
// the suite's event loop runs; counts the key presses with text the application received, so a
// suite waits for the keys to have arrived, never for a time.
#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTimer>

class XTypist : public QObject
{
public:
    // `what`: xdotool's own arguments, e.g. {"type", "--delay", "40", "ABC"} or {"key", "ctrl+q"}.
    explicit XTypist(const QStringList &what) : XTypist(QStringLiteral("xdotool"), what) {}
    // Another program that drives xdotool (a shell running several of its commands in turn).
    XTypist(const QString &program, const QStringList &arguments)
    {
        qApp->installEventFilter(this);
        m_typist.start(program, arguments);
    }
    static XTypist *typing(const QString &text, int delayMs = 40)
    {
        return new XTypist({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text});
    }
    ~XTypist() override
    {
        qApp->removeEventFilter(this);
        m_typist.waitForFinished(10000);
    }
    XTypist(const XTypist &) = delete;
    XTypist &operator=(const XTypist &) = delete;

    bool done() const { return m_typist.state() == QProcess::NotRunning; }
    bool succeeded() const { return done() && m_typist.exitStatus() == QProcess::NormalExit && m_typist.exitCode() == 0; }
    QString errors() { return QString::fromUtf8(m_typist.readAllStandardError()); }
    // The key presses with text the application has received since (each once, however many
    // widgets it passes).
    int received() const { return m_received; }
    // Their text, in the order received.
    QString receivedText() const { return m_text; }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Two keys typed on a busy X server may carry one timestamp: a press is known by its
            // timestamp and its text together.
            const QString seen = QString::number(key->timestamp()) + QLatin1Char(' ') + key->text();
            if (!key->text().isEmpty() && !key->isAutoRepeat() && !m_seen.contains(seen)) {
                m_seen.insert(seen);
                ++m_received;
                m_text += key->text();
            }
        }
        return false;
    }

private:
    QProcess m_typist;
    int m_received = 0;
    QString m_text;
    QSet<QString> m_seen; // the presses counted: a press handed on again is the same
};

// Runs one xdotool command to its end; true when it succeeded.
inline bool xdotool(const QStringList &what)
{
    return QProcess::execute(QStringLiteral("xdotool"), what) == 0;
}
