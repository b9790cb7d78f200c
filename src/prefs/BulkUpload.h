#pragma once

#include "archive/IXDatabase.h"

#include <QString>

namespace dv {

// Who started a run: the toolbar sends word, value, cypher and note and shows the wait
// cursor; the maintenance page sends the pair word=value.
enum class UploadVariant { Toolbar, MaintenancePage };

struct UploadRun {
    int pending = 0;
    int delivered = 0;
    // The server could not be reached; the rest stays pending for the next run.
    bool stopped = false;
    QString error;
};

// Percent-encodes UTF-8 bytes for a query component: the RFC 3986 unreserved
// characters stay, every other byte becomes %XX (upper case).
QByteArray encodeQueryComponent(const QString& text);

// The query string of one record for the variant.
QByteArray uploadQuery(UploadVariant variant, const QString& word, std::int32_t value,
                       const QString& cypher, const QString& note);

// Sends every record whose "Sent" is "0", in document order, one GET each to
// Server + Page + "?" + query, and marks each record sent once the server has answered.
// The first record that cannot be delivered ends the run.
UploadRun bulkUpload(IXDatabase& archive, UploadVariant variant);

} // namespace dv
