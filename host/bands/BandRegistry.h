#pragma once

#include "platform/component/Guid.h"

#include <QString>
#include <vector>

namespace host {

// A band as the registry names it.
struct RegisteredBand {
    com::Guid clsid;
    // The class key's default value; the identifier when it has none.
    QString name;
    // The InprocServer32 library; empty when none is registered.
    QString library;
};

// The bands registered under the browser's Toolbar key (HKLM), in registration order,
// each resolved through HKCR\CLSID\{...}\InprocServer32. Value names that are not class
// identifiers are skipped.
std::vector<RegisteredBand> registeredBands();

} // namespace host
