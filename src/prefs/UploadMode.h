#pragma once

#include "BulkUpload.h"

namespace dv {

// The process-wide upload-immediately flag of the toolbar, mirroring "UploadImmediate".
bool uploadImmediately();
void setUploadImmediately(bool on);

// "UploadImmediate" as stored now: on only when it reads "True" (case-sensitive).
bool uploadImmediateSetting();

// The toolbar's start-up: sets the flag from the setting.
void loadUploadMode();

// Stores "True" or "False" and, when switched on, runs the toolbar's bulk upload at once
// (words added while the mode was off are sent now). Touches no process-wide state.
UploadRun storeUploadMode(bool on, IXDatabase* archive, ui::UiServices* waitOn);

// The toolbar's answer to the upload-mode message: sets the flag, then storeUploadMode.
void handleUploadModeMessage(bool on, IXDatabase* archive);

} // namespace dv
