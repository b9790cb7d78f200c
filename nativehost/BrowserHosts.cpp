/*
 * Registers the native messaging host with Chromium and Firefox by writing a JSON manifest into
 * each browser's per-user folder, and removes those files again. Registering and unregistering
 * build their paths with the same function, so what one writes the other finds. Both work through
 * the browsers in the same order and stop at the first failure.
 */
#include "BrowserHosts.h"

#include "platform/files/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace dv::browserhosts {

QByteArray manifest(Browser browser, const QString& hostPath) {
    QJsonObject m{{QStringLiteral("name"), kHostName},
                  {QStringLiteral("description"),
                   QStringLiteral("DodevAvovo: values, cyphers and the word archive")},
                  {QStringLiteral("path"), hostPath},
                  {QStringLiteral("type"), QStringLiteral("stdio")}};
    // The browsers differ in how they name the permitted extension: Chromium wants an origin with
    // a closing slash, Firefox the bare extension id.
    if (browser == Browser::Chromium)
        m.insert(QStringLiteral("allowed_origins"),
                 QJsonArray{QStringLiteral("chrome-extension://%1/").arg(kChromiumExtensionId)});
    else
        m.insert(QStringLiteral("allowed_extensions"), QJsonArray{kGeckoId});
    return QJsonDocument(m).toJson(QJsonDocument::Indented);
}

QString userManifestFolder(Browser browser) {
    if (browser == Browser::Firefox)
        return QDir::homePath() + QStringLiteral("/.mozilla/native-messaging-hosts");
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset: "conf" leads to ~/.config/chromium, while
    // "/srv/conf" leads to /srv/conf/chromium.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/chromium/NativeMessagingHosts");
}

QString userManifestPath(Browser browser) {
    return userManifestFolder(browser) + QLatin1Char('/') + kHostName + QStringLiteral(".json");
}

com::Expected<QStringList> registerForUser(const QString& hostPath) {
    QStringList written;
    for (Browser b : {Browser::Chromium, Browser::Firefox}) {
        const QString path = userManifestPath(b);
        // mkpath() also succeeds when the folder already exists, so registering again is no error.
        if (!QDir().mkpath(userManifestFolder(b)))
            return com::Failure{
                com::E_FAIL,
                QStringLiteral("cannot make the folder %1").arg(userManifestFolder(b))};
        // If this fails for Firefox, the Chromium manifest written just before stays in place.
        if (auto saved = files::writeAtomically(path, manifest(b, hostPath)); !saved)
            return com::Failure{
                saved.error().code,
                QStringLiteral("cannot write %1: %2").arg(path, saved.error().text)};
        written << path;
    }
    return written;
}

com::Expected<QStringList> unregisterForUser() {
    QStringList removed;
    for (Browser b : {Browser::Chromium, Browser::Firefox}) {
        QFile f(userManifestPath(b));
        // A missing file is passed over, so a second call succeeds with an empty list.
        if (!f.exists())
            continue;
        if (!f.remove())
            return com::Failure{
                com::E_FAIL,
                QStringLiteral("cannot remove %1: %2").arg(f.fileName(), f.errorString())};
        removed << f.fileName();
    }
    return removed;
}

} // namespace dv::browserhosts
