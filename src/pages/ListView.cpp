/*
 * Looks up list views through one replaceable resolver shared by all callers; until one is set,
 * lookups give null.
 */
#include "ListView.h"

namespace dv {

namespace {
ListViewResolver& resolver() {
    static ListViewResolver r;
    return r;
}
} // namespace

void setListViewResolver(ListViewResolver r) {
    resolver() = std::move(r);
}

ListView* listViewOf(std::uint32_t handle) {
    if (!handle || !resolver())
        return nullptr;
    return resolver()(handle);
}

} // namespace dv
