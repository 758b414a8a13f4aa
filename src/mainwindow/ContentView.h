#pragma once

#include "platform/WebView.h"

#include <QMainWindow>
#include <QPointer>

class FileListView;
class LocalHTMLWebView;
class SignInSheet;
class UserAccountToolbarButton;
class UserAccountView;
class QSplitter;
class ZoomControlsToolbar;

// The main window: the file list above the editor page, beside the diagram page.
class ContentView : public QMainWindow
{
    Q_OBJECT
public:
    explicit ContentView(QWidget *parent = nullptr);

    LocalHTMLWebView *editorView() const { return m_editorView; }
    LocalHTMLWebView *diagramView() const { return m_diagramView; }
    ZoomControlsToolbar *zoomControls() const { return m_zoomControls; }
    UserAccountToolbarButton *accountItem() const { return m_accountItem; }

    // The two account sheets, shown while their flag is true; closing a sheet clears its flag.
    bool showSignInSheet() const { return !m_signInSheet.isNull(); }
    bool showUserAccountSheet() const { return !m_userAccountSheet.isNull(); }
    void setShowSignInSheet(bool show);
    void setShowUserAccountSheet(bool show);
    SignInSheet *signInSheet() const;
    UserAccountView *userAccountSheet() const;
    FileListView *fileList() const { return m_fileList; }

    // Web view state shared with the two page views.
    QPointer<WebView> sidebarWebView;
    QPointer<WebView> indexWebView;

signals:
    void settingsRequested();

private:
    QSplitter *m_splitter;
    QSplitter *m_leftColumn;
    FileListView *m_fileList;
    LocalHTMLWebView *m_editorView;
    LocalHTMLWebView *m_diagramView;
    ZoomControlsToolbar *m_zoomControls;
    UserAccountToolbarButton *m_accountItem;
    QPointer<SignInSheet> m_signInSheet;
    QPointer<UserAccountView> m_userAccountSheet;
};
