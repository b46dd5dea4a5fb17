#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <utility>

// The shared URL session: plain GETs with the platform's limits made finite. Every request has a
// deadline from its start (time in the queue for a connection included) to its last byte and a
// cap on the body after decompression; past either it fails as a transport error. Redirects stay
// https, at most 16.
//
// In a simulated Mac the session reaches the sample Mac's stand-in web only, through the proxy
// whose port the state network/https-proxy names, and trusts only the tree's roots. Elsewhere it
// is offline unless a test hands it a network. Main thread only.
namespace UrlSession {

// Error codes of the URL loading system (NSURLErrorDomain).
inline constexpr int errorTimedOut = -1001;
inline constexpr int errorUnsupportedURL = -1002;
inline constexpr int errorCannotFindHost = -1003;
inline constexpr int errorCannotConnectToHost = -1004;
inline constexpr int errorNetworkConnectionLost = -1005;
inline constexpr int errorHTTPTooManyRedirects = -1007;
inline constexpr int errorNotConnectedToInternet = -1009;
inline constexpr int errorBadServerResponse = -1011;
inline constexpr int errorCannotDecodeContentData = -1016;
inline constexpr int errorAppTransportSecurityRequiresSecureConnection = -1022;
inline constexpr int errorDataLengthExceedsMaximum = -1103;
inline constexpr int errorSecureConnectionFailed = -1200;
inline constexpr int errorServerCertificateUntrusted = -1202;
inline constexpr int errorCannotCreateFile = -3000;
inline constexpr int errorCannotWriteToFile = -3003;
inline constexpr int errorUnknown = -1;

struct Response {
    int error = 0;  // 0, or one of the codes above
    int status = 0; // the HTTP status of the last answer
    QByteArray body;
    bool ok() const { return error == 0; }
};

inline constexpr int maxRedirects = 16;

// Seams: the default deadline and the body cap.
inline std::chrono::milliseconds defaultDeadline{60000};
inline qint64 maxBodyBytes = 16 * 1024 * 1024;

// A network handed in by a test: the proxy's port on this machine's loopback and the only roots
// trusted. Absent: the simulated Mac's, or offline.
struct Network {
    quint16 proxyPort = 0;
    QList<QSslCertificate> roots;
};
void setTestNetwork(std::optional<Network> network);

// A GET; `deadline` may be shorter than the default, never longer.
QCoro::Task<Response> get(QUrl url, std::chrono::milliseconds deadline = defaultDeadline);
// A download streamed to a new file at `destination` (made with mode 0600; an existing name is
// refused). It fails after `idle` without a byte, after `total` in all, and past `maxBytes` (a
// larger Content-Length at once); the file is removed unless the answer is a whole 200.
struct DownloadLimits {
    std::chrono::milliseconds idle{60000};
    std::chrono::milliseconds total{15 * 60 * 1000};
    qint64 maxBytes = 512LL * 1024 * 1024;
};
struct Download {
    int error = 0;
    int status = 0;
    qint64 bytes = 0;
    bool ok() const { return error == 0 && status == 200; }
};
QCoro::Task<Download> download(QUrl url, QString destination, QList<std::pair<QByteArray, QByteArray>> headers = {},
                               DownloadLimits limits = {});

// The same with header fields of the caller's (name, value).
QCoro::Task<Response> get(QUrl url, QList<std::pair<QByteArray, QByteArray>> headers,
                          std::chrono::milliseconds deadline = defaultDeadline);

} // namespace UrlSession
