#pragma once

#include <QPointer>
#include <QWidget>

class AuthManager;
class AvatarView;
class QLabel;
class QStackedLayout;
class QToolButton;

// The account item of the main window's toolbar: the signed-in user's avatar and name, which
// open the account sheet, or a person button, which opens the sign-in sheet.
class UserAccountToolbarButton : public QWidget
{
    Q_OBJECT
public:
    explicit UserAccountToolbarButton(AuthManager *authManager, QWidget *parent = nullptr);

    bool showsUser() const;
    QToolButton *signInButton() const { return m_signInButton; }
    QLabel *nameLabel() const { return m_name; }

signals:
    void showUserAccountSheet();
    void showSignInSheet();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QPointer<AuthManager> m_auth;
    QStackedLayout *m_stack;
    QWidget *m_userRow;
    AvatarView *m_avatar;
    QLabel *m_name;
    QToolButton *m_signInButton;
};
