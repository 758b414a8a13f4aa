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
#include <QTimer>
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
    m_recordingLabel = new QLabel(m_recordingBar);
    m_recordingLabel->setObjectName(QStringLiteral("recordingText"));
    m_recordingLabel->setTextFormat(Qt::PlainText);
    auto *stop = new QPushButton(QStringLiteral("Stop"), m_recordingBar);
    stop->setObjectName(QStringLiteral("stopRecording"));
    auto *barLayout = new QHBoxLayout(m_recordingBar);
    barLayout->setContentsMargins(10, 4, 6, 4);
    barLayout->addWidget(m_recordingLabel, 1);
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
        // Stops the audio; what was said so far still arrives. A start that waits for the
        // device is dropped.
        if (dictation && dictation->isRecording())
            dictation->toggleRecording();
        else if (dictation && dictation->isStarting())
            dictation->stopRecording();
    });
    const auto follow = [this, dictation]() {
        showRecording(dictation && dictation->isRecording(), dictation && dictation->isStarting());
    };
    connect(speech, &SpeechManager::isRecordingChanged, this, follow);
    connect(speech, &SpeechManager::isStartingChanged, this, follow);
    follow();

    QPointer<AssistantWindow> self(this);
    speech->onTranscriptUpdate = [self](const QString &text, bool isFinal) {
        if (self)
            injectTranscript(self->m_published, text, isFinal);
    };
    connect(speech, &SpeechManager::transcriptEnded, this, [this]() { endTranscriptInsertion(m_published); });
}

void AssistantWindow::showRecording(bool recording, bool starting)
{
    // While the device has not answered, the bar says so and its Stop drops the start.
    m_recordingLabel->setText(recording ? QStringLiteral("🎤 Recording: the microphone is on")
                                        : QStringLiteral("🎤 Waiting for the microphone to answer…"));
    m_recordingBar->setVisible(recording || starting);
    setWindowTitle(recording ? QStringLiteral("Assistant — Recording") : QStringLiteral("Assistant"));
}

void AssistantWindow::closeEvent(QCloseEvent *event)
{
    // Nothing would show the microphone is on any more.
    SpeechManager *speech = m_view->coordinator()->speech();
    if (speech->isRecording())
        speech->toggleRecording();
    else if (speech->isStarting())
        speech->stopRecording();
    QWidget::closeEvent(event);
}

void AssistantWindow::showBeside(QWidget *mainWindow)
{
    resize(ScreenFit::fitted(mainWindow ? mainWindow : this,
                             QSize(preferredWidth, mainWindow ? std::max(mainWindow->height(), 500) : 700)));
    if (mainWindow) {
        const QRect area = ScreenFit::availableArea(mainWindow);
        const QRect placed = placeBeside(mainWindow, area);
        resize(placed.size());
        move(placed.topLeft());
        if (m_besideOf != mainWindow) {
            if (m_besideOf)
                m_besideOf->removeEventFilter(this);
            m_besideOf = mainWindow;
            mainWindow->installEventFilter(this);
        }
    }
    show();
    // Shown, the window has its frame: that too goes on the screen.
    keepOnScreen();
    raise();
}

bool AssistantWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_besideOf && !m_stayBesideQueued
        && event->type() == QEvent::Resize) {
        m_stayBesideQueued = true;
        QTimer::singleShot(0, this, [this]() {
            m_stayBesideQueued = false;
            stayBeside();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void AssistantWindow::stayBeside()
{
    QWidget *mainWindow = m_besideOf;
    if (!mainWindow || !isVisible() || !mainWindow->isVisible() || isMinimized() || mainWindow->isMinimized())
        return;
    if (!frameGeometry().intersects(mainWindow->frameGeometry()))
        return;
    // Only a main window that grew to a width it cannot go below: one the user widened, or
    // moved over this window, is left where the user put it.
    const int mainMinimum = std::max(mainWindow->minimumSizeHint().width(), mainWindow->minimumWidth());
    if (mainWindow->width() > mainMinimum)
        return;
    const QRect placed = placeBeside(mainWindow, ScreenFit::availableArea(mainWindow));
    resize(placed.size());
    move(placed.topLeft());
    keepOnScreen();
}

QRect AssistantWindow::placeBeside(QWidget *mainWindow, const QRect &area)
{
    constexpr int gap = 8;
    QRect frame = mainWindow->frameGeometry();
    // This window's frame is not known before it shows: taken as the main window's.
    const QSize decoration = frame.size() - mainWindow->size();
    const int height = size().height();
    const auto at = [&](int frameLeft, int width) { return QRect(QPoint(frameLeft, frame.top()), QSize(width, height)); };
    if (area.isEmpty())
        return at(frame.right() + 1 + gap, width());
    const int wanted = width() + decoration.width();
    // Beside the main window where the screen has room, on its right, else on its left.
    if (area.right() - frame.right() - gap >= wanted)
        return at(frame.right() + 1 + gap, width());
    if (frame.left() - gap - area.left() >= wanted)
        return at(frame.left() - gap - wanted, width());

    // Else room is made: the main window goes to the left edge of the screen and is made
    // narrower, never below its own minimum width nor below 640 px unless it had less; this
    // window is made narrower, to no less than its minimum width.
    const int mainMinimum = std::max(mainWindow->minimumSizeHint().width(), mainWindow->minimumWidth()) + decoration.width();
    const int mainFloor = std::max(mainMinimum, std::min(640 + decoration.width(), frame.width()));
    const int roomForBoth = area.width() - gap;
    int mainWidth = std::clamp(roomForBoth - wanted, mainFloor, std::max(mainFloor, frame.width()));
    if (roomForBoth - mainWidth < minimumBesideWidth + decoration.width())
        mainWidth = std::clamp(roomForBoth - minimumBesideWidth - decoration.width(), mainMinimum,
                               std::max(mainMinimum, frame.width()));
    if (mainWidth != frame.width() || frame.left() != area.left()) {
        mainWindow->resize(mainWidth - decoration.width(), mainWindow->height());
        mainWindow->move(area.left(), frame.top());
        frame = mainWindow->frameGeometry();
    }
    const int room = area.right() - frame.right() - gap;
    if (room >= minimumBesideWidth + decoration.width())
        return at(frame.right() + 1 + gap, std::min(wanted, room) - decoration.width());
    // A screen too narrow for both windows at their minimum widths: this one goes at the right
    // edge of the screen, over the main window's right part.
    const int width = std::min(minimumBesideWidth, area.width() - decoration.width());
    return at(area.right() + 1 - width - decoration.width(), width);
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
