#pragma once

#include "platform/component/Expected.h"

#include <QString>

namespace host {

// What the start of an installed browser did about its toolbar.
enum class FirstStart {
    // A band of a library that exists is registered: nothing was changed.
    AlreadyRegistered,
    // The library was registered for the user.
    Registered,
};

// Registers `library` for the user when the registry names no band yet, or only bands
// whose library files no longer exist (an install that moved or was removed), so that the
// toolbar is there without a step of the user's. A band of a library that exists (a
// developer's build) is left as it is. Fails saying why when the needed registration
// cannot be made.
com::Expected<FirstStart> registerToolbarOnFirstStart(const QString& library);

} // namespace host
