#pragma once

#include "platform/component/Expected.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The native messaging host as the browsers know it: its name, the one extension allowed
// to start it, and the manifests that tell each browser where the host program is.
namespace dv::browserhosts {

// The name under which the extension connects to the host.
inline const QString kHostName = QStringLiteral("org.dodevavovo.toolbar");
// The extension's id in Chromium: fixed by the public key in the extension's manifest.
inline const QString kChromiumExtensionId = QStringLiteral("khjneanjegpknfepohocogbfnojepmhb");
// The extension's id in Firefox.
inline const QString kGeckoId = QStringLiteral("toolbar@dodevavovo.org");
// The host program's file name, beside numyx.
inline const QString kHostProgram = QStringLiteral("dodevavovo-native-host");

enum class Browser { Chromium, Firefox };

// The host manifest for one browser, naming the host program at hostPath (absolute) and
// only our extension.
QByteArray manifest(Browser browser, const QString& hostPath);

// The folder in which the browser reads per-user host manifests:
// $XDG_CONFIG_HOME/chromium/NativeMessagingHosts and ~/.mozilla/native-messaging-hosts.
QString userManifestFolder(Browser browser);

// The host manifest's path in that folder.
QString userManifestPath(Browser browser);

// Writes both per-user manifests for the host at hostPath (replacing older ones); returns
// the files written. Fails naming the file that could not be written.
com::Expected<QStringList> registerForUser(const QString& hostPath);

// Removes both per-user manifests; a missing one is no failure. Returns the files removed.
com::Expected<QStringList> unregisterForUser();

} // namespace dv::browserhosts
