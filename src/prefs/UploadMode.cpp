/*
 * Keeps the upload-immediately choice in two places, an atomic flag for this process and a text
 * value in the preferences. loadUploadMode copies the stored value into the flag, while
 * handleUploadModeMessage sets the flag first, then stores the choice and uploads what is pending
 * when the mode goes on.
 */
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

bool uploadImmediateSetting() {
    return productPreferences().ReadString(kPreferencesSection, kUploadImmediateValue,
                                           QStringLiteral("False")) == QLatin1String("True");
}

void loadUploadMode() {
    setUploadImmediately(uploadImmediateSetting());
}

UploadRun storeUploadMode(bool on, IXDatabase* archive, ui::UiServices* waitOn) {
    // The upload below runs whether or not the setting could be stored.
    (void)productPreferences().WriteString(kPreferencesSection, kUploadImmediateValue,
                                           on ? QStringLiteral("True") : QStringLiteral("False"));
    // Switching off, or having no archive, gives an empty run, for which uploadReport returns no
    // text.
    if (on && archive)
        return bulkUpload(*archive, UploadVariant::Toolbar, waitOn);
    return {};
}

void handleUploadModeMessage(bool on, IXDatabase* archive) {
    setUploadImmediately(on);
    storeUploadMode(on, archive, &ui::services());
}

} // namespace dv
