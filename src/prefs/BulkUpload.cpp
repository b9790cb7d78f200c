/*
 * Sends the archive's pending records to the upload server one after another and marks each as
 * sent only after a 2xx answer. bulkUpload gathers the records in one walk, then builds a query
 * for each, opens the address and lets classifyAnswer decide between marking the record, skipping
 * it and ending the run. Counts and the stop reason collect in one UploadRun, which uploadOutcome
 * and uploadReport turn into text.
 */
#include "BulkUpload.h"

#include "InternetSession.h"
#include "PreferenceStore.h"
#include "archive/IXRecords.h"
#include "archive/IXSentMarks.h"
#include "platform/component/ComError.h"
#include "platform/ui/UiServices.h"
#include "platform/xml/XmlDocument.h"

#include <QUrl>
#include <optional>

namespace dv {

// A & or = inside a word is escaped and cannot split the query; a space becomes %20, not a plus
// sign.
QByteArray encodeQueryComponent(const QString& text) {
    return text.toUtf8().toPercentEncoding();
}

QByteArray uploadQuery(UploadVariant variant, const QString& word, std::int32_t value,
                       const QString& cypher, const QString& note) {
    const QByteArray number = QByteArray::number(value);
    // The word itself is the parameter name here: word ab with value 3 gives ab=3, and cypher and
    // note are not sent.
    if (variant == UploadVariant::MaintenancePage)
        return encodeQueryComponent(word) + '=' + number;
    return "word=" + encodeQueryComponent(word) + "&value=" + number +
           "&cypher=" + encodeQueryComponent(cypher) + "&note=" + encodeQueryComponent(note);
}

// The order of the tests matters: the address codes are mostly 4xx too, so they must be picked out
// before the general 4xx range. For example, 404 gives WrongAddress, 410 gives Refused, and 429
// falls through to ServerTrouble.
Answer classifyAnswer(long status) {
    if (status >= 200 && status < 300)
        return Answer::Taken;
    if (status == 401 || status == 403 || status == 404 || status == 405 ||
        (status >= 300 && status < 400))
        return Answer::WrongAddress;
    if (status >= 400 && status < 500 && status != 408 && status != 429)
        return Answer::Refused;
    return Answer::ServerTrouble;
}

// Refused words are left out of the last number although they stay pending in the archive: 5
// pending, 3 sent and 1 refused reads as 1 pending.
QString uploadOutcome(const UploadRun& run) {
    return QStringLiteral("%1 sent, %2 refused by the server, %3 pending")
        .arg(run.delivered)
        .arg(run.refused)
        .arg(run.untried());
}

QString uploadReport(const UploadRun& run) {
    // Who cancelled a run knows; the status bar still shows its counts.
    if ((!run.stopped && run.refused == 0) || run.cancelled)
        return {};
    if (!run.stopped)
        return QStringLiteral("The server refused %1 words: %2.")
            .arg(run.refused)
            .arg(uploadOutcome(run));
    // Both texts go in with one arg call, so a percent sequence inside the error is not taken for
    // a place marker.
    return QStringLiteral("The upload stopped early: %1.\n\n%2").arg(uploadOutcome(run), run.error);
}

namespace {

// The address as the user may see it: without a user name or password it may carry.
QString shownAddress(const QString& address) {
    // This form is for messages only; the request uses the address as stored.
    const QUrl url(address);
    return url.isValid() ? url.toDisplayString(QUrl::RemoveUserInfo) : address;
}

} // namespace

UploadRun bulkUpload(IXDatabase& archive, UploadVariant variant, ui::UiServices* waitOn,
                     const std::function<void(int sent, int pending)>& progress,
                     const std::atomic<bool>* cancel) {
    const PreferenceStore prefs = productPreferences();
    const QString server = prefs.ReadString(kPreferencesSection, kServerValue, defaultServer());
    const QString page = prefs.ReadString(kPreferencesSection, kPageValue, kDefaultPage);
    // Server and page are joined as they stand, so the slash between them has to come from one of
    // the two settings.
    const QByteArray prefix = (server + page).toUtf8() + '?';

    UploadRun run;
    const com::ComPtr<IXSentMarks> marks = com::ComPtr<IXDatabase>(&archive).as<IXSentMarks>();
    const com::ComPtr<IXRecords> walk = com::ComPtr<IXDatabase>(&archive).as<IXRecords>();
    // The walk only collects. Requests and marks come after it has returned, so the archive is not
    // changed from inside its own walk.
    std::vector<PendingRecord> pending;
    auto text = [](std::string_view t) { return xml::textOfUtf8(t); };
    // Only the pending records become texts; the walk reads the rest in place.
    if (!marks || !walk ||
        com::failed(walk->WalkRecords({.value = std::nullopt,
                                       .unsentOnly = false,
                                       .pendingOnly = true,
                                       .fromPosition = 0,
                                       .limit = 0},
                                      [&](const RecordView& r) {
                                          pending.push_back(
                                              {{text(r.note), text(r.word), com::VARIANT_FALSE,
                                                r.numeric, text(r.cypher)},
                                               r.position});
                                      })))
        return run;
    // Marks an earlier run could not fold in go into the file now.
    if (pending.empty()) {
        (void)marks->SyncMarks(true);
        return run;
    }
    // Fixed for the whole run: a record added from now on waits for the next one.
    run.pending = int(pending.size());

    InternetSession session;
    // The optional lets the cursor, when wanted, last until the function returns, the final
    // SyncMarks included.
    std::optional<ui::WaitCursor> wait;
    if (variant == UploadVariant::Toolbar && waitOn)
        wait.emplace(*waitOn);
    if (progress)
        progress(0, run.pending);
    // Only records the reason; inside the loop the caller must still break.
    auto stop = [&](QString why) {
        run.stopped = true;
        run.error = std::move(why);
    };
    for (const PendingRecord& item : pending) {
        // Tested before a request, not after it, so a word the server has just taken still gets
        // its mark.
        if (cancel && cancel->load()) {
            run.cancelled = true;
            stop(QStringLiteral("the upload was cancelled"));
            break;
        }
        const Record& record = item.record;
        const auto answer = session.OpenUrl(
            prefix + uploadQuery(variant, record.word, record.numeric, record.cypher, record.note));
        if (!answer) {
            // The word in hand is counted neither as delivered nor as refused, so untried()
            // includes it: with 5 pending and a failure on the third after two deliveries, 3
            // remain.
            stop(QStringLiteral("the upload server could not be reached (%1)")
                     .arg(answer.error().text));
            break;
        }
        const long status = *answer;
        const Answer meaning = classifyAnswer(status);
        if (meaning == Answer::Refused) {
            // No mark is set, so the next run offers this word again.
            ++run.refused;
            continue;
        }
        if (meaning == Answer::ServerTrouble) {
            stop(QStringLiteral("the server answered %1: it is in trouble; the next upload "
                                "tries again")
                     .arg(status));
            break;
        }
        if (meaning == Answer::WrongAddress) {
            // The address goes in last, because a sequence such as %20 in it would otherwise be
            // taken for a place marker by a later arg.
            stop(QStringLiteral("the server answered %1 for %2: check the server and page "
                                "in the preferences")
                     .arg(status)
                     .arg(shownAddress(server + page)));
            break;
        }
        // Marking has to follow the answer: a mark set earlier would drop the word from later runs
        // even if the request failed.
        const com::HRESULT hr = marks->MarkSent(item);
        // A mark that cannot be kept would make every later run send this word again.
        if (com::failed(hr)) {
            run.saveFailed = true;
            stop(QStringLiteral("the word was sent but its mark could not be saved (%1)")
                     .arg(com::hexStatus(hr)));
            break;
        }
        // S_FALSE: the record was removed or changed meanwhile; the server has the word.
        ++run.delivered;
        if (progress)
            progress(run.delivered, run.pending);
    }
    // The marks go into the archive file with one save; when that fails they stay in the
    // journal, which readers apply and the next change folds in.
    if (const com::HRESULT hr = marks->SyncMarks(true); com::failed(hr) && !run.saveFailed) {
        // A run that delivered nothing does not report this failure. An earlier stop reason is
        // kept; otherwise stop() flags the run even though every word was tried, so that
        // uploadReport has something to tell.
        if (run.delivered > 0) {
            run.saveFailed = true;
            if (!run.stopped)
                stop(QStringLiteral("the marks of the words sent could not be saved (%1)")
                         .arg(com::hexStatus(hr)));
        }
    }
    return run;
}

} // namespace dv
