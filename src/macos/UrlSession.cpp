#include "UrlSession.h"

#include "Fd.h"
#include "MacosLog.h"
#include "MacsimTool.h"
#include "Simulation.h"
#include "UntrustedFile.h"

#include <QCoroSignal>
#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

namespace UrlSession {

namespace {

std::optional<Network> &testNetwork()
{
    static std::optional<Network> network;
    return network;
}

// Certificates of a PEM file of the tree; a keychain here is such a file. Parsed again only when
// the file changed (any write moves its change time): parsing costs about a millisecond, and an
// update check asks a thousand addresses at once.
QList<QSslCertificate> rootsIn(const QString &path)
{
    struct Parsed {
        QByteArray identity;
        QList<QSslCertificate> roots;
    };
    static QHash<QString, Parsed> parsed; // main thread only, as the session
    const UntrustedFile::Opened opened =
        UntrustedFile::open(QFile::encodeName(Simulation::root() + path), UntrustedFile::Links::Follow);
    const Fd fd(opened.fd);
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0)
        return {};
    QByteArray identity;
    QDataStream(&identity, QIODevice::WriteOnly)
        << quint64(info.st_dev) << quint64(info.st_ino) << qint64(info.st_size) << qint64(info.st_mtim.tv_sec)
        << qint64(info.st_mtim.tv_nsec) << qint64(info.st_ctim.tv_sec) << qint64(info.st_ctim.tv_nsec);
    Parsed &known = parsed[path];
    if (known.identity != identity) {
        QByteArray text(4 * 1024 * 1024, Qt::Uninitialized);
        text.truncate(std::max<qsizetype>(readUpTo(fd.get(), text.data(), size_t(text.size())), 0));
        known = {identity, QSslCertificate::fromData(text, QSsl::Pem)};
    }
    return known.roots;
}

// Where requests go: through the proxy, trusting only these roots; absent when offline.
std::optional<Network> currentNetwork()
{
    if (testNetwork())
        return testNetwork();
    if (!macsim::insideSimulatedMac())
        return std::nullopt;
    bool ok = false;
    const uint port =
        Simulation::state(QStringLiteral("network"), QStringLiteral("https-proxy")).value_or(QString()).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    Network network{quint16(port), rootsIn(QStringLiteral("/Library/Keychains/System.keychain"))};
    network.roots += rootsIn(QStringLiteral("/System/Library/Keychains/SystemRootCertificates.keychain"));
    return network;
}

QNetworkAccessManager &manager()
{
    static QNetworkAccessManager *shared = [] {
        auto *made = new QNetworkAccessManager;
        made->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        made->setStrictTransportSecurityEnabled(false);
        return made;
    }();
    return *shared;
}

bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
           || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

int errorCode(QNetworkReply::NetworkError error, bool certificateRefused)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    // What Qt reports when the proxy refuses the connection or the tunnel to the host.
    case QNetworkReply::UnknownNetworkError:
        return errorCannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return errorNetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return errorCannotFindHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return errorTimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return certificateRefused ? errorServerCertificateUntrusted : errorSecureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return errorNotConnectedToInternet;
    case QNetworkReply::InsecureRedirectError:
        return errorAppTransportSecurityRequiresSecureConnection;
    case QNetworkReply::TooManyRedirectsError:
        return errorHTTPTooManyRedirects;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return errorUnsupportedURL;
    case QNetworkReply::ProtocolFailure:
        return errorBadServerResponse;
    default:
        return errorUnknown;
    }
}

// What one transfer may take: its whole time, its longest pause (none when zero), its bytes, and
// where the body goes (memory when no file).
struct Limits {
    std::chrono::milliseconds deadline;
    std::chrono::milliseconds idle{0};
    qint64 maxBytes = 0;
    QFile *sink = nullptr;
};

// The body's gzip coding, undone here piece by piece. Qt's own decoding inflates everything that
// has arrived before it hands any of it over: a compression bomb could fill the memory, and take
// longer than the deadline, before the byte cap saw a single byte.
class Inflater
{
public:
    Inflater() { m_ready = inflateInit2(&m_stream, 15 + 32) == Z_OK; } // a gzip or zlib header
    ~Inflater()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    bool fed() const { return m_fed; }
    bool ended() const { return m_ended; }

    // Hands `take` the inflated bytes in pieces of at most 64 KiB; stops when it answers false.
    // False when the data is damaged (or follows the end of the stream).
    template <typename Take>
    bool feed(const QByteArray &data, Take &&take)
    {
        if (data.isEmpty())
            return true;
        m_fed = true;
        if (!m_ready || m_ended)
            return false;
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        m_stream.avail_in = uInt(data.size());
        char piece[64 * 1024];
        do {
            m_stream.next_out = reinterpret_cast<Bytef *>(piece);
            m_stream.avail_out = sizeof piece;
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return false;
            const qsizetype made = qsizetype(sizeof piece - m_stream.avail_out);
            if (made > 0 && !take(QByteArray(piece, made)))
                return true;
            if (status == Z_STREAM_END) {
                m_ended = true;
                return m_stream.avail_in == 0;
            }
            if (status == Z_BUF_ERROR)
                break;
        } while (m_stream.avail_in > 0 || m_stream.avail_out == 0);
        return true;
    }

private:
    z_stream m_stream{};
    bool m_ready = false;
    bool m_fed = false;
    bool m_ended = false;
};

// One request from the queue to its end; it owns the reply.
class Transfer : public QObject
{
    Q_OBJECT
public:
    Transfer(QNetworkReply *reply, Limits limits)
        : m_reply(reply),
          m_limits(limits)
    {
        reply->setParent(this);
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(limits.deadline);
        connect(&m_deadline, &QTimer::timeout, this, [this] { stop(errorTimedOut); });
        m_idle.setSingleShot(true);
        m_idle.setInterval(limits.idle);
        connect(&m_idle, &QTimer::timeout, this, [this] { stop(errorTimedOut); });
        // The deadline runs from the request's start, whatever trickles in: a request still
        // waiting for one of the host's six connections is inside it too, so many slow answers
        // from one host cannot stretch a check to a multiple of it.
        m_deadline.start();
        // Steps of the connection count as progress only where pauses are limited.
        if (limits.idle.count() > 0) {
            nudge();
            connect(reply, &QNetworkReply::socketStartedConnecting, this, &Transfer::nudge);
            connect(reply, &QNetworkReply::requestSent, this, &Transfer::nudge);
            connect(reply, &QNetworkReply::encrypted, this, &Transfer::nudge);
        }
        connect(reply, &QNetworkReply::metaDataChanged, this, &Transfer::checkLength);
        connect(reply, &QNetworkReply::readyRead, this, &Transfer::take);
        connect(reply, &QNetworkReply::sslErrors, this, [this] { m_certificateRefused = true; });
        connect(reply, &QNetworkReply::finished, this, &Transfer::finish);
    }

    bool isDone() const { return m_done; }
    Response response;
    qint64 bytes = 0;

signals:
    void done();

private:
    // Something arrived: the pause starts anew.
    void nudge()
    {
        if (m_limits.idle.count() > 0 && !m_done && !m_stopped)
            m_idle.start();
    }

    void checkLength()
    {
        nudge();
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (m_reply->rawHeader("Content-Encoding").isEmpty() && length.isValid()
            && length.toLongLong() > m_limits.maxBytes)
            stop(errorDataLengthExceedsMaximum);
    }

    void take()
    {
        if (m_stopped)
            return;
        nudge();
        const QByteArray data = m_reply->readAll();
        if (data.isEmpty())
            return;
        if (!m_codingKnown) {
            m_codingKnown = true;
            const QByteArray coding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
            if (coding == "gzip" || coding == "x-gzip" || coding == "deflate") {
                m_inflater = std::make_unique<Inflater>();
            } else if (!coding.isEmpty() && coding != "identity") {
                stop(errorCannotDecodeContentData);
                return;
            }
        }
        if (!m_inflater)
            keep(data);
        else if (!m_inflater->feed(data, [this](const QByteArray &piece) { return keep(piece); }) && !m_stopped)
            stop(errorCannotDecodeContentData);
    }

    // The body's next bytes, as long as they stay within the cap.
    bool keep(const QByteArray &data)
    {
        bytes += data.size();
        if (bytes > m_limits.maxBytes) {
            stop(errorDataLengthExceedsMaximum);
            return false;
        }
        if (!m_limits.sink)
            response.body += data;
        else if (m_limits.sink->write(data) != data.size()) {
            stop(errorCannotWriteToFile);
            return false;
        }
        return true;
    }

    void stop(int error)
    {
        if (m_stopped || m_done)
            return;
        m_stopped = error;
        response.body.clear();
        m_reply->abort();
    }

    void finish()
    {
        if (m_done)
            return;
        take();
        m_deadline.stop();
        m_idle.stop();
        const QNetworkReply::NetworkError error = m_reply->error();
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        response.status = status.toInt();
        if (m_stopped)
            response.error = m_stopped;
        else if ((error == QNetworkReply::NoError || (isHttpStatusError(error) && status.isValid())) && m_inflater
                 && m_inflater->fed() && !m_inflater->ended())
            response.error = errorCannotDecodeContentData; // the coded stream broke off
        else if (error == QNetworkReply::NoError || (isHttpStatusError(error) && status.isValid()))
            response.error = 0;
        else
            response.error = errorCode(error, m_certificateRefused);
        if (response.error == errorUnknown)
            qCWarning(lcMacos) << "request failed:" << error << m_reply->errorString();
        if (response.error != 0) {
            response.status = 0;
            response.body.clear();
        }
        m_done = true;
        // Queued: the awaiting coroutine deletes this transfer and its reply, which must not
        // happen inside the reply's own signal.
        QMetaObject::invokeMethod(this, &Transfer::done, Qt::QueuedConnection);
    }

    QNetworkReply *m_reply;
    Limits m_limits;
    QTimer m_deadline;
    QTimer m_idle;
    std::unique_ptr<Inflater> m_inflater;
    bool m_codingKnown = false;
    int m_stopped = 0;
    bool m_certificateRefused = false;
    bool m_done = false;
};

} // namespace

void setTestNetwork(std::optional<Network> network) { testNetwork() = std::move(network); }

QCoro::Task<Response> get(QUrl url, std::chrono::milliseconds deadline)
{
    auto request = get(std::move(url), QList<std::pair<QByteArray, QByteArray>>(), deadline);
    co_return co_await request;
}

namespace {

// The TLS settings that trust only these roots, made again only for other roots.
QSslConfiguration tlsTrusting(const QList<QSslCertificate> &roots)
{
    static std::optional<QList<QSslCertificate>> trusted;
    static QSslConfiguration tls;
    if (trusted != roots) {
        trusted = roots;
        tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(roots);
    }
    return tls;
}

QNetworkRequest makeRequest(const QUrl &url, const QList<std::pair<QByteArray, QByteArray>> &headers,
                            const Network &network)
{
    manager().setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), network.proxyPort));
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Asked for by name, the coding is left to the transfer (Qt decodes only what it asked for
    // itself), which decodes piece by piece under the byte cap.
    request.setRawHeader("Accept-Encoding", "gzip");
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    request.setSslConfiguration(tlsTrusting(network.roots));
    return request;
}

} // namespace

QCoro::Task<Response> get(QUrl url, QList<std::pair<QByteArray, QByteArray>> headers,
                          std::chrono::milliseconds deadline)
{
    // App Transport Security: nothing unencrypted.
    if (url.scheme() != QLatin1String("https"))
        co_return Response{errorAppTransportSecurityRequiresSecureConnection, 0, {}};
    const std::optional<Network> network = currentNetwork();
    if (!network)
        co_return Response{errorNotConnectedToInternet, 0, {}};
    const QNetworkRequest request = makeRequest(url, headers, *network);
    auto transfer = std::make_unique<Transfer>(manager().get(request),
                                               Limits{std::min(deadline, defaultDeadline), {}, maxBodyBytes, nullptr});
    if (!transfer->isDone())
        co_await qCoro(transfer.get(), &Transfer::done);
    co_return std::move(transfer->response);
}

QCoro::Task<Download> download(QUrl url, QString destination, QList<std::pair<QByteArray, QByteArray>> headers,
                               DownloadLimits limits)
{
    if (url.scheme() != QLatin1String("https"))
        co_return Download{errorAppTransportSecurityRequiresSecureConnection, 0, 0};
    const std::optional<Network> network = currentNetwork();
    if (!network)
        co_return Download{errorNotConnectedToInternet, 0, 0};
    // Only a file of our own: an existing name (a link someone laid there) is refused.
    QFile file(destination); // shape: made new below, never an existing file
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        co_return Download{errorCannotCreateFile, 0, 0};
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QNetworkRequest request = makeRequest(url, headers, *network);
    auto transfer =
        std::make_unique<Transfer>(manager().get(request), Limits{limits.total, limits.idle, limits.maxBytes, &file});
    if (!transfer->isDone())
        co_await qCoro(transfer.get(), &Transfer::done);
    file.close();
    Download result{transfer->response.error, transfer->response.status, transfer->bytes};
    if (!result.ok())
        file.remove();
    co_return result;
}

} // namespace UrlSession

#include "UrlSession.moc"
