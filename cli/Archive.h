#pragma once

#include "archive/IXDatabase.h"
#include "archive/XObject.h"
#include "prefs/BulkUpload.h"

#include <vector>

// The records that a query selects, read through the archive's interface.
std::vector<dv::Record> records(dv::IXDatabase& archive, const QString& query);

// Reports a bulk upload the way every command does: the failure on standard error, and
// the exit status (1 when any word stayed pending).
int reportUpload(const dv::UploadRun& run);
