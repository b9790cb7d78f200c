#include "UploadMode.h"

#include "PreferenceStore.h"

#include <atomic>

namespace dv {

namespace {
std::atomic<bool> g_uploadImmediately{false};
}

bool uploadImmediately() {
    return g_uploadImmediately;
}
void setUploadImmediately(bool on) {
    g_uploadImmediately = on;
}

void loadUploadMode() {
    const QString mode = productPreferences().ReadString(kPreferencesSection, kUploadImmediateValue,
                                                         QStringLiteral("False"));
    setUploadImmediately(mode == QLatin1String("True"));
}

void handleUploadModeMessage(bool on, IXDatabase* archive) {
    setUploadImmediately(on);
    const PreferenceStore prefs = productPreferences();
    prefs.WriteString(kPreferencesSection, kUploadImmediateValue,
                      on ? QStringLiteral("True") : QStringLiteral("False"));
    if (on && archive)
        bulkUpload(*archive, UploadVariant::Toolbar);
}

} // namespace dv
