#pragma once

#include "platform/module/LibraryObjects.h"

#include <QString>
#include <utility>

// Stands in for the loaded library while it lives: library::create answers through
// creator and library::path() is path; both are cleared again at the end.
class ScopedLibrary {
public:
    ScopedLibrary(const QString& path, dv::library::Creator creator) {
        dv::library::setPath(path);
        dv::library::setCreator(std::move(creator));
    }
    ~ScopedLibrary() {
        dv::library::setCreator({});
        dv::library::setPath({});
    }
    ScopedLibrary(const ScopedLibrary&) = delete;
    ScopedLibrary& operator=(const ScopedLibrary&) = delete;
};
