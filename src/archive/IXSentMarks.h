#pragma once

#include "XObject.h"
#include "platform/component/Unknown.h"

#include <vector>

namespace dv {

inline constexpr com::Guid IID_IXSentMarks =
    com::Guid::literal("{6C1E0B7A-3F2D-4C58-9A41-2B7D5E8F0C93}");

// A record the upload holds: its fields and where it stood in the archive.
struct PendingRecord {
    Record record;
    std::int64_t position = 0;
};

// The upload's side of the archive, beside IXDatabase on the same object: the pending
// records with their places, and sent marks that cost an append to the archive's change
// journal instead of a whole save. Not part of the dispatch interface.
class IXSentMarks : public com::IUnknown {
public:
    static constexpr const com::Guid& iid = IID_IXSentMarks;

    // The records whose "Sent" is exactly "0", in document order.
    virtual com::HRESULT PendingRecords(std::vector<PendingRecord>* pRecords) = 0;
    // Marks sent the record handed out as `sent`: the one at its place while its word,
    // cypher and note still read as they did, else the first pending record that
    // reads so. S_FALSE when no record does (it was removed or changed meanwhile). The
    // mark is in the archive at once for this process; others see it once its group is
    // synced to the journal, which this call does when the group is due.
    virtual com::HRESULT MarkSent(const PendingRecord& sent) = 0;
    // Syncs the marks not yet in the journal; with bFold, also folds the journal into the
    // archive file with one whole save once it has grown to a quarter of the archive
    // (until then readers apply it and the next change folds it in). Fails only when the
    // marks could not be synced; a fold that cannot be done now is left to the next change.
    virtual com::HRESULT SyncMarks(bool bFold) = 0;
};

} // namespace dv
