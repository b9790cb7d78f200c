#include "BulkUpload.h"

#include "InternetSession.h"
#include "PreferenceStore.h"
#include "archive/XObject.h"
#include "platform/ui/UiServices.h"
#include "platform/xml/XmlDocument.h"

#include <optional>

namespace dv {

QByteArray encodeQueryComponent(const QString& text) {
    return text.toUtf8().toPercentEncoding();
}

QByteArray uploadQuery(UploadVariant variant, const QString& word, std::int32_t value,
                       const QString& cypher, const QString& note) {
    const QByteArray number = QByteArray::number(value);
    if (variant == UploadVariant::MaintenancePage)
        return encodeQueryComponent(word) + '=' + number;
    return "word=" + encodeQueryComponent(word) + "&value=" + number +
           "&cypher=" + encodeQueryComponent(cypher) + "&note=" + encodeQueryComponent(note);
}

namespace {

// The records are sent in document order and each is marked before the next is sent, so
// the record a run has just sent is always the first whose "Sent" is "0". It is found
// again by that position, then checked against the texts that were sent (an absent
// attribute reads as empty): another record with the same word, or a record changed
// meanwhile by another process, never takes its mark.
QString sentRecordQuery(const Record& sent) {
    return QStringLiteral("Object[@Sent = '0'][1][string(@Word) = %1 and string(@Cypher) = %2 "
                          "and string(@Note) = %3]")
        .arg(xml::xpathLiteral(sent.word), xml::xpathLiteral(sent.cypher),
             xml::xpathLiteral(sent.note));
}

QString hex(com::HRESULT hr) {
    return QStringLiteral("0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0'));
}

} // namespace

UploadRun bulkUpload(IXDatabase& archive, UploadVariant variant, ui::UiServices* waitOn,
                     const std::function<void(int sent, int pending)>& progress) {
    const PreferenceStore prefs = productPreferences();
    const QString server = prefs.ReadString(kPreferencesSection, kServerValue, defaultServer());
    const QString page = prefs.ReadString(kPreferencesSection, kPageValue, kDefaultPage);
    InternetSession session;
    const QByteArray prefix = (server + page).toUtf8() + '?';

    UploadRun run;
    com::Variant pending;
    if (com::failed(archive.Query(QStringLiteral("Object[@Sent = '0']"), &pending)) ||
        pending.type() != com::VarType::DispatchArray)
        return run;
    const com::Variant::DispatchArray& records = pending.toDispatchArray();
    run.pending = int(records.size());

    std::optional<ui::WaitCursor> wait;
    if (variant == UploadVariant::Toolbar && waitOn)
        wait.emplace(*waitOn);
    if (progress)
        progress(0, run.pending);
    for (const com::ComPtr<com::IDispatch>& item : records) {
        const com::ComPtr<IXObject> obj = item.as<IXObject>();
        if (!obj)
            continue;
        const Record record = readRecord(*obj);
        if (const auto sent =
                session.OpenUrl(prefix + uploadQuery(variant, record.word, record.numeric,
                                                     record.cypher, record.note));
            !sent) {
            run.stopped = true;
            run.error = sent.error().text;
            break;
        }
        obj->put_Sent(com::VARIANT_TRUE);
        const com::HRESULT hr = archive.UpdateNode(sentRecordQuery(record), obj.get());
        // A mark that cannot be saved would make every later run send this word again.
        if (com::failed(hr)) {
            run.stopped = true;
            run.saveFailed = true;
            run.error = QStringLiteral("the word was sent but its mark could not be saved (%1)")
                            .arg(hex(hr));
            break;
        }
        // The record is no longer where the run left it: the archive changed meanwhile,
        // and what this run still holds may be stale.
        if (hr != com::S_OK) {
            run.stopped = true;
            run.error = QStringLiteral("the archive changed during the upload");
            break;
        }
        ++run.delivered;
        if (progress)
            progress(run.delivered, run.pending);
    }
    return run;
}

} // namespace dv
