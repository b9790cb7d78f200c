#pragma once

#include "TypeLibrary.h"

#include <QString>

namespace dv {

// The registration script of a class of the object map. The keys every class gets (its
// program identifiers, its class key with server and type library, and a page control's
// toolbox keys) come from the object map; the class's own script resource adds what is
// particular to it (the band's browser extension key), where "%CLSID%" stands for its
// class identifier.
QString classRegistrationScript(const ClassEntry& entry);

} // namespace dv
