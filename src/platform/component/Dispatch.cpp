/*
 * Searches a dual interface's member table in declaration order and routes calls by name through
 * the id-based Invoke.
 */
#include "Dispatch.h"

namespace com {

// Kind is part of the key because the get and put halves of a property may share one id.
const MemberInfo* InterfaceInfo::find(DispId id, InvokeKind kind) const {
    for (const auto& m : m_members)
        if (m.id == id && m.kind == kind)
            return &m;
    return nullptr;
}

const MemberInfo* InterfaceInfo::find(QStringView name, InvokeKind kind) const {
    for (const auto& m : m_members)
        if (m.kind == kind && name.compare(m.name, Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

HRESULT IDispatch::invokeByName(QStringView name, InvokeKind kind, std::span<const Variant> args,
                                Variant* result) {
    const MemberInfo* m = typeInfo().find(name, kind);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;
    return Invoke(m->id, kind, args, result);
}

} // namespace com
