#pragma once

#include "archive/IXDatabase.h"
#include "core/ICypherType.h"
#include "core/IGematria.h"
#include "cypherdb/ICypherDatabase.h"
#include "prefs/BulkUpload.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The steps that a host of the component objects takes the same way wherever it runs:
// the toolbar inside the library with its own objects, numyx with objects it created from
// the loaded library. Everything here goes through the objects' interfaces and keeps no
// state of its own.
namespace dv::flows {

// The name under which the built-in cypher is listed, recorded and reserved.
inline const QString kBuiltInCypher = kBuiltInCypherName;

// The archive's refusal of an add (the same word under the same cypher, for example). It
// says "cypher" where it means the word: kept, the box reads as it always has.
inline const QString kArchiveWarningCaption = QStringLiteral("Archive Warning");
inline const QString kArchiveWarningText = QStringLiteral(
    "Could not add the selected cypher to the archive. Probably there is a duplicate value!");

// The refusal of a name for a new cypher.
inline const QString kDuplicateNameCaption = QStringLiteral("Duplicate Name Warning");
inline const QString kDuplicateNameText =
    QStringLiteral("This name already exists within the database");

// The query for the records of a word, and for the cypher of a name: the text is a safe
// literal, never query syntax.
QString wordQuery(const QString& word);
QString cypherNameQuery(const QString& name);

// Values texts under one cypher; nullopt when the computation fails.
using Valuer = std::function<std::optional<std::int32_t>(const QString&)>;

// The cypher recorded as `name`: the built-in one for "GoN", otherwise the stored cypher of
// that name (exact comparison). Empty when there is none.
Valuer findCypher(const com::ComPtr<IGematria>& builtIn, ICypherDatabase* cyphers,
                  const QString& name);

// A text's value under one cypher; nullopt when the computation failed.
struct CypherValue {
    QString cypher;
    std::optional<std::int32_t> value;
};

// The text's value under every cypher: the built-in one ("GoN") first, then each stored
// cypher in the database's order.
std::vector<CypherValue> valuesUnderEveryCypher(const com::ComPtr<IGematria>& builtIn,
                                                ICypherDatabase* cyphers, const QString& text);

// Values a word and leaves the word and its value in the archive's CurrentText and
// NumericEquivalent (0 when the computation failed, as the toolbar does).
std::optional<std::int32_t> valueWord(IXDatabase& archive, const Valuer& cypher,
                                      const QString& word);

struct AddResult {
    // The archive took the word; false with a success status is its refusal.
    bool added = false;
    com::HRESULT status = com::S_OK;
    // The upload that followed, when immediate upload is on and the word was added.
    std::optional<UploadRun> upload;
};

// Archives a word with its value under the cypher name, not yet sent, and leaves it in
// CurrentText and NumericEquivalent. When it was added and uploadNow is set, the toolbar's
// bulk upload runs at once (showing its wait cursor on waitOn unless null), sending every
// pending word.
AddResult addWord(IXDatabase& archive, const QString& word, std::int32_t value,
                  const QString& cypher, const QString& note, bool uploadNow,
                  ui::UiServices* waitOn);

// The warning beep and the "Archive Warning" box, owned by `owner`.
void warnAddRefused(ui::UiServices& ui, ui::WindowHandle owner);

// Whether a name can be given to a new cypher: not "GoN" and none of the stored names,
// compared exactly (case-sensitive, no trimming).
bool isNewCypherName(ICypherDatabase* cyphers, const QString& name);

struct ServerChange {
    // Every given setting was written.
    bool stored = false;
    // The status of marking every archived word unsent.
    com::HRESULT marked = com::S_OK;
};

// A new upload server (and page, when given): stores them, then marks every archived word
// not sent so that the next upload sends all of them there. Marks also when the texts are
// unchanged or could not be stored, as the preferences page does.
ServerChange changeServer(IXDatabase* archive, const QString& server,
                          const std::optional<QString>& page = std::nullopt);

} // namespace dv::flows
