#pragma once

#include "platform/component/Dispatch.h"

#include <span>

namespace dv {

inline constexpr com::Guid LIBID_DODEVAVOVOLib =
    com::Guid::literal("{68B94B58-FD89-4D55-906A-5C243EF4135A}");
inline const QString kTypeLibraryName = QStringLiteral("DODEVAVOVOLib");
inline const QString kTypeLibraryHelp = QStringLiteral("DodevAvovo 1.0 Type Library");
inline const QString kTypeLibraryVersion = QStringLiteral("1.0");

enum class ClassKind { Band, PageControl, PageObject, Object };
// Normal: a new instance per request; Singleton: one per process; None: registration
// only (the page objects are made only inside the library).
enum class FactoryKind { Normal, Singleton, None };

// One entry of the object map.
struct ClassEntry {
    const char* name;
    com::Guid clsid;
    // The resource number of its registration script.
    int script;
    ClassKind kind;
    FactoryKind factory;
    // A page control's toolbox bitmap number.
    int toolboxBitmap = 0;
    // The name shown for the class; null for the class name followed by " Class".
    const char* displayName = nullptr;
};

// One interface of the type library; members come from the component layer's tables.
struct InterfaceEntry {
    const char* name;
    com::Guid iid;
    // The member table; null for a plain (not dispatch) interface.
    const com::InterfaceInfo* info;
};

// The 23 classes in object-map order.
std::span<const ClassEntry> objectMap();
// The 24 interfaces of the type library.
std::span<const InterfaceEntry> typeLibraryInterfaces();
// The class entry with a class identifier; null when there is none.
const ClassEntry* findClass(const com::Guid& clsid);
const ClassEntry* findClass(QStringView name);

} // namespace dv
