#pragma once

#include <QObject>
#include <QPointer>

class QMessageBox;

class MainWindowHost;
class NoticeSource;
class QMainWindow;
class SignInSheet;
class SpeechManager;
class ToastView;
class UserAccountView;

// What the main window tells the user: its title (the current file's name, with its folder when
// another known file has the same name, and the modified mark), the notice box, failures the
// application reports (an unreadable stored folder tree, a dictation that cannot start, a sign-in
// that failed), and the two account sheets, shown while their flag is true.
class WindowNotices : public QObject
{
    Q_OBJECT
public:
    // Without a host the title stays as it is; without a source there is no notice box.
    WindowNotices(QMainWindow *window, MainWindowHost *host, NoticeSource *notices);

    ToastView *toasts() const { return m_toasts; }

    // A dictation that cannot start (no input device) is said in the window.
    void reportDictationFailures(SpeechManager *speech);

    bool showSignInSheet() const;
    bool showUserAccountSheet() const;
    // The sheets work with the account manager of the moment; closing a sheet clears its flag.
    void setShowSignInSheet(bool show);
    void setShowUserAccountSheet(bool show);
    SignInSheet *signInSheet() const;
    UserAccountView *userAccountSheet() const;

private:
    void updateTitle();

    QMainWindow *m_window;
    QPointer<MainWindowHost> m_host;
    ToastView *m_toasts = nullptr;
    QPointer<SignInSheet> m_signInSheet;
    QPointer<UserAccountView> m_userAccountSheet;
    // The one box telling a sign-in failure: a link that comes again (or a flood of them) says
    // its failure in it, never in a box of its own.
    QPointer<QMessageBox> m_signInFailure;
    QString m_titleShown; // the title with its modified mark, as last logged
};
