#include "assistant/AssistantWindow.h"

#include "assistant/RemoteWebView.h"
#include "assistant/SpeechManager.h"
#include "assistant/TranscriptInjection.h"
#include "platform/ScreenFit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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
    SpeechManager *speech = m_view->coordinator()->speech();

    // The microphone is on: the window says so, whatever the page shows.
    m_recordingBar = new QWidget(this);
    m_recordingBar->setObjectName(QStringLiteral("recordingIndicator"));
    m_recordingBar->setAutoFillBackground(true);
    QPalette palette = m_recordingBar->palette();
    palette.setColor(QPalette::Window, QColor(0xc6, 0x28, 0x28));
    palette.setColor(QPalette::WindowText, Qt::white);
    m_recordingBar->setPalette(palette);
    auto *recordingLabel = new QLabel(QStringLiteral("🎤 Recording: the microphone is on"), m_recordingBar);
    recordingLabel->setTextFormat(Qt::PlainText);
    auto *stop = new QPushButton(QStringLiteral("Stop"), m_recordingBar);
    stop->setObjectName(QStringLiteral("stopRecording"));
    auto *barLayout = new QHBoxLayout(m_recordingBar);
    barLayout->setContentsMargins(10, 4, 6, 4);
    barLayout->addWidget(recordingLabel, 1);
    barLayout->addWidget(stop);
    m_recordingBar->hide();

    // A failure the user should know of (a link that could not be opened), until dismissed.
    m_noticeBar = new QWidget(this);
    m_noticeBar->setObjectName(QStringLiteral("failureNotice"));
    m_noticeBar->setAutoFillBackground(true);
    QPalette noticePalette = m_noticeBar->palette();
    noticePalette.setColor(QPalette::Window, QColor(0xff, 0xf3, 0xcd));
    noticePalette.setColor(QPalette::WindowText, QColor(0x5c, 0x3c, 0x00));
    m_noticeBar->setPalette(noticePalette);
    auto *noticeText = new QLabel(m_noticeBar);
    noticeText->setObjectName(QStringLiteral("failureText"));
    noticeText->setTextFormat(Qt::PlainText);
    noticeText->setWordWrap(true);
    auto *dismiss = new QPushButton(QStringLiteral("OK"), m_noticeBar);
    auto *noticeLayout = new QHBoxLayout(m_noticeBar);
    noticeLayout->setContentsMargins(10, 4, 6, 4);
    noticeLayout->addWidget(noticeText, 1);
    noticeLayout->addWidget(dismiss);
    m_noticeBar->hide();
    connect(dismiss, &QPushButton::clicked, m_noticeBar, &QWidget::hide);
    connect(m_view, &RemoteWebView::linkOpenFailed, this, [this, noticeText](const QString &message) {
        noticeText->setText(QStringLiteral("⚠️ ") + message);
        m_noticeBar->show();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Below the page, so that what the user is about to click stays where it is.
    layout->addWidget(m_view, 1);
    layout->addWidget(m_noticeBar);
    layout->addWidget(m_recordingBar);

    QPointer<SpeechManager> dictation(speech);
    connect(stop, &QPushButton::clicked, this, [dictation]() {
        // Stops the audio; what was said so far still arrives.
        if (dictation && dictation->isRecording())
            dictation->toggleRecording();
    });
    connect(speech, &SpeechManager::isRecordingChanged, this,
            [this, dictation]() { showRecording(dictation && dictation->isRecording()); });
    showRecording(speech->isRecording());

    QPointer<AssistantWindow> self(this);
    speech->onTranscriptUpdate = [self](const QString &text, bool isFinal) {
        if (self)
            injectTranscript(self->m_published, text, isFinal);
    };
    connect(speech, &SpeechManager::transcriptEnded, this, [this]() { endTranscriptInsertion(m_published); });
}

void AssistantWindow::showRecording(bool recording)
{
    m_recordingBar->setVisible(recording);
    setWindowTitle(recording ? QStringLiteral("Assistant — Recording") : QStringLiteral("Assistant"));
}

void AssistantWindow::closeEvent(QCloseEvent *event)
{
    // Nothing would show the microphone is on any more.
    SpeechManager *speech = m_view->coordinator()->speech();
    if (speech->isRecording())
        speech->toggleRecording();
    QWidget::closeEvent(event);
}

void AssistantWindow::showBeside(QWidget *mainWindow)
{
    resize(ScreenFit::fitted(mainWindow ? mainWindow : this,
                             QSize(460, mainWindow ? std::max(mainWindow->height(), 500) : 700)));
    if (mainWindow) {
        QRect frame = mainWindow->frameGeometry();
        const QRect area = ScreenFit::availableArea(mainWindow);
        if (!area.isEmpty()) {
            // Make room to the right of the main window when the screen is too narrow for both.
            // It is made narrower only, never below 640 px.
            const int missing = frame.right() + 8 + width() - area.right();
            const int narrower = std::max(std::min(640, mainWindow->width()), mainWindow->width() - missing);
            if (missing > 0 && narrower < mainWindow->width()) {
                mainWindow->resize(narrower, mainWindow->height());
                frame = mainWindow->frameGeometry();
            }
        }
        // Beside the main window where there is room; on the screen in any case, over the main
        // window's edge when the screen holds no more.
        move(ScreenFit::placedWithin(QRect(QPoint(frame.right() + 8, frame.top()), size()), area).topLeft());
    }
    show();
    // Shown, the window has its frame: that too goes on the screen.
    keepOnScreen();
    raise();
}

void AssistantWindow::bringForward()
{
    // Back onto the screen if it was left partly off it (the screen changed since).
    keepOnScreen();
    show();
    raise();
    activateWindow();
}

void AssistantWindow::keepOnScreen()
{
    const QRect frame = frameGeometry();
    const QRect placed = ScreenFit::placedWithin(frame, ScreenFit::availableArea(this));
    if (placed.size() != frame.size())
        resize(size() - (frame.size() - placed.size()));
    if (placed.topLeft() != frame.topLeft())
        move(placed.topLeft());
}
