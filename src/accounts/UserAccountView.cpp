/*
 * Builds the account dialog as a stacked widget of three pages (signed in, signing in, signed out)
 * plus a close button floated over the top-right corner outside the layout. refresh chooses the
 * page from AuthManager: a current user wins, then a running load, and otherwise the signed-out
 * page shows the manager's last error, if there is one. It runs once at construction and again on
 * each of four AuthManager signals. state reports which page is current by comparing widgets. Sign
 * Out asks the manager to sign out and then accepts the dialog, while the close button rejects it.
 */
#include "accounts/UserAccountView.h"
#include "platform/OutsideText.h"

#include "accounts/AccountAvatar.h"
#include "accounts/AuthManager.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Makes a centred label with the given pixel size and weight. Most callers pass an empty text and
// let refresh fill it in later.
QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    OutsideText::showPlain(result); // names, addresses and server errors
    QFont font = result->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    result->setFont(font);
    result->setAlignment(Qt::AlignCenter);
    return result;
}
} // namespace

UserAccountView::UserAccountView(AuthManager *authManager, QWidget *parent) : QDialog(parent), m_auth(authManager)
{
    setWindowTitle(QStringLiteral("Account"));
    // Window-modal: it blocks input only to its parent window, not to the whole application.
    setWindowModality(Qt::WindowModal);
    // The width is fixed while the height has only a floor, so the tallest page sets how far the
    // dialog grows.
    setFixedWidth(440);
    setMinimumHeight(320);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    // Signed in.
    m_signedIn = new QWidget(m_stack);
    auto *column = new QVBoxLayout(m_signedIn);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(16);
    m_avatar = new AvatarView(AvatarView::Variant::accountSheet, m_signedIn);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_name = label(QString(), 20, QFont::DemiBold, m_signedIn);
    m_email = label(QString(), 13, QFont::Normal, m_signedIn);
    m_email->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_name);
    texts->addWidget(m_email);
    column->addLayout(texts);
    column->addStretch(1);
    m_signOut = new QPushButton(QStringLiteral("Sign Out"), m_signedIn);
    m_signOut->setDefault(true);
    m_signOut->setMinimumHeight(32);
    m_signOut->setMinimumWidth(140);
    column->addWidget(m_signOut, 0, Qt::AlignHCenter);
    // accept runs whether or not the manager still exists, so the button always closes the dialog.
    connect(m_signOut, &QPushButton::clicked, this, [this]() {
        if (m_auth)
            m_auth->signOut();
        accept();
    });

    // Signing in.
    m_loading = new QWidget(m_stack);
    auto *loading = new QVBoxLayout(m_loading);
    loading->setSpacing(16);
    loading->addStretch(1);
    auto *progress = new QProgressBar(m_loading);
    // A range of 0 to 0 turns the bar into a busy indicator with no value.
    progress->setRange(0, 0);
    progress->setMaximumWidth(160);
    progress->setTextVisible(false);
    loading->addWidget(progress, 0, Qt::AlignHCenter);
    auto *signingIn = label(QStringLiteral("Signing in..."), 13, QFont::Normal, m_loading);
    signingIn->setForegroundRole(QPalette::PlaceholderText);
    loading->addWidget(signingIn);
    loading->addStretch(1);

    // Signed out.
    m_signedOut = new QWidget(m_stack);
    auto *out = new QVBoxLayout(m_signedOut);
    out->setSpacing(16);
    out->addStretch(1);
    auto *person = new QLabel(m_signedOut);
    person->setPixmap(accountSymbol(QStringLiteral("person.circle"), palette().color(QPalette::PlaceholderText), 60)
                          .pixmap(60, 60));
    person->setAlignment(Qt::AlignCenter);
    out->addWidget(person);
    out->addWidget(label(QStringLiteral("Not signed in"), 16, QFont::Medium, m_signedOut));
    // Empty until refresh finds an error, and hidden when there is none.
    m_error = label(QString(), 11, QFont::Normal, m_signedOut);
    m_error->setStyleSheet(QStringLiteral("color: #d70015;"));
    m_error->setWordWrap(true);
    out->addWidget(m_error);
    out->addStretch(1);

    // state and refresh compare widgets rather than indexes, so the order of these pages does not
    // matter to them.
    m_stack->addWidget(m_signedIn);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_signedOut);

    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIcon(accountSymbol(QStringLiteral("xmark.circle.fill"), QColor(140, 140, 145), 20));
    m_close->setIconSize(QSize(20, 20));
    m_close->setToolTip(QStringLiteral("Close"));
    // Its size is fixed to its size hint, so resizeEvent can place it using that same hint.
    m_close->setFixedSize(m_close->sizeHint());
    // The close button is a child of the dialog but sits in no layout: resizeEvent alone positions
    // it.
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);

    // With no manager, refresh always lands on the signed-out page with the error hidden.
    if (m_auth) {
        connect(m_auth, &AuthManager::currentUserChanged, this, &UserAccountView::refresh);
        connect(m_auth, &AuthManager::isLoadingChanged, this, &UserAccountView::refresh);
        connect(m_auth, &AuthManager::isAuthenticatedChanged, this, &UserAccountView::refresh);
        connect(m_auth, &AuthManager::errorMessageChanged, this, &UserAccountView::refresh);
    }
    refresh();
}

UserAccountView::State UserAccountView::state() const
{
    if (m_stack->currentWidget() == m_signedIn)
        return State::signedIn;
    return m_stack->currentWidget() == m_loading ? State::loading : State::signedOut;
}

void UserAccountView::refresh()
{
    // A present user decides the page even while a load runs. Unlike the toolbar item,
    // isAuthenticated is not consulted here.
    const auto user = m_auth ? m_auth->currentUser() : std::nullopt;
    if (user) {
        m_avatar->setUser(user);
        m_name->setText(OutsideText::oneLine(user->displayText()));
        m_email->setText(OutsideText::oneLine(user->email));
        m_stack->setCurrentWidget(m_signedIn);
    } else if (m_auth && m_auth->isLoading()) {
        m_stack->setCurrentWidget(m_loading);
    } else {
        // The label's visibility follows whether the optional holds a value, so an error that is
        // an empty string still leaves the empty label shown.
        const auto message = m_auth ? m_auth->errorMessage() : std::nullopt;
        m_error->setText(message.value_or(QString()));
        m_error->setVisible(message.has_value());
        m_stack->setCurrentWidget(m_signedOut);
    }
}

void UserAccountView::resizeEvent(QResizeEvent *event)
{
    // The base handling runs first. The button then sits 12 pixels in from the top and right
    // edges; for example, at a width of 440 and a hint 28 wide it moves to x 400. raise keeps it
    // above the stack.
    QDialog::resizeEvent(event);
    m_close->move(width() - m_close->sizeHint().width() - 12, 12);
    m_close->raise();
}
