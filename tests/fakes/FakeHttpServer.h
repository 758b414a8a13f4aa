#pragma once

#include <QAbstractHttpServer>
#include <QHash>
#include <QHttpServerRequest>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <functional>

// A small HTTP server on 127.0.0.1 (ephemeral port) for tests: handlers by method and path,
// answers that can be held back for a while, and a record of what was asked.
class FakeHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;

        static Answer json(const QJsonObject &object, int status = 200);
        static Answer redirect(const QString &location);
    };
    struct Received
    {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QByteArray body;
        QByteArray authorization;
        QByteArray contentType;
    };
    using Handler = std::function<Answer(const QHttpServerRequest &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);

    // Listens on 127.0.0.1 with a port of the system's choosing.
    bool start();
    QString baseUrl() const;

    void on(const QByteArray &method, const QString &path, Handler handler);
    // Answers every request that no handler of its own method and path takes.
    using Fallback = std::function<Answer(const QByteArray &method, const QHttpServerRequest &)>;
    void setFallback(Fallback fallback) { m_fallback = std::move(fallback); }
    // Replaces the answer of a path until cleared (status and JSON body, as a broken server).
    void setOverride(const QString &path, int status, const QByteArray &body);
    void clearOverrides();
    // Holds back the answers of a path (to one method only, when given) for that long.
    void setDelay(const QString &path, int milliseconds, const QByteArray &method = {});
    // How the answers of a path are framed on the wire: with their length announced (the
    // default), in chunks of unannounced total length, or compressed (deflate, gzip or br), so
    // that only the compressed length is announced. Each is sent whole at once.
    enum class Framing { length, chunked, deflated, gzipped, brotli };
    static QByteArray compressed(const QByteArray &body, Framing framing);
    // The compressed framings with the name of their coding.
    static QList<std::pair<const char *, Framing>> compressedFramings()
    {
        return {{"deflate", Framing::deflated}, {"gzip", Framing::gzipped}, {"br", Framing::brotli}};
    }
    void setFraming(const QString &path, Framing framing) { m_framings.insert(path, framing); }

    // Ways an answer goes wrong on the wire, for a server or network that fails:
    // hang: the request is taken and never answered;
    // cut: the status line, the headers and half the body are sent, then the connection closes;
    // trickle: the answer is sent one byte at a time, every trickleIntervalMs;
    // loseAnswer: the request is handled (its change is made) but the connection closes before
    // a byte of the answer is sent;
    // drop: the connection closes before the request is handled, as when the network goes away.
    enum class Fault { hang, cut, trickle, loseAnswer, drop };
    // Spoils the next `times` answers to that method and path (all of them while times < 0).
    void setFault(const QByteArray &method, const QString &path, Fault fault, int times = -1);
    void clearFaults() { m_faults.clear(); }
    int trickleIntervalMs = 50;

    QList<Received> received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    // The most answers held back at one time (requests received but not answered yet).
    int maxInFlight() const { return m_maxInFlight; }
    void resetMaxInFlight() { m_maxInFlight = m_inFlight; }
    QList<Received> receivedAt(const QString &path) const;
    // Every secret value this server handed out or was handed (codes, tokens, verifiers).
    QStringList secrets() const { return m_secrets; }
    void addSecret(const QString &value) { m_secrets << value; }

    // A random text for codes and tokens, marked so a leak is easy to find.
    static QString secretText(const QString &kind);
    // A three-part token with the claims as payload.
    static QString makeJWT(const QJsonObject &claims);
    static QUrlQuery formOf(const QByteArray &body);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QHash<QString, Handler> m_handlers;
    Fallback m_fallback;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
    QHash<QString, QPair<int, QByteArray>> m_overrides;
    QHash<QString, int> m_delays;
    QHash<QString, Framing> m_framings;
    struct Spoiler
    {
        Fault fault;
        int times;
    };
    QHash<QString, Spoiler> m_faults; // by "METHOD path"
    void spoil(Fault fault, const QByteArray &wire, QTcpSocket *socket);
    QList<Received> m_received;
    QStringList m_secrets;
    quint16 m_port = 0;
};
