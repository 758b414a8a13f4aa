/*
 * Builds the toolbar's account item as a stacked layout with two pages: a clickable row holding
 * avatar and name, and a sign-in tool button. refresh picks the page from AuthManager's
 * authenticated flag and current user, and reruns on each of the manager's three change signals. A
 * left-button release on the row, caught by the event filter installed on it, emits
 * showUserAccountSheet, and a click on the button emits showSignInSheet. The widget's width is
 * pinned to the shown page's size hint, so the item grows and shrinks with what it shows.
 */
#include "accounts/UserAccountToolbarButton.h"
#include "platform/OutsideText.h"

#include "accounts/AccountAvatar.h"
#include "accounts/AuthManager.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QToolButton>

UserAccountToolbarButton::UserAccountToolbarButton(AuthManager *authManager, QWidget *parent)
    : QWidget(parent), m_auth(authManager)
{
    setObjectName(QStringLiteral("accountToolbarItem"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_userRow = new QWidget(this);
    m_userRow->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(m_userRow);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    m_avatar = new AvatarView(AvatarView::Variant::toolbar, m_userRow);
    m_name = new QLabel(m_userRow);
    OutsideText::showPlain(m_name); // the name the account's token gives
    QFont font = m_name->font();
    font.setPixelSize(13);
    m_name->setFont(font);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    // The row is a plain widget with no click signal, so its mouse releases are caught in
    // eventFilter.
    m_userRow->installEventFilter(this);

    m_signInButton = new QToolButton(this);
    m_signInButton->setAutoRaise(true);
    m_signInButton->setIcon(accountSymbol(QStringLiteral("person.circle"), palette().color(QPalette::WindowText), 16));
    m_signInButton->setIconSize(QSize(16, 16));
    m_signInButton->setToolTip(QStringLiteral("Sign In"));
    m_signInButton->setAccessibleName(QStringLiteral("Sign In"));
    connect(m_signInButton, &QToolButton::clicked, this, &UserAccountToolbarButton::showSignInSheet);

    m_stack->addWidget(m_userRow);
    m_stack->addWidget(m_signInButton);

    // Without a manager no signal is connected, and refresh leaves the item on an enabled sign-in
    // button.
    if (m_auth) {
        connect(m_auth, &AuthManager::isAuthenticatedChanged, this, &UserAccountToolbarButton::refresh);
        connect(m_auth, &AuthManager::currentUserChanged, this, &UserAccountToolbarButton::refresh);
        connect(m_auth, &AuthManager::isLoadingChanged, this, &UserAccountToolbarButton::refresh);
    }
    refresh();
}

bool UserAccountToolbarButton::showsUser() const
{
    return m_stack->currentWidget() == m_userRow;
}

void UserAccountToolbarButton::refresh()
{
    // Both checks are needed: an authenticated manager with no user record still shows the sign-in
    // button, because the user is dereferenced right below.
    const bool signedIn = m_auth && m_auth->isAuthenticated() && m_auth->currentUser();
    if (signedIn) {
        const GoogleUser user = *m_auth->currentUser();
        m_avatar->setUser(user);
        // The label passes a limit of 60 to oneLine, while the tooltip passes none, so hovering
        // can show more of the name than the label.
        m_name->setText(OutsideText::oneLine(user.displayText(), 60));
        m_userRow->setToolTip(OutsideText::toolTip(OutsideText::oneLine(user.displayText())));
        m_stack->setCurrentWidget(m_userRow);
    } else {
        // The button is disabled only while the manager reports loading, and is enabled again on
        // the next isLoadingChanged.
        m_signInButton->setEnabled(!(m_auth && m_auth->isLoading()));
        m_stack->setCurrentWidget(m_signInButton);
    }
    // The item is as wide as what it shows now.
    setFixedWidth(m_stack->currentWidget()->sizeHint().width());
}

bool UserAccountToolbarButton::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release on the row counts, and returning true stops it there; every other
    // event goes on to QWidget's filter.
    if (watched == m_userRow && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        emit showUserAccountSheet();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
