#include "mainwindow/ContentView.h"

#include "accounts/AuthManager.h"
#include "accounts/SignInSheet.h"
#include "accounts/UserAccountToolbarButton.h"
#include "accounts/UserAccountView.h"
#include "app/AppDelegate.h"
#include "mainwindow/ToastView.h"

#include "app/MenuManager.h"
#include "sidebar/FileListView.h"
#include "webbridge/LocalHTMLWebView.h"
#include "webbridge/ZoomControlsToolbar.h"

#include <QFileInfo>
#include <QMenuBar>
#include <QTimer>
#include <QSplitter>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QToolBar>

ContentView::ContentView(QWidget *parent) : QMainWindow(parent)
{
    setProperty("orvintaMainWindow", true);
    setWindowTitle(QStringLiteral("Orvinta"));
    resize(1200, 760);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    const auto index = WebViewBinding::to(&indexWebView);
    const auto sidebar = WebViewBinding::to(&sidebarWebView);
    // The left column: the file list above the editor.
    m_leftColumn = new QSplitter(Qt::Vertical, m_splitter);
    m_leftColumn->setObjectName(QStringLiteral("leftColumn"));
    m_leftColumn->setChildrenCollapsible(false);
    m_fileList = new FileListView(AppDelegate::shared(), m_leftColumn);
    m_fileList->setMinimumHeight(120);
    m_editorView = new LocalHTMLWebView(QStringLiteral("sidebar"), QStringLiteral("WebContent"), sidebar, index,
                                        sidebar, m_leftColumn);
    m_leftColumn->addWidget(m_fileList);
    m_leftColumn->addWidget(m_editorView);
    m_leftColumn->setStretchFactor(0, 0);
    m_leftColumn->setStretchFactor(1, 1);
    m_leftColumn->setSizes({300, 460});
    m_diagramView = new LocalHTMLWebView(QStringLiteral("index"), QStringLiteral("WebContent"), index, index,
                                         sidebar, m_splitter);
    m_editorView->setMinimumWidth(220);
    m_diagramView->setMinimumWidth(300);
    m_splitter->addWidget(m_leftColumn);
    m_splitter->addWidget(m_diagramView);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({420, 780});
    setCentralWidget(m_splitter);
    if (AppDelegate *delegate = AppDelegate::shared()) {
        new ToastView(delegate, this);
        // The title is the current file's name ("untitled" without one) with the modified mark.
        auto updateTitle = [this, delegate]() {
            const std::optional<QString> path = delegate->currentFilePath();
            setWindowFilePath(path.value_or(QString()));
            setWindowTitle((path ? QFileInfo(*path).fileName() : QStringLiteral("untitled")) + QStringLiteral("[*]"));
            setWindowModified(delegate->isCurrentDocumentModified());
        };
        connect(delegate, &AppDelegate::currentFilePathChanged, this, updateTitle);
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
    QToolBar *toolbar = addToolBar(QStringLiteral("Zoom"));
    toolbar->setObjectName(QStringLiteral("zoomToolbar"));
    toolbar->setMovable(false);
    m_zoomControls = new ZoomControlsToolbar(toolbar);
    toolbar->addWidget(m_zoomControls);
    m_zoomControls->setIndexWebView(m_diagramView);

    // The account item sits at the trailing end of the toolbar.
    auto *spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    AuthManager *auth = AuthManager::shared();
    m_accountItem = new UserAccountToolbarButton(auth, toolbar);
    toolbar->addWidget(m_accountItem);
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
