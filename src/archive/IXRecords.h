#pragma once

#include "platform/component/Unknown.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace dv {

inline constexpr com::Guid IID_IXRecords =
    com::Guid::literal("{3B8F7D21-6A4C-4E19-B5D2-8C0E1F4A7B63}");

// One record as a walk of the archive sees it: its texts as the document's own UTF-8,
// valid only during the visit, and its place among root's element children (what
// IXSentMarks and RemoveRecordAt take).
struct RecordView {
    std::string_view word, note, cypher;
    // The "Sent" text as it stands, and as the archive reads it (a nonzero number).
    std::string_view sentText;
    bool sent = false;
    std::int32_t numeric = 0;
    std::int64_t position = 0;
};

// Which records a walk visits.
struct RecordFilter {
    // Those whose "NumericEquivalent" is this number, as Object[@NumericEquivalent = N]
    // selects them (from the archive's index).
    std::optional<std::int32_t> value;
    // Those that read as not sent.
    bool unsentOnly = false;
    // Those whose "Sent" is exactly "0", as the upload takes them.
    bool pendingOnly = false;
    // Only from this place among root's element children on, and at most this many
    // records (0: all): a list that fills as it scrolls asks for one screen at a time.
    std::int64_t fromPosition = 0;
    std::int64_t limit = 0;
};

// The archive's record walk for callers inside the product, beside IXDatabase on the same
// object: no component object and no text conversion per record. Not part of the dispatch
// interface.
class IXRecords : public com::IUnknown {
public:
    static constexpr const com::Guid& iid = IID_IXRecords;

    // Calls visit for each "Object" child of "root" that passes filter, in document order,
    // on the archive as the file and its journal hold it now. visit runs inside the
    // archive's operation and must not call the archive.
    virtual com::HRESULT WalkRecords(const RecordFilter& filter,
                                     const std::function<void(const RecordView&)>& visit) = 0;
    // Removes the record at `position` while its word, cypher and note still read as
    // given, else the first record that reads so; *pRemoved tells whether one was.
    virtual com::HRESULT RemoveRecordAt(std::int64_t position, std::string_view word,
                                        std::string_view cypher, std::string_view note,
                                        bool* pRemoved) = 0;
    // Folds the change journal into "Gematria.xml" with one whole save, so that the file
    // alone holds every change; nothing to do when there is no journal.
    virtual com::HRESULT Compact() = 0;
};

} // namespace dv
