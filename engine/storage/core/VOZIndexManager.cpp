// The index manager's life, its definitions, its open indexes, and the
// making, dropping and emptying of indexes.
#include "engine/storage/core/VOZIndexManager.h"

#include <algorithm>
#include <cassert>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/core/VOZIndexManagerImpl.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

// Temporary index names are cut to this many bytes after conversion to code page 1256.
constexpr size_t MaxIndexNameLength = 255;

}  // namespace

// Without table data there is no table page manager, and permanent and temporary indexes alike get
// a null page manager unless a temporary one is given.
TVOZBaseIndexManager::TVOZBaseIndexManager(TVOZTableData* aTableData, TVOZPageManager* TempPageManager)
    : LTableData(aTableData),
      FIndexDefs(std::make_unique<TVOZIndexDefs>()),
      LPageManager(aTableData ? aTableData->PageManager() : nullptr),
      LTemporaryPageManager(TempPageManager),
      FKeyRecordSource(std::make_unique<TTableRecordSource>(aTableData)) {}

// No fixed temporary manager here; the maker is asked at each GetPageManager instead.
TVOZBaseIndexManager::TVOZBaseIndexManager(TVOZTableData* aTableData, TTemporaryPages TemporaryPages)
    : TVOZBaseIndexManager(aTableData, static_cast<TVOZPageManager*>(nullptr)) {
    FTemporaryPages = std::move(TemporaryPages);
}

TVOZBaseIndexManager::~TVOZBaseIndexManager() { CloseAllIndexes(); }

// Each pass closes the front index by its own object id, which removes it from the list, so the
// loop ends when the list is empty.
void TVOZBaseIndexManager::CloseAllIndexes() {
    while (!FOpenIndexList.empty()) CloseIndex(FOpenIndexList.front()->IndexDef()->ObjectID());
}

// Index objects of the definitions replaced would read the old trees.
void TVOZBaseIndexManager::LoadMetadata(rtl::TStream& Stream) {
    CloseAllIndexes();
    FIndexDefs->LoadFromStream(Stream);
    // Moves the table's definitions stamp so that lists found from the old definitions are found
    // again.
    DefinitionsChanged();
}

// Same order as LoadMetadata: open indexes closed before their definitions are replaced.
void TVOZBaseIndexManager::LoadMetadataFrom(const TVOZIndexDefs& Loaded) {
    CloseAllIndexes();
    FIndexDefs->AssignLoaded(Loaded);
    DefinitionsChanged();
}

// A manager of no table has no stamp to move.
void TVOZBaseIndexManager::DefinitionsChanged() {
    if (LTableData) LTableData->DefinitionsChanged();
}

void TVOZBaseIndexManager::SaveMetadata(rtl::TStream& Stream) { FIndexDefs->SaveToStream(Stream); }

void TVOZBaseIndexManager::CreateIndexDefs(const TVOZIndexDefs& aIndexDefs) {
    CloseAllIndexes();
    FIndexDefs->Assign(aIndexDefs);
    DefinitionsChanged();
}

// A permanent index always uses the table's pages; a temporary one uses the maker's manager, else
// the fixed temporary manager, and falls back to the table's when both give null.
TVOZPageManager* TVOZBaseIndexManager::GetPageManager(const TVOZIndex& Index) {
    if (!Index.IndexDef()->Temporary()) return LPageManager;
    // Asked every time, not kept: the maker hands out the manager it has.
    TVOZPageManager* temporary = FTemporaryPages ? FTemporaryPages() : LTemporaryPageManager;
    return temporary ? temporary : LPageManager;
}

TVOZKeyRecordSource* TVOZBaseIndexManager::GetKeyRecordSource() { return FKeyRecordSource.get(); }

// Every index this manager opens or makes is a B-tree record index hosted by this manager.
std::unique_ptr<TVOZIndex> TVOZBaseIndexManager::NewIndex() { return std::make_unique<TVOZBTreeRecordIndex>(this); }

// ---------------------------------------------------------------------------
// Definitions

bool TVOZBaseIndexManager::IsIndexExists(const std::vector<std::string>& FieldNames,
                                         const std::vector<std::string>& AscDescList,
                                         const std::vector<std::string>& CaseSensitivityList, int32_t SessionID,
                                         const TVOZFieldDefs* FieldDefs) {
    return FIndexDefs->IsIndexExists(&FieldNames, &AscDescList, &CaseSensitivityList, SessionID, FieldDefs);
}

int32_t TVOZBaseIndexManager::FindIndex(const std::vector<std::string>& FieldNames,
                                        const std::vector<std::string>& AscDescList,
                                        const std::vector<std::string>& CaseSensitivityList, int32_t SessionID,
                                        const TVOZFieldDefs* FieldDefs) {
    // Returns -1 when no definition matches, as FindOrCreateIndex relies on.
    return FIndexDefs->FindIndex(&FieldNames, &AscDescList, &CaseSensitivityList, SessionID, FieldDefs);
}

// The old name is matched without regard to case, the new one stored as given: with FieldName
// "price", columns "Price" and "PRICE" both become NewFieldName.
void TVOZBaseIndexManager::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
    // Compared as the names read (code page 1256), lower-cased alike.
    const std::u16string oldName = WideLowerCase(rtl::Cp1256ToWide(FieldName));
    const std::u16string newName = rtl::Cp1256ToWide(NewFieldName);
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        const TVOZIndexDef* def = FIndexDefs->GetIndexDef(i);
        bool renamed = false;
        for (int32_t j = 0; j < def->GetColumnCount(); ++j) {
            TVOZIndexColumn* column = def->GetIndexColumn(j);
            if (WideLowerCase(column->FieldName()) != oldName) continue;
            column->SetFieldName(newName);
            renamed = true;
        }
        // An open index keeps its own copy of the old columns, which a
        // rebuild would look up by the old name: it is reopened from the
        // renamed definition on its next use.
        if (renamed) {
            // CloseIndex does nothing for an index not open; the stamp moves once per definition
            // that had a renamed column.
            CloseIndex(def->ObjectID());
            DefinitionsChanged();
        }
    }
}

// Found by address, not by name or id; a definition not in the list changes nothing and moves no
// stamp.
void TVOZBaseIndexManager::DeleteDefinition(const TVOZIndexDef* Def) {
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        if (FIndexDefs->GetIndexDef(i) == Def) {
            FIndexDefs->Delete(i);
            DefinitionsChanged();
            return;
        }
    }
}

// 0 when there is no table data or no record manager.
int32_t TVOZBaseIndexManager::RecordManagerTableState() const {
    const TVOZBaseRecordManager* records = LTableData ? LTableData->RecordManager() : nullptr;
    return records ? records->TableState() : 0;
}

// ---------------------------------------------------------------------------
// Open indexes

TVOZIndex* TVOZBaseIndexManager::FindOpenIndex(int32_t IndexID) {
    for (const auto& index : FOpenIndexList)
        if (index->IndexDef()->ObjectID() == IndexID) return index.get();
    return nullptr;
}

// Only an index not yet open gets a new object; repeated calls return the same pointer.
TVOZIndex* TVOZBaseIndexManager::OpenIndex(int32_t IndexID) {
    if (TVOZIndex* index = FindOpenIndex(IndexID)) return index;
    return InternalOpenIndex(IndexID);
}

TVOZIndex* TVOZBaseIndexManager::InternalOpenIndex(int32_t IndexID) {
    // 20018 for an id no definition has; the index opens on its own copy of the definition.
    const auto* def = static_cast<const TVOZIndexDef*>(FIndexDefs->GetDefByObjectId(IndexID));
    if (!def) throw EVOZException(err::E20018);
    std::unique_ptr<TVOZIndex> index = NewIndex();
    index->OpenIndex(*def);
    FOpenIndexList.push_back(std::move(index));
    return FOpenIndexList.back().get();
}

// The list owns the index objects, so erasing one destroys it and any pointer OpenIndex returned
// for it must not be used afterwards.
void TVOZBaseIndexManager::CloseIndex(int32_t IndexID) {
    auto it = std::find_if(FOpenIndexList.begin(), FOpenIndexList.end(),
                           [&](const auto& index) { return index->IndexDef()->ObjectID() == IndexID; });
    if (it != FOpenIndexList.end()) FOpenIndexList.erase(it);
}

// ---------------------------------------------------------------------------
// Making indexes

int32_t TVOZBaseIndexManager::CreateTemporaryIndex(TVOZCursor* Cursor, const std::vector<std::string>& FieldNamesList,
                                                   const std::vector<std::string>& AscDescList,
                                                   const std::vector<std::string>& CaseSensitivityList) {
    TVOZIndexDef def;
    std::string name;
    // Names are drawn until one is free among this table's definitions.
    do {
        name = rtl::WideToCp1256(GetTemporaryName(u"TEMPORARY_INDEX_")).substr(0, MaxIndexNameLength);
    } while (FIndexDefs->GetDefByName(name));
    def.SetName(name);
    def.SetTemporary(true);
    def.SetIndexType(itBTree);
    def.SetUnique(false);
    def.SetPrimary(false);
    def.AssignByNames(FieldNamesList, AscDescList, CaseSensitivityList);
    def.SetSessionID(indexmanager::SessionIDOf(Cursor));
    // The index records the table's current state, 0 without a record manager.
    def.SetTableState(RecordManagerTableState());
    return CreateIndex(Cursor, def);
}

int32_t TVOZBaseIndexManager::FindOrCreateIndex(TVOZCursor* Cursor, const std::vector<std::string>& FieldNamesList,
                                                const std::vector<std::string>& AscDescList,
                                                const std::vector<std::string>& CaseSensitivityList,
                                                bool& IsCreated) {
    // A null cursor searches with its session id and no field definitions.
    const int32_t found = FindIndex(FieldNamesList, AscDescList, CaseSensitivityList,
                                    indexmanager::SessionIDOf(Cursor), Cursor ? Cursor->FieldDefs() : nullptr);
    if (found != -1) {
        IsCreated = false;
        return found;
    }
    IsCreated = true;
    return CreateTemporaryIndex(Cursor, FieldNamesList, AscDescList, CaseSensitivityList);
}

// Needs table data, which it dereferences for a new object id; the definition is added and the
// stamp moved before the build, and a failed build removes it again.
int32_t TVOZBaseIndexManager::CreateIndex(TVOZCursor* Cursor, TVOZIndexDef& IndexDef) {
    const int32_t id = LTableData->DatabaseData()->GetNewObjectId();
    // The caller's definition also carries the new id, so the id returned names the stored copy.
    IndexDef.SetObjectID(id);
    TVOZIndexDef* def = FIndexDefs->AddCreated();
    def->Assign(IndexDef);
    DefinitionsChanged();
    InternalCreateIndex(Cursor, IndexDef, def);
    return id;
}

// Each definition is built in place, so nothing is copied back; a failure removes that definition
// and stops the loop.
void TVOZBaseIndexManager::CreateIndexesByIndexDefs(TVOZCursor* Cursor) {
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        TVOZIndexDef* def = FIndexDefs->GetIndexDef(i);
        InternalCreateIndex(Cursor, *def, def);
    }
}

namespace {

// The indexes that bring a uniqueness constraint with them (the table
// data adds one for a permanent index made through a permanent cursor).
bool RefusesRepeatedKeys(const TVOZIndexDef& IndexDef, const TVOZCursor& Cursor) {
    // Only a primary or unique index that is permanent and made through a permanent cursor refuses
    // repeated keys.
    return (IndexDef.Primary() || IndexDef.Unique()) && !IndexDef.Temporary() && !Cursor.Temporary();
}

// The stored records, each refused as an insert would be when an earlier
// one already holds its key: an index made over repeated keys would hold a
// constraint its rows break. The refusal names the constraint the index
// would have brought.
TVOZRecordEnumerator TakingOnlyNewKeys(TVOZRecordEnumerator Records, TVOZIndex& Index, int32_t SessionID,
                                       const TVOZIndexDef& IndexDef) {
    // Each record is checked against the index as it is being filled, so it meets only the keys of
    // records before it: with keys 1, 2, 2 the third record is refused before it is inserted.
    return [Records = std::move(Records), &Index, SessionID, &IndexDef](const TVOZRecordVisitor& Visitor) {
        Records([&](const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) {
            if (!Index.CanInsertRecord(SessionID, RecordBuffer)) {
                TVOZConstraintDefs named;
                // The constraint is built into a throwaway list only to name it in the error,
                // 30319 for a primary index, 30320 otherwise.
                const TVOZConstraintDefUnique* constraint = AddConstraintForIndex(IndexDef, named);
                assert(constraint);
                throw EVOZException::Fmt(IndexDef.Primary() ? err::E30319 : err::E30320, constraint->Name());
            }
            Visitor(RecordBuffer, RecordID);
        });
    };
}

}  // namespace

void TVOZBaseIndexManager::InternalCreateIndex(TVOZCursor* Cursor, TVOZIndexDef& IndexDef, TVOZIndexDef* Def) {
    const int32_t sessionID = indexmanager::SessionIDOf(Cursor);
    // Kept so that a failed build can put the definition's root page back.
    const int32_t rootBefore = IndexDef.RootPageNo();
    // An object of the old tree would keep reading it.
    CloseIndex(Def->ObjectID());
    std::unique_ptr<TVOZIndex> index = NewIndex();
    // Without a cursor no records are given and the index is built empty.
    TVOZRecordEnumerator records = Cursor ? RecordsOf(sessionID) : TVOZRecordEnumerator();
    if (Cursor && RefusesRepeatedKeys(IndexDef, *Cursor))
        records = TakingOnlyNewKeys(std::move(records), *index, sessionID, IndexDef);
    try {
        index->CreateIndex(sessionID, IndexDef, Cursor ? &records : nullptr);
        // The index filled in its root page and the like.
        if (&IndexDef != Def) Def->Assign(IndexDef);
    } catch (...) {
        // The pages of a half-built tree are given back, so that a failure
        // inside a transaction leaves no orphan pages behind; the build's
        // own failure is the one reported.
        const int32_t root = index->IndexDef()->RootPageNo();
        // Only a tree the build itself started is dropped: -1 means no root was taken, and an
        // unchanged root is not the new tree's.
        if (root != -1 && root != rootBefore) {
            try {
                index->DropIndex(sessionID);
            } catch (...) {
                // A tree left half-split cannot be walked; the caller's
                // cancel of the session's changes takes its pages back.
            }
        }
        IndexDef.SetRootPageNo(rootBefore);
        // The definition given also loses its stored copy, so no definition names a tree that
        // failed.
        DeleteDefinition(Def);
        throw;
    }
}

// ---------------------------------------------------------------------------
// Dropping and emptying

void TVOZBaseIndexManager::DropIndex(int32_t SessionID, int32_t IndexID) {
    // Opening first raises 20018 for an unknown id; the object is closed only after its pages are
    // dropped, then its definition removed.
    OpenIndex(IndexID)->DropIndex(SessionID);
    CloseIndex(IndexID);
    const int32_t i = FIndexDefs->GetDefNumberByObjectId(IndexID);
    if (i >= 0) FIndexDefs->Delete(i);
    DefinitionsChanged();
}

// Each drop removes the first definition, so the next pass takes the one after it.
void TVOZBaseIndexManager::DropAllIndexes(int32_t SessionID) {
    while (FIndexDefs->GetCount() > 0) DropIndex(SessionID, FIndexDefs->GetDef(0)->ObjectID());
}

void TVOZBaseIndexManager::DropTemporaryIndexes(int32_t SessionID) {
    for (int32_t i = 0; i < FIndexDefs->GetCount();) {
        const TVOZIndexDef* def = FIndexDefs->GetIndexDef(i);
        // Only this session's temporary indexes are dropped; i stays put after a drop because the
        // next definition moves into slot i.
        if (def->Temporary() && def->SessionID() == SessionID)
            DropIndex(SessionID, def->ObjectID());
        else
            ++i;
    }
}

void TVOZBaseIndexManager::EmptyIndex(int32_t SessionID, int32_t IndexID) {
    // Closed after emptying, so the next use reopens from the stored definition.
    OpenIndex(IndexID)->EmptyIndex(SessionID);
    CloseIndex(IndexID);
}

void TVOZBaseIndexManager::EmptyAllIndexes(int32_t SessionID) {
    // Each definition in list order; the list is not changed here.
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) EmptyIndex(SessionID, FIndexDefs->GetDef(i)->ObjectID());
}

}  // namespace voz
