#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class AuthManager;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The sign-in sheet: Apple, Google, Microsoft and GitHub buttons and an e-mail form that asks
// for a sign-in link, then a check-your-email screen. It starts the flows on AuthManager,
// shows their failures, and closes once a user is signed in. Closing it ends a sign-in that
// still waits for the browser. On a screen too short for it, it fits the screen and its
// content scrolls.
class SignInSheet : public QDialog
{
    Q_OBJECT
public:
    explicit SignInSheet(AuthManager *authManager, QWidget *parent = nullptr);

    // Address tests on the text as typed (trimmed of spaces and tabs).
    static QString trimmedAddress(const QString &text);
    static bool isValidEmail(const QString &text);
    static bool isGmailAddress(const QString &text);
    static bool isOutlookAddress(const QString &text);
    static bool isYahooAddress(const QString &text);

    // View state, for the main window and tests.
    bool emailSent() const { return m_emailSent; }
    QString errorMessage() const { return m_errorMessage; }
    bool isAuthenticatingGoogle() const { return m_google; }
    bool isAuthenticatingAzure() const { return m_azure; }
    bool isAuthenticatingApple() const { return m_apple; }
    bool isAuthenticatingGitHub() const { return m_github; }
    bool isSendingMagicLink() const { return m_sending; }

    QPushButton *appleButton() const { return m_appleButton; }
    QPushButton *googleButton() const { return m_googleButton; }
    QPushButton *azureButton() const { return m_azureButton; }
    QPushButton *githubButton() const { return m_githubButton; }
    QPushButton *submitButton() const { return m_submit; }
    QLineEdit *emailField() const { return m_emailField; }
    QLabel *emailHint() const { return m_emailHint; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QLabel *sentToLabel() const { return m_sentTo; }
    QPushButton *gmailButton() const { return m_gmail; }
    QPushButton *outlookButton() const { return m_outlook; }
    QPushButton *yahooButton() const { return m_yahoo; }
    QPushButton *differentEmailButton() const { return m_different; }

    void submitEmailSignIn();

protected:
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildProviderList();
    QWidget *buildCheckEmail();
    void startProvider(int which);
    void setError(const QString &message);
    void refresh();
    void followLoading(bool loading);
    // The sheet's height: that of the screen shown, made to fit the screen (the rest scrolls).
    void fitScreen();
    void placeCloseButton();

    static constexpr int sheetWidth = 560;

    QPointer<AuthManager> m_auth;
    QString m_email;
    bool m_emailSent = false;
    bool m_sending = false;
    bool m_google = false;
    bool m_azure = false;
    bool m_apple = false;
    bool m_github = false;
    QString m_errorMessage;

    QScrollArea *m_scroll;
    QWidget *m_content;
    QWidget *m_providerList;
    QWidget *m_checkEmail;
    QPushButton *m_appleButton;
    QPushButton *m_googleButton;
    QPushButton *m_azureButton;
    QPushButton *m_githubButton;
    QLineEdit *m_emailField;
    QPushButton *m_submit;
    QLabel *m_errorLabel;
    QLabel *m_emailHint = nullptr;
    bool m_emailHintWanted = false;
    QLabel *m_sentTo;
    QPushButton *m_gmail;
    QPushButton *m_outlook;
    QPushButton *m_yahoo;
    QPushButton *m_different;
};
