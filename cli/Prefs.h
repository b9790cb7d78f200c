#pragma once

#include <QString>

// The settings numyx reads and writes: Server, Page, UploadImmediate and CountAllLetters.
// Throws a Usage for any other name.
void expectSetting(const QString& name);
// The default of a setting, as every reader of it uses.
QString settingDefault(const QString& name);
