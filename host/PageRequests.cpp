#include "PageRequests.h"

#include "MainWindow.h"
#include "WebPage.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace host {

namespace {

QString featureName(QWebEnginePage::Feature feature) {
    switch (feature) {
    case QWebEnginePage::Geolocation:
        return QObject::tr("your location");
    case QWebEnginePage::Notifications:
        return QObject::tr("notifications");
    case QWebEnginePage::MediaAudioCapture:
        return QObject::tr("the microphone");
    case QWebEnginePage::MediaVideoCapture:
        return QObject::tr("the camera");
    case QWebEnginePage::MediaAudioVideoCapture:
        return QObject::tr("the camera and microphone");
    case QWebEnginePage::MouseLock:
        return QObject::tr("the mouse pointer");
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        return QObject::tr("your screen");
    }
    return QObject::tr("a permission");
}

QString size(qint64 bytes) {
    return QLocale().formattedDataSize(bytes);
}

} // namespace

void answerPageRequests(MainWindow* window) {
    WebPage* page = window->page();
    QObject::connect(
        page, &QWebEnginePage::featurePermissionRequested, window,
        [window, page](const QUrl& origin, QWebEnginePage::Feature feature) {
            page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            window->showStatus(
                QObject::tr("%1 asked for %2: denied").arg(origin.host(), featureName(feature)));
        });
    QObject::connect(
        page, &QWebEnginePage::fileSystemAccessRequested, window,
        [window](QWebEngineFileSystemAccessRequest request) {
            request.reject();
            window->showStatus(
                QObject::tr("%1 asked for your files: denied").arg(request.origin().host()));
        });
    QObject::connect(page, &QWebEnginePage::registerProtocolHandlerRequested, window,
                     [window](QWebEngineRegisterProtocolHandlerRequest request) {
                         request.reject();
                         window->showStatus(QObject::tr("%1 asked to handle %2 addresses: denied")
                                                .arg(request.origin().host(), request.scheme()));
                     });
    QObject::connect(page, &QWebEnginePage::certificateError, window,
                     [window](QWebEngineCertificateError error) {
                         // Refused, as the engine does unless told otherwise; the user
                         // learns why.
                         error.rejectCertificate();
                         window->showStatus(QObject::tr("Refused %1: its certificate is not "
                                                        "valid (%2)")
                                                .arg(error.url().host(), error.description()));
                     });
}

Downloads::Downloads(QWebEngineProfile* profile,
                     std::function<MainWindow*(QWebEnginePage*)> windowOf, QObject* parent)
    : QObject(parent)
    , m_windowOf(std::move(windowOf)) {
    connect(profile, &QWebEngineProfile::downloadRequested, this, &Downloads::start);
}

Downloads::Ask& Downloads::askForTest() {
    static Ask ask;
    return ask;
}

void Downloads::start(QWebEngineDownloadRequest* download) {
    MainWindow* window = m_windowOf ? m_windowOf(download->page()) : nullptr;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString proposed = QDir(folder).filePath(download->downloadFileName());
    std::optional<QString> chosen;
    if (askForTest())
        chosen = askForTest()(window, proposed);
    else if (const QString file = QFileDialog::getSaveFileName(window, tr("Save File"), proposed);
             !file.isEmpty())
        chosen = file;
    const QPointer<MainWindow> shown(window);
    auto status = [shown](const QString& text) {
        if (shown)
            shown->showStatus(text);
    };
    if (!chosen) {
        download->cancel();
        status(tr("Download of %1 cancelled").arg(download->downloadFileName()));
        return;
    }
    const QFileInfo target(*chosen);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    const QString name = target.fileName();
    connect(
        download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [download, status, name] {
            const qint64 total = download->totalBytes();
            status(total > 0 ? tr("Downloading %1: %2 of %3")
                                   .arg(name, size(download->receivedBytes()), size(total))
                             : tr("Downloading %1: %2").arg(name, size(download->receivedBytes())));
        });
    connect(
        download, &QWebEngineDownloadRequest::stateChanged, this,
        [download, status, name](QWebEngineDownloadRequest::DownloadState state) {
            if (state == QWebEngineDownloadRequest::DownloadCompleted)
                status(tr("Saved %1 in %2").arg(name, download->downloadDirectory()));
            else if (state == QWebEngineDownloadRequest::DownloadInterrupted)
                status(
                    tr("Download of %1 failed: %2").arg(name, download->interruptReasonString()));
            else if (state == QWebEngineDownloadRequest::DownloadCancelled)
                status(tr("Download of %1 cancelled").arg(name));
        });
    download->accept();
    status(tr("Downloading %1").arg(name));
}

} // namespace host
