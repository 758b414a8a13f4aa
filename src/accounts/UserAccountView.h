#pragma once

#include <QDialog>
#include <QPointer>

class AuthManager;
class AvatarView;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The account sheet: the signed-in user with "Sign Out", a progress state while a sign-in
// runs, or "Not signed in" with the last sign-in error. It follows AuthManager live.
class UserAccountView : public QDialog
{
    Q_OBJECT
public:
    enum class State { signedIn, loading, signedOut };
    explicit UserAccountView(AuthManager *authManager, QWidget *parent = nullptr);

    State state() const;
    QLabel *nameLabel() const { return m_name; }
    QLabel *emailLabel() const { return m_email; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *signOutButton() const { return m_signOut; }
    QToolButton *closeButton() const { return m_close; }
    AvatarView *avatar() const { return m_avatar; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QPointer<AuthManager> m_auth;
    QStackedWidget *m_stack;
    QWidget *m_signedIn;
    QWidget *m_loading;
    QWidget *m_signedOut;
    AvatarView *m_avatar;
    QLabel *m_name;
    QLabel *m_email;
    QLabel *m_error;
    QPushButton *m_signOut;
    QToolButton *m_close;
};
