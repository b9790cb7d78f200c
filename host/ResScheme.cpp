#include "ResScheme.h"

#include "core/LibraryCache.h"
#include "core/ResAddress.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace host {

void registerResScheme() {
    QWebEngineUrlScheme scheme(kResScheme);
    // Path syntax with Secure and Local: the renderer itself keeps web pages from
    // framing, fetching or opening res: addresses.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void ResSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    // Typed addresses and the system's own navigation have no initiator; res: pages
    // may load res: frames. Nothing else may start a res: request.
    const QUrl initiator = job->initiator();
    if (!initiator.isEmpty() && initiator.scheme() != QLatin1String(kResScheme)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (job->requestMethod() != QByteArrayLiteral("GET")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const auto address = parseResAddress(job->requestUrl());
    loader::Library* library = address ? LibraryCache::instance().find(address->library) : nullptr;
    const QByteArray html =
        library ? library->resource(kHtmlResourceType, address->id) : QByteArray();
    if (html.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(html);
    job->reply(QByteArrayLiteral("text/html"), body);
}

} // namespace host
