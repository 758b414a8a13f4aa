// Sign-in with Google and Microsoft: authorization code with PKCE in the browser, the token
// exchange and the profile requests.

#include "accounts/AuthManager.h"
#include "platform/NetworkRequests.h"
#include "platform/OutsideText.h"

#include "accounts/AppleSignInController.h"

#include "platform/ConsoleLog.h"
#include "platform/SafeLog.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

namespace {
// Category tag passed with every console line of this file, so its log lines group together.
const QString kCategory = QStringLiteral("AuthManager");

// The text kept under providerKey in the preferences. Every value other than azure is recorded as
// "google".
QString providerName(OAuthProvider provider)
{
    return provider == OAuthProvider::azure ? QStringLiteral("azure") : QStringLiteral("google");
}

// GET with a bearer token on those terms; `done` gets the status (0 without a whole
// answer), the body and the transport error text (naming `service`).
void getWithBearer(NetworkRequests *network, const QUrl &url, const QString &accessToken, const RequestTerms &terms,
                   const QString &service, QObject *context, std::function<void(int, QByteArray, QString)> done)
{
    // The reply is released with deleteLater from inside its own finished handler. The handler is
    // bound to `context`, so `done` never runs once that object is gone. The body is read only
    // when NetworkAnswer reports a whole answer; otherwise `done` gets an empty body with the
    // transport text beside it.
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    QNetworkReply *reply = network->get(request, terms);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, service, done]() {
        reply->deleteLater();
        const NetworkAnswer answer = NetworkAnswer::of(reply);
        done(answer.status(), answer.isAnswer() ? reply->readAll() : QByteArray(),
             AuthError::transportText(reply, service));
    });
}

// Gives the member only when it is a JSON string. A number, a null or a missing member gives
// nullopt, so "name": 5 leaves the name unset rather than "5".
std::optional<QString> optionalText(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}
} // namespace

// Starts a browser sign-in with Google or Microsoft. It turns loading on and clears the last
// error, builds the PKCE authorization request from the deployment settings, then hands it to
// performAuthorizationRequest. The request is built before the window check. When there is no
// window, nothing is remembered, so a later redirect finds no waiting sign-in and is refused.
void AuthManager::signInWithProvider(OAuthProvider provider, Completion done)
{
    setLoading(true);
    setErrorMessage(std::nullopt);
    const bool azure = provider == OAuthProvider::azure;
    const QString redirect = azure ? m_settings.azureRedirectURI : m_settings.redirectURI;
    consoleLog(QStringLiteral("🚀 Starting auth with Redirect URI: ") + redirect, kCategory);

    // Both providers are asked to show the account chooser. For Microsoft, the scope list carries
    // offline_access and User.Read (the Graph profile that readProfile reads) instead of the
    // access_type parameter.
    QList<QPair<QString, QString>> extra{{QStringLiteral("prompt"), QStringLiteral("select_account")}};
    if (!azure) // Google hands out a refresh token only when asked for offline access.
        extra.append({QStringLiteral("access_type"), QStringLiteral("offline")});
    const OAuthAuthorizationRequest request =
        azure ? OAuthAuthorizationRequest::make(m_settings.azureAuthorizationEndpoint, m_settings.azureTokenEndpoint,
                                                m_settings.azureClientId,
                                                {QStringLiteral("openid"), QStringLiteral("profile"),
                                                 QStringLiteral("email"), QStringLiteral("offline_access"),
                                                 QStringLiteral("User.Read")},
                                                redirect, extra)
              : OAuthAuthorizationRequest::make(m_settings.googleAuthorizationEndpoint, m_settings.googleTokenEndpoint,
                                                m_settings.clientId,
                                                {QStringLiteral("openid"), QStringLiteral("profile"),
                                                 QStringLiteral("email")},
                                                redirect, extra);

    // Sign-in needs a window to be presented over. Without one it ends at once with noWindow and
    // loading off.
    if (!presentingWindow()) {
        setLoading(false);
        if (done)
            done(AuthError(AuthError::Case::noWindow));
        return;
    }
    // Kept before the browser opens, so completeAuthenticationWithCode and the Google flow can
    // match a redirect's state to this request. The provider kept here is not read back by the
    // code of this file.
    m_pendingAuthorizationRequest = request;
    m_pendingProvider = provider;

    // The continuation sees three cases. An error ends loading and passes it on. No state and no
    // error means completeAuthenticationWithCode already took the tokens itself, so this just
    // reports success. A state carries fresh tokens that still need the profile check and the
    // keyring.
    performAuthorizationRequest(request, provider, [this, provider, done](std::optional<OAuthAuthorizationState> state,
                                                                          std::optional<AuthError> error) {
        auto fail = [this, done](const AuthError &failure) {
            setLoading(false);
            if (done)
                done(failure);
        };
        if (error) {
            fail(*error);
            return;
        }
        if (!state) { // completed by a token redirect instead
            setLoading(false);
            if (done)
                done(std::nullopt);
            return;
        }
        // The profile, keyring and account checks happen in completeOAuthSignIn. Its failure goes
        // through `fail`, so loading always ends before `done` runs.
        completeOAuthSignIn(*state, provider, [fail, done](std::optional<AuthError> failure) {
            if (failure) {
                fail(*failure);
                return;
            }
            if (done)
                done(std::nullopt);
        });
    });
}

// The waiting request is dropped first, so the same redirect cannot start a second completion. The
// sign-in generation is captured once and checked after each asynchronous step (profile answer,
// keyring answer). A cancel or sign-out in between turns the result into an unknown error with
// nothing kept.
void AuthManager::completeOAuthSignIn(const OAuthAuthorizationState &state, OAuthProvider provider, Completion done)
{
    m_pendingAuthorizationRequest.reset();
    const quint64 generation = m_signInGeneration;
    // The profile is read with the new tokens before anything is kept: a sign-in that fails
    // here leaves no session, neither in memory nor in the keyring or the preferences.
    readProfile(provider, state.accessToken, generation, [this, state, provider, generation, done](
                                                             std::optional<GoogleUser> user,
                                                             std::optional<AuthError> profileError) {
        if (signInEndedSince(generation)) {
            done(AuthError(AuthError::Case::unknown));
            return;
        }
        if (profileError) {
            done(profileError);
            return;
        }
        // Another account signed in while this one was under way: it stays signed in.
        if (const auto refusal = otherUserSignedIn(user->email)) {
            done(refusal);
            return;
        }
        // Each keyring store of the OAuth state gets a number. If this sign-in has to be undone
        // later, it undoes only when no newer store began. Example: this store is 3; if
        // m_stateStores is still 3 it undoes, if another store made it 4 it leaves the item alone.
        const quint64 store = ++m_stateStores;
        saveAuthState(state, [this, state, provider, user, generation, store, done](std::optional<AuthError> error) {
            // Cancelled, signed out or refused while the keyring answered: tokens kept for nobody
            // go again, unless a later store keeps its own. What a signed-in session keeps is
            // put back.
            const auto undoStore = [this, store]() {
                // With no OAuth session in memory, the item written for this sign-in is removed
                // quietly. With one, the session's own state is written back under a new store
                // number, so any store still outstanding cannot undo it in turn.
                if (store != m_stateStores)
                    return;
                if (!m_authState) {
                    removeSecret(authStateAccount, Removal::quiet);
                } else {
                    ++m_stateStores;
                    saveAuthState(*m_authState);
                }
            };
            // A keyring failure left nothing stored, so the undo runs only after a successful
            // store of a sign-in that ended meanwhile.
            if (signInEndedSince(generation)) {
                if (!error)
                    undoStore();
                done(AuthError(AuthError::Case::unknown));
                return;
            }
            if (error) {
                done(error);
                return;
            }
            // Checked again because the keyring may have waited on the user while another account
            // signed in.
            if (const auto refusal = otherUserSignedIn(user->email)) {
                undoStore();
                done(refusal);
                return;
            }
            // The session is taken in this order: tokens, then any server-token session of the
            // other kind dropped, then the provider recorded, the user set, and restore answers
            // still under way superseded. Only after that does loading end and the account show as
            // signed in.
            m_authState = state;
            dropServerSession();
            Preferences::standard().setValue(providerKey, providerName(provider));
            setCurrentUser(*user);
            replaceSessionBeingRestored();
            // Loading ends before the account shows as signed in: what closes on the sign-in
            // (the sheet) then finds nothing waiting to cancel.
            setLoading(false);
            setAuthenticated(true);
            // Posted on the next turn of the event loop, after `done` and the change signals of
            // this sign-in have run.
            QTimer::singleShot(0, this, []() {
                NotificationCenter::defaultCenter().post(QStringLiteral("RefreshChatAuthentication"));
            });
            done(std::nullopt);
        });
    });
}

// Only one continuation waits at a time. An earlier one is answered with an unknown error before
// it is replaced, so its caller's `done` still runs exactly once.
void AuthManager::performAuthorizationRequest(const OAuthAuthorizationRequest &request, OAuthProvider provider,
                                              StateContinuation continuation)
{
    if (m_pendingAuthContinuation) {
        StateContinuation earlier = std::move(m_pendingAuthContinuation);
        m_pendingAuthContinuation = nullptr;
        earlier(std::nullopt, AuthError(AuthError::Case::unknown));
    }
    m_pendingAuthContinuation = std::move(continuation);

    const QUrl url = request.authorizationRequestURL();
    consoleLog(QStringLiteral("🚀 Opening browser for sign-in: ") + describeUrlForLog(url), kCategory);
    // Only Google gets an OAuthAuthorizationFlow here; a Microsoft sign-in waits for its redirect
    // through completeAuthenticationWithCode. Deleting the earlier flow turns the QPointer null,
    // so the flow of a replaced sign-in stops taking URLs.
    if (provider == OAuthProvider::google) {
        delete m_currentAuthorizationFlow;
        QPointer<OAuthAuthorizationFlow> flow;
        flow = new OAuthAuthorizationFlow(
            request,
            [this, request](std::optional<QString> code, std::optional<AuthError> error) {
                // A failed authorization drops the waiting request but leaves the sign-in
                // generation as it is.
                if (error) {
                    consoleLog(QStringLiteral("❌ Authorization request failed: ") + error->localizedDescription(),
                               kCategory);
                    m_pendingAuthorizationRequest.reset();
                    resumePendingContinuation(std::nullopt, error);
                    return;
                }
                consoleLog(QStringLiteral("✅ Authorization response received"), kCategory);
                consoleLog(QStringLiteral("🔄 Performing token exchange..."), kCategory);
                const QPointer<OAuthAuthorizationFlow> current = m_currentAuthorizationFlow;
                // The exchange's terms belong to the sign-in generation current when the code
                // arrived. Its answer is taken only while a waiting request with the same state
                // still exists. A cancel, a newer sign-in or a completion by redirect drops it
                // without any report.
                OAuthTokenClient::exchangeCode(
                    m_network, request, *code, requestTerms(m_signInGeneration), serviceName(OAuthProvider::google),
                    this,
                    [this, current, request](std::optional<OAuthAuthorizationState> state,
                                             std::optional<AuthError> exchangeError) {
                        // A cancelled or replaced sign-in takes no tokens.
                        if (!m_pendingAuthorizationRequest || m_pendingAuthorizationRequest->state != request.state)
                            return;
                        if (exchangeError) {
                            consoleLog(QStringLiteral("❌ Token exchange failed: ")
                                           + exchangeError->localizedDescription(),
                                       kCategory);
                            m_pendingAuthorizationRequest.reset();
                            resumePendingContinuation(std::nullopt, exchangeError);
                            return;
                        }
                        consoleLog(QStringLiteral("✅ Token exchange successful. Access Token: true"), kCategory);
                        resumePendingContinuation(state, std::nullopt);
                    });
            },
            this);
        m_currentAuthorizationFlow = flow;
    }
    // This runs after the continuation is stored. A missing or failing browser therefore bumps the
    // generation, deletes the flow, and answers the continuation at once, before this call
    // returns.
    if (!m_openURL || !m_openURL(url)) {
        consoleLog(QStringLiteral("❌ No browser could be opened for sign-in"), kCategory);
        dropPendingAuthorization();
        resumePendingContinuation(std::nullopt,
                                  AuthError::server(0, QStringLiteral("No web browser could be opened for sign-in")));
    }
}

// The continuation is moved out and the member cleared before the call. A continuation that starts
// another sign-in then keeps its new one, and a second resume finds nothing to answer.
void AuthManager::resumePendingContinuation(std::optional<OAuthAuthorizationState> state, std::optional<AuthError> error)
{
    if (!m_pendingAuthContinuation)
        return;
    StateContinuation continuation = std::move(m_pendingAuthContinuation);
    m_pendingAuthContinuation = nullptr;
    continuation(state, error);
}

// Takes a code from an incoming redirect. Without a waiting request, or with a missing or
// different state, it is refused with one fixed window message, and `done` gets an unknown error.
void AuthManager::completeAuthenticationWithCode(const QString &authorizationCode, const std::optional<QString> &state,
                                                 Completion done)
{
    auto refuse = [this, done](const QString &why) {
        refuseAnswerToNoSignIn(why);
        if (done)
            done(AuthError(AuthError::Case::unknown));
    };
    if (!m_pendingAuthorizationRequest) {
        refuse(QStringLiteral("❌ No sign-in in progress for this redirect; refused"));
        return;
    }
    if (!state || *state != m_pendingAuthorizationRequest->state) {
        refuse(QStringLiteral("❌ The redirect's state does not match the sign-in in progress; refused"));
        return;
    }
    const OAuthAuthorizationRequest request = *m_pendingAuthorizationRequest;
    // A waiting request whose redirect address contains "msal" is taken as Microsoft's; any other
    // as Google's.
    const OAuthProvider provider = request.redirectURI.contains(QLatin1String("msal")) ? OAuthProvider::azure
                                                                                       : OAuthProvider::google;
    // The code is used once: a second redirect with the same state finds no request.
    m_pendingAuthorizationRequest.reset();
    // With the waiting request reset and the browser leg deleted, the Google flow's own exchange
    // callback finds no matching request, so this call alone goes on with the code.
    delete m_currentAuthorizationFlow;
    const quint64 generation = m_signInGeneration;

    // A failure goes to the sign-in sheet when its continuation still waits; otherwise it is said
    // in the window through reportOutsideFailure.
    auto fail = [this, done](const AuthError &error) {
        if (m_pendingAuthContinuation)
            resumePendingContinuation(std::nullopt, error);
        else
            reportOutsideFailure(error.localizedDescription());
        if (done)
            done(error);
    };
    OAuthTokenClient::exchangeCode(
        m_network, request, authorizationCode, requestTerms(generation), serviceName(provider), this,
        [this, provider, generation, fail, done](std::optional<OAuthAuthorizationState> tokens,
                                                 std::optional<AuthError> error) {
            // A sign-in cancelled after the code was sent is dropped without a report.
            if (generation != m_signInGeneration) // cancelled meanwhile
                return;
            if (error) {
                fail(*error);
                return;
            }
            // On success, the waiting continuation is resumed with neither tokens nor error.
            // signInWithProvider reads that as a sign-in completed by another road.
            completeOAuthSignIn(*tokens, provider, [this, generation, fail, done](std::optional<AuthError> failure) {
                if (signInEndedSince(generation)) // cancelled meanwhile
                    return;
                if (failure) {
                    fail(*failure);
                    return;
                }
                // The sign-in that waits for this redirect ends as a success (its tokens are
                // taken already).
                if (m_pendingAuthContinuation)
                    resumePendingContinuation(std::nullopt, std::nullopt);
                if (done)
                    done(std::nullopt);
            });
        });
}

// The reason goes only to the log. The window always gets the same fixed text, whatever `why` was.
void AuthManager::refuseAnswerToNoSignIn(const QString &why)
{
    consoleLog(why, kCategory);
    emit signInFailed(QStringLiteral("A sign-in answer arrived that belongs to no sign-in started in this "
                                     "application; it was ignored."));
}

// The log line stays fixed; only the window message carries the reduced provider text.
void AuthManager::reportSignInLinkError(const QString &providerError)
{
    // The text comes from outside: shown as plain text, one line, of sane length.
    const QString shown = OutsideText::oneLine(providerError);
    consoleLog(QStringLiteral("❌ A sign-in link reported an error"), kCategory);
    reportOutsideFailure(QStringLiteral("Sign-in failed: the sign-in link reported an error (") + shown
                         + QStringLiteral(")."));
}

// A provider error that matches the waiting sign-in ends that sign-in; any other is refused like
// every answer to no sign-in.
void AuthManager::takeProviderError(const QString &providerError, const std::optional<QString> &state)
{
    if (!failPendingAuthentication(providerError, state))
        refuseAnswerToNoSignIn(
            QStringLiteral("❌ A provider's error answer refused: it answers no sign-in waiting in this application"));
}

// Requires a waiting request and a matching state. The sign-in is dropped before it is answered,
// so token exchanges still under way for it are ignored when they return.
bool AuthManager::failPendingAuthentication(const QString &providerError, const std::optional<QString> &state)
{
    if (!m_pendingAuthorizationRequest || !state || *state != m_pendingAuthorizationRequest->state)
        return false;
    consoleLog(QStringLiteral("❌ The provider ended the sign-in: ") + providerError, kCategory);
    dropPendingAuthorization();
    const AuthError error = AuthError::server(0, QStringLiteral("The provider refused the sign-in (") + providerError
                                                     + QLatin1Char(')'));
    if (m_pendingAuthContinuation)
        resumePendingContinuation(std::nullopt, error);
    else
        reportOutsideFailure(error.localizedDescription());
    return true;
}

// Bumping the generation turns stale every answer captured under the old one: exchanges, profile
// reads and keyring answers of that sign-in. The continuation is left to the caller to answer.
void AuthManager::dropPendingAuthorization()
{
    ++m_signInGeneration;
    m_pendingAuthorizationRequest.reset();
    m_pendingGitHubState.reset();
    delete m_currentAuthorizationFlow;
}

// Deleting through the QPointer is harmless when no flow exists and leaves the pointer null.
void AuthManager::clearCurrentAuthorizationFlow()
{
    delete m_currentAuthorizationFlow;
}

// The sign-in is dropped first, so its callbacks see the ended generation. Then the Apple window
// is released and the waiting continuation gets an unknown error. Loading ends last, even when no
// continuation waited.
void AuthManager::cancelPendingAuthentication()
{
    dropPendingAuthorization();
    if (m_appleController)
        m_appleController->deleteLater();
    m_appleController = nullptr;
    resumePendingContinuation(std::nullopt, AuthError(AuthError::Case::unknown));
    setLoading(false);
}

void AuthManager::fetchGoogleUserInfo(Completion done)
{
    fetchSessionProfile(OAuthProvider::google, std::move(done));
}

void AuthManager::fetchAzureUserInfo(Completion done)
{
    fetchSessionProfile(OAuthProvider::azure, std::move(done));
}

// Refreshes the profile of the OAuth session. A session kept only by a server token answers
// notAuthenticated. The token comes from getAccessToken, which may refresh it first. The provider
// is the caller's choice, not read from the stored state.
void AuthManager::fetchSessionProfile(OAuthProvider provider, Completion done)
{
    if (!m_authState) {
        if (done)
            done(AuthError(AuthError::Case::notAuthenticated));
        return;
    }
    const bool azure = provider == OAuthProvider::azure;
    const quint64 session = m_sessionGeneration;
    getAccessToken([this, provider, azure, session, done](std::optional<QString> token, std::optional<AuthError> error) {
        if (error) {
            // Both providers set the error message; only Microsoft also logs which step failed.
            if (azure && error->kind() == AuthError::Case::noAccessToken)
                consoleLog(QStringLiteral("❌ No access token available for Graph API"), kCategory);
            else if (azure)
                consoleLog(QStringLiteral("❌ Auth state action failed: ") + error->localizedDescription(), kCategory);
            setErrorMessage(profileFailurePrefix(provider) + error->localizedDescription());
            if (done)
                done(error);
            return;
        }
        // The read belongs to the session captured at the call. A profile that arrives after
        // sign-out or replacement is passed to `done` but not shown as the current user.
        readProfile(provider, *token, session, [this, session, done](std::optional<GoogleUser> user,
                                                                    std::optional<AuthError> failure) {
            // The profile of a session that ended meanwhile names nobody signed in.
            if (!failure && session == m_sessionGeneration && m_authState)
                setCurrentUser(*user);
            if (done)
                done(failure);
        });
    });
}

// Leads the error message of every profile failure of either provider.
QString AuthManager::profileFailurePrefix(OAuthProvider provider)
{
    return provider == OAuthProvider::azure ? QStringLiteral("Failed to fetch Azure user information: ")
                                            : QStringLiteral("Failed to fetch user information: ");
}

QString AuthManager::serviceName(OAuthProvider provider)
{
    return provider == OAuthProvider::azure ? QStringLiteral("Microsoft") : QStringLiteral("Google");
}

// The provider is read from the token endpoint. Any endpoint other than the configured Microsoft
// one counts as Google.
QString AuthManager::serviceOf(const OAuthAuthorizationState &state) const
{
    return serviceName(state.tokenEndpoint == m_settings.azureTokenEndpoint ? OAuthProvider::azure
                                                                             : OAuthProvider::google);
}

// Reads the profile with a bearer token. Microsoft's Graph request is limited by $select to the
// fields azureUserOf reads; Google's address is used as set.
void AuthManager::readProfile(OAuthProvider provider, const QString &accessToken, quint64 owner, ProfileDone done)
{
    const bool azure = provider == OAuthProvider::azure;
    QUrl url = azure ? m_settings.azureGraphMeEndpoint : m_settings.googleUserInfoEndpoint;
    if (azure) {
        consoleLog(QStringLiteral("🔄 Fetching Azure user info..."), kCategory);
        url.setQuery(QStringLiteral("$select=id,displayName,mail,userPrincipalName,givenName,surname"));
    }
    getWithBearer(m_network, url, accessToken, requestTerms(owner), serviceName(provider), this,
                  [this, provider, azure, done](int status, const QByteArray &body, const QString &transportError) {
                      std::optional<AuthError> failure;
                      // Status 0 means no whole answer arrived: a network error with the transport
                      // text, and no profile is parsed from the empty body.
                      if (status == 0) {
                          failure = AuthError::network(transportError);
                      } else if (azure) {
                          consoleLog(QStringLiteral("📡 Graph API Response: ") + QString::number(status), kCategory);
                          if (status != 200)
                              consoleLog(QStringLiteral("❌ Graph API Error Body: ") + QString::fromUtf8(body),
                                         kCategory);
                      }
                      // A body that is not a JSON object yields an empty object, so it ends as an
                      // unreadable profile rather than a crash.
                      const QJsonObject object = QJsonDocument::fromJson(body).object();
                      std::optional<GoogleUser> user;
                      // A refusal keeps its status in the message. Google at 200 without an id
                      // gives "The profile answer could not be read"; Google at 403 gives "The
                      // profile could not be read (status 403)".
                      if (!failure)
                          user = azure ? azureUserOf(object, status) : googleUserOf(object, status);
                      // A refusal says its status: what the user or support can go on.
                      if (!failure && !user)
                          failure = AuthError::server(status, status == 200
                                                                  ? QStringLiteral("The profile answer could not be read")
                                                                  : QStringLiteral("The profile could not be read (status ")
                                                                        + QString::number(status) + QLatin1Char(')'));
                      if (failure) {
                          if (azure)
                              consoleLog(QStringLiteral("❌ Failed to fetch/decode Azure user info: ")
                                             + failure->localizedDescription(),
                                         kCategory);
                          // Set here, so both sign-in and session refresh show the failure in the
                          // window without the caller doing it.
                          setErrorMessage(profileFailurePrefix(provider) + failure->localizedDescription());
                          done(std::nullopt, failure);
                          return;
                      }
                      done(user, std::nullopt);
                  });
}

// Accepts only a 200 answer whose id and email are strings. Name and picture are optional.
std::optional<GoogleUser> AuthManager::googleUserOf(const QJsonObject &object, int status)
{
    if (status != 200 || !object.value(QStringLiteral("id")).isString()
        || !object.value(QStringLiteral("email")).isString())
        return std::nullopt;
    GoogleUser user;
    user.id = object.value(QStringLiteral("id")).toString();
    user.email = object.value(QStringLiteral("email")).toString();
    user.name = optionalText(object, "name");
    user.picture = optionalText(object, "picture");
    return user;
}

// The status is not consulted here; only a string id is required. The address is taken from mail,
// else from userPrincipalName, else left empty, and is always passed through resolveAzureEmail.
std::optional<GoogleUser> AuthManager::azureUserOf(const QJsonObject &object, int)
{
    if (!object.value(QStringLiteral("id")).isString())
        return std::nullopt;
    const auto mail = optionalText(object, "mail");
    const auto principal = optionalText(object, "userPrincipalName");
    consoleLog(QStringLiteral("✅ Azure user info decoded: ")
                   + (mail ? QStringLiteral("with an e-mail address") : QStringLiteral("no email")),
               kCategory);
    GoogleUser user;
    user.id = object.value(QStringLiteral("id")).toString();
    user.email = resolveAzureEmail(mail ? *mail : principal.value_or(QString()));
    std::optional<QString> name = optionalText(object, "displayName");
    // Without displayName, the name is built from the given name and surname. givenName "Ann" with
    // no surname gives "Ann". Surrounding spaces and tabs are trimmed.
    if (!name) {
        QStringList parts;
        for (const char *key : {"givenName", "surname"})
            if (const auto part = optionalText(object, key))
                parts << *part;
        QString joined = parts.join(QLatin1Char(' '));
        while (!joined.isEmpty() && (joined.front() == QLatin1Char(' ') || joined.front() == QLatin1Char('\t')))
            joined.remove(0, 1);
        while (!joined.isEmpty() && (joined.back() == QLatin1Char(' ') || joined.back() == QLatin1Char('\t')))
            joined.chop(1);
        name = joined;
    }
    // An empty result, such as an empty displayName or no name parts at all, leaves the name
    // unset.
    if (name && name->isEmpty())
        name.reset();
    user.name = name;
    return user;
}

// Without the "#EXT#" marker, the text comes back unchanged (an empty text stays empty). With it,
// only the part before the marker is kept.
QString AuthManager::resolveAzureEmail(const QString &text)
{
    const int marker = text.indexOf(QLatin1String("#EXT#"));
    if (marker < 0)
        return text;
    QString part = text.left(marker);
    const int underscore = part.lastIndexOf(QLatin1Char('_'));
    if (underscore >= 0)
        part[underscore] = QLatin1Char('@');
    return part;
}
