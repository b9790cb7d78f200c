/*
 * Answers what pages ask of the browser beyond showing content. answerPageRequests connects one
 * window's page and view: permissions, file access, protocol handlers and bad certificates are
 * refused at once, with a message in the status bar, and the context menu is adjusted before it
 * opens. Downloads listens to a whole profile instead, finds the window for each download, asks
 * where to save it and reports progress there.
 */
#include "PageRequests.h"

#include "MainWindow.h"
#include "WebPage.h"
#include "core/ResAddress.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineCertificateError>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineView>
#include <memory>

namespace host {

namespace {

// Gives a phrase that completes "... asked for %2: denied", so each must read well after "for". A
// feature without a case of its own falls through to the general phrase at the end.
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

// Uses the default locale's number format and binary units: 1536 bytes reads "1.50 KiB" in
// English.
QString size(qint64 bytes) {
    return QLocale().formattedDataSize(bytes);
}

// The view's context menu, without the link actions when a web page links to a res: page:
// those loads would have no initiator, and the host refuses them anyway.
void showContextMenu(QWebEngineView* view, const QPoint& at) {
    // The caller owns this menu. popup returns at once, so the menu is set to delete itself when
    // it closes.
    QMenu* menu = view->createStandardContextMenu();
    const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
    // The request can be null, which counts as no link. When the page itself is a res: page, its
    // menu keeps the link actions.
    const bool resLink = request && request->linkUrl().scheme() == QLatin1String(kResScheme);
    if (resLink && view->page()->url().scheme() != QLatin1String(kResScheme))
        for (const auto action :
             {QWebEnginePage::OpenLinkInThisWindow, QWebEnginePage::OpenLinkInNewWindow,
              QWebEnginePage::OpenLinkInNewTab, QWebEnginePage::OpenLinkInNewBackgroundTab,
              QWebEnginePage::DownloadLinkToDisk})
            menu->removeAction(view->page()->action(action));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->mapToGlobal(at));
}

} // namespace

// Call it once for each window, when its page and view exist; a second call would connect every
// handler again and answer each request twice.
void answerPageRequests(MainWindow* window) {
    WebPage* page = window->page();
    QWebEngineView* view = window->view();
    // With this policy the view emits customContextMenuRequested instead of opening its own menu.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view,
                     [view](const QPoint& at) { showContextMenu(view, at); });
    QObject::connect(
        page, &QWebEnginePage::featurePermissionRequested, window,
        [window, page](const QUrl& origin, QWebEnginePage::Feature feature) {
            // The denial is given without asking the user; the status message is the only sign
            // that the page asked.
            page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            // Passing both texts to one arg call fills the places in a single pass, so a percent
            // sign in the first is not taken for a placeholder.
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
    // The window reports the failed load when it finishes; the reason follows it.
    auto refusal = std::make_shared<QString>();
    // Stores the reason for the loadFinished handler below, which shares the string. The message
    // shown here is soon replaced when the window reports the failed load.
    QObject::connect(page, &QWebEnginePage::certificateError, window,
                     [window, refusal](QWebEngineCertificateError error) {
                         // Refused, as the engine does unless told otherwise; the user
                         // learns why.
                         error.rejectCertificate();
                         *refusal = QObject::tr("Refused %1: its certificate is not valid (%2)")
                                        .arg(error.url().host(), error.description());
                         window->showStatus(*refusal);
                     });
    // Slots run in the order they were connected, so the reason stays visible only if the window
    // connected its own loadFinished handler earlier. The text is cleared after successful loads
    // too, so that a later failure with another cause does not repeat it.
    QObject::connect(page, &QWebEnginePage::loadFinished, window, [window, refusal](bool ok) {
        if (!ok && !refusal->isEmpty())
            window->showStatus(*refusal);
        refusal->clear();
    });
}

// One object serves every page of the profile; windowOf maps a download's page to its window and
// may be empty or return null.
Downloads::Downloads(QWebEngineProfile* profile,
                     std::function<MainWindow*(QWebEnginePage*)> windowOf, QObject* parent)
    : QObject(parent)
    , m_windowOf(std::move(windowOf)) {
    connect(profile, &QWebEngineProfile::downloadRequested, this, &Downloads::start);
}

// Returns a reference to one function object for the whole process, so a caller can assign it.
// While it is empty, start opens the file dialog.
Downloads::Ask& Downloads::askForTest() {
    static Ask ask;
    return ask;
}

// Settles the target first, then connects the progress messages, and accepts last. With no window
// the dialog has no parent and the messages are dropped, but the download still runs.
void Downloads::start(QWebEngineDownloadRequest* download) {
    MainWindow* window = m_windowOf ? m_windowOf(download->page()) : nullptr;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString proposed = QDir(folder).filePath(download->downloadFileName());
    // Stays empty when the user cancels the dialog, which returns an empty file name.
    std::optional<QString> chosen;
    if (askForTest())
        chosen = askForTest()(window, proposed);
    else if (const QString file = QFileDialog::getSaveFileName(window, tr("Save File"), proposed);
             !file.isEmpty())
        chosen = file;
    // The window may close while the download runs; the pointer then becomes null and messages are
    // dropped.
    const QPointer<MainWindow> shown(window);
    auto status = [shown](const QString& text) {
        if (shown)
            shown->showStatus(text);
    };
    // The state handler is not connected yet at this point, so the cancellation is reported here.
    if (!chosen) {
        download->cancel();
        status(tr("Download of %1 cancelled").arg(download->downloadFileName()));
        return;
    }
    const QFileInfo target(*chosen);
    // The engine takes the folder and name only before the download is accepted.
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    const QString name = target.fileName();
    // The download is the sender, so the captured pointer is valid whenever this handler runs.
    connect(
        download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [download, status, name] {
            // The total is not positive when the server gave no size; the message then shows only
            // the bytes received.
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
    // Accepted after the handlers are connected, so no change of state goes unreported.
    download->accept();
    status(tr("Downloading %1").arg(name));
}

} // namespace host
