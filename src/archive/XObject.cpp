/*
 * Publishes the record object's five properties for lookup by name or number, and copies them out
 * into a plain record. The copy goes through the interface's getters, so it works with any
 * implementation, not just the holder declared beside it.
 */
#include "XObject.h"

namespace dv {

const com::DispatchTable<IXObject>& IXObject::dispatchTable() {
    // Built on the first call and kept for the life of the process; a getter and its setter share
    // one number.
    static const auto table = com::DispatchTable<IXObject>()
                                  .get("Cypher", 1, &IXObject::get_Cypher)
                                  .put("Cypher", 1, &IXObject::put_Cypher)
                                  .get("Numeric", 2, &IXObject::get_Numeric)
                                  .put("Numeric", 2, &IXObject::put_Numeric)
                                  .get("Sent", 3, &IXObject::get_Sent)
                                  .put("Sent", 3, &IXObject::put_Sent)
                                  .get("Word", 4, &IXObject::get_Word)
                                  .put("Word", 4, &IXObject::put_Word)
                                  .get("Note", 5, &IXObject::get_Note)
                                  .put("Note", 5, &IXObject::put_Note)
                                  .done("IXObject");
    return table;
}

Record readRecord(IXObject& obj) {
    Record r;
    // Results are not checked: a getter that writes nothing leaves the record's default for that
    // field.
    obj.get_Cypher(&r.cypher);
    obj.get_Numeric(&r.numeric);
    obj.get_Sent(&r.sent);
    obj.get_Word(&r.word);
    obj.get_Note(&r.note);
    return r;
}

} // namespace dv
