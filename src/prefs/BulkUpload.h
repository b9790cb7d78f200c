#pragma once

#include "archive/IXDatabase.h"
#include "platform/ui/UiServices.h"

#include <QString>

namespace dv {

// Who started a run: the toolbar sends word, value, cypher and note and shows the wait
// cursor; the maintenance page sends the pair word=value.
enum class UploadVariant { Toolbar, MaintenancePage };

struct UploadRun {
    // The records pending when the run began, and those sent and marked.
    int pending = 0;
    int delivered = 0;
    // The run ended early: the server could not be reached, or a mark could not be saved.
    // The rest stays pending for the next run.
    bool stopped = false;
    // The archive refused the save of a mark (a full disk): the word was delivered but
    // stays pending.
    bool saveFailed = false;
    QString error;
};

// Percent-encodes UTF-8 bytes for a query component: the RFC 3986 unreserved
// characters stay, every other byte becomes %XX (upper case).
QByteArray encodeQueryComponent(const QString& text);

// The query string of one record for the variant.
QByteArray uploadQuery(UploadVariant variant, const QString& word, std::int32_t value,
                       const QString& cypher, const QString& note);

// Sends every record whose "Sent" is "0", in document order, one GET each to
// Server + Page + "?" + query, and marks that very record sent once the server has
// answered. The first record that cannot be delivered, or whose mark cannot be saved,
// ends the run. The toolbar variant shows the wait cursor on `waitOn` unless it is null
// (a console client has none). Settings are read afresh on every run.
UploadRun bulkUpload(IXDatabase& archive, UploadVariant variant, ui::UiServices* waitOn);

} // namespace dv
