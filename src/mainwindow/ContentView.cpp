/*
 * Builds the main window from collaborators and then routes input and application notifications to
 * them. The constructor creates the drop handler first, then the panes, the toolbar, the notices
 * and the menu bar. That order matters: each later step reads members that an earlier step set.
 * Pane sizes and the layout are applied once in the constructor and once more on the first show,
 * when the panes have real widths. Application notifications arrive through NotificationCenter
 * callbacks and become pane, file-list or assistant-page operations. The assistant page is reached
 * only through `chatWebView`, so those operations do nothing while it is empty.
 */
#include "mainwindow/ContentView.h"
#include "platform/ScreenFit.h"

#include "accounts/AuthManager.h"
#include "accounts/UserAccountToolbarButton.h"
#include "assistant/SpeechManager.h"
#include "assistant/TranscriptInjection.h"
#include "documents/RecentFilesManager.h"
#include "mainwindow/MainWindowHost.h"
#include "mainwindow/SidebarToolbar.h"
#include "mainwindow/ToolbarIcons.h"
#include "mainwindow/WindowDropHandler.h"
#include "mainwindow/WindowNotices.h"
#include "platform/BusySign.h"
#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"
#include "settings/AppLayoutManager.h"
#include "sidebar/FileListView.h"
#include "webbridge/LocalHTMLWebView.h"
#include "webbridge/ZoomControlsToolbar.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

// Gives the string only when the variant holds exactly a QString and does no conversion. For
// example, QVariant(42) gives nullopt, even though toString() would give "42".
std::optional<QString> stringPayload(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

// m_drops must exist before buildPanes, because the file list's empty-area handler and the page
// event filters use it. buildToolbar must follow buildPanes, because updateIcons reads m_panes and
// the zoom controls take m_diagramView. m_notices must exist before observeNotifications, because
// the sign-in callback uses it.
ContentView::ContentView(const MainWindowServices &services, QWidget *parent) : QMainWindow(parent), m_services(services)
{
    setProperty("orvintaMainWindow", true);
    setWindowTitle(QStringLiteral("Orvinta"));
    resize(ScreenFit::fitted(this, QSize(1200, 760)));
    // Lets drag and drop events reach the overrides below, which hand them to m_drops.
    setAcceptDrops(true);

    m_drops = new WindowDropHandler(services.window, services.fileList, this);
    // Signal-to-signal connection, so the window re-emits the handler's dropImported as its own.
    connect(m_drops, &WindowDropHandler::dropImported, this, &ContentView::dropImported);
    buildPanes();
    buildToolbar();
    m_notices = new WindowNotices(this, services.window, services.notices);
    buildMenuBar();

    observeNotifications();
    // The panes take their places before the window first shows.
    restorePaneSizes();
    // Uses the layout stored in AppLayoutManager; showEvent repeats this call once the window is
    // on screen.
    applyLayout(AppLayoutManager::shared().selectedLayout());
}

ContentView::~ContentView() = default;

void ContentView::buildPanes()
{
    // Bindings to the public QPointer members, passed to both page views.
    const auto index = WebViewBinding::to(&indexWebView);
    const auto sidebar = WebViewBinding::to(&sidebarWebView);
    // Copied into locals so the factory lambdas capture plain pointers by value.
    FileListHost *fileListHost = m_services.fileList;
    PageBridgeHost *pages = m_services.pages;

    // PaneArrangement receives three factories, and each one builds its widget inside the holder
    // it is given. As a side effect, the factories fill m_fileList, m_editorView and
    // m_diagramView. The loop after this call dereferences both page views, so the factories must
    // have run by the time the constructor returns.
    m_panes = new PaneArrangement(
        this,
        [this, fileListHost](QWidget *holder) {
            m_fileList = new FileListView(fileListHost, holder);
            m_fileList->setAutoFillBackground(true);
            m_fileList->setBackgroundRole(QPalette::Base);
            // Files dropped below the list's rows are the window's, as anywhere else in it.
            m_fileList->setEmptyAreaDropHandler([this](const QMimeData *data) { return m_drops->handleDrop(data); });
            return m_fileList;
        },
        [this, pages, index, sidebar](QWidget *holder) {
            // The editor page is the one named "sidebar", while the diagram page below is the one
            // named "index".
            m_editorView = new LocalHTMLWebView(pages, QStringLiteral("sidebar"), QStringLiteral("WebContent"), sidebar, index,
                                                sidebar, holder);
            return m_editorView;
        },
        [this, pages, index, sidebar](QWidget *holder) {
            m_diagramView = new LocalHTMLWebView(pages, QStringLiteral("index"), QStringLiteral("WebContent"), index, index,
                                                 sidebar, holder);
            return m_diagramView;
        });
    // Every arrangement change refreshes the toolbar's enabled states, text and icons;
    // arrangementSettled is simply re-emitted.
    connect(m_panes, &PaneArrangement::arrangementChanged, this, &ContentView::updateToolbarState);
    connect(m_panes, &PaneArrangement::arrangementSettled, this, &ContentView::arrangementSettled);

    // Drops over the pages reach the window's own drop handling. The editor page never takes a
    // drop itself, so its text changes only by keys and clicks, and those are counted.
    for (QWidget *view : {static_cast<QWidget *>(m_editorView), static_cast<QWidget *>(m_diagramView)}) {
        // Turned off so the view does not handle drops itself; the event filter below lets m_drops
        // see the view's drag events instead.
        view->setAcceptDrops(false);
        view->installEventFilter(m_drops);
    }
    // each pane says when its page is long behind what it was asked
    new BusySign(m_editorView);
    new BusySign(m_diagramView);
}

void ContentView::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Main"));
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setIconSize(QSize(18, 18));
    // Together with NoContextMenu below, this means the toolbar cannot be hidden from any menu.
    m_toolbar->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);

    m_wordWrapAction = m_toolbar->addAction(QStringLiteral("Word Wrap"));
    m_wordWrapAction->setObjectName(QStringLiteral("wordWrapAction"));
    m_wordWrapAction->setToolTip(QStringLiteral("Toggle Word Wrap"));
    connect(m_wordWrapAction, &QAction::triggered, this, &ContentView::toggleWordWrap);
    m_toolbar->addSeparator();

    m_previewAction = m_toolbar->addAction(QStringLiteral("Preview"));
    m_previewAction->setObjectName(QStringLiteral("previewAction"));
    connect(m_previewAction, &QAction::triggered, this, [this]() { togglePreviewMode(); });
    m_settingsAction = m_toolbar->addAction(QStringLiteral("Settings"));
    m_settingsAction->setObjectName(QStringLiteral("settingsAction"));
    m_settingsAction->setToolTip(QStringLiteral("Open Settings"));
    connect(m_settingsAction, &QAction::triggered, this, &ContentView::settingsRequested);
    // The zoom controls act on the diagram page, so this step needs buildPanes to have run first.
    m_zoomControls = new ZoomControlsToolbar(m_services.pages, m_toolbar);
    m_toolbar->addWidget(m_zoomControls);
    m_zoomControls->setIndexWebView(m_diagramView);

    // The account item sits at the trailing end of the toolbar.
    auto *spacer = new QWidget(m_toolbar);
    // An expanding spacer takes all the free width, which pushes the account button to the far
    // end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_accountItem = new UserAccountToolbarButton(AuthManager::shared(), m_toolbar);
    m_toolbar->addWidget(m_accountItem);
    // The button only asks for a sheet; WindowNotices shows the sheet and owns its flag.
    connect(m_accountItem, &UserAccountToolbarButton::showSignInSheet, this, [this]() { setShowSignInSheet(true); });
    connect(m_accountItem, &UserAccountToolbarButton::showUserAccountSheet, this,
            [this]() { setShowUserAccountSheet(true); });
    // The two pane shortcuts work anywhere in the window, pages included.
    m_toggleLeftAction = new QAction(QStringLiteral("Toggle Left Sidebar"), this);
    m_toggleLeftAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    // A WindowShortcut fires while focus is anywhere in this window, including inside the web
    // pages.
    m_toggleLeftAction->setShortcutContext(Qt::WindowShortcut);
    // The key path animates the change; the ToggleLeftSidebar notification below passes false and
    // does not.
    connect(m_toggleLeftAction, &QAction::triggered, this, [this]() { toggleLeftSidebar(true); });
    // Added to the window so the shortcut works without the action being in any menu or toolbar.
    addAction(m_toggleLeftAction);
    m_toggleRightAction = new QAction(QStringLiteral("Toggle Right Sidebar"), this);
    m_toggleRightAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_toggleRightAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_toggleRightAction, &QAction::triggered, this, [this]() { toggleRightSidebar(); });
    addAction(m_toggleRightAction);
    updateIcons();
}

void ContentView::buildMenuBar()
{
    // Without a host, the menu bar keeps only what the lines below add.
    if (m_services.window)
        m_services.window->populateMenuBar(menuBar());
    // The first menu of the bar is treated as the File menu. When the bar has no actions, value(0)
    // gives nullptr and nothing is added.
    if (QMenu *file = menuBar()->actions().value(0) ? menuBar()->actions().first()->menu() : nullptr) {
        file->addSeparator();
        QAction *settings = file->addAction(QStringLiteral("Settings..."));
        settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        // Both keys work from every window of the application, the settings window included.
        settings->setShortcutContext(Qt::ApplicationShortcut);
        // These roles let Qt move the items to the application menu on platforms that have one.
        settings->setMenuRole(QAction::PreferencesRole);
        connect(settings, &QAction::triggered, this, &ContentView::settingsRequested);
        QAction *quit = file->addAction(QStringLiteral("Quit"));
        // Ctrl+Q where the platform names no key of its own for quitting.
        const QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
        quit->setShortcuts(quitKeys.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)} : quitKeys);
        quit->setShortcutContext(Qt::ApplicationShortcut);
        quit->setMenuRole(QAction::QuitRole);
        // Queued, so quitting starts after the triggered handler and the menu have returned to the
        // event loop.
        connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

void ContentView::updateIcons()
{
    const QPalette &p = palette();
    // Icons are chosen by state name and drawn for the current palette, which is why changeEvent
    // repeats this on palette changes.
    m_wordWrapAction->setIcon(ToolbarIcons::icon(m_wordWrapEnabled ? QStringLiteral("wrap-on") : QStringLiteral("wrap-off"), p));
    m_previewAction->setIcon(ToolbarIcons::icon(isPreviewMode() ? QStringLiteral("preview-exit") : QStringLiteral("preview"), p));
    m_settingsAction->setIcon(ToolbarIcons::icon(QStringLiteral("settings"), p));
}

void ContentView::updateToolbarState()
{
    const AppLayout layout = AppLayoutManager::shared().selectedLayout();
    // Word wrap applies only while the editor is visible: either in codeEditor mode or in the
    // split layout, which always shows it.
    m_wordWrapAction->setEnabled(leftSidebarMode() == LeftSidebarMode::codeEditor
                                 || layout == AppLayout::leftSplitVertical);
    m_previewAction->setText(isPreviewMode() ? QStringLiteral("Exit Preview") : QStringLiteral("Preview"));
    m_previewAction->setToolTip(isPreviewMode() ? QStringLiteral("Exit Preview Mode")
                                                : QStringLiteral("Enter Preview Mode (Hide Sidebars)"));
    sidebarToolbar()->setActiveMode(leftSidebarMode());
    updateIcons();
}

void ContentView::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The actions are null until buildToolbar runs, and a palette change can arrive before that.
    if (event->type() == QEvent::PaletteChange && m_wordWrapAction)
        updateIcons();
}

void ContentView::toggleWordWrap()
{
    // The flag flips even without an editor page; the page gets 'on' or 'off' only when
    // sidebarWebView is set.
    m_wordWrapEnabled = !m_wordWrapEnabled;
    if (sidebarWebView)
        sidebarWebView->evaluateJavaScript(QStringLiteral("window.setEditorWordWrap('%1')")
                                               .arg(m_wordWrapEnabled ? QStringLiteral("on") : QStringLiteral("off")));
    updateToolbarState();
}

void ContentView::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Everything below runs on the first show only; later shows just call the base class.
    if (m_appeared)
        return;
    m_appeared = true;
    // With the window on screen the panes get their real widths.
    restorePaneSizes();
    applyLayout(AppLayoutManager::shared().selectedLayout());
    // Dictation results go to this window's assistant page, when it has one.
    if (SpeechManager *speech = SpeechManager::shared()) {
        // The guarded pointer makes a callback that arrives after the window is destroyed do
        // nothing.
        QPointer<ContentView> self(this);
        // This is an assignment, so it replaces any earlier callback: the window shown first most
        // recently receives the transcripts.
        speech->onTranscriptUpdate = [self](const QString &text, bool isFinal) {
            if (self)
                self->injectTranscript(text, isFinal);
        };
        // chatWebView is read when the signal fires, not when the connection is made.
        connect(speech, &SpeechManager::transcriptEnded, this, [this]() { endTranscriptInsertion(chatWebView); });
        m_notices->reportDictationFailures(speech);
    }
}

void ContentView::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The right pane never pushes the diagram below its minimum width.
    if (m_panes)
        m_panes->windowResized();
}

// ---- Drops and notices, handed to their collaborators

void ContentView::dragEnterEvent(QDragEnterEvent *event)
{
    // Enter and move go through the same dragOver, so both make the same accept or reject
    // decision.
    m_drops->dragOver(event);
}

void ContentView::dragMoveEvent(QDragMoveEvent *event)
{
    m_drops->dragOver(event);
}

void ContentView::dropEvent(QDropEvent *event)
{
    m_drops->drop(event);
}

// This is the same handler the file list's empty area uses, so both drop paths import identically.
bool ContentView::handleWindowDrop(const QMimeData *data)
{
    return m_drops->handleDrop(data);
}

ToastView *ContentView::toasts() const
{
    return m_notices->toasts();
}

bool ContentView::showSignInSheet() const
{
    return m_notices->showSignInSheet();
}

bool ContentView::showUserAccountSheet() const
{
    return m_notices->showUserAccountSheet();
}

void ContentView::setShowSignInSheet(bool show)
{
    m_notices->setShowSignInSheet(show);
}

void ContentView::setShowUserAccountSheet(bool show)
{
    m_notices->setShowUserAccountSheet(show);
}

SignInSheet *ContentView::signInSheet() const
{
    return m_notices->signInSheet();
}

UserAccountView *ContentView::userAccountSheet() const
{
    return m_notices->userAccountSheet();
}

void ContentView::observeNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The payload is the layout's raw string value; a non-string payload or an unknown name is
    // ignored.
    center.observe(AppLayoutManager::didChangeNotification, this, [this](const QVariant &object, const QVariantMap &) {
        const auto title = stringPayload(object);
        if (!title)
            return;
        if (const auto layout = AppLayouts::fromRawValue(*title))
            applyLayout(*layout);
    });
    center.observe(QStringLiteral("SelectFile"), this, [this](const QVariant &object, const QVariantMap &) {
        if (const auto path = stringPayload(object))
            m_fileList->setSelectedFilePath(*path);
    });
    center.observe(QStringLiteral("ShowTextEditor"), this, [this](const QVariant &, const QVariantMap &) {
        // The split layout already shows the editor beside the list, so the mode is left alone
        // there.
        if (AppLayoutManager::shared().selectedLayout() != AppLayout::leftSplitVertical)
            setLeftSidebarMode(LeftSidebarMode::codeEditor);
    });
    center.observe(QStringLiteral("SaveFileAs"), this, [this](const QVariant &, const QVariantMap &userInfo) {
        // The export format is read from the "format" key of userInfo; without a string there,
        // nothing is exported.
        const auto format = stringPayload(userInfo.value(QStringLiteral("format")));
        if (!format)
            return;
        if (MainWindowHost *host = m_services.window)
            host->exportCurrentFile(*format);
    });
    center.observe(QStringLiteral("EnterPreviewMode"), this,
                   [this](const QVariant &, const QVariantMap &) { m_panes->flipPreviewMode(); });
    center.observe(QStringLiteral("ToggleLeftSidebar"), this,
                   [this](const QVariant &, const QVariantMap &) { toggleLeftSidebar(false); });
    center.observe(QStringLiteral("ShowSignInSheet"), this, [this](const QVariant &, const QVariantMap &) {
        setShowSignInSheet(true);
        // The sheet's flag is set before the signal, so receivers of signInSheetRequested already
        // see showSignInSheet() as true.
        emit signInSheetRequested();
    });
    center.observe(QStringLiteral("ShowSettings"), this,
                   [this](const QVariant &, const QVariantMap &) { emit settingsRequested(); });
    center.observe(RecentFilesManager::recentFilesDidChange, this,
                   [this](const QVariant &, const QVariantMap &) { followCurrentFile(); });
    center.observe(QStringLiteral("RefreshChatAuthentication"), this,
                   [this](const QVariant &, const QVariantMap &) { refreshChatAuthentication(); });
    center.observe(QStringLiteral("ClearChatAuthentication"), this,
                   [this](const QVariant &, const QVariantMap &) { clearChatAuthentication(); });
}

void ContentView::followCurrentFile()
{
    MainWindowHost *host = m_services.window;
    if (!host)
        return;
    // Only a host with a current file leads to the file list selecting it.
    if (host->currentFilePath())
        m_fileList->selectCurrentFile();
}

void ContentView::refreshChatAuthentication()
{
    if (!chatWebView)
        return;
    QPointer<WebView> view = chatWebView;
    // The page is reloaded from inside its own script; the callback only logs the outcome.
    view->evaluateJavaScript(QStringLiteral("window.location.reload();"), [](const ScriptResult &result) {
        if (result.ok)
            consoleLog(QStringLiteral("✅ Chat authentication refreshed on sign in"), QStringLiteral("ContentView"));
        else
            consoleLog(QStringLiteral("❌ Error refreshing chat auth: ") + result.error, QStringLiteral("ContentView"));
    });
}

void ContentView::clearChatAuthentication()
{
    if (!chatWebView)
        return;
    QPointer<WebView> view = chatWebView;
    QWebEngineProfile *profile = view->page()->profile();
    // Cookies live in the profile, so every page sharing this profile loses them too, not only the
    // assistant page.
    profile->cookieStore()->deleteAllCookies();
    // Site storage of the page goes too; then the page starts afresh.
    view->evaluateJavaScript(QStringLiteral("try { localStorage.clear(); sessionStorage.clear(); } catch (e) {}"),
                             [view](const ScriptResult &) {
                                 // The reload is deferred to a later event-loop turn, outside the
                                 // script callback. With view as the context, the timer is dropped
                                 // if the view is destroyed first.
                                 QTimer::singleShot(0, view, [view]() {
                                     if (!view)
                                         return;
                                     view->reload();
                                     consoleLog(QStringLiteral("✅ Chat authentication and cookies cleared on sign out (all domains)"),
                                                QStringLiteral("ContentView"));
                                 });
                             });
}

void ContentView::injectTranscript(const QString &text, bool isFinal)
{
    // The transcript reaches the page as a JSON string literal, whatever it holds.
    ::injectTranscript(chatWebView, text, isFinal);
}
