/*
 * Describes the component classes and interfaces of the module as two tables and gives read access
 * to them. Callers either walk a whole table through objectMap or typeLibraryInterfaces, or fetch
 * one class by identifier or by name with findClass. The class rows are fixed at compile time; the
 * interface rows are put together on first use, since they point to dispatch tables obtained by
 * function calls. Nothing changes either table afterwards, so entries can be read from several
 * threads and pointers to them kept while the program runs.
 */
#include "TypeLibrary.h"

#include "archive/IXDatabase.h"
#include "core/ICypherType.h"
#include "core/IGematria.h"
#include "cypherdb/ICypherDatabase.h"
#include "pages/IBrowser.h"
#include "pages/IExportUIObj.h"
#include "pages/IImportUIObj.h"
#include "pages/IMaintenanceUIObj.h"
#include "pages/IPageControls.h"
#include "pages/IPreferencesUIObj.h"
#include "pages/IStaticPageObjects.h"
#include "pages/IViewSimilarUIObj.h"

#include <array>
#include <deque>

namespace dv {

namespace {

using com::Guid;

// The rows of kind Object use CLSID constants declared in the included headers, while the others
// spell their identifier out here, so this row is where such a literal is changed. The table is
// constexpr, which is why the identifiers come from Guid::literal and not from the run-time
// Guid::parse used further down. Omitted trailing fields take their defaults: Gematria ends with
// bitmap 0 and a null display name, so it is shown as "Gematria Class", whereas NumyxBar brings
// its own text. Only Browser, XDatabase and CypherDatabase are singletons. Row order is what
// objectMap exposes, so moving a row changes the order callers see.
constexpr std::array<ClassEntry, 23> kObjectMap{{
    {"NumyxBar", Guid::literal("{4647DAB5-5E45-4592-91B0-D0E7C20DC999}"), 101, ClassKind::Band,
     FactoryKind::Normal, 0, "Ombrel Research"},
    {"Preferences", Guid::literal("{9F78D0A2-2971-4285-A572-F3F9EDDB1D13}"), 110,
     ClassKind::PageControl, FactoryKind::Normal, 108},
    {"Maintenance", Guid::literal("{5617B707-AB0A-4545-AB24-89C9E96E9C5C}"), 113,
     ClassKind::PageControl, FactoryKind::Normal, 111},
    {"InfoCrtl", Guid::literal("{47F598EA-2655-4450-8DF4-8E7894C52C75}"), 121,
     ClassKind::PageControl, FactoryKind::Normal, 119},
    {"InfoUIObj", Guid::literal("{5E13423D-2C55-453D-9E6B-9EC97CEDADA3}"), 122,
     ClassKind::PageObject, FactoryKind::None},
    {"Gematria", CLSID_Gematria, 123, ClassKind::Object, FactoryKind::Normal},
    {"MaintenanceUIObj", Guid::literal("{B2D5CC8D-DF94-4BF1-816A-16B309BF51AE}"), 124,
     ClassKind::PageObject, FactoryKind::None},
    {"Import", Guid::literal("{FEB5B824-3CDF-46BC-9837-28253B2014CA}"), 127, ClassKind::PageControl,
     FactoryKind::Normal, 125},
    {"ImportUIObj", Guid::literal("{3828367A-F8D5-4AC0-A07E-115D59D407F2}"), 128,
     ClassKind::PageObject, FactoryKind::None},
    {"Browser", CLSID_Browser, 129, ClassKind::Object, FactoryKind::Singleton},
    {"Export", Guid::literal("{AA92C8E9-DC4D-4E5E-B51E-6C53C3F24298}"), 132, ClassKind::PageControl,
     FactoryKind::Normal, 130},
    {"ExportUIObj", Guid::literal("{62DC1937-8659-4CA1-A5DB-75F82822544E}"), 133,
     ClassKind::PageObject, FactoryKind::None},
    {"Upload", Guid::literal("{0DFD7192-D5D0-4F3E-81F6-01909EED00C2}"), 136, ClassKind::PageControl,
     FactoryKind::Normal, 134},
    {"UploadUIObj", Guid::literal("{14528127-DBA0-4F80-ADEA-E911783A920B}"), 137,
     ClassKind::PageObject, FactoryKind::None},
    {"Description", Guid::literal("{24C94662-66BC-43DC-B892-817096D1B764}"), 140,
     ClassKind::PageControl, FactoryKind::Normal, 138},
    {"DescriptionUIObj", Guid::literal("{A4A82A3C-17CF-455B-A7A8-734B8255AAAA}"), 141,
     ClassKind::PageObject, FactoryKind::None},
    {"XDatabase", CLSID_XDatabase, 142, ClassKind::Object, FactoryKind::Singleton},
    {"ViewSimilar", Guid::literal("{69F41BC9-29A4-4344-AA42-BD8F1DE77193}"), 145,
     ClassKind::PageControl, FactoryKind::Normal, 143},
    {"ViewSimilarUIObj", Guid::literal("{D47A1BE4-C553-4449-8D7D-5CB88951B72C}"), 146,
     ClassKind::PageObject, FactoryKind::None},
    {"XObject", CLSID_XObject, 147, ClassKind::Object, FactoryKind::Normal},
    {"PreferencesUIObj", Guid::literal("{33D7D4B7-1E61-4E5D-8870-AF37D0332DA6}"), 150,
     ClassKind::PageObject, FactoryKind::None},
    {"CypherType", CLSID_CypherType, 151, ClassKind::Object, FactoryKind::Normal},
    {"CypherDatabase", CLSID_CypherDatabase, 152, ClassKind::Object, FactoryKind::Singleton},
}};

// An interface without operations of its own still has its (empty) member table.
const com::InterfaceInfo* noMembers(const char* name, const Guid& iid) {
    // Owns the empty tables for as long as the program runs, since the entries hold only bare
    // pointers to them. Each call adds another table, even for a name already present, so call it
    // once per interface. Growing a deque at its end leaves existing elements where they are,
    // which keeps the earlier pointers valid.
    static std::deque<com::InterfaceInfo> tables;
    return &tables.emplace_back(QString::fromLatin1(name), iid, std::vector<com::MemberInfo>{});
}

std::vector<InterfaceEntry> buildInterfaces() {
    // Gives an interface a table with a name and identifier but no members. That is not the same
    // as the null of ICypherEvents in the last row, which marks a plain interface: code that tests
    // info treats an empty table as dispatch and null as not. When INumyxBar gains operations, its
    // row should point to its own dispatch table like the rows after it.
    auto empty = [](const char* name, const char* iid) {
        const Guid g = *Guid::parse(std::string_view(iid));
        return InterfaceEntry{name, g, noMembers(name, g)};
    };
    // Interfaces whose operations later pages define keep empty tables until then.
    return {
        empty("INumyxBar", "{72A1AB1A-228F-45B3-A83B-6AACFBBD5A1D}"),
        {"IPreferences", IID_IPreferences, &IPreferences::dispatchTable().info()},
        {"IMaintenance", IID_IMaintenance, &IMaintenance::dispatchTable().info()},
        {"IInfoCrtl", IID_IInfoCrtl, &IInfoCrtl::dispatchTable().info()},
        {"IInfoUIObj", IID_IInfoUIObj, &IInfoUIObj::dispatchTable().info()},
        {"IGematria", IID_IGematria, &IGematria::dispatchTable().info()},
        {"IMaintenanceUIObj", IID_IMaintenanceUIObj, &IMaintenanceUIObj::dispatchTable().info()},
        {"IImport", IID_IImport, &IImport::dispatchTable().info()},
        {"IImportUIObj", IID_IImportUIObj, &IImportUIObj::dispatchTable().info()},
        {"IBrowser", IID_IBrowser, &IBrowser::dispatchTable().info()},
        {"IExport", IID_IExport, &IExport::dispatchTable().info()},
        {"IExportUIObj", IID_IExportUIObj, &IExportUIObj::dispatchTable().info()},
        {"IUpload", IID_IUpload, &IUpload::dispatchTable().info()},
        {"IUploadUIObj", IID_IUploadUIObj, &IUploadUIObj::dispatchTable().info()},
        {"IDescription", IID_IDescription, &IDescription::dispatchTable().info()},
        {"IDescriptionUIObj", IID_IDescriptionUIObj, &IDescriptionUIObj::dispatchTable().info()},
        {"IXDatabase", IID_IXDatabase, &IXDatabase::dispatchTable().info()},
        {"IXObject", IID_IXObject, &IXObject::dispatchTable().info()},
        {"IViewSimilar", IID_IViewSimilar, &IViewSimilar::dispatchTable().info()},
        {"IViewSimilarUIObj", IID_IViewSimilarUIObj, &IViewSimilarUIObj::dispatchTable().info()},
        {"IPreferencesUIObj", IID_IPreferencesUIObj, &IPreferencesUIObj::dispatchTable().info()},
        {"ICypherType", IID_ICypherType, &ICypherType::dispatchTable().info()},
        {"ICypherDatabase", IID_ICypherDatabase, &ICypherDatabase::dispatchTable().info()},
        {"ICypherEvents", *Guid::parse(std::string_view("{0B0E7963-E99A-4248-B8B9-C7F585F52223}")),
         nullptr},
    };
}

} // namespace

std::span<const ClassEntry> objectMap() {
    return kObjectMap;
}

std::span<const InterfaceEntry> typeLibraryInterfaces() {
    // The first caller pays for building the list, and later calls return the same one. Concurrent
    // first calls wait for a single initialization, which also protects the deque in noMembers.
    // buildInterfaces must not call back into this function, because re-entering the
    // initialization of a local static is undefined.
    static const std::vector<InterfaceEntry> interfaces = buildInterfaces();
    return interfaces;
}

const ClassEntry* findClass(const com::Guid& clsid) {
    // The loop variable has to be a reference: the address returned is that of the row itself, and
    // a copy would be gone after the loop. Callers have to test for null, the answer for an
    // identifier outside the table.
    for (const ClassEntry& e : kObjectMap)
        if (e.clsid == clsid)
            return &e;
    return nullptr;
}

const ClassEntry* findClass(QStringView name) {
    // Matches the class name in the first column, not the display name: "NumyxBar" finds the first
    // row, "Ombrel Research" finds nothing. Case matters, and no blanks are trimmed.
    for (const ClassEntry& e : kObjectMap)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

} // namespace dv
