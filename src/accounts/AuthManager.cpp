#include "accounts/AuthManager.h"
#include "platform/NetworkRequests.h"
#include "platform/OutsideText.h"

#include "accounts/AppleSignInController.h"

#include "accounts/JWTClaims.h"
#include "platform/ConsoleLog.h"
#include "platform/DesktopOpener.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QStringDecoder>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace {
const QString kCategory = QStringLiteral("AuthManager");
AuthManager *sharedManager = nullptr;

std::optional<QString> utf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
} // namespace

AuthManager::AuthManager(const AuthSettings &settings, const KeychainManager &keychain, QObject *parent)
    : QObject(parent), m_settings(settings), m_keychain(keychain), m_network(new NetworkRequests(this)),
      m_requestTimeoutMs(AuthError::requestTimeoutMs)
{
    m_removalRetry = new QTimer(this);
    m_removalRetry->setObjectName(QStringLiteral("keyringRemovalRetry"));
    m_removalRetry->setSingleShot(true);
    connect(m_removalRetry, &QTimer::timeout, this, &AuthManager::retryRemovals);
    m_openURL = [](const QUrl &url) { return DesktopOpener::open(url); };
    m_windowProvider = []() -> QWidget * {
        if (QWidget *active = QApplication::activeWindow())
            return active;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->isWindow())
                return widget;
        return nullptr;
    };
    restoreSession();
}

AuthManager::~AuthManager()
{
    if (sharedManager == this)
        sharedManager = nullptr;
}

AuthManager *AuthManager::shared()
{
    if (!sharedManager)
        sharedManager = new AuthManager(AuthSettings::fromDeployment(), KeychainManager(), qApp);
    return sharedManager;
}

void AuthManager::setShared(AuthManager *manager)
{
    sharedManager = manager;
}

void AuthManager::setAuthenticated(bool on)
{
    const bool changed = m_isAuthenticated != on;
    m_isAuthenticated = on;
    if (changed)
        emit isAuthenticatedChanged(on);
    // A session taken while one is signed in replaces it, and its token is another one.
    if (changed || on)
        emit sessionChanged(on);
}

void AuthManager::setCurrentUser(const std::optional<GoogleUser> &user)
{
    if (m_currentUser == user)
        return;
    m_currentUser = user;
    emit currentUserChanged();
}

void AuthManager::setLoading(bool on)
{
    if (m_isLoading == on)
        return;
    m_isLoading = on;
    emit isLoadingChanged(on);
}

void AuthManager::setErrorMessage(const std::optional<QString> &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

QWidget *AuthManager::presentingWindow() const
{
    return m_windowProvider ? m_windowProvider() : nullptr;
}

void AuthManager::restoreSession()
{
    // A sign-out the keyring did not complete at the last run is completed first (the keyring
    // answers calls in order, so nothing reads the item before).
    retryRemovals();
    Preferences &preferences = Preferences::standard();
    // The OAuth tokens are only looked for when an OAuth sign-in was stored, so that a user who
    // never signed in is not asked to unlock a keyring at start.
    const QString provider = preferences.stringValue(providerKey);
    if (provider == QLatin1String("google") || provider == QLatin1String("azure"))
        restoreFromKeyring(authStateAccount, [this, provider](const KeychainManager::Result &stored) {
            restoreOAuthState(stored, provider);
        });

    const QString email = preferences.stringValue(emailKey);
    if (!email.isEmpty() || preferences.contains(emailKey))
        restoreFromKeyring(tokenAccount, [this, email](const KeychainManager::Result &stored) {
            restoreServerToken(stored, email);
        });
}

void AuthManager::restoreFromKeyring(const QString &account, const KeychainManager::Done &take)
{
    const quint64 generation = m_sessionGeneration;
    ++m_restoreSteps;
    m_keychain.load(account, this, [this, generation, take](const KeychainManager::Result &stored) {
        if (generation != m_sessionGeneration)
            return; // signed out or signed in meanwhile
        take(stored);
        finishRestoreStep();
    });
}

void AuthManager::restoreOAuthState(const KeychainManager::Result &stored, const QString &provider)
{
    if (!stored.ok())
        return;
    const auto state = OAuthAuthorizationState::unarchive(stored.data);
    if (!state || !state->isAuthorized())
        return;
    // The session counts as signed in once its account is known: the profile is read (with
    // tokens refreshed when due) before anything of it is taken, and the restore waits for it.
    // One whose profile cannot be read now is not signed in for this run; what the keyring
    // keeps is tried again at the next start.
    const OAuthProvider which = provider == QLatin1String("azure") ? OAuthProvider::azure : OAuthProvider::google;
    const quint64 generation = m_sessionGeneration;
    const OAuthAuthorizationState kept = *state;
    ++m_restoreSteps;
    OAuthTokenClient::freshState(m_network, kept, requestTerms(generation), serviceName(which), this,
                                 [this, generation, which, kept](std::optional<OAuthAuthorizationState> fresh,
                                                                 std::optional<AuthError> error) {
        // Signed in or out meanwhile: that ended the restore.
        if (generation != m_sessionGeneration)
            return;
        if (error || fresh->accessToken.isEmpty()) {
            consoleLog(QStringLiteral("❌ The stored sign-in could not be renewed; not signed in"), kCategory);
            finishRestoreStep();
            return;
        }
        // Refreshed tokens replace the ones kept, whatever the profile answers (a provider may
        // have retired the refresh token used).
        if (fresh->accessToken != kept.accessToken) {
            ++m_stateStores;
            saveAuthState(*fresh);
        }
        readProfile(which, fresh->accessToken, generation,
                    [this, generation, fresh](std::optional<GoogleUser> user, std::optional<AuthError> failure) {
                        if (generation != m_sessionGeneration)
                            return;
                        if (!failure) {
                            m_authState = fresh;
                            setCurrentUser(*user);
                            setAuthenticated(true);
                        }
                        finishRestoreStep();
                    });
    });
}

void AuthManager::restoreServerToken(const KeychainManager::Result &stored, const QString &email)
{
    if (!stored.ok())
        return;
    const auto token = utf8Text(stored.data);
    if (!token)
        return;
    const auto userId = JWTClaims::readJWTClaim(*token, QStringLiteral("userId"));
    if (!userId) {
        clearStoredSession(false);
        return;
    }
    GoogleUser user;
    user.id = *userId;
    user.email = email;
    Preferences &preferences = Preferences::standard();
    // The window names the account whose token is used: preferences that name another one are
    // corrected from the token (its name went with that other account).
    if (const auto tokenEmail = JWTClaims::readJWTClaim(*token, QStringLiteral("email"));
        tokenEmail && !tokenEmail->isEmpty() && tokenEmail->compare(email, Qt::CaseInsensitive) != 0) {
        user.email = *tokenEmail;
        preferences.setValue(emailKey, *tokenEmail);
        preferences.remove(nameKey);
    }
    if (preferences.contains(nameKey))
        user.name = preferences.stringValue(nameKey);
    m_serverToken = token;
    setCurrentUser(user);
    setAuthenticated(true);
    consoleLog(QStringLiteral("✅ Restored email authentication session"));
}

void AuthManager::finishRestoreStep()
{
    if (--m_restoreSteps > 0)
        return;
    m_restoreSteps = 0;
    // The assistant's page may have asked for the account before the keyring answered.
    if (m_isAuthenticated)
        NotificationCenter::defaultCenter().post(QStringLiteral("RefreshChatAuthentication"));
    answerTokenWaiters();
    emit sessionRestored();
}

void AuthManager::answerTokenWaiters()
{
    const QList<TokenCallback> waiting = std::exchange(m_tokenWaiters, {});
    for (const TokenCallback &done : waiting)
        getAccessToken(done);
}

void AuthManager::clearStoredSession(bool sessionEnded)
{
    Preferences &preferences = Preferences::standard();
    preferences.remove(authStateAccount); // an archive left by older builds
    m_removalFailureSaid = false;
    const Removal kind = sessionEnded ? Removal::signOut : Removal::quiet;
    removeSecret(authStateAccount, kind);
    removeSecret(tokenAccount, kind);
    preferences.remove(emailKey);
    preferences.remove(providerKey);
    preferences.remove(nameKey);
}

quint64 AuthManager::storesOf(const QString &account) const
{
    return account == tokenAccount ? m_tokenStores : m_stateStores;
}

void AuthManager::removeSecret(const QString &account, Removal kind, std::function<bool()> meant)
{
    // A removal is meant for the item as stored when the session it belongs to ended: a retry
    // keeps aiming at that one, and a store made since (a later sign-in) is not its to remove,
    // whether that store was made before the retry was issued or after.
    if (kind != Removal::retry || !m_removalMeantFor.contains(account))
        m_removalMeantFor.insert(account, storesOf(account));
    const quint64 stores = m_removalMeantFor.value(account);
    QPointer<AuthManager> self(this);
    const auto stillMeant = [self, account, stores, meant]() {
        return self && stores == self->storesOf(account) && (!meant || meant());
    };
    m_keychain.remove(account, this, [this, account, stores, kind](const KeychainManager::Result &result) {
        // Stored again since (a new sign-in): that item is not the one to remove.
        if (stores != storesOf(account))
            return;
        // Without any keyring nothing was kept there, unless a session was (or a removal is
        // still due): then the keyring's daemon is only down.
        const bool gone = result.ok() || result.status == KeychainManager::Status::notFound
                          || (kind == Removal::quiet && result.status == KeychainManager::Status::unavailable);
        setRemovalPending(account, !gone);
        if (gone)
            return;
        consoleLog(QStringLiteral("❌ The keyring did not remove the stored sign-in: ") + result.errorText, kCategory);
        m_removalRetry->start(keyringRetryMs);
        if (kind != Removal::signOut || std::exchange(m_removalFailureSaid, true))
            return;
        emit signOutIncomplete(QStringLiteral("You are signed out, but the keyring could not remove the sign-in it "
                                              "keeps (")
                               + OutsideText::oneLine(result.errorText.isEmpty() ? QStringLiteral("no answer")
                                                                                  : result.errorText)
                               + QStringLiteral("). It will be removed when the keyring answers again."));
    }, stillMeant);
}

void AuthManager::setRemovalPending(const QString &account, bool pending)
{
    Preferences &preferences = Preferences::standard();
    QStringList accounts = preferences.stringList(keyringRemovalsKey);
    if (accounts.contains(account) == pending)
        return;
    if (pending)
        accounts.append(account);
    else
        accounts.removeAll(account);
    if (!pending)
        m_removalMeantFor.remove(account);
    if (accounts.isEmpty())
        preferences.remove(keyringRemovalsKey);
    else
        preferences.setValue(keyringRemovalsKey, accounts);
}

void AuthManager::keepRetryingRemovals(const QString &account)
{
    // A store that failed left the keyring's item as it was: a removal still due is meant for
    // that item again (unless a later store is under way, which decides for itself).
    if (m_removalMeantFor.contains(account))
        m_removalMeantFor.insert(account, storesOf(account));
    // A removal answered while a store was under way left the word to the store.
    if (!m_removalRetry->isActive() && !Preferences::standard().stringList(keyringRemovalsKey).isEmpty())
        m_removalRetry->start(keyringRetryMs);
}

void AuthManager::retryRemovals()
{
    for (const QString &account : Preferences::standard().stringList(keyringRemovalsKey))
        if (account == tokenAccount || account == authStateAccount)
            removeSecret(account, Removal::retry);
}

void AuthManager::saveAuthState(const OAuthAuthorizationState &state, Completion done)
{
    const quint64 store = m_stateStores;
    m_keychain.save(authStateAccount, state.archive(), this, [this, store, done](const KeychainManager::Result &result) {
        if (result.ok()) {
            if (store == m_stateStores)
                setRemovalPending(authStateAccount, false); // replaced by this store
            if (done)
                done(std::nullopt);
            return;
        }
        if (store == m_stateStores)
            keepRetryingRemovals(authStateAccount);
        consoleLog(QStringLiteral("❌ The keyring did not store the sign-in: ") + result.errorText, kCategory);
        if (done)
            done(AuthError::keyring(result.status == KeychainManager::Status::unavailable, result.errorText));
    });
}

RequestTerms AuthManager::requestTerms(quint64 owner) const
{
    return {AuthError::maxAnswerBytes, m_requestTimeoutMs, owner, true};
}

void AuthManager::getAccessToken(TokenCallback done)
{
    if (m_restoreSteps > 0) {
        m_tokenWaiters.append(std::move(done));
        return;
    }
    if (m_authState) {
        const OAuthAuthorizationState before = *m_authState;
        const quint64 session = m_sessionGeneration;
        OAuthTokenClient::freshState(m_network, before, requestTerms(session), serviceOf(before), this,
                                     [this, before, session, done](std::optional<OAuthAuthorizationState> state,
                                                                   std::optional<AuthError> error) {
                                         // Signed out, or another session taken, while the token was
                                         // refreshed: the request asked for belongs to nobody now.
                                         if (session != m_sessionGeneration) {
                                             done(std::nullopt, AuthError(AuthError::Case::notAuthenticated));
                                             return;
                                         }
                                         if (error) {
                                             done(std::nullopt, error);
                                             return;
                                         }
                                         if (m_authState && m_authState->accessToken == before.accessToken
                                             && state->accessToken != before.accessToken) {
                                             m_authState = state;
                                             ++m_stateStores;
                                             saveAuthState(*state);
                                         }
                                         if (state->accessToken.isEmpty())
                                             done(std::nullopt, AuthError(AuthError::Case::noAccessToken));
                                         else
                                             done(state->accessToken, std::nullopt);
                                     });
        return;
    }
    if (m_serverToken) {
        done(*m_serverToken, std::nullopt);
        return;
    }
    // No one is signed in. The keyring is not asked: the session kept there was read at the
    // start (or was signed out since), and asking a locked keyring would put its password
    // prompt before a user who only has to sign in.
    done(std::nullopt, AuthError(AuthError::Case::notAuthenticated));
}

void AuthManager::finalizeJWTAuthentication(const QString &token, const QString &email,
                                            const std::optional<QString> &name, Completion done)
{
    consoleLog(QStringLiteral("🔐 finalizeJWTAuthentication called"), kCategory);
    // Another account signed in keeps its session, and its token in the keyring.
    if (const auto refusal = otherUserSignedIn(email)) {
        setLoading(false);
        if (done)
            done(refusal);
        return;
    }
    const quint64 generation = m_signInGeneration;
    const quint64 store = ++m_tokenStores;
    // The token goes to the keyring first: without it nothing of the session is kept. Only a
    // token stored replaces one whose removal is still due.
    m_keychain.save(tokenAccount, token.toUtf8(), this,
                    [this, generation, store, token, email, name, done](const KeychainManager::Result &result) {
                        if (result.ok() && store == m_tokenStores)
                            setRemovalPending(tokenAccount, false);
                        else if (!result.ok() && store == m_tokenStores)
                            keepRetryingRemovals(tokenAccount);
                        if (signInEndedSince(generation)) {
                            // Cancelled, signed out or overtaken (a session restored meanwhile)
                            // while the keyring answered: the token is nobody's. The keyring
                            // gets back the session signed in now, unless a later sign-in
                            // stores its own.
                            if (result.ok() && store == m_tokenStores)
                                restoreKeyringToken();
                            if (done)
                                done(AuthError(AuthError::Case::unknown));
                            return;
                        }
                        if (!result.ok()) {
                            consoleLog(QStringLiteral("❌ The keyring did not store the sign-in: ") + result.errorText,
                                       kCategory);
                            setLoading(false);
                            if (done)
                                done(AuthError::keyring(result.status == KeychainManager::Status::unavailable,
                                                        result.errorText));
                            return;
                        }
                        // Another account signed in while the keyring answered: it stays, and
                        // the keyring keeps its token again.
                        if (const auto refusal = otherUserSignedIn(email)) {
                            if (store == m_tokenStores)
                                restoreKeyringToken();
                            setLoading(false);
                            if (done)
                                done(refusal);
                            return;
                        }
                        takeServerSession(token, email, name);
                        if (done)
                            done(std::nullopt);
                    });
}

void AuthManager::restoreKeyringToken()
{
    ++m_tokenStores;
    if (m_serverToken)
        m_keychain.save(tokenAccount, m_serverToken->toUtf8(), this, [](const KeychainManager::Result &) {});
    else
        removeSecret(tokenAccount, Removal::quiet);
}

void AuthManager::takeServerSession(const QString &token, const QString &email, const std::optional<QString> &name)
{
    GoogleUser user;
    user.id = JWTClaims::readJWTClaim(token, QStringLiteral("userId")).value_or(QStringLiteral("unknown"));
    user.email = email;
    user.name = name;
    m_serverToken = token;
    dropOAuthSession();
    setCurrentUser(user);

    Preferences &preferences = Preferences::standard();
    preferences.setValue(emailKey, email);
    // A sign-in without a name keeps no name of an earlier user.
    if (name)
        preferences.setValue(nameKey, *name);
    else
        preferences.remove(nameKey);
    preferences.remove(pendingEmailLinksKey);
    setLoading(false);
    setAuthenticated(true);
    replaceSessionBeingRestored();
}

void AuthManager::dropOAuthSession()
{
    m_authState.reset();
    Preferences::standard().remove(providerKey);
    removeSecret(authStateAccount, Removal::quiet, [this]() { return !m_authState; });
}

void AuthManager::dropServerSession()
{
    m_serverToken.reset();
    Preferences &preferences = Preferences::standard();
    preferences.remove(emailKey);
    preferences.remove(nameKey);
    removeSecret(tokenAccount, Removal::quiet, [this]() { return !m_serverToken; });
}

void AuthManager::replaceSessionBeingRestored()
{
    ++m_sessionGeneration;
    if (m_restoreSteps == 0)
        return;
    m_restoreSteps = 0;
    answerTokenWaiters();
    emit sessionRestored();
}

void AuthManager::signOut()
{
    const bool hadSession = m_isAuthenticated || m_serverToken || m_authState || m_restoreSteps > 0;
    // Whatever the keyring still answers for the session or a sign-in under way is ignored.
    ++m_sessionGeneration;
    ++m_signInGeneration;
    m_restoreSteps = 0;
    m_authState.reset();
    m_serverToken.reset();
    setCurrentUser(std::nullopt);
    setAuthenticated(false);
    clearStoredSession(hadSession);
    endEmailLinkRequests();
    if (m_pendingAuthContinuation || m_pendingAuthorizationRequest || m_pendingGitHubState || m_appleController
        || m_isLoading)
        cancelPendingAuthentication();
    for (const TokenCallback &waiting : std::exchange(m_tokenWaiters, {}))
        waiting(std::nullopt, AuthError(AuthError::Case::notAuthenticated));
    QTimer::singleShot(0, this, []() {
        NotificationCenter::defaultCenter().post(
            QStringLiteral("ClearChatAuthentication"), {},
            {{QStringLiteral("script"), QStringLiteral("window.location.reload();")}});
    });
}

void AuthManager::reportOutsideFailure(const QString &message)
{
    setLoading(false);
    emit signInFailed(message);
}

std::optional<AuthError> AuthManager::otherUserSignedIn(const QString &email)
{
    if (!m_isAuthenticated || !m_currentUser || m_currentUser->email.compare(email, Qt::CaseInsensitive) == 0)
        return std::nullopt;
    consoleLog(QStringLiteral("⚠️ A sign-in for another account arrived while a user is signed in; refused"),
               kCategory);
    // Without the address: what a sign-in reports may reach the log.
    return AuthError::server(0, QStringLiteral("Another account is signed in. Sign out first to sign in with another "
                                               "account."));
}

bool AuthManager::refusesOtherUser(const QString &email)
{
    if (!otherUserSignedIn(email))
        return false;
    emit signInFailed(QStringLiteral("You are signed in as ") + OutsideText::oneLine(m_currentUser->email)
                      + QStringLiteral(". Sign out first to sign in with another account."));
    return true;
}

namespace {

// The entries of a map of times (ISO 8601) that are less than a sign-in link's lifetime old.
QVariantMap withinLinkLifetime(QVariantMap times, const QDateTime &now)
{
    for (auto it = times.begin(); it != times.end();) {
        const QDateTime at = QDateTime::fromString(it.value().toString(), Qt::ISODate);
        if (!at.isValid() || at.secsTo(now) > AuthManager::emailLinkLifetimeSeconds)
            it = times.erase(it);
        else
            ++it;
    }
    return times;
}

} // namespace

void AuthManager::endEmailLinkRequests()
{
    Preferences &preferences = Preferences::standard();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVariantMap ended = withinLinkLifetime(preferences.map(emailLinksBeforeSignOutKey), now);
    const QVariantMap requests = withinLinkLifetime(preferences.map(pendingEmailLinksKey), now);
    for (auto it = requests.cbegin(); it != requests.cend(); ++it)
        ended.insert(it.key(), it.value());
    preferences.remove(pendingEmailLinksKey);
    if (ended.isEmpty())
        preferences.remove(emailLinksBeforeSignOutKey);
    else
        preferences.setValue(emailLinksBeforeSignOutKey, ended);
}

bool AuthManager::emailLinkRequestedBeforeSignOut(const QString &email) const
{
    return withinLinkLifetime(Preferences::standard().map(emailLinksBeforeSignOutKey), QDateTime::currentDateTimeUtc())
        .contains(email.trimmed().toLower());
}

AuthManager::EmailLinkRequest AuthManager::rememberEmailLinkRequest(const QString &email)
{
    Preferences &preferences = Preferences::standard();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVariantMap requests = withinLinkLifetime(preferences.map(pendingEmailLinksKey), now);
    EmailLinkRequest request{email.trimmed().toLower(), now.toString(Qt::ISODate), QVariant()};
    request.before = requests.value(request.key);
    requests.insert(request.key, request.at);
    preferences.setValue(pendingEmailLinksKey, requests);
    return request;
}

void AuthManager::forgetEmailLinkRequest(const EmailLinkRequest &request)
{
    Preferences &preferences = Preferences::standard();
    QVariantMap requests = preferences.map(pendingEmailLinksKey);
    if (requests.value(request.key).toString() != request.at)
        return;
    if (request.before.isValid())
        requests.insert(request.key, request.before);
    else
        requests.remove(request.key);
    if (requests.isEmpty())
        preferences.remove(pendingEmailLinksKey);
    else
        preferences.setValue(pendingEmailLinksKey, requests);
}

void AuthManager::forgetEmailLinkRequest(const QString &email)
{
    Preferences &preferences = Preferences::standard();
    QVariantMap requests = preferences.map(pendingEmailLinksKey);
    if (requests.remove(email.trimmed().toLower()) == 0)
        return;
    if (requests.isEmpty())
        preferences.remove(pendingEmailLinksKey);
    else
        preferences.setValue(pendingEmailLinksKey, requests);
}

namespace {
QString linkTokenDigest(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}
} // namespace

void AuthManager::markEmailLinkUsed(const QString &token)
{
    Preferences &preferences = Preferences::standard();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVariantMap used = withinLinkLifetime(preferences.map(usedEmailLinksKey), now);
    used.insert(linkTokenDigest(token), now.toString(Qt::ISODate));
    preferences.setValue(usedEmailLinksKey, used);
}

bool AuthManager::emailLinkWasUsed(const QString &token) const
{
    return Preferences::standard().map(usedEmailLinksKey).contains(linkTokenDigest(token));
}

bool AuthManager::hasPendingEmailLink(const QString &email) const
{
    const QVariantMap requests = Preferences::standard().map(pendingEmailLinksKey);
    const QVariant at = requests.value(email.trimmed().toLower());
    if (!at.isValid())
        return false;
    const QDateTime requested = QDateTime::fromString(at.toString(), Qt::ISODate);
    const qint64 age = requested.isValid() ? requested.secsTo(QDateTime::currentDateTimeUtc()) : -1;
    return age >= 0 && age <= emailLinkLifetimeSeconds;
}
