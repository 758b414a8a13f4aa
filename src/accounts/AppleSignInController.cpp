/*
 * Runs Apple sign-in in a dialog whose web view uses a profile of its own. A page subclass passes
 * every main-frame navigation to handleRedirect. That method lets ordinary pages load but catches
 * the one whose scheme, host, port and path match the redirect address. It reads the answer's
 * fields, checks the state, and emits authorized, failed or cancelled. m_finished limits the
 * outcome to at most one signal, whether the redirect or closing the dialog comes first. start
 * shows the dialog and loads the authorization page.
 */
#include "accounts/AppleSignInController.h"

#include "platform/ConsoleLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {
// Hands every navigation to the controller before it happens.
class RedirectWatchingPage : public QWebEnginePage
{
public:
    RedirectWatchingPage(QWebEngineProfile *profile, AppleSignInController *controller)
        : QWebEnginePage(profile, controller), m_controller(controller)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // Returning false stops the redirect address from loading, so the page never requests it.
        // Subframe navigations always proceed.
        if (isMainFrame && m_controller->handleRedirect(url))
            return false;
        return true;
    }

private:
    AppleSignInController *m_controller;
};

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

AppleSignInController::AppleSignInController(const QUrl &authorizationURL, const QString &redirectURI,
                                             const QString &state, QWidget *parent)
    : QDialog(parent), m_authorizationURL(authorizationURL), m_redirect(redirectURI), m_state(state)
{
    setWindowTitle(QStringLiteral("Sign in with Apple"));
    setWindowModality(Qt::WindowModal);
    resize(520, 640);
    // A profile of its own that keeps nothing on disk.
    m_profile = new QWebEngineProfile(this);
    m_view = new QWebEngineView(this);
    m_view->setPage(new RedirectWatchingPage(m_profile, this));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

AppleSignInController::~AppleSignInController()
{
    // The page goes before its profile.
    QWebEnginePage *page = m_view->page();
    // QObject children are deleted in creation order, and the profile was created first. Deleting
    // view and page here keeps the profile alive until both are gone.
    delete m_view;
    delete page;
}

void AppleSignInController::start()
{
    show();
    m_view->load(m_authorizationURL);
}

bool AppleSignInController::handleRedirect(const QUrl &url)
{
    if (url.scheme() != m_redirect.scheme() || url.host() != m_redirect.host() || url.port() != m_redirect.port()
        || url.path() != m_redirect.path())
        return false;
    // After a first result, later matching redirects are still blocked but produce no signal.
    if (m_finished)
        return true;
    m_finished = true;
    // Fragment and query items are merged, so the answer is read whichever part carries it.
    // Fragment items come first, so on a duplicate name queryItemValue returns the fragment's
    // value.
    QUrlQuery items(url.fragment(QUrl::FullyEncoded));
    for (const auto &item : QUrlQuery(url).queryItems(QUrl::FullyEncoded))
        items.addQueryItem(item.first, item.second);
    auto value = [&items](const char *name) {
        return items.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };
    // Hiding is queued to the event loop, so the signals below are emitted before the dialog
    // hides.
    QTimer::singleShot(0, this, &QDialog::hide);
    // The state is checked before any other field; a mismatch fails even an otherwise valid
    // answer.
    if (value("state") != m_state) {
        consoleLog(QStringLiteral("🍎 ❌ The Apple redirect's state does not match this sign-in; refused"),
                   QStringLiteral("AuthManager"));
        emit failed(QStringLiteral("The answer did not belong to this sign-in"));
        return true;
    }
    if (!value("error").isEmpty()) {
        // The user-cancel error code becomes cancelled; any other error text is passed on to
        // failed.
        if (value("error") == QLatin1String("user_cancelled_authorize"))
            emit cancelled();
        else
            emit failed(value("error"));
        return true;
    }
    Credential credential;
    credential.identityToken = value("id_token");
    // An empty code becomes nullopt, while the identity token is stored as is, even when empty.
    credential.authorizationCode = nonEmpty(value("code"));
    // A missing or malformed "user" field gives an empty object, so both names stay nullopt.
    const QJsonObject name = QJsonDocument::fromJson(value("user").toUtf8())
                                 .object()
                                 .value(QStringLiteral("name"))
                                 .toObject();
    credential.givenName = nonEmpty(name.value(QStringLiteral("firstName")).toString());
    credential.familyName = nonEmpty(name.value(QStringLiteral("lastName")).toString());
    emit authorized(credential);
    return true;
}

void AppleSignInController::reject()
{
    // Escape and the window's close button both come here. It counts as a cancel only when no
    // redirect result has been reported.
    QDialog::reject();
    if (!m_finished) {
        m_finished = true;
        emit cancelled();
    }
}
