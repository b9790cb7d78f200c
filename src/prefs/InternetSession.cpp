/*
 * Wraps one HTTP session that is set up with the upload timeouts from the preferences and passes
 * requests on to it. The timeouts are read once, in the constructor, so a changed setting takes
 * effect with the next session.
 */
#include "InternetSession.h"

#include "PreferenceStore.h"

#include <algorithm>

namespace dv {

namespace {
std::chrono::milliseconds readMs(const PreferenceStore& prefs, const QString& name, int def) {
    bool ok = false;
    int v = prefs.ReadString(kPreferencesSection, name, QString::number(def)).toInt(&ok);
    // Text that is not a whole number falls back to def; a number out of range is moved to the
    // nearest limit, so 50 gives 100 and 90000 gives 60000.
    return std::chrono::milliseconds(std::clamp(ok ? v : def, 100, 60000));
}
} // namespace

http::Timeouts uploadTimeouts() {
    const PreferenceStore prefs = productPreferences();
    return {readMs(prefs, QStringLiteral("ConnectTimeout"), 3000),
            readMs(prefs, QStringLiteral("RequestTimeout"), 5000)};
}

InternetSession::InternetSession()
    : m_session(std::make_unique<http::HttpSession>(QStringLiteral("Microsoft Internet Explorer"),
                                                    uploadTimeouts())) {}

InternetSession::~InternetSession() = default;

com::Expected<long> InternetSession::OpenUrl(const QByteArray& url) {
    return m_session->get(url);
}

int InternetSession::connectionsOpened() const {
    return m_session->connectionsOpened();
}

} // namespace dv
