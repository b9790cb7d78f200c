#pragma once

#include "BulkUpload.h"

namespace dv {

// The process-wide upload-immediately flag, mirroring "UploadImmediate".
bool uploadImmediately();
void setUploadImmediately(bool on);

// The toolbar's start-up: reads "UploadImmediate" ("True", case-sensitive, is on).
void loadUploadMode();

// The toolbar's answer to the upload-mode message: sets the flag, stores "True" or
// "False", and when switched on runs the toolbar's bulk upload at once.
void handleUploadModeMessage(bool on, IXDatabase* archive);

} // namespace dv
