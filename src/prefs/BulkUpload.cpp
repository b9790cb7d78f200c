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

UploadRun bulkUpload(IXDatabase& archive, UploadVariant variant) {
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

    std::optional<ui::WaitCursor> wait;
    if (variant == UploadVariant::Toolbar)
        wait.emplace();
    for (const com::ComPtr<com::IDispatch>& item : pending.toDispatchArray()) {
        const com::ComPtr<IXObject> obj = item.as<IXObject>();
        if (!obj)
            continue;
        ++run.pending;
        Record record = readRecord(*obj);
        if (!session.OpenUrl(prefix + uploadQuery(variant, record.word, record.numeric,
                                                  record.cypher, record.note))) {
            run.stopped = true;
            run.error = session.lastError();
            break;
        }
        ++run.delivered;
        // The first pending record with this word and cypher: the one just sent, or an
        // identical one that the next round sends.
        const QString same =
            QStringLiteral("Object[@Sent = '0' and @Word = %1 and @Cypher = %2]")
                .arg(xml::xpathLiteral(record.word), xml::xpathLiteral(record.cypher));
        obj->put_Sent(com::VARIANT_TRUE);
        // A failed save keeps the flag in memory; the next successful save writes it.
        archive.UpdateNode(same, obj.get());
    }
    return run;
}

} // namespace dv
