#pragma once

#include "platform/component/Expected.h"
#include "platform/component/HResult.h"
#include "platform/registry/Registry.h"

#include <QString>
#include <optional>
#include <vector>

namespace dv {

// A registration script: a tree of keys under registry roots, written by indentation
// (two blanks a level), one key or value a line:
//
//   root HKCR
//     noremove key CLSID
//       forceremove key {GUID} = "Display Name"
//         key InprocServer32 = "%MODULE%"
//           value ThreadingModel = "Apartment"
//
// A key may carry its default value; a value is a quoted string, `binary HEX` (possibly
// empty) or `dword N`. "noremove" keeps a key on unregistration; "forceremove" deletes it
// with everything below before it is written. Names with blanks are quoted. Lines
// starting with # are comments. %MODULE% stands for the library's full path.
struct ScriptKey {
    QString name;
    bool noRemove = false;
    bool forceRemove = false;
    std::optional<reg::Value> defaultValue;
    std::vector<std::pair<QString, reg::Value>> values;
    std::vector<ScriptKey> keys;
};

struct Script {
    std::vector<std::pair<reg::Root, std::vector<ScriptKey>>> roots;
};

// Parses a script, substituting %MODULE%; fails (E_FAIL) on a malformed line, naming it.
com::Expected<Script> parseScript(const QString& text, const QString& modulePath);

// Writes every key and value of the script; fails with the registry's error as a status.
com::Expected<void> registerScript(const Script& script);
// Removes what the script wrote: values, then keys that hold nothing else, except those
// marked noremove; forceremove keys go with everything below them. What cannot be removed
// stays.
void unregisterScript(const Script& script);

} // namespace dv
