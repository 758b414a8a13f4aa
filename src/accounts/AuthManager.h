#pragma once

#include "accounts/AuthError.h"
#include "accounts/AuthSettings.h"
#include "accounts/GoogleUser.h"
#include "accounts/KeychainManager.h"
#include "accounts/OAuthAuthorizationRequest.h"
#include "accounts/OAuthAuthorizationState.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVariant>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class AppleSignInController;
class NetworkRequests;
struct RequestTerms;
class QWidget;
class QJsonObject;

enum class OAuthProvider { google = 0, azure = 1 };

// Who is signed in, and how to prove it to the account server.
//
// One shared instance (`shared()`) lives on the main thread. Readers outside the accounts
// code use only:
//   - isAuthenticated() and currentUser() (id, email, name, picture), with their change signals,
//     and sessionChanged for every change of the session whose token is handed out;
//   - getAccessToken(), the bearer token for the "Authorization" header of account-server
//     requests (any error means: no session).
// Every sign-in ends in this object. Sessions are restored from construction on: the server
// token and the archived OAuth tokens live in the keyring, the e-mail, name and provider in the
// preferences. The keyring answers later (it may first ask the user to unlock it), so a restored
// session is announced through isAuthenticatedChanged, and token requests made meanwhile wait
// for it.
class AuthManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    using Completion = std::function<void(std::optional<AuthError>)>;
    using TokenCallback = std::function<void(std::optional<QString> token, std::optional<AuthError> error)>;
    // Opens an address in the user's browser; true when it was handed over.
    using OpenURL = std::function<bool(const QUrl &)>;
    // Makes the embedded Sign in with Apple window for an authorization address.
    using AppleControllerFactory =
        std::function<AppleSignInController *(const QUrl &authorizationURL, const QString &redirectURI,
                                              const QString &state, QWidget *window)>;

    // Keys of the stored session.
    static inline const QString authStateAccount = QStringLiteral("authState");      // keyring
    static inline const QString tokenAccount = QStringLiteral("auth_token");         // keyring
    static inline const QString providerKey = QStringLiteral("auth_provider");       // preferences
    static inline const QString emailKey = QStringLiteral("auth_email");             // preferences
    static inline const QString nameKey = QStringLiteral("auth_name");               // preferences
    static inline const QString pendingEmailLinksKey = QStringLiteral("auth_pendingEmailLinks"); // preferences
    // The requests a sign-out ended (address -> when requested), kept a day so that such a link
    // is refused with the reason.
    static inline const QString emailLinksBeforeSignOutKey = QStringLiteral("auth_emailLinksBeforeSignOut"); // preferences
    // Digests of the sign-in link tokens already used, with the time of use (kept a day).
    static inline const QString usedEmailLinksKey = QStringLiteral("auth_usedEmailLinks"); // preferences
    // Keyring items a sign-out could not remove, removed when the keyring answers again.
    static inline const QString keyringRemovalsKey = QStringLiteral("auth_keyringRemovals"); // preferences
    // How long after a failed removal it is tried again (also at the next start).
    int keyringRetryMs = 30 * 1000;
    // How long an e-mailed sign-in link requested from this application is accepted.
    static constexpr qint64 emailLinkLifetimeSeconds = 24 * 60 * 60;

    explicit AuthManager(const AuthSettings &settings, const KeychainManager &keychain = KeychainManager(),
                         QObject *parent = nullptr);
    ~AuthManager() override;

    // The application's instance, made on first use from the deployment settings.
    static AuthManager *shared();
    // Lets the application (or a test) install the instance that shared() hands out.
    static void setShared(AuthManager *manager);

    // Published state.
    bool isAuthenticated() const { return m_isAuthenticated; }
    std::optional<GoogleUser> currentUser() const { return m_currentUser; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }

    const AuthSettings &settings() const { return m_settings; }

    // The bearer token for the account server: the OAuth access token (refreshed when due, and
    // the refreshed state archived again), else the stored server token.
    void getAccessToken(TokenCallback done);

    // Sign-in with Google or Microsoft in the browser (authorization code with PKCE). `done`
    // runs once the user is signed in or the sign-in failed.
    void signInWithProvider(OAuthProvider provider, Completion done);
    // Completes the waiting sign-in from a redirect's code; refused unless the state matches
    // the sign-in this application started.
    void completeAuthenticationWithCode(const QString &authorizationCode, const std::optional<QString> &state,
                                        Completion done = {});
    // A provider's redirect that reports an error for the waiting sign-in (its state must match);
    // false when no waiting sign-in took it.
    bool failPendingAuthentication(const QString &providerError, const std::optional<QString> &state);
    // A sign-in link that came back with an error no waiting sign-in took: said in the window.
    void reportSignInLinkError(const QString &providerError);
    // A provider's redirect with an error: it ends the waiting sign-in it answers, else it
    // answers no sign-in and is refused as such (in the one message for such answers).
    void takeProviderError(const QString &providerError, const std::optional<QString> &state);
    // Ends a waiting sign-in and forgets its request, so a late redirect signs nobody in.
    void cancelPendingAuthentication();
    // The browser leg waiting for its redirect, offered incoming URLs by the router.
    OAuthAuthorizationFlow *currentAuthorizationFlow() const { return m_currentAuthorizationFlow; }
    void clearCurrentAuthorizationFlow();

    // Sign in with Apple in an embedded window, then the account server's verification.
    // Reports through isLoading, isAuthenticated and errorMessage.
    void signInWithApple();

    // Opens GitHub's authorization page; the sign-in completes through an incoming URL.
    void signInWithGitHub(Completion done);
    // Asks the account server to e-mail a sign-in link, and remembers that this application
    // asked for it (address and time).
    void sendMagicLink(const QString &email, Completion done);
    // Signs in with a server token from a sign-in link (no check of where the link came from:
    // the router only calls it for a link this application asked for).
    void authenticateWithEmailLink(const QString &token, const QString &email, Completion done);

    // Incoming URLs (see DeepLinkManager). Each is refused unless it answers a sign-in started
    // here: a token redirect needs the state of the waiting GitHub or Microsoft sign-in; a
    // sign-in link needs that state or a link requested for that address within a day. None
    // replaces a different signed-in user.
    void completeTokenRedirect(const QString &token, const QString &email, const std::optional<QString> &state,
                               Completion done = {});
    void completeSignInLink(const QString &token, const QString &email, const std::optional<QString> &state,
                            Completion done = {});
    bool hasPendingEmailLink(const QString &email) const;

    // Completes a sign-in with a token of the account server once the keyring keeps the token.
    // Fails, keeping nothing, when the keyring cannot keep it or the sign-in was cancelled or
    // signed out meanwhile.
    void finalizeJWTAuthentication(const QString &token, const QString &email, const std::optional<QString> &name,
                                   Completion done = {});
    // Whether the session stored at the last run is still being read from the keyring.
    bool isRestoringSession() const { return m_restoreSteps > 0; }

    // Ends every kind of session and drops any sign-in in progress.
    void signOut();

    // Profile requests of the OAuth providers.
    void fetchGoogleUserInfo(Completion done);
    void fetchAzureUserInfo(Completion done);
    // A guest principal name ("local_domain#EXT#...") turned back into the address.
    static QString resolveAzureEmail(const QString &text);

    // Injection points: the browser, the window sign-in is presented over, the Apple window.
    void setOpenURL(OpenURL open) { m_openURL = std::move(open); }
    // Opens an address in the user's browser (the one set above).
    bool openURL(const QUrl &url) const { return m_openURL && m_openURL(url); }
    void setWindowProvider(std::function<QWidget *()> provider) { m_windowProvider = std::move(provider); }
    void setAppleControllerFactory(AppleControllerFactory factory) { m_appleFactory = std::move(factory); }
    NetworkRequests *network() const { return m_network; }
    // The longest a request of a sign-in or a session may take in all, however slowly its
    // answer keeps coming (AuthError::requestTimeoutMs unless set).
    void setRequestTimeout(int milliseconds) { m_requestTimeoutMs = milliseconds; }

signals:
    void isAuthenticatedChanged(bool authenticated);
    // A session was taken (also one that replaces a session signed in, of the same address by
    // another kind of sign-in: its token is another one, and may be another server account's),
    // or the session ended. What was learned and asked under the session before belongs to it.
    void sessionChanged(bool signedIn);
    void currentUserChanged();
    void isLoadingChanged(bool loading);
    void errorMessageChanged();
    // A sign-in that completes outside the sign-in sheet (an incoming URL) failed; the main
    // window tells the user.
    void signInFailed(const QString &message);
    // The keyring answered for the session stored at the last run (signed in or not).
    void sessionRestored();
    // Signed out, but the keyring did not remove what it keeps of the session: the window says
    // so (once per sign-out); the removal is tried again.
    void signOutIncomplete(const QString &message);

private:
    void restoreSession();
    // One keyring read of the stored session; `take` is skipped when the session ended or was
    // replaced before the keyring answered.
    void restoreFromKeyring(const QString &account, const KeychainManager::Done &take);
    void restoreOAuthState(const KeychainManager::Result &stored, const QString &provider);
    void restoreServerToken(const KeychainManager::Result &stored, const QString &email);
    void finishRestoreStep();
    // A sign-in's token the keyring stored, though the sign-in did not complete: the keyring
    // gets back the server token of the session signed in now, or keeps none.
    void restoreKeyringToken();
    // Makes the session of a server token the keyring now keeps.
    void takeServerSession(const QString &token, const QString &email, const std::optional<QString> &name);
    // A session that a sign-in replaces, of the other kind, goes from memory and from the stores
    // (that of the same account, or one kept from the last run and not restored): no later start
    // restores it beside the new one, nor hands out its token for the new one's account. A
    // sign-in of that kind that completes before the keyring's turn keeps what it stored.
    void dropOAuthSession();
    void dropServerSession();
    // A sign-in that completed: answers still to come for the stored session are ignored, and
    // what waited for them is answered with this session.
    void replaceSessionBeingRestored();
    void answerTokenWaiters();
    // Removes every stored session key; a keyring that does not remove its items is asked again
    // later, and, when a session ended, signOutIncomplete says so.
    void clearStoredSession(bool sessionEnded);
    // How a keyring item is removed: after a session ended (a failure is said and retried), as
    // a retry, or quietly (nothing kept for a session; retried only when a keyring refused).
    enum class Removal { signOut, retry, quiet };
    // `meant`, when given, is asked too when the removal's turn comes.
    void removeSecret(const QString &account, Removal kind, std::function<bool()> meant = {});
    void setRemovalPending(const QString &account, bool pending);
    void retryRemovals();
    // A store that failed leaves a removal still due to the retries.
    void keepRetryingRemovals(const QString &account);
    quint64 storesOf(const QString &account) const;
    // Keeps the OAuth tokens in the keyring; `done` gets the keyring's failure, if any.
    void saveAuthState(const OAuthAuthorizationState &state, Completion done = {});
    void setAuthenticated(bool on);
    void setCurrentUser(const std::optional<GoogleUser> &user);
    void setLoading(bool on);
    void setErrorMessage(const std::optional<QString> &message);
    QWidget *presentingWindow() const;

    using StateContinuation = std::function<void(std::optional<OAuthAuthorizationState>, std::optional<AuthError>)>;
    void performAuthorizationRequest(const OAuthAuthorizationRequest &request, OAuthProvider provider,
                                     StateContinuation continuation);
    void resumePendingContinuation(std::optional<OAuthAuthorizationState> state, std::optional<AuthError> error);
    // The profile of the session's account, read with its (fresh) access token.
    void fetchSessionProfile(OAuthProvider provider, Completion done);
    // Completes an OAuth sign-in from the tokens its code brought: reads the profile with them,
    // refuses another account while one is signed in, keeps the tokens in the keyring, and only
    // then takes the session. `done` fails (keeping nothing) when any step fails or the sign-in
    // ended meanwhile.
    void completeOAuthSignIn(const OAuthAuthorizationState &state, OAuthProvider provider, Completion done);
    // Reads a provider's profile with an access token, for the sign-in or session `owner`; a
    // failure is also set as the error message.
    using ProfileDone = std::function<void(std::optional<GoogleUser>, std::optional<AuthError>)>;
    void readProfile(OAuthProvider provider, const QString &accessToken, quint64 owner, ProfileDone done);
    static std::optional<GoogleUser> googleUserOf(const QJsonObject &object, int status);
    static std::optional<GoogleUser> azureUserOf(const QJsonObject &object, int status);
    static QString profileFailurePrefix(OAuthProvider provider);
    // The provider as the user knows it ("Google", "Microsoft"), for what its requests report.
    static QString serviceName(OAuthProvider provider);
    QString serviceOf(const OAuthAuthorizationState &state) const;
    // Whether a sign-in begun at `generation` was cancelled, replaced or signed out since.
    bool signInEndedSince(quint64 generation) const { return generation != m_signInGeneration; }
    void dropPendingAuthorization();
    // The one check of every road to a signed-in state: while an account is signed in, a
    // sign-in that completes for another address is refused (the error says why); the same
    // account may sign in again.
    std::optional<AuthError> otherUserSignedIn(const QString &email);
    // The same, said in the window.
    bool refusesOtherUser(const QString &email);
    void completeAppleSignIn(const QString &idToken, const std::optional<QString> &code,
                             const std::optional<QString> &givenName, const std::optional<QString> &familyName);
    // A sign-in link request as remembered, with what was remembered for its address before.
    struct EmailLinkRequest
    {
        QString key;
        QString at;
        QVariant before;
    };
    EmailLinkRequest rememberEmailLinkRequest(const QString &email);
    // Puts back what was remembered before that request, unless a later one replaced it.
    void forgetEmailLinkRequest(const EmailLinkRequest &request);
    void forgetEmailLinkRequest(const QString &email);
    // A sign-out ends the sign-in links requested before it; they are remembered as such.
    void endEmailLinkRequests();
    bool emailLinkRequestedBeforeSignOut(const QString &email) const;
    void markEmailLinkUsed(const QString &token);
    bool emailLinkWasUsed(const QString &token) const;
    void reportOutsideFailure(const QString &message);
    // An answer (a redirect, a token link) that answers no sign-in waiting in this application
    // (forged, replayed, or for one that was cancelled) is refused: logged as `why` and said in
    // the window in one message, whichever road it came by. A sign-in that waits goes on waiting.
    void refuseAnswerToNoSignIn(const QString &why);

    AuthSettings m_settings;
    KeychainManager m_keychain;
    NetworkRequests *m_network;
    int m_requestTimeoutMs;
    // The terms of a request made for the sign-in (or session) `owner`.
    RequestTerms requestTerms(quint64 owner) const;

    bool m_isAuthenticated = false;
    std::optional<GoogleUser> m_currentUser;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    // The account server's token of the session, as kept in the keyring.
    std::optional<QString> m_serverToken;
    // Keyring reads of the stored session still under way, and the token requests waiting for
    // them.
    int m_restoreSteps = 0;
    QList<TokenCallback> m_tokenWaiters;
    // Moves on when the session ends or is replaced, so keyring answers for an earlier session
    // are ignored.
    quint64 m_sessionGeneration = 0;
    // Counts the stores of each keyring item, so an abandoned store undoes itself only when no
    // later one was started.
    quint64 m_tokenStores = 0;
    // For each keyring item with a removal due: the stores it had when the removal was meant.
    QHash<QString, quint64> m_removalMeantFor;
    quint64 m_stateStores = 0;

    std::optional<OAuthAuthorizationState> m_authState;
    std::optional<OAuthAuthorizationRequest> m_pendingAuthorizationRequest;
    OAuthProvider m_pendingProvider = OAuthProvider::google;
    StateContinuation m_pendingAuthContinuation;
    QPointer<OAuthAuthorizationFlow> m_currentAuthorizationFlow;
    std::optional<QString> m_pendingGitHubState;
    // Moves on whenever a waiting sign-in is dropped, so answers still under way are ignored.
    quint64 m_signInGeneration = 0;
    class QTimer *m_removalRetry = nullptr;
    bool m_removalFailureSaid = false;
    // Tokens of e-mailed sign-in links whose sign-in is under way.
    QSet<QString> m_linksSigningIn;
    QPointer<AppleSignInController> m_appleController;

    OpenURL m_openURL;
    std::function<QWidget *()> m_windowProvider;
    AppleControllerFactory m_appleFactory;
};
