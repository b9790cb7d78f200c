#pragma once

#include "core/LetterRule.h"

namespace dv {

// "CountAllLetters" as stored now: every letter counts only when it reads "True"
// (case-sensitive); absent, unreadable or any other text keeps the byte rule.
LetterRule letterRuleSetting();

// Makes the cypher objects of this process read their rule from the setting whenever
// cyphers are loaded, and reads it now.
void followLetterSetting();

} // namespace dv
