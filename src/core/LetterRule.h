#pragma once

namespace dv {

// How texts are valued. Bytes: only the bytes A-Z and a-z count, exactly as always.
// Letters: every letter counts, compared after canonical decomposition without combining
// marks and simple case folding; ASCII letters count as with Bytes.
enum class LetterRule { Bytes, Letters };

// The rule every cypher object of this process values with.
LetterRule letterRule();
void setLetterRule(LetterRule rule);

// Where the rule is read from (the user's setting); none leaves it as last set.
using LetterRuleSource = LetterRule (*)();
void setLetterRuleSource(LetterRuleSource source);

// Reads the rule afresh from its source. Called where cyphers are loaded, so one rule holds
// for the built-in cypher and every stored one alike.
void refreshLetterRule();

} // namespace dv
