#include "assistant/AssistantWindow.h"

#include "assistant/RemoteWebView.h"
#include "assistant/SpeechManager.h"
#include "assistant/TranscriptInjection.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

AssistantWindow::AssistantWindow(const QString &address, AssistantServices services, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Assistant"));
    // Closing the main window still ends the application while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    WebViewBinding index{[host = services.host]() { return host ? host->diagramWebView() : nullptr; },
                         [](WebView *) {}};
    m_view = new RemoteWebView(address, WebViewBinding::to(&m_published), index, services, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    SpeechManager *speech = m_view->coordinator()->speech();
    QPointer<AssistantWindow> self(this);
    speech->onTranscriptUpdate = [self](const QString &text, bool isFinal) {
        if (self)
            injectTranscript(self->m_published, text, isFinal);
    };
    connect(speech, &SpeechManager::transcriptEnded, this, [this]() { endTranscriptInsertion(m_published); });
}

void AssistantWindow::showBeside(QWidget *mainWindow)
{
    resize(460, mainWindow ? std::max(mainWindow->height(), 500) : 700);
    if (mainWindow) {
        QRect frame = mainWindow->frameGeometry();
        if (const QScreen *screen = mainWindow->screen()) {
            // Make room to the right of the main window when the screen is too narrow for both.
            const QRect area = screen->availableGeometry();
            const int missing = frame.right() + 8 + width() - area.right();
            if (missing > 0) {
                const int narrower = std::max(640, mainWindow->width() - missing);
                mainWindow->resize(narrower, mainWindow->height());
                frame = mainWindow->frameGeometry();
            }
        }
        move(frame.right() + 8, frame.top());
    }
    show();
    raise();
}
