#pragma once

#include <QString>

namespace host {

// What the start of an installed browser did about its toolbar.
enum class FirstStart {
    // A band of a library that exists is registered: nothing was changed.
    AlreadyRegistered,
    // `library` was registered for the user.
    Registered,
    // The registration was needed but failed; `error` says why.
    Failed,
};

// Registers `library` for the user when the registry names no band yet, or only bands
// whose library files no longer exist (an install that moved or was removed), so that the
// toolbar is there without a step of the user's. A band of a library that exists (a
// developer's build) is left as it is.
FirstStart registerToolbarOnFirstStart(const QString& library, QString* error = nullptr);

} // namespace host
