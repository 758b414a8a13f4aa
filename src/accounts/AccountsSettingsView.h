#pragma once

#include <QPointer>
#include <QWidget>

class AuthManager;
class AvatarView;
class QLabel;
class QPushButton;
class QStackedLayout;

// Content of the settings window's Accounts tab: the signed-in user's card and "Logout", or a
// line asking the user to sign in (signing in happens from the main window's account item).
class AccountsSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit AccountsSettingsView(AuthManager *authManager = nullptr, QWidget *parent = nullptr);

    bool showsUser() const;
    QLabel *nameLabel() const { return m_name; }
    QLabel *emailLabel() const { return m_email; }
    QLabel *signedOutLabel() const { return m_signedOutText; }
    QPushButton *logoutButton() const { return m_logout; }
    AvatarView *avatar() const { return m_avatar; }

private:
    void refresh();

    QPointer<AuthManager> m_auth;
    QStackedLayout *m_stack;
    QWidget *m_signedIn;
    AvatarView *m_avatar;
    QLabel *m_name;
    QLabel *m_email;
    QPushButton *m_logout;
    QLabel *m_signedOutText;
};
