/*
 * One atomic counter backs all three calls, so threads can lock and unlock concurrently.
 */
#include "Unknown.h"

#include <atomic>

namespace com {

namespace {
std::atomic<long> g_lockCount{0};
}

void ModuleLock::lock() {
    ++g_lockCount;
}
void ModuleLock::unlock() {
    --g_lockCount;
}
long ModuleLock::count() {
    return g_lockCount.load();
}

} // namespace com
