/*
 * Builds the Accounts settings tab as a two-page stack: a signed-in page with avatar, name, email
 * and a Logout button, and a page with a sign-in message. refresh picks the page from the auth
 * manager's state. It runs once at the end of construction and again whenever the manager signals
 * an authentication or user change. Logout only asks the manager to sign out, and the page switch
 * then arrives through those same signals.
 */
#include "accounts/AccountsSettingsView.h"
#include "platform/OutsideText.h"

#include "accounts/AccountAvatar.h"
#include "accounts/AuthManager.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

AccountsSettingsView::AccountsSettingsView(AuthManager *authManager, QWidget *parent)
    : QWidget(parent), m_auth(authManager ? authManager : AuthManager::shared())
{
    m_stack = new QStackedLayout(this);

    m_signedIn = new QWidget(this);
    auto *column = new QVBoxLayout(m_signedIn);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto *card = new QFrame(m_signedIn);
    card->setObjectName(QStringLiteral("profileCard"));
    card->setStyleSheet(QStringLiteral("#profileCard { background: palette(base); border: 1px solid rgba(0,0,0,0.1);"
                                       " border-radius: 14px; }"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    m_avatar = new AvatarView(AvatarView::Variant::accountsTab, card);
    row->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_name = new QLabel(card);
    // Name and email come from the signed-in account, so both labels go through OutsideText here,
    // and refresh also passes their texts through oneLine.
    OutsideText::showPlain(m_name);
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(16);
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    m_email = new QLabel(card);
    OutsideText::showPlain(m_email);
    QFont emailFont = m_email->font();
    emailFont.setPixelSize(13);
    m_email->setFont(emailFont);
    m_email->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_name);
    texts->addWidget(m_email);
    row->addLayout(texts);
    row->addStretch(1);
    auto *chevron = new QLabel(card);
    chevron->setPixmap(accountSymbol(QStringLiteral("chevron.right"), palette().color(QPalette::PlaceholderText), 14)
                           .pixmap(14, 14));
    row->addWidget(chevron);
    column->addWidget(card);

    m_logout = new QPushButton(QStringLiteral("Logout"), m_signedIn);
    m_logout->setFlat(true);
    m_logout->setCursor(Qt::PointingHandCursor);
    m_logout->setStyleSheet(QStringLiteral("QPushButton { color: #d70015; border: none; font-size: 13px;"
                                           " padding: 2px 0 8px 0; text-align: left; }"));
    auto *logoutRow = new QHBoxLayout;
    logoutRow->setContentsMargins(16, 2, 16, 2);
    logoutRow->addWidget(m_logout);
    logoutRow->addStretch(1);
    column->addLayout(logoutRow);
    column->addStretch(1);
    connect(m_logout, &QPushButton::clicked, this, [this]() {
        if (m_auth)
            m_auth->signOut();
    });

    m_signedOutText = new QLabel(QStringLiteral("Please sign in to view account settings"), this);
    QFont outFont = m_signedOutText->font();
    outFont.setPixelSize(14);
    m_signedOutText->setFont(outFont);
    m_signedOutText->setForegroundRole(QPalette::PlaceholderText);
    m_signedOutText->setAlignment(Qt::AlignCenter);

    // The signed-in page is added first, so the stack shows it until refresh below picks the right
    // page.
    m_stack->addWidget(m_signedIn);
    m_stack->addWidget(m_signedOutText);

    if (m_auth) {
        connect(m_auth, &AuthManager::isAuthenticatedChanged, this, &AccountsSettingsView::refresh);
        connect(m_auth, &AuthManager::currentUserChanged, this, &AccountsSettingsView::refresh);
    }
    refresh();
}

bool AccountsSettingsView::showsUser() const
{
    return m_stack->currentWidget() == m_signedIn;
}

void AccountsSettingsView::refresh()
{
    // All three conditions must hold. An authenticated manager with no current user still gets the
    // signed-out message.
    if (m_auth && m_auth->isAuthenticated() && m_auth->currentUser()) {
        const GoogleUser user = *m_auth->currentUser();
        // The avatar refetches its picture only when the picture address differs from the one it
        // already has, so repeated refreshes for the same user keep the loaded picture.
        m_avatar->setUser(user);
        m_name->setText(OutsideText::oneLine(user.displayText()));
        m_email->setText(OutsideText::oneLine(user.email));
        m_stack->setCurrentWidget(m_signedIn);
    } else {
        m_stack->setCurrentWidget(m_signedOutText);
    }
}
