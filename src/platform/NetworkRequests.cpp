#include "platform/NetworkRequests.h"

#include "platform/AnswerSizeLimit.h"
#include "platform/NetworkFailureText.h"
#include "platform/OneShotBody.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {
const char *const accountProperty = "requestAccount";
const char *const expiredProperty = "requestExpired";
const char *const secretProperty = "requestCarriesSecret";

// The error the network layer gives a whole answer of that status: none below 400, else the
// one it maps the status to. Any other error with a status means the answer was not read
// whole (cut off, or its body could not be unpacked).
QNetworkReply::NetworkError errorOfStatus(int status)
{
    if (status < 400)
        return QNetworkReply::NoError;
    switch (status) {
    case 400:
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}
} // namespace

const QString NetworkAnswer::redirectedText =
    QStringLiteral("The server sent the request on to another address, which is not followed.");
const QString NetworkAnswer::unreadableText = QStringLiteral("The server's answer could not be read whole.");
const QString NetworkAnswer::timedOutText = QStringLiteral("The server did not answer in time.");

NetworkRequests::NetworkRequests(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this)) {}

void NetworkRequests::prepare(QNetworkRequest &request, const RequestTerms &terms) const
{
    // The transfer timeout counts silence only; the deadline below counts the whole request.
    request.setTransferTimeout(terms.deadlineMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         terms.carriesSecret ? QNetworkRequest::ManualRedirectPolicy
                                             : QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!terms.carriesSecret)
        request.setMaximumRedirectsAllowed(5);
    // No cookie an answer set, nor a login an answer asked for, goes with a later request.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // What the network layer unpacks of a compressed answer counts against the limit too: past
    // it, the layer stops unpacking (said as too large, below).
    request.setDecompressedSafetyCheckThreshold(terms.maxAnswerBytes);
}

QNetworkReply *NetworkRequests::made(QNetworkReply *reply, const RequestTerms &terms)
{
    reply->setProperty(accountProperty, terms.account);
    reply->setProperty(secretProperty, terms.carriesSecret);
    AnswerSizeLimit::apply(reply, terms.maxAnswerBytes);
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply]() {
        reply->setProperty(expiredProperty, true);
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(terms.deadlineMs);
    return reply;
}

QNetworkReply *NetworkRequests::get(QNetworkRequest request, const RequestTerms &terms)
{
    prepare(request, terms);
    return made(m_network->get(request), terms);
}

QNetworkReply *NetworkRequests::postOnce(QNetworkRequest request, const QByteArray &body, const RequestTerms &terms)
{
    prepare(request, terms);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto *once = new OneShotBody(body, nullptr);
    QNetworkReply *reply = m_network->post(request, once);
    once->setParent(reply);
    return made(reply, terms);
}

QNetworkReply *NetworkRequests::post(QNetworkRequest request, const QByteArray &body, const RequestTerms &terms)
{
    prepare(request, terms);
    return made(m_network->post(request, body), terms);
}

QNetworkReply *NetworkRequests::send(QNetworkRequest request, const QByteArray &method,
                                     const std::optional<QByteArray> &body, const RequestTerms &terms)
{
    prepare(request, terms);
    QNetworkReply *reply =
        body ? m_network->sendCustomRequest(request, method, *body) : m_network->sendCustomRequest(request, method);
    return made(reply, terms);
}

NetworkAnswer NetworkAnswer::of(const QNetworkReply *reply)
{
    NetworkAnswer answer;
    answer.m_account = reply->property(accountProperty).toULongLong();
    const auto fail = [&answer](Kind kind, const QString &text) {
        answer.m_kind = kind;
        answer.m_failure = text;
        return answer;
    };
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    // The network layer stopped unpacking past the limit given above: it says so, or (Qt 6.4)
    // gives its decompression failure no reason, where a corrupt stream has one.
    const QLatin1String unpackingFailed("Decompression failed:");
    const bool unpackedTooMuch = errorText.contains(QLatin1String("decompressedSafetyCheckThreshold"))
                                 || (errorText.startsWith(unpackingFailed)
                                     && errorText.mid(unpackingFailed.size()).trimmed().isEmpty());
    if (AnswerSizeLimit::exceeded(reply) || unpackedTooMuch)
        return fail(Kind::tooLarge, AnswerSizeLimit::text(reply->property("answerSizeLimit").toLongLong()));
    if (reply->property(expiredProperty).toBool() || error == QNetworkReply::OperationCanceledError
        || error == QNetworkReply::TimeoutError)
        return fail(Kind::timedOut, timedOutText);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return fail(Kind::noAnswer, error == QNetworkReply::NoError ? unreadableText : NetworkFailureText::of(reply));
    const int code = status.toInt();
    if (code >= 300 && code <= 399)
        return fail(Kind::redirected, redirectedText);
    if (error != errorOfStatus(code) || errorText.startsWith(QLatin1String("Decompression failed"))) {
        // Cut off on the way (a network error), else a body that could not be unpacked.
        if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
            return fail(Kind::noAnswer, NetworkFailureText::of(reply));
        return fail(Kind::unreadable, unreadableText);
    }
    answer.m_kind = Kind::status;
    answer.m_status = code;
    return answer;
}
