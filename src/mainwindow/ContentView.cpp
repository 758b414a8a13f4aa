#include "mainwindow/ContentView.h"

#include "accounts/AuthManager.h"
#include "accounts/SignInSheet.h"
#include "accounts/UserAccountToolbarButton.h"
#include "accounts/UserAccountView.h"
#include "app/AppDelegate.h"
#include "platform/ConsoleLog.h"
#include "app/MenuManager.h"
#include "assistant/SpeechManager.h"
#include "assistant/TranscriptInjection.h"
#include "documents/FileDisplayName.h"
#include "mainwindow/AppLayoutManager.h"
#include "mainwindow/ResizeHandleView.h"
#include "mainwindow/SidebarToolbar.h"
#include "mainwindow/SplitColumn.h"
#include "mainwindow/ToastView.h"
#include "mainwindow/ToolbarIcons.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "sidebar/FileListView.h"
#include "sidebar/FolderImporter.h"
#include "sidebar/FolderScanner.h"
#include "webbridge/LocalHTMLWebView.h"
#include "webbridge/ZoomControlsToolbar.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

QWidget *holder(const QString &name, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(name);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return widget;
}

void moveInto(QWidget *container, QWidget *view)
{
    if (view->parentWidget() != container)
        container->layout()->addWidget(view);
    view->show();
}

std::optional<QString> stringPayload(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

ContentView::ContentView(PageBridgeHost *pages, QWidget *parent) : QMainWindow(parent), m_pages(pages)
{
    setProperty("orvintaMainWindow", true);
    setWindowTitle(QStringLiteral("Orvinta"));
    resize(1200, 760);
    setAcceptDrops(true);

    buildPanes();
    buildToolbar();

    if (AppDelegate *delegate = AppDelegate::shared()) {
        m_toasts = new ToastView(delegate, this);
        // The title is the current file's name ("untitled" without one) with the modified mark;
        // when another known file has the same name, its folder is added.
        auto updateTitle = [this, delegate]() {
            const std::optional<QString> path = delegate->currentFilePath();
            setWindowFilePath(path.value_or(QString()));
            setWindowTitle((path ? FileDisplayName::of(*path, delegate->recentFiles() + delegate->allVirtualFolderFilePaths())
                                 : QStringLiteral("untitled"))
                           + QStringLiteral("[*]"));
            setWindowModified(delegate->isCurrentDocumentModified());
        };
        connect(delegate, &AppDelegate::currentFilePathChanged, this, updateTitle);
        connect(delegate, &AppDelegate::recentFilesChanged, this, updateTitle);
        connect(delegate, &AppDelegate::virtualFoldersChanged, this, updateTitle);
        connect(delegate, &AppDelegate::modifiedFilesChanged, this, updateTitle);
        connect(delegate, &AppDelegate::untitledTextChanged, this, updateTitle);
        updateTitle();
        // A folder tree that could not be read was kept aside; the user hears of it once.
        if (const auto problem = delegate->virtualFolderLoadProblem()) {
            QPointer<AppDelegate> weak(delegate);
            const QString text = *problem;
            QTimer::singleShot(0, this, [weak, text]() {
                if (weak)
                    weak->reportFailure(text);
            });
        }
    }

    MenuManager::populateMenuBar(menuBar());
    if (QMenu *file = menuBar()->actions().value(0) ? menuBar()->actions().first()->menu() : nullptr) {
        file->addSeparator();
        QAction *settings = file->addAction(QStringLiteral("Settings..."));
        settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        settings->setMenuRole(QAction::PreferencesRole);
        connect(settings, &QAction::triggered, this, &ContentView::settingsRequested);
        QAction *quit = file->addAction(QStringLiteral("Quit"));
        quit->setShortcut(QKeySequence::Quit);
        quit->setMenuRole(QAction::QuitRole);
        connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }

    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        const int left = qRound(m_animLeftFrom + (m_animLeftTo - m_animLeftFrom) * t);
        const int right = qRound(m_animRightFrom + (m_animRightTo - m_animRightFrom) * t);
        const int total = m_splitter->width();
        m_splitter->setSizes({left, qMax(0, total - left)});
        m_rightPane->setFixedWidth(right);
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this]() { runPaneAnimation(m_animLeftVisible, m_animRightTo, false); });

    observeNotifications();
    // The panes take their places before the window first shows.
    restorePaneSizes();
    applyLayout(AppLayoutManager::shared().selectedLayout());
}

ContentView::~ContentView()
{
    // A folder scan still running for a drop stops and imports nothing.
    m_cancelScans->store(true);
    m_animation.stop();
}

void ContentView::buildPanes()
{
    const auto index = WebViewBinding::to(&indexWebView);
    const auto sidebar = WebViewBinding::to(&sidebarWebView);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("columns"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);

    // The left column: the mode switcher above the file list or the editor, or the split.
    m_leftColumn = new QWidget(m_splitter);
    m_leftColumn->setObjectName(QStringLiteral("leftColumn"));
    m_leftColumn->setMinimumWidth(minimumLeftColumnWidth);
    m_leftColumn->setAcceptDrops(true);
    auto *column = new QVBoxLayout(m_leftColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_switcherHolder = new QWidget(m_leftColumn);
    m_switcherHolder->setObjectName(QStringLiteral("switcherBar"));
    auto *switcherRow = new QHBoxLayout(m_switcherHolder);
    switcherRow->setContentsMargins(30, 6, 30, 12);
    m_sidebarToolbar = new SidebarToolbar(m_switcherHolder);
    switcherRow->addWidget(m_sidebarToolbar);
    column->addWidget(m_switcherHolder);
    connect(m_sidebarToolbar, &SidebarToolbar::modeChosen, this, &ContentView::setLeftSidebarMode);

    m_leftStack = new QStackedWidget(m_leftColumn);
    m_fileListHolder = holder(QStringLiteral("fileListHolder"), m_leftStack);
    m_editorHolder = holder(QStringLiteral("editorHolder"), m_leftStack);
    m_splitColumn = new SplitColumn(m_leftStack);
    m_leftStack->addWidget(m_fileListHolder);
    m_leftStack->addWidget(m_editorHolder);
    m_leftStack->addWidget(m_splitColumn);
    column->addWidget(m_leftStack, 1);

    m_fileList = new FileListView(AppDelegate::shared(), m_fileListHolder);
    m_fileList->setAutoFillBackground(true);
    m_fileList->setBackgroundRole(QPalette::Base);
    m_fileListHolder->layout()->addWidget(m_fileList);
    m_editorView = new LocalHTMLWebView(m_pages, QStringLiteral("sidebar"), QStringLiteral("WebContent"), sidebar, index,
                                        sidebar, m_editorHolder);
    m_editorHolder->layout()->addWidget(m_editorView);

    // The main area: the diagram page beside the right pane.
    m_mainArea = new QWidget(m_splitter);
    m_mainArea->setObjectName(QStringLiteral("mainArea"));
    auto *row = new QHBoxLayout(m_mainArea);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_diagramView = new LocalHTMLWebView(m_pages, QStringLiteral("index"), QStringLiteral("WebContent"), index, index,
                                         sidebar, m_mainArea);
    m_diagramView->setMinimumWidth(minimumDiagramWidth);
    row->addWidget(m_diagramView, 1);
    row->addSpacing(1);
    m_rightPane = new QWidget(m_mainArea);
    m_rightPane->setObjectName(QStringLiteral("rightPane"));
    auto *pane = new QHBoxLayout(m_rightPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    m_rightHandle = new ResizeHandleView(Qt::Horizontal, m_rightPane);
    m_rightHandle->setObjectName(QStringLiteral("rightHandle"));
    pane->addWidget(m_rightHandle);
    m_rightContent = holder(QStringLiteral("rightContent"), m_rightPane);
    pane->addWidget(m_rightContent, 1);
    row->addWidget(m_rightPane);
    m_rightPane->setFixedWidth(0);
    m_rightPane->hide();

    // Drops over the pages reach the window's own drop handling.
    for (QWidget *view : {static_cast<QWidget *>(m_editorView), static_cast<QWidget *>(m_diagramView)}) {
        view->setAcceptDrops(false);
        view->installEventFilter(this);
    }

    m_splitter->addWidget(m_leftColumn);
    m_splitter->addWidget(m_mainArea);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({idealLeftColumnWidth, width() - idealLeftColumnWidth});
    connect(m_splitter, &QSplitter::splitterMoved, this, [this]() {
        if (m_leftColumn->isVisible() && !m_animation.state())
            m_leftWidth = qMax(minimumLeftColumnWidth, m_splitter->sizes().value(0));
    });
    setCentralWidget(m_splitter);

    connect(m_rightHandle, &ResizeHandleView::dragStarted, this, [this]() { m_widthAtDragStart = m_rightSidebarWidth; });
    connect(m_rightHandle, &ResizeHandleView::dragMoved, this, [this](int displacement) {
        if (!m_rightSidebarVisible)
            return;
        // The pane's left edge follows the pointer.
        m_rightSidebarWidth = clampedRightSidebarWidth(m_widthAtDragStart - displacement);
        m_rightPane->setFixedWidth(int(m_rightSidebarWidth) + ResizeHandleView::thickness);
    });
    connect(m_rightHandle, &ResizeHandleView::dragEnded, this,
            [this]() { Preferences::standard().setValue(rightSidebarWidthKey, m_rightSidebarWidth); });
}

void ContentView::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Main"));
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setIconSize(QSize(18, 18));
    m_toolbar->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);

    m_wordWrapAction = m_toolbar->addAction(QStringLiteral("Word Wrap"));
    m_wordWrapAction->setObjectName(QStringLiteral("wordWrapAction"));
    m_wordWrapAction->setToolTip(QStringLiteral("Toggle Word Wrap"));
    connect(m_wordWrapAction, &QAction::triggered, this, &ContentView::toggleWordWrap);
    m_toolbar->addSeparator();

    m_previewAction = m_toolbar->addAction(QStringLiteral("Preview"));
    m_previewAction->setObjectName(QStringLiteral("previewAction"));
    connect(m_previewAction, &QAction::triggered, this, &ContentView::togglePreviewMode);
    m_settingsAction = m_toolbar->addAction(QStringLiteral("Settings"));
    m_settingsAction->setObjectName(QStringLiteral("settingsAction"));
    m_settingsAction->setToolTip(QStringLiteral("Open Settings"));
    connect(m_settingsAction, &QAction::triggered, this, &ContentView::settingsRequested);
    m_zoomControls = new ZoomControlsToolbar(m_pages, m_toolbar);
    m_toolbar->addWidget(m_zoomControls);
    m_zoomControls->setIndexWebView(m_diagramView);

    // The account item sits at the trailing end of the toolbar.
    auto *spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    AuthManager *auth = AuthManager::shared();
    m_accountItem = new UserAccountToolbarButton(auth, m_toolbar);
    m_toolbar->addWidget(m_accountItem);
    connect(m_accountItem, &UserAccountToolbarButton::showSignInSheet, this, [this]() { setShowSignInSheet(true); });
    connect(m_accountItem, &UserAccountToolbarButton::showUserAccountSheet, this,
            [this]() { setShowUserAccountSheet(true); });
    // Sign-ins that complete from an incoming link report their failure here.
    connect(auth, &AuthManager::signInFailed, this, [this](const QString &message) {
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Sign-in"), message, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    });

    // The two pane shortcuts work anywhere in the window, pages included.
    m_toggleLeftAction = new QAction(QStringLiteral("Toggle Left Sidebar"), this);
    m_toggleLeftAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    m_toggleLeftAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_toggleLeftAction, &QAction::triggered, this, [this]() { toggleLeftSidebar(true); });
    addAction(m_toggleLeftAction);
    m_toggleRightAction = new QAction(QStringLiteral("Toggle Right Sidebar"), this);
    m_toggleRightAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_toggleRightAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_toggleRightAction, &QAction::triggered, this, &ContentView::toggleRightSidebar);
    addAction(m_toggleRightAction);
    updateIcons();
}

void ContentView::updateIcons()
{
    const QPalette &p = palette();
    m_wordWrapAction->setIcon(ToolbarIcons::icon(m_wordWrapEnabled ? QStringLiteral("wrap-on") : QStringLiteral("wrap-off"), p));
    m_previewAction->setIcon(ToolbarIcons::icon(m_isPreviewMode ? QStringLiteral("preview-exit") : QStringLiteral("preview"), p));
    m_settingsAction->setIcon(ToolbarIcons::icon(QStringLiteral("settings"), p));
}

void ContentView::updateToolbarState()
{
    const AppLayout layout = AppLayoutManager::shared().selectedLayout();
    m_wordWrapAction->setEnabled(m_leftSidebarMode == LeftSidebarMode::codeEditor
                                 || layout == AppLayout::leftSplitVertical);
    m_previewAction->setText(m_isPreviewMode ? QStringLiteral("Exit Preview") : QStringLiteral("Preview"));
    m_previewAction->setToolTip(m_isPreviewMode ? QStringLiteral("Exit Preview Mode")
                                                : QStringLiteral("Enter Preview Mode (Hide Sidebars)"));
    m_sidebarToolbar->setActiveMode(m_leftSidebarMode);
    updateIcons();
}

void ContentView::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_wordWrapAction)
        updateIcons();
}

double ContentView::leftSidebarSplitHeight() const
{
    return m_splitColumn->fraction();
}

double ContentView::clampedRightSidebarWidth(double width) const
{
    double upper = maximumRightSidebarWidth;
    // The pane leaves the diagram its minimum width within the window.
    const int leftWidth = m_leftColumn->isVisible() ? m_splitter->sizes().value(0) : 0;
    const double room = double(m_splitter->width() - leftWidth - m_splitter->handleWidth() - minimumDiagramWidth - 1
                               - ResizeHandleView::thickness);
    upper = qMin(upper, qMax(minimumRightSidebarWidth, room));
    if (!std::isfinite(width))
        width = defaultRightSidebarWidth;
    return qBound(minimumRightSidebarWidth, width, upper);
}

void ContentView::restorePaneSizes()
{
    Preferences &prefs = Preferences::standard();
    const double width = prefs.doubleValue(rightSidebarWidthKey, 0.0);
    if (width > 0)
        m_rightSidebarWidth = qBound(minimumRightSidebarWidth, width, maximumRightSidebarWidth);
    const double fraction = prefs.doubleValue(SplitColumn::preferenceKey, 0.0);
    if (fraction > 0)
        m_splitColumn->setFraction(fraction);
}

QWidget *ContentView::leftColumnContent() const
{
    return m_leftStack->currentWidget();
}

bool ContentView::isAnimating() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

void ContentView::applyLayout(AppLayout layout)
{
    switch (layout) {
    case AppLayout::mainOnly:
        m_sidebarVisibility = ColumnVisibility::detailOnly;
        m_rightSidebarVisible = false;
        break;
    case AppLayout::leftAndMain:
        m_sidebarVisibility = ColumnVisibility::doubleColumn;
        m_rightSidebarVisible = false;
        m_leftSidebarMode = LeftSidebarMode::fileList;
        break;
    case AppLayout::leftMainRight:
        m_sidebarVisibility = ColumnVisibility::doubleColumn;
        m_rightSidebarVisible = true;
        m_leftSidebarMode = LeftSidebarMode::fileList;
        break;
    case AppLayout::mainAndRight:
        m_sidebarVisibility = ColumnVisibility::detailOnly;
        m_rightSidebarVisible = true;
        break;
    case AppLayout::leftSplitVertical:
        m_sidebarVisibility = ColumnVisibility::doubleColumn;
        m_rightSidebarVisible = true;
        m_leftSidebarMode = LeftSidebarMode::splitVertical;
        break;
    case AppLayout::codeEditorLeftMainAndFileListRight:
        m_sidebarVisibility = ColumnVisibility::doubleColumn;
        m_rightSidebarVisible = true;
        m_leftSidebarMode = LeftSidebarMode::codeEditor;
        break;
    }
    arrange(true);
}

void ContentView::toggleLeftSidebar(bool animated)
{
    m_sidebarVisibility = m_sidebarVisibility == ColumnVisibility::doubleColumn ? ColumnVisibility::detailOnly
                                                                                  : ColumnVisibility::doubleColumn;
    arrange(animated);
}

void ContentView::toggleRightSidebar()
{
    m_rightSidebarVisible = !m_rightSidebarVisible;
    arrange(true);
}

void ContentView::togglePreviewMode()
{
    if (!m_isPreviewMode) {
        m_previousSidebarVisibility = m_sidebarVisibility;
        m_previousRightSidebarVisible = m_rightSidebarVisible;
        m_sidebarVisibility = ColumnVisibility::detailOnly;
        m_rightSidebarVisible = false;
        m_isPreviewMode = true;
    } else {
        m_sidebarVisibility = m_previousSidebarVisibility;
        m_rightSidebarVisible = m_previousRightSidebarVisible;
        m_isPreviewMode = false;
    }
    arrange(true);
}

void ContentView::flipPreviewModeFromNotification()
{
    if (!m_isPreviewMode) {
        m_previousSidebarVisibility = m_sidebarVisibility;
        m_sidebarVisibility = ColumnVisibility::detailOnly;
        m_rightSidebarVisible = false;
        m_isPreviewMode = true;
    } else {
        m_sidebarVisibility = m_previousSidebarVisibility;
        m_rightSidebarVisible = true;
        m_isPreviewMode = false;
    }
    arrange(false);
}

void ContentView::setLeftSidebarMode(LeftSidebarMode mode)
{
    m_leftSidebarMode = mode;
    arrange(false);
}

void ContentView::toggleWordWrap()
{
    m_wordWrapEnabled = !m_wordWrapEnabled;
    if (sidebarWebView)
        sidebarWebView->evaluateJavaScript(QStringLiteral("window.setEditorWordWrap('%1')")
                                               .arg(m_wordWrapEnabled ? QStringLiteral("on") : QStringLiteral("off")));
    updateToolbarState();
}

void ContentView::arrange(bool animated)
{
    const AppLayout layout = AppLayoutManager::shared().selectedLayout();
    // The mode follows a change into or out of the split layout.
    if (m_arrangedLayout != layout) {
        if (layout == AppLayout::leftSplitVertical)
            m_leftSidebarMode = LeftSidebarMode::splitVertical;
        else if (m_leftSidebarMode == LeftSidebarMode::splitVertical)
            m_leftSidebarMode = LeftSidebarMode::fileList;
        m_arrangedLayout = layout;
    }
    const bool fileListRight = layout == AppLayout::codeEditorLeftMainAndFileListRight;
    if (layout == AppLayout::leftSplitVertical) {
        m_switcherHolder->hide();
        m_splitColumn->setViews(m_fileList, m_editorView);
        m_leftStack->setCurrentWidget(m_splitColumn);
    } else {
        moveInto(m_editorHolder, m_editorView);
        moveInto(fileListRight ? m_rightContent : m_fileListHolder, m_fileList);
        m_switcherHolder->show();
        m_sidebarToolbar->setShowFileListButton(!fileListRight);
        if (m_leftSidebarMode == LeftSidebarMode::codeEditor)
            m_leftStack->setCurrentWidget(m_editorHolder);
        else if (m_leftSidebarMode == LeftSidebarMode::fileList)
            m_leftStack->setCurrentWidget(m_fileListHolder);
    }
    updateToolbarState();
    const bool leftVisible = m_sidebarVisibility == ColumnVisibility::doubleColumn;
    const int rightWidth = fileListRight && m_rightSidebarVisible
        ? int(clampedRightSidebarWidth(m_rightSidebarWidth)) + ResizeHandleView::thickness
        : 0;
    runPaneAnimation(leftVisible, rightWidth, animated);
}

void ContentView::runPaneAnimation(bool leftVisible, int rightWidth, bool animated)
{
    m_animation.stop();
    m_rightHandle->setEnabled(rightWidth > 0);
    const int total = m_splitter->width();
    if (!animated || animationDurationMs <= 0 || !isVisible()) {
        m_leftColumn->setMinimumWidth(minimumLeftColumnWidth);
        m_leftColumn->setVisible(leftVisible);
        if (leftVisible)
            m_splitter->setSizes({m_leftWidth, qMax(0, total - m_leftWidth)});
        m_rightPane->setFixedWidth(rightWidth);
        m_rightPane->setVisible(rightWidth > 0);
        emit arrangementSettled();
        return;
    }
    const bool wasLeftVisible = m_leftColumn->isVisible();
    if (wasLeftVisible && m_splitter->sizes().value(0) > 0)
        m_leftWidth = qMax(minimumLeftColumnWidth, m_splitter->sizes().value(0));
    m_animLeftFrom = wasLeftVisible ? m_splitter->sizes().value(0) : 0;
    m_animLeftTo = leftVisible ? m_leftWidth : 0;
    m_animRightFrom = m_rightPane->isVisible() ? m_rightPane->width() : 0;
    m_animRightTo = rightWidth;
    m_animLeftVisible = leftVisible;
    if (m_animLeftFrom == m_animLeftTo && m_animRightFrom == m_animRightTo && wasLeftVisible == leftVisible) {
        runPaneAnimation(leftVisible, rightWidth, false);
        return;
    }
    m_leftColumn->setMinimumWidth(0);
    m_leftColumn->setVisible(true);
    m_rightPane->setVisible(true);
    m_animation.setDuration(animationDurationMs);
    m_animation.start();
}

void ContentView::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    // With the window on screen the panes get their real widths.
    restorePaneSizes();
    applyLayout(AppLayoutManager::shared().selectedLayout());
    // Dictation results go to this window's assistant page, when it has one.
    if (SpeechManager *speech = SpeechManager::shared()) {
        QPointer<ContentView> self(this);
        speech->onTranscriptUpdate = [self](const QString &text, bool isFinal) {
            if (self)
                self->injectTranscript(text, isFinal);
        };
        // A dictation that cannot start (no input device) is said in the window.
        connect(speech, &SpeechManager::failed, this, [](const QString &message) {
            if (AppDelegate *delegate = AppDelegate::shared())
                delegate->reportFailure(message);
        });
    }
}

void ContentView::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The right pane never pushes the diagram below its minimum width.
    if (m_rightPane && m_rightPane->isVisible() && m_rightPane->width() > 0 && !isAnimating()) {
        const int width = int(clampedRightSidebarWidth(m_rightSidebarWidth)) + ResizeHandleView::thickness;
        m_rightPane->setFixedWidth(width);
    }
}

void ContentView::observeNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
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
        if (AppLayoutManager::shared().selectedLayout() != AppLayout::leftSplitVertical)
            setLeftSidebarMode(LeftSidebarMode::codeEditor);
    });
    center.observe(QStringLiteral("SaveFileAs"), this, [](const QVariant &, const QVariantMap &userInfo) {
        const auto format = stringPayload(userInfo.value(QStringLiteral("format")));
        if (!format)
            return;
        if (AppDelegate *delegate = AppDelegate::shared())
            delegate->exportCurrentFile(*format);
    });
    center.observe(QStringLiteral("EnterPreviewMode"), this,
                   [this](const QVariant &, const QVariantMap &) { flipPreviewModeFromNotification(); });
    center.observe(QStringLiteral("ToggleLeftSidebar"), this,
                   [this](const QVariant &, const QVariantMap &) { toggleLeftSidebar(false); });
    center.observe(QStringLiteral("ShowSignInSheet"), this, [this](const QVariant &, const QVariantMap &) {
        setShowSignInSheet(true);
        emit signInSheetRequested();
    });
    center.observe(QStringLiteral("ShowSettings"), this,
                   [this](const QVariant &, const QVariantMap &) { emit settingsRequested(); });
    center.observe(AppDelegate::recentFilesDidChange, this,
                   [this](const QVariant &, const QVariantMap &) { followCurrentFile(); });
    center.observe(QStringLiteral("RefreshChatAuthentication"), this,
                   [this](const QVariant &, const QVariantMap &) { refreshChatAuthentication(); });
    center.observe(QStringLiteral("ClearChatAuthentication"), this,
                   [this](const QVariant &, const QVariantMap &) { clearChatAuthentication(); });
}

void ContentView::followCurrentFile()
{
    AppDelegate *delegate = AppDelegate::shared();
    if (!delegate)
        return;
    if (const auto path = delegate->currentFilePath())
        m_fileList->setSelectedFilePath(*path);
}

void ContentView::refreshChatAuthentication()
{
    if (!chatWebView)
        return;
    QPointer<WebView> view = chatWebView;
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
    profile->cookieStore()->deleteAllCookies();
    // Site storage of the page goes too; then the page starts afresh.
    view->evaluateJavaScript(QStringLiteral("try { localStorage.clear(); sessionStorage.clear(); } catch (e) {}"),
                             [view](const ScriptResult &) {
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

// ---- Drops

static bool carriesLocalFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

void ContentView::dragEnterEvent(QDragEnterEvent *event)
{
    if (carriesLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ContentView::dragMoveEvent(QDragMoveEvent *event)
{
    if (carriesLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ContentView::dropEvent(QDropEvent *event)
{
    if (handleWindowDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool ContentView::eventFilter(QObject *watched, QEvent *event)
{
    // The pages take no drops themselves; files dropped on them come to the window.
    switch (event->type()) {
    case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent *>(event));
        return true;
    case QEvent::DragMove:
        dragMoveEvent(static_cast<QDragMoveEvent *>(event));
        return true;
    case QEvent::Drop:
        dropEvent(static_cast<QDropEvent *>(event));
        return true;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool ContentView::handleWindowDrop(const QMimeData *data)
{
    if (!carriesLocalFiles(data))
        return false;
    QList<DroppedItem> items;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.exists())
            continue;
        items.append({QDir::cleanPath(info.absoluteFilePath()), info.isDir()});
    }
    // Folders are scanned away from the window, which stays responsive; the import and the
    // opening run here once the scans are done.
    QList<QString> folders;
    for (const DroppedItem &item : std::as_const(items))
        if (item.isFolder)
            folders.append(item.path);
    if (folders.isEmpty()) {
        QTimer::singleShot(0, this, [this, items]() { importDroppedItems(items, {}); });
        return true;
    }
    QPointer<ContentView> self(this);
    auto cancel = m_cancelScans;
    QThreadPool::globalInstance()->start([self, cancel, items, folders]() {
        QHash<QString, FolderScanner::Result> scans;
        for (const QString &folder : folders) {
            if (cancel->load())
                return;
            scans.insert(folder, FolderScanner::scanFolderForDiagramFiles(folder, FolderScanner::defaultMaxDepth,
                                                                          FolderScanner::defaultMaxCount, cancel.get()));
        }
        QMetaObject::invokeMethod(qApp, [self, cancel, items, scans]() {
            if (!self || cancel->load())
                return;
            self->importDroppedItems(items, scans);
        }, Qt::QueuedConnection);
    });
    return true;
}

void ContentView::importDroppedItems(const QList<DroppedItem> &items, const QHash<QString, FolderScanner::Result> &scans)
{
    AppDelegate *delegate = AppDelegate::shared();
    if (!delegate)
        return;
    QStringList openList;
    QSet<QString> seen;
    for (const DroppedItem &item : items) {
        if (!item.isFolder && FolderScanner::isDiagramFile(item.path) && !seen.contains(item.path)) {
            openList.append(item.path);
            seen.insert(item.path);
        }
    }
    FolderImporter importer(delegate);
    for (const DroppedItem &item : items) {
        if (!item.isFolder)
            continue;
        const FolderScanner::Result scan = scans.value(item.path);
        if (scan.files.isEmpty())
            continue;
        const auto top = importer.topLevelFolder(QFileInfo(item.path).fileName());
        if (!top)
            continue;
        importer.importScannedFiles(scan, *top, openList);
    }
    QStringList handled;
    for (const QString &path : std::as_const(openList)) {
        if (handled.contains(path))
            continue;
        handled.append(path);
        // A file a folder already holds stays there; any other goes to root level.
        delegate->addFileToSidebar(path);
    }
    if (!handled.isEmpty()) {
        // The one road to the current file: a file that cannot be read does not become current,
        // and the window says why.
        delegate->openDocumentAtPath(handled.first());
    }
    emit dropImported(handled);
}

SignInSheet *ContentView::signInSheet() const
{
    return m_signInSheet;
}

UserAccountView *ContentView::userAccountSheet() const
{
    return m_userAccountSheet;
}

void ContentView::setShowSignInSheet(bool show)
{
    if (!show) {
        if (m_signInSheet)
            m_signInSheet->close();
        return;
    }
    if (m_signInSheet)
        return;
    m_signInSheet = new SignInSheet(AuthManager::shared(), this);
    m_signInSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_signInSheet->open();
}

void ContentView::setShowUserAccountSheet(bool show)
{
    if (!show) {
        if (m_userAccountSheet)
            m_userAccountSheet->close();
        return;
    }
    if (m_userAccountSheet)
        return;
    m_userAccountSheet = new UserAccountView(AuthManager::shared(), this);
    m_userAccountSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_userAccountSheet->open();
}
