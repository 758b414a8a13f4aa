#include "fakes/FakeHttpServer.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <QPointer>

#include <QHostAddress>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

FakeHttpServer::Answer FakeHttpServer::Answer::json(const QJsonObject &object, int status)
{
    Answer answer;
    answer.status = status;
    answer.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return answer;
}

QByteArray FakeHttpServer::compressed(const QByteArray &body, Framing framing)
{
    if (framing == Framing::brotli) {
        size_t size = BrotliEncoderMaxCompressedSize(size_t(body.size()));
        QByteArray out(qsizetype(size), Qt::Uninitialized);
        if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, size_t(body.size()),
                                   reinterpret_cast<const uint8_t *>(body.constData()), &size,
                                   reinterpret_cast<uint8_t *>(out.data())))
            return {};
        out.truncate(qsizetype(size));
        return out;
    }
    // A zlib stream (deflate), or the same data in a gzip wrapper.
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, framing == Framing::gzipped ? 31 : 15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(body.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
    stream.avail_in = uInt(body.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

FakeHttpServer::Answer FakeHttpServer::Answer::redirect(const QString &location)
{
    Answer answer;
    answer.status = 302;
    answer.contentType = "text/plain";
    answer.headers.append({"Location", location.toUtf8()});
    return answer;
}

FakeHttpServer::FakeHttpServer(QObject *parent) : QAbstractHttpServer(parent) {}

bool FakeHttpServer::start()
{
    m_port = listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_port);
}

void FakeHttpServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    m_handlers.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, std::move(handler));
}

void FakeHttpServer::setOverride(const QString &path, int status, const QByteArray &body)
{
    m_overrides.insert(path, {status, body});
}

void FakeHttpServer::clearOverrides()
{
    m_overrides.clear();
    m_delays.clear();
    m_framings.clear();
}

void FakeHttpServer::setDelay(const QString &path, int milliseconds, const QByteArray &method)
{
    m_delays.insert(method.isEmpty() ? path : QString::fromLatin1(method) + QLatin1Char(' ') + path, milliseconds);
}

void FakeHttpServer::setFault(const QByteArray &method, const QString &path, Fault fault, int times)
{
    m_faults.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, {fault, times});
}

void FakeHttpServer::spoil(Fault fault, const QByteArray &wire, QTcpSocket *socket)
{
    QPointer<QTcpSocket> guard(socket);
    switch (fault) {
    case Fault::hang:
        return;
    case Fault::loseAnswer:
    case Fault::drop:
        QTimer::singleShot(0, socket, [guard]() {
            if (guard)
                guard->abort();
        });
        return;
    case Fault::cut: {
        const qsizetype headerEnd = wire.indexOf("\r\n\r\n") + 4;
        socket->write(wire.left(headerEnd + (wire.size() - headerEnd) / 2));
        socket->flush();
        QTimer::singleShot(20, socket, [guard]() {
            if (guard)
                guard->disconnectFromHost();
        });
        return;
    }
    case Fault::trickle: {
        auto rest = std::make_shared<QByteArray>(wire);
        auto timer = new QTimer(socket);
        timer->setInterval(trickleIntervalMs);
        QObject::connect(timer, &QTimer::timeout, socket, [guard, rest, timer]() {
            if (!guard || rest->isEmpty()) {
                timer->stop();
                return;
            }
            guard->write(rest->left(1));
            rest->remove(0, 1);
        });
        timer->start();
        return;
    }
    }
}

QList<FakeHttpServer::Received> FakeHttpServer::receivedAt(const QString &path) const
{
    QList<Received> found;
    for (const Received &item : m_received)
        if (item.path == path)
            found << item;
    return found;
}

QString FakeHttpServer::secretText(const QString &kind)
{
    QByteArray data(18, Qt::Uninitialized);
    QRandomGenerator::global()->generate(data.begin(), data.end());
    return QStringLiteral("secret") + kind
           + QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                 .remove(QLatin1Char('-'))
                 .remove(QLatin1Char('_'));
}

QString FakeHttpServer::makeJWT(const QJsonObject &claims)
{
    const auto part = [](const QByteArray &bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part(R"({"alg":"HS256","typ":"JWT"})") + '.'
                               + part(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + '.')
           + secretText(QStringLiteral("sig"));
}

QUrlQuery FakeHttpServer::formOf(const QByteArray &body)
{
    QUrlQuery query;
    for (const QByteArray &pair : body.split('&')) {
        const int equals = pair.indexOf('=');
        if (equals < 0)
            continue;
        query.addQueryItem(QUrl::fromPercentEncoding(pair.left(equals)),
                           QUrl::fromPercentEncoding(pair.mid(equals + 1)));
    }
    return query;
}

bool FakeHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    QByteArray method;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: method = "GET"; break;
    case QHttpServerRequest::Method::Post: method = "POST"; break;
    case QHttpServerRequest::Method::Put: method = "PUT"; break;
    case QHttpServerRequest::Method::Delete: method = "DELETE"; break;
    default: method = "OTHER"; break;
    }
    Received received;
    received.method = method;
    received.path = path;
    received.query = request.query();
    received.body = request.body();
    received.authorization = request.value("Authorization");
    received.contentType = request.value("Content-Type");
    m_received << received;

    const QString faultKey = QString::fromLatin1(method) + QLatin1Char(' ') + path;
    if (auto spoiler = m_faults.find(faultKey); spoiler != m_faults.end() && spoiler->fault == Fault::drop) {
        if (spoiler->times > 0 && --spoiler->times == 0)
            m_faults.erase(spoiler);
        spoil(Fault::drop, {}, socket);
        return true;
    }

    Answer answer;
    if (m_overrides.contains(path)) {
        answer.status = m_overrides.value(path).first;
        answer.body = m_overrides.value(path).second;
    } else if (const auto handler = m_handlers.value(QString::fromLatin1(method) + QLatin1Char(' ') + path)) {
        answer = handler(request);
    } else if (m_fallback) {
        answer = m_fallback(method, request);
    } else {
        answer = Answer::json({{QStringLiteral("error"), QStringLiteral("not found")}}, 404);
    }

    if (auto spoiler = m_faults.find(faultKey); spoiler != m_faults.end()) {
        const Fault fault = spoiler->fault;
        if (spoiler->times > 0 && --spoiler->times == 0)
            m_faults.erase(spoiler);
        QByteArray wire = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\nContent-Type: " + answer.contentType
                          + "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        for (const auto &header : answer.headers)
            wire += header.first + ": " + header.second + "\r\n";
        wire += "\r\n" + answer.body;
        spoil(fault, wire, socket);
        return true;
    }

    const Framing framing = m_framings.value(path, Framing::length);
    if (framing != Framing::length) {
        QByteArray wire = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\nContent-Type: " + answer.contentType
                          + "\r\n";
        for (const auto &header : answer.headers)
            wire += header.first + ": " + header.second + "\r\n";
        if (framing == Framing::chunked) {
            wire += "Transfer-Encoding: chunked\r\n\r\n";
            for (qsizetype at = 0; at < answer.body.size(); at += 64 * 1024) {
                const QByteArray chunk = answer.body.mid(at, 64 * 1024);
                wire += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
            }
            wire += "0\r\n\r\n";
        } else {
            const QByteArray packed = compressed(answer.body, framing);
            const QByteArray coding = framing == Framing::gzipped ? "gzip" : framing == Framing::brotli ? "br" : "deflate";
            wire += "Content-Encoding: " + coding + "\r\nContent-Length: " + QByteArray::number(packed.size())
                    + "\r\n\r\n" + packed;
        }
        socket->write(wire);
        return true;
    }

    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    m_maxInFlight = qMax(m_maxInFlight, ++m_inFlight);
    QPointer<FakeHttpServer> self(this);
    // A held answer whose client has gone (the application quit meanwhile) is not written.
    QPointer<QTcpSocket> client(socket);
    auto send = [responder, answer, self, client]() {
        if (self)
            --self->m_inFlight;
        if (!client)
            return;
        responder->writeStatusLine(QHttpServerResponder::StatusCode(answer.status));
        responder->writeHeader("Content-Type", answer.contentType);
        responder->writeHeader("Content-Length", QByteArray::number(answer.body.size()));
        for (const auto &header : answer.headers)
            responder->writeHeader(header.first, header.second);
        responder->writeBody(answer.body);
    };
    const int delay = m_delays.value(faultKey, m_delays.value(path));
    if (delay > 0)
        QTimer::singleShot(delay, this, send);
    else
        send();
    return true;
}

void FakeHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
