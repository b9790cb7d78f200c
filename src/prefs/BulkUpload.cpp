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

// Records are taken in document order from the first pending one, so the record a run
// works on is always the first whose "Sent" is "0".
const QString kFirstPending = QStringLiteral("Object[@Sent = '0'][1]");

// The record just sent, found again for its mark: still the first pending record, and
// still holding the texts that were sent (an absent attribute reads as empty). Another
// record with the same word, or one changed meanwhile, never matches.
QString sentRecordQuery(const Record& sent) {
    return kFirstPending +
           QStringLiteral("[string(@Word) = %1 and string(@Cypher) = %2 and string(@Note) = %3]")
               .arg(xml::xpathLiteral(sent.word), xml::xpathLiteral(sent.cypher),
                    xml::xpathLiteral(sent.note));
}

} // namespace

UploadRun bulkUpload(IXDatabase& archive, UploadVariant variant, ui::UiServices* waitOn) {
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
    run.pending = int(pending.toDispatchArray().size());
    pending.clear();

    std::optional<ui::WaitCursor> wait;
    if (variant == UploadVariant::Toolbar && waitOn)
        wait.emplace(*waitOn);
    for (int i = 0; i < run.pending; ++i) {
        com::ComPtr<IXObject> obj;
        if (com::failed(archive.GetNode(kFirstPending, obj.put())) || !obj)
            break; // another process has sent the rest
        const Record record = readRecord(*obj);
        if (!session.OpenUrl(prefix + uploadQuery(variant, record.word, record.numeric,
                                                  record.cypher, record.note))) {
            run.stopped = true;
            run.error = session.lastError();
            break;
        }
        obj->put_Sent(com::VARIANT_TRUE);
        // A mark that cannot be saved would make every later run send this word again.
        if (const com::HRESULT hr = archive.UpdateNode(sentRecordQuery(record), obj.get());
            com::failed(hr)) {
            run.stopped = true;
            run.saveFailed = true;
            run.error = QStringLiteral("the word was sent but its mark could not be saved (0x%1)")
                            .arg(quint32(hr), 8, 16, QLatin1Char('0'));
            break;
        }
        ++run.delivered;
    }
    return run;
}

} // namespace dv
