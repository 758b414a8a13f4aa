/*
 * Shows the modal sign-in dialog with two pages: one of provider buttons and an e-mail field, and
 * one that asks the user to check their mail after a magic link went out. A click raises a flag
 * for the running sign-in (m_apple, m_google, m_azure, m_github) or m_sending, then calls the
 * AuthManager. The manager's callbacks and its isLoadingChanged signal later clear those flags or
 * set m_errorMessage. Every change ends in refresh, which rebuilds texts, icons, enabled states,
 * hint, error and page visibility from these fields and then sizes the sheet to its content.
 */
#include "accounts/SignInSheet.h"
#include "platform/OutsideText.h"

#include "accounts/AccountAvatar.h"
#include "accounts/AuthManager.h"
#include "platform/ConsoleLog.h"
#include "platform/ScreenFit.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The values are the button indexes of buildProviderList, which startProvider receives, and they
// give the order of the icon list in refresh.
enum Provider { apple, google, azure, github };

// Every label goes through OutsideText::showPlain and is centred and word-wrapped. An empty color
// keeps the style's own color.
QLabel *text(const QString &value, int pixelSize, QFont::Weight weight, const QString &color, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    OutsideText::showPlain(label); // server errors and the typed address among them
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (!color.isEmpty())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return label;
}

QPushButton *outlinedButton(const QString &label, const QIcon &icon, QWidget *parent, const QString &color = QStringLiteral("black"),
                            const QString &border = QStringLiteral("#d1d1d6"), int borderWidth = 1)
{
    auto *button = new QPushButton(icon, label, parent);
    button->setIconSize(QSize(20, 20));
    button->setMinimumHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    // arg(color, border) fills %1 and %2, and the later arg(borderWidth) fills %3, so the defaults
    // give a 1px border in the default border color with black text.
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: %3px solid %2;"
                                         " border-radius: 8px; font-size: 14px; font-weight: 500; padding: 0 12px; }"
                                         "QPushButton:disabled { color: #8e8e93; }")
                              .arg(color, border)
                              .arg(borderWidth));
    return button;
}

void setOpacity(QWidget *widget, qreal opacity)
{
    // An existing opacity effect is reused, so repeated refresh calls change its value instead of
    // making a new effect each time.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

bool isSpace(QChar c)
{
    // Tabs and Unicode space separators count, such as the plain space and the no-break space.
    // Line breaks do not count, so they stay in the address and fail the check.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool allIn(const QString &text, const QString &extra, bool digits)
{
    // Only ASCII letters pass unconditionally, so an accented letter fails. Empty text passes, so
    // callers must test for emptiness themselves.
    for (const QChar c : text) {
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!letter && !(digits && digit) && !extra.contains(c))
            return false;
    }
    return true;
}
} // namespace

QString SignInSheet::trimmedAddress(const QString &text)
{
    int start = 0;
    int end = text.size();
    while (start < end && isSpace(text.at(start)))
        ++start;
    while (end > start && isSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// local@domain.tld: the local part of letters, digits and ._%+-, the domain of letters,
// digits, "." and "-", ending in a dot and two or more letters. Checked by hand in one pass
// over each part.
bool SignInSheet::isValidEmail(const QString &text)
{
    const QString address = trimmedAddress(text);
    // Exactly one @ is required, so section splits the address cleanly into the text before it and
    // the text after it.
    if (address.count(QLatin1Char('@')) != 1)
        return false;
    const QString local = address.section(QLatin1Char('@'), 0, 0);
    const QString domain = address.section(QLatin1Char('@'), 1);
    if (local.isEmpty() || !allIn(local, QStringLiteral("._%+-"), true))
        return false;
    if (!allIn(domain, QStringLiteral(".-"), true))
        return false;
    const int dot = domain.lastIndexOf(QLatin1Char('.'));
    if (dot < 1)
        return false;
    const QString tld = domain.mid(dot + 1);
    return tld.size() >= 2 && allIn(tld, QString(), false);
}

bool SignInSheet::isGmailAddress(const QString &text)
{
    // The address is trimmed and lowered first, so case does not matter; the same holds for the
    // Outlook and Yahoo tests below.
    return trimmedAddress(text).toLower().contains(QLatin1String("@gmail.com"));
}

bool SignInSheet::isOutlookAddress(const QString &text)
{
    const QString address = trimmedAddress(text).toLower();
    for (const char *domain : {"@outlook.com", "@hotmail.com", "@live.com", "@msn.com"})
        if (address.endsWith(QLatin1String(domain)))
            return true;
    return false;
}

bool SignInSheet::isYahooAddress(const QString &text)
{
    const QString address = trimmedAddress(text).toLower();
    for (const char *domain : {"@yahoo.com", "@ymail.com", "@rocketmail.com"})
        if (address.endsWith(QLatin1String(domain)))
            return true;
    return false;
}

SignInSheet::SignInSheet(AuthManager *authManager, QWidget *parent)
    : QDialog(parent), m_auth(authManager ? authManager : AuthManager::shared())
{
    setWindowTitle(QStringLiteral("Sign In"));
    // WindowModal blocks the parent window while the sheet is up, not the whole application.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);
    setObjectName(QStringLiteral("signInSheet"));
    setStyleSheet(QStringLiteral("#signInSheet, #signInContent, #signInViewport { background: white; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // One of the two screens shows; the sheet takes the height of that one, as far as the
    // screen has room, and the rest scrolls.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("signInScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setObjectName(QStringLiteral("signInViewport"));
    // Both pages sit in one column of m_content. refresh shows one and hides the other, and the
    // stretch keeps the shown page at the top.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("signInContent"));
    auto *pages = new QVBoxLayout(m_content);
    pages->setContentsMargins(0, 0, 0, 0);
    m_providerList = buildProviderList();
    m_checkEmail = buildCheckEmail();
    pages->addWidget(m_providerList);
    pages->addWidget(m_checkEmail);
    pages->addStretch(1);
    m_scroll->setWidget(m_content);
    layout->addWidget(m_scroll);
    // The vertical range changes when the content outgrows the viewport or fits again, which shows
    // or hides the scroll bar that placeCloseButton keeps the close button clear of.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SignInSheet::placeCloseButton);

    // The close button is a child of the dialog, not of its layout, so it floats over the content
    // where placeCloseButton puts it. placeCloseButton finds it again by its object name.
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setIcon(accountSymbol(QStringLiteral("xmark.circle.fill"), QColor(174, 174, 178), 20));
    close->setIconSize(QSize(20, 20));
    close->setToolTip(QStringLiteral("Close"));
    close->setFixedSize(close->sizeHint());
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    connect(m_auth, &AuthManager::isLoadingChanged, this, &SignInSheet::followLoading);
    // Any sign-in that ends signed in closes the sheet. This includes Apple, which has no callback
    // here, and GitHub, whose callback handles only failures.
    connect(m_auth, &AuthManager::isAuthenticatedChanged, this, [this](bool signedIn) {
        if (signedIn)
            accept();
    });
    // Return belongs to the e-mail field; no button of the sheet is a default button.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The first refresh sets every text, icon and enabled state, shows the provider page and sizes
    // the sheet.
    refresh();
}

QWidget *SignInSheet::buildProviderList()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(0);

    column->addWidget(text(QStringLiteral("Welcome"), 30, QFont::DemiBold, QStringLiteral("black"), page));
    column->addSpacing(8);
    column->addWidget(text(QStringLiteral("Sign in or create an account"), 16, QFont::Normal, QStringLiteral("#6e6e73"), page));
    column->addSpacing(32);

    m_appleButton = outlinedButton(QStringLiteral("Continue with Apple"), accountSymbol(QStringLiteral("apple.logo"), Qt::black, 18), page);
    m_googleButton = outlinedButton(QStringLiteral("Continue with Google"), providerBadge(QStringLiteral("G"), QColor(66, 133, 244), 20), page);
    m_azureButton = outlinedButton(QStringLiteral("Continue with Azure"), providerBadge(QStringLiteral("M"), QColor(0, 120, 212), 20), page);
    m_githubButton = outlinedButton(QStringLiteral("Continue with GitHub"), providerBadge(QStringLiteral("G"), QColor(36, 41, 47), 20), page);
    const QList<QPushButton *> buttons{m_appleButton, m_googleButton, m_azureButton, m_githubButton};
    for (int i = 0; i < buttons.size(); ++i) {
        column->addWidget(buttons.at(i));
        // Buttons are 16 apart, with 24 after the last one before the divider. The index i is the
        // Provider value that startProvider switches on.
        column->addSpacing(i + 1 < buttons.size() ? 16 : 24);
        connect(buttons.at(i), &QPushButton::clicked, this, [this, i]() { startProvider(i); });
    }

    auto *divider = new QHBoxLayout;
    divider->setSpacing(16);
    // Two lines, with "or" added after the first so that it sits between them; each line takes an
    // equal share of the width.
    for (int i = 0; i < 2; ++i) {
        auto *line = new QFrame(page);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: #d1d1d6;"));
        divider->addWidget(line, 1);
        if (i == 0)
            divider->addWidget(text(QStringLiteral("or"), 12, QFont::Normal, QStringLiteral("#6e6e73"), page));
    }
    column->addLayout(divider);
    column->addSpacing(24);

    auto *emailLabel = text(QStringLiteral("Email address"), 14, QFont::Medium, QStringLiteral("black"), page);
    emailLabel->setAlignment(Qt::AlignLeft);
    column->addWidget(emailLabel);
    column->addSpacing(8);
    m_emailField = new QLineEdit(page);
    m_emailField->setPlaceholderText(QStringLiteral("name@example.com"));
    m_emailField->setStyleSheet(QStringLiteral("QLineEdit { background: #f5f5f7; border: 1px solid #d1d1d6; border-radius: 8px;"
                                               " padding: 10px 12px; font-size: 14px; color: black; }"));
    column->addWidget(m_emailField);
    // An address that cannot be used is said beside the field once the user has finished
    // typing it (Return or leaving the field), not only by a button that stays disabled.
    m_emailHint = text(QStringLiteral("Please enter a valid email address"), 11, QFont::Normal, QStringLiteral("#d70015"), page);
    m_emailHint->setObjectName(QStringLiteral("emailHint"));
    m_emailHint->setAlignment(Qt::AlignLeft);
    m_emailHint->setVisible(false);
    column->addWidget(m_emailHint);
    connect(m_emailField, &QLineEdit::textChanged, this, [this](const QString &value) {
        m_email = value;
        // While the user types, the hint can only go away, once the field is empty or the address
        // is valid. It is raised only on editingFinished, so a half-typed address is not marked
        // wrong.
        if (trimmedAddress(value).isEmpty() || isValidEmail(value))
            m_emailHintWanted = false;
        refresh();
    });
    // editingFinished fires on Return and when the field loses focus. The hint is wanted for a
    // non-empty address that fails the check.
    connect(m_emailField, &QLineEdit::editingFinished, this, [this]() {
        m_emailHintWanted = !trimmedAddress(m_email).isEmpty() && !isValidEmail(m_email);
        refresh();
    });
    // Return also submits. submitEmailSignIn itself refuses an invalid address and raises the
    // hint.
    connect(m_emailField, &QLineEdit::returnPressed, this, &SignInSheet::submitEmailSignIn);
    column->addSpacing(16);

    m_submit = new QPushButton(page);
    m_submit->setMinimumHeight(44);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    m_submit->setIcon(accountSymbol(QStringLiteral("arrow.right"), Qt::white, 12));
    m_submit->setIconSize(QSize(12, 12));
    m_submit->setStyleSheet(QStringLiteral("QPushButton { background: black; color: white; border: none; border-radius: 8px;"
                                           " font-size: 16px; font-weight: 600; }"));
    connect(m_submit, &QPushButton::clicked, this, &SignInSheet::submitEmailSignIn);
    column->addWidget(m_submit);
    column->addSpacing(16);
    column->addWidget(text(QStringLiteral("We'll email you a magic link for a password-free sign in"), 11, QFont::Normal,
                           QStringLiteral("#6e6e73"), page));
    column->addSpacing(24);

    // The label starts empty, and refresh hides it while m_errorMessage is empty.
    m_errorLabel = text(QString(), 11, QFont::Normal, QStringLiteral("#d70015"), page);
    column->addWidget(m_errorLabel);
    column->addSpacing(16);

    auto *terms = new QHBoxLayout;
    terms->setSpacing(4);
    terms->addStretch(1);
    QLabel *agree = text(QStringLiteral("By continuing, you agree to our"), 11, QFont::Normal, QStringLiteral("#6e6e73"), page);
    agree->setWordWrap(false);
    terms->addWidget(agree);
    // "and" follows only the first link, which gives "Terms of Service and Privacy Policy".
    for (const QString &title : {QStringLiteral("Terms of Service"), QStringLiteral("Privacy Policy")}) {
        auto *link = new QPushButton(title, page);
        link->setFlat(true);
        link->setStyleSheet(QStringLiteral("QPushButton { border: none; color: black; font-size: 11px; padding: 0; }"));
        terms->addWidget(link);
        if (title.startsWith(QLatin1String("Terms")))
            terms->addWidget(text(QStringLiteral("and"), 11, QFont::Normal, QStringLiteral("#6e6e73"), page));
    }
    terms->addStretch(1);
    column->addLayout(terms);
    return page;
}

QWidget *SignInSheet::buildCheckEmail()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(0);
    auto *icon = new QLabel(page);
    icon->setFixedSize(64, 64);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: rgba(0,122,255,0.1); border-radius: 32px;"));
    icon->setPixmap(accountSymbol(QStringLiteral("envelope.fill"), QColor(0, 122, 255), 32).pixmap(32, 32));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(text(QStringLiteral("Check your email"), 30, QFont::DemiBold, QStringLiteral("black"), page));
    column->addSpacing(8);
    column->addWidget(text(QStringLiteral("We've sent a sign-in link to"), 16, QFont::Normal, QStringLiteral("#6e6e73"), page));
    column->addSpacing(8);
    m_sentTo = text(QString(), 16, QFont::Medium, QStringLiteral("black"), page);
    // The address is plain text, so it is shown as the user typed it and never read as markup.
    m_sentTo->setTextFormat(Qt::PlainText);
    column->addWidget(m_sentTo);
    column->addSpacing(16);
    column->addWidget(text(QStringLiteral("Click the link in the email to sign in. The link will expire in 15 minutes."), 16,
                           QFont::Normal, QStringLiteral("#6e6e73"), page));
    column->addSpacing(16);

    const QString link = QStringLiteral("#0068da");
    // The lambda captures page, column and link by reference and runs only inside this function.
    // Each button's own slot keeps just its address, by copy.
    auto mailbox = [&](const QString &label, const QIcon &mark, const QString &address) {
        QPushButton *button = outlinedButton(label, mark, page, link, link, 2);
        column->addWidget(button);
        column->addSpacing(16);
        connect(button, &QPushButton::clicked, this, [this, address]() {
            // StrictMode refuses a malformed address, and the click then does nothing, just as it
            // does without a manager.
            const QUrl url(address, QUrl::StrictMode);
            if (url.isValid() && m_auth)
                m_auth->openURL(url);
        });
        return button;
    };
    m_gmail = mailbox(QStringLiteral("Check your Gmail inbox"), providerBadge(QStringLiteral("G"), QColor(66, 133, 244), 20),
                      QStringLiteral("https://mail.google.com/mail/u/0/#inbox"));
    m_outlook = mailbox(QStringLiteral("Check your Outlook inbox"), accountSymbol(QStringLiteral("envelope.fill"), QColor(link), 16),
                        QStringLiteral("https://outlook.live.com/mail/0/inbox"));
    m_yahoo = mailbox(QStringLiteral("Check your Yahoo Mail inbox"), providerBadge(QStringLiteral("Y"), QColor(96, 1, 210), 20),
                      QStringLiteral("https://mail.yahoo.com/"));
    m_different = outlinedButton(QStringLiteral("Use a different email"), QIcon(), page);
    column->addWidget(m_different);
    connect(m_different, &QPushButton::clicked, this, [this]() {
        // m_emailSent is cleared first, so the refresh that textChanged sends when the field is
        // cleared already shows the provider page. m_email is then cleared here as well, and
        // refresh runs once more.
        m_emailSent = false;
        m_emailField->clear();
        m_email.clear();
        refresh();
    });
    return page;
}

void SignInSheet::setError(const QString &message)
{
    // Every error goes through refresh, which shows the label only while the text is not empty; an
    // empty text hides it.
    m_errorMessage = message;
    refresh();
}

void SignInSheet::startProvider(int which)
{
    if (!m_auth)
        return;
    // The sheet may be closed and deleted before an answer comes, so the callbacks reach it only
    // through this guarded pointer and skip it when the pointer is null.
    const QPointer<SignInSheet> self(this);
    switch (which) {
    case apple:
        // The flag is raised and the view refreshed before the manager is called, so the button
        // reads "Signing in..." and the others are disabled even if the answer comes within the
        // call. Apple has no callback; its end and any failure come through followLoading.
        m_apple = true;
        m_errorMessage.clear();
        refresh();
        m_auth->signInWithApple();
        break;
    case google:
    case azure: {
        (which == google ? m_google : m_azure) = true;
        m_errorMessage.clear();
        refresh();
        const bool isGoogle = which == google;
        m_auth->signInWithProvider(isGoogle ? OAuthProvider::google : OAuthProvider::azure,
                                   [self, isGoogle](std::optional<AuthError> error) {
                                       if (error) {
                                           const QString description = error->localizedDescription();
                                           // The failure is logged even when the sheet is gone;
                                           // only the shown message needs the sheet.
                                           consoleLog((isGoogle ? QStringLiteral("Google sign in error: ")
                                                                : QStringLiteral("Azure sign in error: "))
                                                      + description);
                                           if (self)
                                               self->setError((isGoogle ? QStringLiteral("Failed to sign in with Google: ")
                                                                        : QStringLiteral("Failed to sign in with Azure: "))
                                                              + description);
                                           return;
                                       }
                                       if (self)
                                           self->accept();
                                   });
        break;
    }
    case github:
        m_github = true;
        m_errorMessage.clear();
        refresh();
        m_auth->signInWithGitHub([self](std::optional<AuthError> error) {
            if (!error || !self)
                return;
            // GitHub clears its own flag on failure, before the error is shown.
            self->m_github = false;
            self->setError(QStringLiteral("Failed to sign in with GitHub: ") + error->localizedDescription());
        });
        break;
    }
}

void SignInSheet::submitEmailSignIn()
{
    // Nothing is sent while a send or any provider sign-in is running. This also covers Return
    // pressed while the button is disabled.
    if (m_sending || m_google || m_azure || m_apple || m_github || !m_auth)
        return;
    const QString address = trimmedAddress(m_email);
    if (address.isEmpty() || !isValidEmail(address)) {
        // Said once: beside the field for a wrong address, below the form for none.
        if (address.isEmpty()) {
            setError(QStringLiteral("Please enter a valid email address"));
        } else {
            m_emailHintWanted = true;
            // The empty text clears any message left below the form, so only the hint speaks.
            setError(QString());
        }
        return;
    }
    // m_sending is raised before the call and lowered in both branches of the callback. While it
    // is up, the button reads "Sending..." and is disabled.
    m_sending = true;
    m_errorMessage.clear();
    refresh();
    const QPointer<SignInSheet> self(this);
    m_auth->sendMagicLink(address, [self](std::optional<AuthError> error) {
        if (error) {
            const QString description = error->localizedDescription();
            consoleLog(QStringLiteral("Magic link error: ") + description);
            if (!self)
                return;
            // Without an answer the link may have been sent: said as such, not as a failure.
            self->m_errorMessage = error->isOutcomeUnknown() ? description
                                                             : QStringLiteral("Failed to send magic link: ") + description;
            self->m_sending = false;
            self->refresh();
            return;
        }
        if (!self)
            return;
        // Success switches to the check-email page, where refresh shows the inbox buttons that
        // match the address.
        self->m_emailSent = true;
        self->m_sending = false;
        self->refresh();
    });
}

void SignInSheet::followLoading(bool loading)
{
    // Sign in with Apple reports only through the account manager: a failure is said here, as
    // the other ways say theirs.
    if (m_apple && !loading && m_auth && m_auth->errorMessage())
        m_errorMessage = *m_auth->errorMessage();
    // Only the first raised flag, in the order Azure, Google, Apple, GitHub, follows the manager:
    // it stays up while loading is true and drops when loading ends. The Apple error above is read
    // before this point, while m_apple still shows that an Apple sign-in ran.
    for (bool *flag : {&m_azure, &m_google, &m_apple, &m_github}) {
        if (*flag) {
            *flag = loading;
            break;
        }
    }
    refresh();
}

void SignInSheet::refresh()
{
    const bool any = m_google || m_azure || m_apple || m_github;
    struct Row
    {
        QPushButton *button;
        bool own;
        QString label;
        bool disabled;
    };
    // Apple and Google rows are disabled only while Google, Azure or Apple runs. Azure and GitHub
    // rows are disabled while any provider runs.
    const bool oauthOrApple = m_google || m_azure || m_apple;
    const QList<Row> rows{{m_appleButton, m_apple, QStringLiteral("Continue with Apple"), oauthOrApple},
                          {m_googleButton, m_google, QStringLiteral("Continue with Google"), oauthOrApple},
                          {m_azureButton, m_azure, QStringLiteral("Continue with Azure"), any},
                          {m_githubButton, m_github, QStringLiteral("Continue with GitHub"), any}};
    // The icons are built once, on the first refresh, and shared by every sheet. Their order
    // follows Provider, matching the rows.
    static const QList<QIcon> icons{accountSymbol(QStringLiteral("apple.logo"), Qt::black, 18),
                                    providerBadge(QStringLiteral("G"), QColor(66, 133, 244), 20),
                                    providerBadge(QStringLiteral("M"), QColor(0, 120, 212), 20),
                                    providerBadge(QStringLiteral("G"), QColor(36, 41, 47), 20)};
    static const QIcon spinner = accountSymbol(QStringLiteral("spinner"), Qt::black, 14);
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        // The row of the running sign-in shows "Signing in..." with a spinner at 0.7 opacity; the
        // other rows get back their own label and icon.
        row.button->setText(row.own ? QStringLiteral("Signing in...") : row.label);
        row.button->setIcon(row.own ? spinner : icons.at(i));
        row.button->setEnabled(!row.disabled);
        setOpacity(row.button, row.own ? 0.7 : 1.0);
    }
    // isValidEmail trims first, so surrounding blanks do not keep the button disabled.
    const bool valid = isValidEmail(m_email);
    m_submit->setText(m_sending ? QStringLiteral("Sending...") : QStringLiteral("Continue with Email"));
    m_submit->setIcon(m_sending ? accountSymbol(QStringLiteral("spinner"), Qt::white, 12)
                                : accountSymbol(QStringLiteral("arrow.right"), Qt::white, 12));
    m_submit->setEnabled(valid && !m_sending && !any);
    // The button is dimmed while the address is invalid or a send runs, but not while only a
    // provider sign-in disables it.
    setOpacity(m_submit, !valid || m_sending ? 0.7 : 1.0);
    // The hint shows only when all three hold: it was asked for, the address is still invalid, and
    // the provider page is in view.
    m_emailHint->setVisible(m_emailHintWanted && !valid && !m_emailSent);
    m_errorLabel->setText(m_errorMessage);
    m_errorLabel->setVisible(!m_errorMessage.isEmpty());

    // m_sentTo shows m_email as it was typed, before trimming.
    m_sentTo->setText(m_email);
    // Each inbox button shows only for a matching address, so for other domains none of them
    // shows.
    m_gmail->setVisible(isGmailAddress(m_email));
    m_outlook->setVisible(isOutlookAddress(m_email));
    m_yahoo->setVisible(isYahooAddress(m_email));
    m_providerList->setVisible(!m_emailSent);
    m_checkEmail->setVisible(m_emailSent);
    // Sizing runs on every refresh, because showing the other page or the error label changes the
    // content's height.
    fitScreen();
}

void SignInSheet::fitScreen()
{
    // The layout is invalidated first, so the hidden page and hidden labels no longer count in the
    // height asked for below.
    m_content->layout()->invalidate();
    // Word-wrapped labels make the height depend on the width, so the content is asked for its
    // height at the fixed sheetWidth when it supports height-for-width.
    const int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(sheetWidth) : m_content->sizeHint().height();
    // The wanted size passes through ScreenFit::fitted and is then raised to at least the dialog's
    // minimum height hint. Content taller than the sheet scrolls.
    resize(ScreenFit::fitted(this, QSize(sheetWidth, height)).expandedTo(QSize(sheetWidth, minimumSizeHint().height())));
}

void SignInSheet::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // Any hide, whether by accept, by reject or by the close button, cancels an authentication the
    // manager still reports as loading.
    if (m_auth && m_auth->isLoading())
        m_auth->cancelPendingAuthentication();
}

void SignInSheet::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The close button is placed again on every resize, because it keeps a fixed distance from the
    // right edge.
    placeCloseButton();
}

void SignInSheet::placeCloseButton()
{
    if (auto *close = findChild<QToolButton *>(QStringLiteral("closeButton"))) {
        // Clear of the scroll bar a short screen gives the sheet.
        const QScrollBar *bar = m_scroll->verticalScrollBar();
        // A maximum above 0 means the content is taller than the viewport and the bar shows, so
        // the button moves left by the bar's width. Otherwise it sits 12 pixels from the right
        // edge and the top.
        const int barWidth = bar->maximum() > 0 ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar) : 0;
        close->move(width() - close->width() - 12 - barWidth, 12);
        close->raise();
    }
}
