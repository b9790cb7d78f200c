/*
 * Holds the list of accepted setting names and their defaults, shared by the commands that read
 * and write settings.
 */
#include "Prefs.h"

#include "Command.h"
#include "prefs/PreferenceStore.h"

void expectSetting(const QString& name) {
    if (name != dv::kServerValue && name != dv::kPageValue && name != dv::kUploadImmediateValue &&
        name != dv::kCountAllLettersValue)
        throw Usage{QStringLiteral("unknown setting %1 (Server, Page, UploadImmediate or "
                                   "CountAllLetters)")
                        .arg(name)};
}

QString settingDefault(const QString& name) {
    if (name == dv::kServerValue)
        return dv::defaultServer();
    if (name == dv::kPageValue)
        return dv::kDefaultPage;
    // Unknown names end here too, so expectSetting() has to run first.
    return QStringLiteral("False");
}
