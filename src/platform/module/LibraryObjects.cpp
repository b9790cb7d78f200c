/*
 * Forwards object creation to one installed creator and keeps the library's path beside it;
 * createRaw fails until setCreator has run.
 */
#include "LibraryObjects.h"

namespace dv::library {

namespace {
struct State {
    Creator creator;
    QString path;
};
State& state() {
    static State s;
    return s;
}
} // namespace

void setCreator(Creator creator) {
    state().creator = std::move(creator);
}

void setPath(const QString& path) {
    state().path = path;
}

QString path() {
    return state().path;
}

com::HRESULT createRaw(const com::Guid& clsid, const com::Guid& iid, void** ppv) {
    if (!ppv)
        return com::E_POINTER;
    *ppv = nullptr;
    // Calling an empty std::function would throw, so callers get a status instead.
    if (!state().creator)
        return com::E_FAIL;
    return state().creator(clsid, iid, ppv);
}

} // namespace dv::library
