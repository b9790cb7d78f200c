/*
 * Holds the library's fixed catalogue of classes and interfaces and answers lookups in it. The
 * class table is a compile-time constant, while the interface list is built on the first call of
 * typeLibraryInterfaces, because it needs the addresses of member tables that exist only at run
 * time. Both live in static storage, so the spans and entry pointers handed out stay valid until
 * the program shuts down and must not be freed. The two findClass overloads scan the class table
 * from the front and return a pointer into it.
 */
#include "TypeLibrary.h"

#include "archive/IXDatabase.h"
#include "core/ICypherType.h"
#include "core/IGematria.h"
#include "cypherdb/ICypherDatabase.h"
#include "navigation/IBrowser.h"
#include "pages/IExportUIObj.h"
#include "pages/IImportUIObj.h"
#include "pages/IMaintenanceUIObj.h"
#include "pages/IPageControls.h"
#include "pages/IPreferencesUIObj.h"
#include "pages/IStaticPageObjects.h"
#include "pages/IViewSimilarUIObj.h"
#include "toolbar/INumyxBar.h"

#include <array>
#include <deque>

namespace dv {

namespace {

using com::Guid;

// Fields are filled by position: name, class identifier, script number, kind, factory, toolbox
// bitmap, display name. NumyxBar therefore spells out a bitmap of 0 just to reach the display
// name; the rest leave that null. In each PageControl row the bitmap number is the script number
// less two, as in 110 and 108 for Preferences, and each PageObject row has no factory. The size is
// part of the type: a row too many does not compile, but a row too few leaves a zeroed entry with
// a null name at the end, so change the count together with the rows.
constexpr std::array<ClassEntry, 23> kObjectMap{{
    {"NumyxBar", CLSID_NumyxBar, 101, ClassKind::Band, FactoryKind::Normal, 0, "Ombrel Research"},
    {"Preferences", CLSID_Preferences, 110, ClassKind::PageControl, FactoryKind::Normal, 108},
    {"Maintenance", CLSID_Maintenance, 113, ClassKind::PageControl, FactoryKind::Normal, 111},
    {"InfoCrtl", CLSID_InfoCrtl, 121, ClassKind::PageControl, FactoryKind::Normal, 119},
    {"InfoUIObj", CLSID_InfoUIObj, 122, ClassKind::PageObject, FactoryKind::None},
    {"Gematria", CLSID_Gematria, 123, ClassKind::Object, FactoryKind::Normal},
    {"MaintenanceUIObj", CLSID_MaintenanceUIObj, 124, ClassKind::PageObject, FactoryKind::None},
    {"Import", CLSID_Import, 127, ClassKind::PageControl, FactoryKind::Normal, 125},
    {"ImportUIObj", CLSID_ImportUIObj, 128, ClassKind::PageObject, FactoryKind::None},
    {"Browser", CLSID_Browser, 129, ClassKind::Object, FactoryKind::Singleton},
    {"Export", CLSID_Export, 132, ClassKind::PageControl, FactoryKind::Normal, 130},
    {"ExportUIObj", CLSID_ExportUIObj, 133, ClassKind::PageObject, FactoryKind::None},
    {"Upload", CLSID_Upload, 136, ClassKind::PageControl, FactoryKind::Normal, 134},
    {"UploadUIObj", CLSID_UploadUIObj, 137, ClassKind::PageObject, FactoryKind::None},
    {"Description", CLSID_Description, 140, ClassKind::PageControl, FactoryKind::Normal, 138},
    {"DescriptionUIObj", CLSID_DescriptionUIObj, 141, ClassKind::PageObject, FactoryKind::None},
    {"XDatabase", CLSID_XDatabase, 142, ClassKind::Object, FactoryKind::Singleton},
    {"ViewSimilar", CLSID_ViewSimilar, 145, ClassKind::PageControl, FactoryKind::Normal, 143},
    {"ViewSimilarUIObj", CLSID_ViewSimilarUIObj, 146, ClassKind::PageObject, FactoryKind::None},
    {"XObject", CLSID_XObject, 147, ClassKind::Object, FactoryKind::Normal},
    {"PreferencesUIObj", CLSID_PreferencesUIObj, 150, ClassKind::PageObject, FactoryKind::None},
    {"CypherType", CLSID_CypherType, 151, ClassKind::Object, FactoryKind::Normal},
    {"CypherDatabase", CLSID_CypherDatabase, 152, ClassKind::Object, FactoryKind::Singleton},
}};

// An interface without operations of its own still has its (empty) member table.
const com::InterfaceInfo* noMembers(const char* name, const Guid& iid) {
    // A deque keeps its elements in place when it grows at the end, so pointers returned earlier
    // stay good; a vector could move them. The function has no lock of its own and relies on being
    // called only while typeLibraryInterfaces initializes its list.
    static std::deque<com::InterfaceInfo> tables;
    return &tables.emplace_back(QString::fromLatin1(name), iid, std::vector<com::MemberInfo>{});
}

std::vector<InterfaceEntry> buildInterfaces() {
    // The parsed identifier is dereferenced without a test, so the text passed here must be a
    // well-formed GUID in braces. The same identifier goes into the entry and into its empty
    // table, which keeps the two in step.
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
    // Initialized once, on the first call, even if several threads arrive together. The vector is
    // const and never grows, so the span refers to the same 24 entries on each call. The empty
    // tables are constructed during this initialization and are therefore destroyed after the list
    // that points to them.
    static const std::vector<InterfaceEntry> interfaces = buildInterfaces();
    return interfaces;
}

const ClassEntry* findClass(const com::Guid& clsid) {
    // A linear scan is enough for 23 rows. The first match wins, so a repeated identifier would
    // hide the later row.
    for (const ClassEntry& e : kObjectMap)
        if (e.clsid == clsid)
            return &e;
    return nullptr;
}

const ClassEntry* findClass(QStringView name) {
    // The comparison is exact and case-sensitive, so InfoCrtl is found only in that spelling. The
    // names are plain Latin-1 literals and are compared without building a QString.
    for (const ClassEntry& e : kObjectMap)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

} // namespace dv
