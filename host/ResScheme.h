#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace host {

// Declares the res: scheme to the engine. Must run before the application object.
void registerResScheme();

// Serves the HTML resources of the libraries this process has loaded; everything else,
// and every request that a page of another scheme started, fails.
class ResSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

} // namespace host
