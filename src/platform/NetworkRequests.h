#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// What a request must state before it can be made: every field has to be given.
struct RequestTerms
{
    // The largest answer read; a larger one is cut off as it arrives and never read.
    qint64 maxAnswerBytes;
    // The longest the request may take in all, however slowly its answer keeps coming.
    int deadlineMs;
    // The account (and sign-in) the request is sent for, as its sender counts them (0 for
    // none): an answer is acted on only for the one that is current when it comes.
    quint64 account;
    // Whether the request carries a secret (a token, a code, a verifier). Such a request
    // follows no redirect: a redirect answer is a failure of its own (NetworkAnswer::redirected).
    // Any other follows redirects only to addresses as safe (never from https to http).
    bool carriesSecret;
};

// The one maker of network requests. Each reply it hands out has its terms applied: the
// answer limit (also to what Qt unpacks of a compressed answer), the overall deadline, the
// redirect policy, no cookies and no logins kept from earlier answers, and the account it was
// sent for. Its handler reads what came with NetworkAnswer::of before anything else.
class NetworkRequests : public QObject
{
    Q_OBJECT
public:
    explicit NetworkRequests(QObject *parent = nullptr);

    QNetworkReply *get(QNetworkRequest request, const RequestTerms &terms);
    // A body that is sent once: a connection lost before the answer fails the request rather
    // than sending it a second time.
    QNetworkReply *postOnce(QNetworkRequest request, const QByteArray &body, const RequestTerms &terms);
    // A body the network layer may send again when a kept connection turned out closed.
    QNetworkReply *post(QNetworkRequest request, const QByteArray &body, const RequestTerms &terms);
    QNetworkReply *send(QNetworkRequest request, const QByteArray &method, const std::optional<QByteArray> &body,
                        const RequestTerms &terms);

private:
    QNetworkReply *made(QNetworkReply *reply, const RequestTerms &terms);
    void prepare(QNetworkRequest &request, const RequestTerms &terms) const;

    QNetworkAccessManager *m_network;
};

// What a finished reply of NetworkRequests brought. Only an answer of kind `status` has a
// status, headers and a body to act on: one cut off, too large, sent elsewhere or that could
// not be unpacked or read whole is no answer, whatever its status line said.
class NetworkAnswer
{
public:
    enum class Kind {
        status,     // a whole answer: status, headers and body
        tooLarge,   // past the request's answer limit (also once unpacked)
        unreadable, // its body could not be unpacked or read whole
        redirected, // a redirect the request does not follow
        timedOut,   // past the request's deadline, or silent too long
        noAnswer,   // no answer at all (refused, cut, closed)
    };

    static NetworkAnswer of(const QNetworkReply *reply);

    Kind kind() const { return m_kind; }
    bool isAnswer() const { return m_kind == Kind::status; }
    // The status of a whole answer (0 for any other kind).
    int status() const { return m_kind == Kind::status ? m_status : 0; }
    // The account the request was sent for (RequestTerms::account).
    quint64 account() const { return m_account; }
    // What went wrong, as a sentence a window shows, for every kind but `status`; the answer
    // limit is said as AnswerSizeLimit::text, a lost connection as NetworkFailureText::of.
    QString failureText() const { return m_failure; }

    static const QString redirectedText;
    static const QString unreadableText;
    static const QString timedOutText;

private:
    Kind m_kind = Kind::noAnswer;
    int m_status = 0;
    quint64 m_account = 0;
    QString m_failure;
};
