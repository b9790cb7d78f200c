/*
 * Keeps one process-wide letter rule, starting at Bytes, in an atomic that any thread may read,
 * and replaces it from an optional source function upon refresh.
 */
#include "LetterRule.h"

#include <atomic>

namespace dv {

namespace {
std::atomic<LetterRule> g_rule{LetterRule::Bytes};
std::atomic<LetterRuleSource> g_source{nullptr};
} // namespace

LetterRule letterRule() {
    return g_rule.load(std::memory_order_relaxed);
}

void setLetterRule(LetterRule rule) {
    g_rule.store(rule, std::memory_order_relaxed);
}

void setLetterRuleSource(LetterRuleSource source) {
    g_source.store(source);
}

void refreshLetterRule() {
    if (const LetterRuleSource source = g_source.load())
        setLetterRule(source());
}

} // namespace dv
