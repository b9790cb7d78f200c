/*
 * Turns the stored letter-counting setting into a rule and registers that reader as the process's
 * rule source, before the refresh that applies it.
 */
#include "LetterSetting.h"

#include "PreferenceStore.h"

namespace dv {

LetterRule letterRuleSetting() {
    const QString text =
        productPreferences().ReadString(kPreferencesSection, kCountAllLettersValue, QString());
    return text == QLatin1String("True") ? LetterRule::Letters : LetterRule::Bytes;
}

void followLetterSetting() {
    setLetterRuleSource(&letterRuleSetting);
    refreshLetterRule();
}

} // namespace dv
