/*
 * Finds the fixed description of a page by its number or by its control's class, scanning one
 * constant table.
 */
#include "Pages.h"

#include <array>

namespace dv {

namespace {

// Each row follows the field order of PageInfo: page 231 loads content page 109 in a control of
// 14430 by 14080 HIMETRIC, which is 144.3 by 140.8 mm.
constexpr std::array<PageInfo, 8> kPages{{
    {kAboutPage, "About", "InfoCrtl", CLSID_InfoCrtl, 18430, 18430, 120},
    {kMaintenancePage, "ATL 3.0 test page for object Maintenance", "Maintenance", CLSID_Maintenance,
     11430, 8080, 112},
    {kCypherPage, "Cypher Maintenance", "Import", CLSID_Import, 18430, 12080, 126},
    {kArchivePage, "Dictionary Words", "Export", CLSID_Export, 18430, 12080, 131},
    {kUploadPage, "ATL 3.0 test page for object Upload", "Upload", CLSID_Upload, 11430, 8080, 135},
    {kDescriptionPage, "Toolbar Format Descriptions", "Description", CLSID_Description, 18430,
     18430, 139},
    {kIdenticalValuesPage, "Identical Values", "ViewSimilar", CLSID_ViewSimilar, 16430, 8080, 144},
    {kPreferencesPage, "Preferences", "Preferences", CLSID_Preferences, 14430, 14080, 109},
}};

} // namespace

std::span<const PageInfo> pageTable() {
    return kPages;
}

// Returns a copy of the row; a number between the entries, such as 218, gives nullopt.
std::optional<PageInfo> findPage(int page) {
    for (const PageInfo& p : kPages)
        if (p.page == page)
            return p;
    return std::nullopt;
}

std::optional<PageInfo> findPageOfControl(const com::Guid& clsid) {
    for (const PageInfo& p : kPages)
        if (p.clsid == clsid)
            return p;
    return std::nullopt;
}

} // namespace dv
