#pragma once

#include "Registrar.h"

namespace dv {

// The keys that register the type library and its interfaces under HKEY_CLASSES_ROOT.
Script typeLibraryScript(const QString& modulePath);

} // namespace dv
