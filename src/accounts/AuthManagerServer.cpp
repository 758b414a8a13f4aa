// Sign-in through the account server: Sign in with Apple, GitHub, e-mailed sign-in links, and
// the answers that come back to the application as URLs.

#include "accounts/AuthManager.h"
#include "platform/NetworkRequests.h"
#include "platform/NetworkFailureText.h"
#include "platform/OutsideText.h"

#include "accounts/AppleSignInController.h"
#include "accounts/JWTClaims.h"
#include "platform/ConsoleLog.h"
#include "platform/Preferences.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace {
const QString kCategory = QStringLiteral("AuthManager");

// POSTs a JSON object to the account server on those terms; `done` gets the status
// (0 without a whole answer), the body and the finished reply (for what went wrong without one).
void postJson(NetworkRequests *network, const QUrl &url, const QJsonObject &body, const RequestTerms &terms,
              QObject *context,
              std::function<void(int, QByteArray, const QNetworkReply *)> done)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Sent once: a lost answer is a failure, never a second e-mail or session.
    QNetworkReply *reply = network->postOnce(request, QJsonDocument(body).toJson(QJsonDocument::Compact),
                                             terms);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done]() {
        reply->deleteLater();
        const NetworkAnswer answer = NetworkAnswer::of(reply);
        done(answer.status(), answer.isAnswer() ? reply->readAll() : QByteArray(), reply);
    });
}

// The error of a non-success answer: the server's "error" text, else what its status means.
AuthError serverError(int status, const QByteArray &body, int code)
{
    const QJsonValue text = QJsonDocument::fromJson(body).object().value(QStringLiteral("error"));
    if (text.isString())
        return AuthError::server(code < 0 ? status : code, text.toString());
    return AuthError::server(code < 0 ? status : code, AuthError::statusText(status));
}
} // namespace

// Sign in with Apple

void AuthManager::signInWithApple()
{
    setLoading(true);
    setErrorMessage(std::nullopt);
    const QString state = OAuthAuthorizationRequest::randomURLSafeText(24);
    QUrl url = m_settings.appleAuthorizationEndpoint;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), m_settings.appleClientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), m_settings.appleRedirectURI);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code id_token"));
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("name email"));
    query.addQueryItem(QStringLiteral("response_mode"), QStringLiteral("fragment"));
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("nonce"), OAuthAuthorizationRequest::randomURLSafeText(16));
    url.setQuery(query);

    if (m_appleController)
        m_appleController->deleteLater();
    QWidget *window = presentingWindow();
    AppleSignInController *controller =
        m_appleFactory ? m_appleFactory(url, m_settings.appleRedirectURI, state, window)
                       : new AppleSignInController(url, m_settings.appleRedirectURI, state, window);
    m_appleController = controller;
    connect(controller, &AppleSignInController::authorized, this,
            [this, controller](const AppleSignInController::Credential &credential) {
                if (m_appleController != controller)
                    return;
                m_appleController = nullptr;
                controller->deleteLater();
                if (credential.identityToken.isEmpty()) {
                    consoleLog(QStringLiteral("❌ Apple Sign In: no identity token"), kCategory);
                    setErrorMessage(QStringLiteral("Failed to fetch identity token"));
                    setLoading(false);
                    return;
                }
                completeAppleSignIn(credential.identityToken, credential.authorizationCode, credential.givenName,
                                    credential.familyName);
            });
    connect(controller, &AppleSignInController::cancelled, this, [this, controller]() {
        if (m_appleController != controller)
            return;
        m_appleController = nullptr;
        controller->deleteLater();
        setLoading(false);
    });
    connect(controller, &AppleSignInController::failed, this, [this, controller](const QString &description) {
        if (m_appleController != controller)
            return;
        m_appleController = nullptr;
        controller->deleteLater();
        const QString message = QStringLiteral("Apple Sign In failed: ") + OutsideText::oneLine(description);
        consoleLog(QStringLiteral("❌ ") + message, kCategory);
        setErrorMessage(message);
        setLoading(false);
    });
    controller->start();
}

void AuthManager::completeAppleSignIn(const QString &idToken, const std::optional<QString> &code,
                                      const std::optional<QString> &givenName, const std::optional<QString> &familyName)
{
    const QUrl url(m_settings.apiBaseURL + QStringLiteral("/api/auth/verify-apple"));
    auto fail = [this](const AuthError &error) {
        // The server's words are outside text: one line, of sane length.
        const QString message = QStringLiteral("Apple Sign In failed: ") + OutsideText::oneLine(error.localizedDescription());
        consoleLog(QStringLiteral("❌ ") + message, kCategory);
        setErrorMessage(message);
        setLoading(false);
    };
    if (!url.isValid()) {
        fail(AuthError(AuthError::Case::unknown));
        return;
    }
    QJsonObject body{{QStringLiteral("id_token"), idToken}};
    if (code)
        body.insert(QStringLiteral("code"), *code);
    QJsonObject name;
    if (givenName)
        name.insert(QStringLiteral("firstName"), *givenName);
    if (familyName)
        name.insert(QStringLiteral("lastName"), *familyName);
    if (!name.isEmpty())
        body.insert(QStringLiteral("user"), QJsonObject{{QStringLiteral("name"), name}});

    const quint64 generation = m_signInGeneration;
    postJson(m_network, url, body, requestTerms(generation), this,
             [this, generation, givenName, familyName, fail](int status, const QByteArray &answer,
                                                             const QNetworkReply *reply) {
                 if (generation != m_signInGeneration)
                     return;
                 if (status == 0) {
                     fail(AuthError::network(AuthError::transportText(reply)));
                     return;
                 }
                 const QJsonObject object = QJsonDocument::fromJson(answer).object();
                 if (status != 200) {
                     fail(serverError(status, answer, 0));
                     return;
                 }
                 const QJsonValue token = object.value(QStringLiteral("token"));
                 const QJsonValue email = object.value(QStringLiteral("email"));
                 if (!token.isString() || !email.isString()) {
                     fail(AuthError(AuthError::Case::unknown));
                     return;
                 }
                 std::optional<QString> displayName = JWTClaims::readJWTClaim(token.toString(), QStringLiteral("name"));
                 if (!displayName && (givenName || familyName))
                     displayName = (givenName.value_or(QString()) + QLatin1Char(' ') + familyName.value_or(QString()))
                                       .trimmed();
                 if (!displayName)
                     consoleLog(QStringLiteral("🍎 ⚠️ No name available from JWT or Apple"), kCategory);
                 finalizeJWTAuthentication(token.toString(), email.toString(), displayName,
                                           [this, generation, fail](std::optional<AuthError> error) {
                                               if (generation != m_signInGeneration)
                                                   return; // cancelled while the keyring answered
                                               if (error) {
                                                   fail(*error);
                                                   return;
                                               }
                                               Preferences::standard().setValue(providerKey, QStringLiteral("apple"));
                                           });
             });
}

// GitHub

void AuthManager::signInWithGitHub(Completion done)
{
    setLoading(true);
    setErrorMessage(std::nullopt);
    const QString state = OAuthAuthorizationRequest::randomURLSafeText(24);
    QUrl url = m_settings.githubAuthorizationEndpoint;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), m_settings.githubClientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), m_settings.apiBaseURL + QStringLiteral("/api/auth/verify-github"));
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("read:user user:email"));
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    if (!url.isValid() || url.host().isEmpty()) {
        setLoading(false);
        if (done)
            done(AuthError(AuthError::Case::unknown));
        return;
    }
    dropPendingAuthorization();
    resumePendingContinuation(std::nullopt, AuthError(AuthError::Case::unknown));
    m_pendingGitHubState = state;
    if (!m_openURL || !m_openURL(url)) {
        m_pendingGitHubState.reset();
        setLoading(false);
        if (done)
            done(AuthError::server(0, QStringLiteral("No web browser could be opened for sign-in")));
        return;
    }
    if (done)
        done(std::nullopt);
}

// E-mailed sign-in links

void AuthManager::sendMagicLink(const QString &email, Completion done)
{
    setLoading(true);
    setErrorMessage(std::nullopt);
    const QUrl url(m_settings.apiBaseURL + QStringLiteral("/api/auth/send-magic-link"));
    if (!url.isValid() || url.host().isEmpty()) {
        setLoading(false);
        if (done)
            done(AuthError(AuthError::Case::unknown));
        return;
    }
    // Remembered as it is sent: the server may send the link and its answer be lost, and the
    // link must work then. A request the server refused, or that never reached it, leaves what
    // was remembered before.
    const EmailLinkRequest request = rememberEmailLinkRequest(email);
    postJson(m_network, url, QJsonObject{{QStringLiteral("email"), email}}, requestTerms(m_signInGeneration), this,
             [this, request, done](int status, const QByteArray &answer, const QNetworkReply *reply) {
                 std::optional<AuthError> failure;
                 if (status == 0 && !NetworkFailureText::neverSent(reply))
                     failure = AuthError::outcomeUnknown(
                         QStringLiteral("The account server did not confirm that it sent the sign-in link (")
                         + AuthError::unansweredReason(reply)
                         + QStringLiteral("). A link may still arrive: check your e-mail and open it, or try again."));
                 else if (status == 0)
                     failure = AuthError::network(AuthError::transportText(reply));
                 else if (status != 200)
                     failure = serverError(status, answer, -1);
                 if (failure && !failure->isOutcomeUnknown())
                     forgetEmailLinkRequest(request);
                 setLoading(false);
                 if (failure) {
                     if (done)
                         done(failure);
                     return;
                 }
                 // A development server may answer with the link itself; it stays out of the log.
                 if (QJsonDocument::fromJson(answer).object().value(QStringLiteral("devLink")).isString())
                     consoleLog(QStringLiteral("🔗 Magic link sent! The server also returned a development link (not logged)"));
                 else
                     consoleLog(QStringLiteral("✅ Magic link sent to the address given (not logged)"));
                 if (done)
                     done(std::nullopt);
             });
}

void AuthManager::authenticateWithEmailLink(const QString &token, const QString &email, Completion done)
{
    setLoading(true);
    setErrorMessage(std::nullopt);
    const auto payload = JWTClaims::payload(token);
    if (!payload || !payload->value(QStringLiteral("userId")).isString()) {
        setLoading(false);
        if (done)
            done(AuthError(AuthError::Case::unknown));
        return;
    }
    std::optional<QString> name;
    if (payload->value(QStringLiteral("name")).isString())
        name = payload->value(QStringLiteral("name")).toString();
    finalizeJWTAuthentication(token, email, name, [this, done](std::optional<AuthError> error) {
        setLoading(false);
        if (!error)
            consoleLog(QStringLiteral("✅ Email authentication successful"));
        if (done)
            done(error);
    });
}

// Answers that come back as URLs

namespace {

bool sameAddress(const QString &a, const QString &b)
{
    return !a.trimmed().isEmpty() && a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// An e-mailed link's token is the server's word for one address: it must say so in its "email"
// claim and carry a signature.
bool linkTokenBelongsTo(const QString &token, const QString &email)
{
    if (JWTClaims::declaresNoSignature(token))
        return false;
    const auto claimed = JWTClaims::readJWTClaim(token, QStringLiteral("email"));
    return claimed && sameAddress(*claimed, email);
}

// The answer to a GitHub sign-in is vouched for by its state; an address its token names must
// still be the one the answer names.
bool githubTokenFits(const QString &token, const QString &email)
{
    const auto payload = JWTClaims::payload(token);
    if (!payload || !payload->contains(QStringLiteral("email")))
        return true;
    const QJsonValue claimed = payload->value(QStringLiteral("email"));
    return claimed.isString() && sameAddress(claimed.toString(), email);
}

} // namespace

void AuthManager::completeSignInLink(const QString &token, const QString &email, const std::optional<QString> &state,
                                     Completion done)
{
    auto refuse = [this, done](const AuthError &error) {
        if (done)
            done(error);
    };
    if (refusesOtherUser(email)) {
        refuse(AuthError(AuthError::Case::unknown));
        return;
    }
    const bool answersGitHub = state && m_pendingGitHubState && *state == *m_pendingGitHubState;
    if (state && !answersGitHub) {
        // A state marks the answer to a GitHub sign-in (an e-mailed link carries none): one whose
        // sign-in is not waiting (answered already, cancelled, or never started here) is refused
        // as such.
        refuseAnswerToNoSignIn(
            QStringLiteral("❌ GitHub sign-in answer refused: it answers no sign-in waiting in this application"));
        refuse(AuthError(AuthError::Case::unknown));
        return;
    }
    // An e-mailed link is first one this application asked for (else nothing of it is compared
    // with anything), then one whose token carries the link's address.
    if (!answersGitHub && emailLinkWasUsed(token)) {
        consoleLog(QStringLiteral("❌ Sign-in link refused: it was already used"), kCategory);
        emit signInFailed(QStringLiteral("This sign-in link was already used. Request a new link from the sign-in "
                                         "window."));
        refuse(AuthError(AuthError::Case::unknown));
        return;
    } else if (!answersGitHub && m_linksSigningIn.contains(token)) {
        // Opened again while its sign-in is under way (the keyring may be asking for its
        // password): that sign-in answers for it.
        consoleLog(QStringLiteral("Sign-in link ignored: its sign-in is already under way"), kCategory);
        refuse(AuthError(AuthError::Case::unknown));
        return;
    } else if (!answersGitHub && !hasPendingEmailLink(email) && emailLinkRequestedBeforeSignOut(email)) {
        consoleLog(QStringLiteral("❌ Sign-in link refused: it was requested before a sign-out"), kCategory);
        emit signInFailed(QStringLiteral("This sign-in link was requested before a sign-out, which ends every link "
                                         "requested until then. Request a new link from the sign-in window."));
        refuse(AuthError(AuthError::Case::unknown));
        return;
    } else if (!answersGitHub && !hasPendingEmailLink(email)) {
        consoleLog(QStringLiteral("❌ Sign-in link refused: it answers no sign-in started in this application "
                                  "(no link was requested here for that address within a day)"),
                   kCategory);
        emit signInFailed(QStringLiteral("This sign-in link was not requested from this application, or it is more "
                                         "than a day old. Request a new link from the sign-in window."));
        refuse(AuthError(AuthError::Case::unknown));
        return;
    }
    if (answersGitHub ? !githubTokenFits(token, email) : !linkTokenBelongsTo(token, email)) {
        // The token names the account it signs in: an e-mailed link's token must carry the very
        // address the link came for, or one user's link would sign in another's account. A token
        // without an address, or one made by hand, is refused the same way. The request stays
        // waiting, so the genuine link still works.
        consoleLog(QStringLiteral("❌ Sign-in link refused: its token belongs to another address than the link's"),
                   kCategory);
        emit signInFailed(QStringLiteral("This sign-in link does not belong to ") + OutsideText::oneLine(email)
                          + QStringLiteral(": it would sign in another account. Request a new link from the "
                                           "sign-in window."));
        refuse(AuthError(AuthError::Case::unknown));
        return;
    }
    if (answersGitHub)
        m_pendingGitHubState.reset();
    // The link is spent only by a sign-in that succeeds: one the keyring could not keep, or
    // that was cancelled meanwhile, leaves the link and its request as they were.
    const bool emailLink = !answersGitHub;
    if (emailLink)
        m_linksSigningIn.insert(token);
    const quint64 generation = m_signInGeneration;
    authenticateWithEmailLink(token, email, [this, generation, done, emailLink, token, email](std::optional<AuthError> error) {
        if (emailLink) {
            m_linksSigningIn.remove(token);
            if (!error) {
                forgetEmailLinkRequest(email);
                markEmailLinkUsed(token);
            }
        }
        if (error && !signInEndedSince(generation))
            reportOutsideFailure(QStringLiteral("Sign-in failed: ") + error->localizedDescription());
        else if (error)
            refusesOtherUser(email); // another account's session was restored meanwhile
        if (done)
            done(error);
    });
}

void AuthManager::completeTokenRedirect(const QString &token, const QString &email, const std::optional<QString> &state,
                                        Completion done)
{
    if (refusesOtherUser(email)) {
        if (done)
            done(AuthError(AuthError::Case::unknown));
        return;
    }
    const bool answersGitHub = state && m_pendingGitHubState && *state == *m_pendingGitHubState;
    const bool answersAzure = state && m_pendingAuthorizationRequest && m_pendingProvider == OAuthProvider::azure
                              && *state == m_pendingAuthorizationRequest->state;
    if (!answersGitHub && !answersAzure) {
        refuseAnswerToNoSignIn(
            QStringLiteral("❌ Token redirect refused: it answers no sign-in started in this application"));
        if (done)
            done(AuthError(AuthError::Case::unknown));
        return;
    }
    dropPendingAuthorization();
    const quint64 generation = m_signInGeneration;
    finalizeJWTAuthentication(token, email, std::nullopt, [this, generation, done](std::optional<AuthError> error) {
        if (error && !signInEndedSince(generation)) {
            if (m_pendingAuthContinuation)
                resumePendingContinuation(std::nullopt, error);
            else
                reportOutsideFailure(QStringLiteral("Sign-in failed: ") + error->localizedDescription());
        }
        // A Microsoft sign-in waiting for its redirect ends here, signed in by the server token.
        if (!error)
            resumePendingContinuation(std::nullopt, std::nullopt);
        if (done)
            done(error);
    });
}
