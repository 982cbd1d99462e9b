/*
 * Sends one form-encoded POST over plain HTTP to the destination the seams give for the host, on
 * the seams' port, then pumps events until the reply finishes, the deadline passes or the
 * StopQuestion asks to stop. The result is the HTTP status, or 0 when no destination is given, the
 * URL is invalid or no answer came.
 */
#include "http/HttpPost.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <memory>
#include <optional>

#include "messages/Clock.h"
#include "messages/MessagePump.h"
#include "messages/StopQuestion.h"
#include "seams/Seams.h"

namespace Platform {

int32_t HttpPost(const std::string& host, const std::string& path, const std::string& body,
                 int32_t timeoutMs) {
    // Without a destination nothing is sent and the status is 0.
    std::optional<std::string> destination = Seams::guardedDestination(host);
    if (!destination)
        return 0;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QString::fromStdString(*destination));
    url.setPort(Seams::httpPort());
    // Each byte of path becomes one Latin-1 character.
    url.setPath(QString::fromLatin1(path.data(), static_cast<qsizetype>(path.size())));
    if (!url.isValid())
        return 0;

    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    // A 3xx answer is returned as its status, not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(timeoutMs);
    // The reply is declared after the manager, so it is destroyed first.
    std::unique_ptr<QNetworkReply> reply(
        manager.post(request, QByteArray(body.data(), static_cast<qsizetype>(body.size()))));

    // The transfer time-out ends a stalled request; the deadline also bounds
    // the time spent connecting. The run's stop ends it at once.
    const int64_t deadline = MillisecondClock() + timeoutMs;
    StopQuestion stop;
    while (!reply->isFinished()) {
        // With timeoutMs 300, the loop waits at most 300 ms from here; left never exceeds
        // timeoutMs, so the cast cannot overflow.
        int64_t left = deadline - MillisecondClock();
        if (left <= 0 || stop.Ask()) {
            reply->abort();
            break;
        }
        WaitForEvents(static_cast<int32_t>(left));
    }
    // No status when no answer came.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace Platform
