#pragma once

#include "archive/IXDatabase.h"
#include "platform/ui/UiServices.h"

#include <QMetaType>
#include <QString>
#include <atomic>
#include <functional>

namespace dv {

// Who started a run: the toolbar sends word, value, cypher and note and shows the wait
// cursor; the maintenance page sends the pair word=value.
enum class UploadVariant { Toolbar, MaintenancePage };

// What a final HTTP status means for the word and for the run.
enum class Answer {
    // 2xx: the server took the word.
    Taken,
    // Another 4xx: the server refuses this word; the run goes on with the next.
    Refused,
    // 408, 429, 5xx and anything unknown: the server is in trouble; the run stops.
    ServerTrouble,
    // 401, 403, 404, 405 and a redirect that cannot be followed: the address is wrong;
    // the run stops.
    WrongAddress,
};
Answer classifyAnswer(long status);

struct UploadRun {
    // The records pending when the run began, those the server took (and are marked),
    // and those it refused (they stay pending).
    int pending = 0;
    int delivered = 0;
    int refused = 0;
    // The run ended before every word was tried: the server could not be reached or
    // answered that it is in trouble or that the address is wrong, a mark could not be
    // saved, or the run was cancelled. The rest stays pending for the next run.
    bool stopped = false;
    bool cancelled = false;
    // The archive refused to keep a mark (a full disk): the word was delivered but may
    // be sent again.
    bool saveFailed = false;
    // Why the run stopped.
    QString error;

    // The words the run did not try.
    int untried() const { return pending - delivered - refused; }
    // Whether any word stayed pending.
    bool leftPending() const { return delivered < pending; }
};

} // namespace dv

Q_DECLARE_METATYPE(dv::UploadRun)

namespace dv {

// The counts for people: "3 sent, 1 refused by the server, 0 pending".
QString uploadOutcome(const UploadRun& run);

// What a person who started a run is told when it stopped early or words were refused:
// the counts and the reason; empty when every word was sent or the run was cancelled.
QString uploadReport(const UploadRun& run);

// Percent-encodes UTF-8 bytes for a query component: the RFC 3986 unreserved
// characters stay, every other byte becomes %XX (upper case).
QByteArray encodeQueryComponent(const QString& text);

// The query string of one record for the variant.
QByteArray uploadQuery(UploadVariant variant, const QString& word, std::int32_t value,
                       const QString& cypher, const QString& note);

// Sends every record whose "Sent" is "0", in document order, one GET each to
// Server + Page + "?" + query over one kept-alive connection, and marks that very record
// sent once the server has taken it (a 2xx answer). Marks go to the archive's change
// journal in synced groups and are folded into the archive when the run ends. The toolbar
// variant shows the wait cursor on `waitOn` unless it is null (a console client, or a run
// off the window's thread). Settings are read afresh on every run. `progress`, when given,
// hears the count of words sent so far and of those pending, before the first word and
// after each. A set `cancel` ends the run after the word in flight.
UploadRun bulkUpload(IXDatabase& archive, UploadVariant variant, ui::UiServices* waitOn,
                     const std::function<void(int sent, int pending)>& progress = {},
                     const std::atomic<bool>* cancel = nullptr);

} // namespace dv
