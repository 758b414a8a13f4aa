#include "assistant/AssistantWindow.h"

#include "app/AppDelegate.h"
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
    WebViewBinding index{[]() {
                             AppDelegate *delegate = AppDelegate::shared();
                             return delegate ? delegate->indexWebView() : nullptr;
                         },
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
}

void AssistantWindow::showBeside(QWidget *mainWindow)
{
    resize(460, mainWindow ? std::max(mainWindow->height(), 500) : 700);
    if (mainWindow) {
        const QRect frame = mainWindow->frameGeometry();
        QPoint at(frame.right() + 8, frame.top());
        if (const QScreen *screen = mainWindow->screen()) {
            const QRect area = screen->availableGeometry();
            if (at.x() + width() > area.right())
                at.setX(std::max(area.left(), area.right() - width()));
        }
        move(at);
    }
    show();
    raise();
}
