// The table's keys: editing a key in the set-key state, the search by key
// and the index fields through which key values are written.
#include <cstring>

#include "engine/components/table/VOZKeyBuffer.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/Field.h"

namespace voz {

// ---- editing a key

void TVOZTable::SetKeyBuffer(TVOZKeyIndex KeyIndex, bool Clear) {
    // Throws first when there is no cursor, before any state changes. FKeyBuffer becomes the
    // buffer being edited until PostKeyBuffer ends the set-key state.
    if (!FHandle) throw EVOZException(err::E10286);
    CheckBrowseMode();
    FKeyBuffer = GetKeyBuffer(KeyIndex);
    // The whole key buffer is copied to kiSave before any clearing, so a cancel restores the key
    // as it was, even after SetKey emptied it.
    std::memcpy(GetKeyBuffer(kiSave), FKeyBuffer, static_cast<size_t>(FHandle->KeyBufferSize()));
    if (Clear) InitKeyBuffer(FKeyBuffer);
    SetState(db::dsSetKey);
    // The data set's modified flag is loaded from this key's own header, and a commit writes it
    // back, so each key buffer keeps its own flag across edits.
    SetModified(TVOZKeyHeader(FKeyBuffer, FHandle->KeyOffset()).Modified());
    DataEvent(db::deDataSetChange);
}

// Expects the set-key state that SetKeyBuffer entered. Either way the table ends in browse state.
void TVOZTable::PostKeyBuffer(bool Commit) {
    DataEvent(db::deCheckBrowseMode);
    // Commit keeps the edited values and stores the modified flag in the header. Otherwise the
    // kiSave copy overwrites the edited key.
    if (Commit)
        TVOZKeyHeader(FKeyBuffer, FHandle->KeyOffset()).SetModified(Modified());
    else
        std::memcpy(FKeyBuffer, GetKeyBuffer(kiSave), static_cast<size_t>(FHandle->KeyBufferSize()));
    SetState(db::dsBrowse);
    DataEvent(db::deDataSetChange);
}

// SetKey starts from a cleared lookup key. EditKey keeps the current values, for example to change
// only the second field of a two-field search.
void TVOZTable::SetKey() { SetKeyBuffer(kiLookup, true); }
void TVOZTable::EditKey() { SetKeyBuffer(kiLookup, false); }

// The base Post runs first; only if the table is still in set-key state afterwards is the key
// committed.
void TVOZTable::Post() {
    TVOZDataSet::Post();
    if (State() == db::dsSetKey) PostKeyBuffer(true);
}

// After the base Cancel, a table still in set-key state gets its saved key back.
void TVOZTable::Cancel() {
    TVOZDataSet::Cancel();
    if (State() == db::dsSetKey) PostKeyBuffer(false);
}

// Guards the key header accessors below: they read and write FKeyBuffer, which only means
// something while a key is being edited.
void TVOZTable::CheckSetKeyMode() {
    if (State() != db::dsSetKey) db::DatabaseError(db::SNotEditing, this);
}

// An exclusive lookup key makes GotoNearest search with greater-than instead of greater-or-equal.
bool TVOZTable::KeyExclusive() {
    if (!FHandle) throw EVOZException(err::E10282);
    CheckSetKeyMode();
    return TVOZKeyHeader(FKeyBuffer, FHandle->KeyOffset()).Exclusive();
}

void TVOZTable::SetKeyExclusive(bool Value) {
    if (!FHandle) throw EVOZException(err::E10283);
    CheckSetKeyMode();
    TVOZKeyHeader(FKeyBuffer, FHandle->KeyOffset()).SetExclusive(Value);
}

int32_t TVOZTable::KeyFieldCount() {
    if (!FHandle) throw EVOZException(err::E10284);
    CheckSetKeyMode();
    return TVOZKeyHeader(FKeyBuffer, FHandle->KeyOffset()).FieldCount();
}

// The field count tells how many leading index fields the key uses. SetKeyFields sets it to the
// number of values given.
void TVOZTable::SetKeyFieldCount(int32_t Value) {
    if (!FHandle) throw EVOZException(err::E10285);
    CheckSetKeyMode();
    TVOZKeyHeader(FKeyBuffer, FHandle->KeyOffset()).SetFieldCount(Value);
}

// Writes Values into a cleared key in a set-key state of its own, which
// ends (the previous state back) whether the values fit or not.
void TVOZTable::SetKeyFields(TVOZKeyIndex KeyIndex, const std::vector<rtl::Variant>& Values) {
    if (!FHandle) throw EVOZException(err::E10289);
    // An IndexID of -1 means the cursor has no index whose fields could take the values.
    if (FHandle->IndexID() == -1) db::DatabaseError(db::SNoFieldIndexes, this);
    const db::TDataSetState saved = SetTempState(db::dsSetKey);
    try {
        FKeyBuffer = GetKeyBuffer(KeyIndex);
        InitKeyBuffer(FKeyBuffer);
        // Value i goes to index field i. More values than index fields raise a field index error
        // in GetIndexField, and the catch below then restores the state.
        for (size_t i = 0; i < Values.size(); ++i) GetIndexField(static_cast<int32_t>(i))->SetAsVariant(Values[i]);
        TVOZKeyHeader header(FKeyBuffer, FHandle->KeyOffset());
        header.SetFieldCount(static_cast<int32_t>(Values.size()));
        header.SetModified(Modified());
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

// ---- searching

bool TVOZTable::FindKey(const std::vector<rtl::Variant>& KeyValues) {
    // Unlike GotoKey, these write the values themselves, so no SetKey call is needed first.
    CheckBrowseMode();
    SetKeyFields(kiLookup, KeyValues);
    return GotoKey();
}

void TVOZTable::FindNearest(const std::vector<rtl::Variant>& KeyValues) {
    CheckBrowseMode();
    SetKeyFields(kiLookup, KeyValues);
    GotoNearest();
}

bool TVOZTable::GotoKey() {
    if (!FHandle) throw EVOZException(err::E10290);
    CheckBrowseMode();
    DoBeforeScroll();
    CursorPosChanged();
    // The lookup key is searched for an equal key over FIndexFieldCount fields. When nothing
    // matches, the method returns without a resync and without the after-scroll event, although
    // the before-scroll event has already run.
    if (!FindKeyOnCursor(*FHandle, GetKeyBuffer(kiLookup), FIndexFieldCount, scEqual)) return false;
    RunUnderSharedTableLock(*FHandle, [this] { Resync(db::rmExact | db::rmCenter); });
    DoAfterScroll();
    return true;
}

void TVOZTable::GotoNearest() {
    if (!FHandle) throw EVOZException(err::E10291);
    CheckBrowseMode();
    CursorPosChanged();
    uint8_t* key = GetKeyBuffer(kiLookup);
    const TVOZSearchCondition condition =
        TVOZKeyHeader(key, FHandle->KeyOffset()).Exclusive() ? scGreater : scGreaterEqual;
    // When no key is at or after the lookup key, the table goes to its last record.
    if (!FindKeyOnCursor(*FHandle, key, FIndexFieldCount, condition)) Last();
    RunUnderSharedTableLock(*FHandle, [this] { Resync(db::rmCenter); });
}

// ---- index fields

db::TField* TVOZTable::GetIndexField(int32_t Index) {
    // Maps an index position to a field number through FIndexFieldMap; field numbers start at 1,
    // hence fieldNo - 1 for FieldDefs. Example: an index on columns 2 and 5 has the map {2, 5}, so
    // Index 1 gives field number 5 and FieldDefs()[4].
    if (Index < 0 || Index >= FIndexFieldCount) db::DatabaseError(db::SFieldIndexError, this);
    const int32_t fieldNo = FIndexFieldMap[static_cast<size_t>(Index)];
    db::TField* field = Fields().FieldByNumber(fieldNo);
    // The error names the column when the table's fields leave out a column the index uses.
    if (!field) db::DatabaseErrorFmt(db::SIndexFieldMissing, this, FieldDefs()[fieldNo - 1].Name());
    return field;
}

void TVOZTable::SetIndexField(int32_t Index, db::TField* Value) { GetIndexField(Index)->Assign(*Value); }

}  // namespace voz
