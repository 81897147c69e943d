// The disk table's metadata file: its definitions (fields, indexes,
// constraints) and the roots of its record and BLOB page indexes, written
// and read whole.
//
// Why a parse is kept: every open of a table reads its metadata file, and
// the bytes of a committed state are already kept between opens
// (VOZKeptInternalFiles.h); parsing them (names, types, default values,
// index columns, constraints) cost an open more than anything else it does
// before its first row. So the lists parsed from those bytes are kept with
// them, as one immutable parse (TKeptMetadata below): under the same stamp,
// taken only with the bytes and dropped with them, so that a commit of any
// process, or a file replaced, makes the parse miss exactly when the bytes
// miss. An open that takes it copies the lists into its managers (a copy
// is what a load leaves: AssignLoaded, no name check, as loading makes
// none) and shares the parse's own copy as the table's definitions
// snapshot instead of making one (TVOZTableData::DefinitionsLoadedAs).
// Debug builds parse the bytes again at every take and assert that the
// kept parse says the same. Not kept: lists a copy refuses (two
// definitions of one name) and fields whose default is an expression (a
// parsed expression of the SQL engine, which must not outlive it).
#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZDiskEngineFiles.h"
#include "engine/storage/core/VOZConstraintManager.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/defs/VOZTableDefsSnapshot.h"
#include "engine/storage/disk/VOZDiskTableData.h"
#include "engine/storage/disk/VOZKeptInternalFiles.h"
#include "platform/db/BytesStream.h"

namespace voz {

namespace {

// The metadata file's compression.
constexpr TVOZCompressionAlgorithm MetadataAlgorithm = acaZLIB;
constexpr int32_t MetadataCompressionMode = 1;

// The lists as a load of the metadata file leaves them in the managers
// (fields laid out, constraints linked to their fields and indexes), the
// bytes after them (the page index roots, read by the record and BLOB
// managers), and the lists as the table's definitions snapshot shows them.
class TKeptMetadata final : public TVOZKeptParse {
public:
    TVOZFieldDefs Fields;
    TVOZIndexDefs Indexes;
    TVOZConstraintDefs Constraints;
    std::vector<uint8_t> Tail;
    std::shared_ptr<const TVOZTableDefsSnapshot> Snapshot;

    size_t Footprint() const override {
        // Definitions are a few hundred bytes each with their names; the
        // lists are there twice (the managers' form and the snapshot's).
        constexpr size_t PerDefinition = 2 * 320;
        const size_t count = static_cast<size_t>(Fields.GetCount() + Indexes.GetCount() + Constraints.GetCount());
        return sizeof(*this) + count * PerDefinition + Tail.size();
    }
};

#ifndef NDEBUG
// The kept parse says what a parse of Bytes says.
void CheckKeptParse(const TKeptMetadata& Kept, const std::vector<uint8_t>& Bytes) {
    db::TBytesStream stream(Bytes);
    TVOZFieldDefs fields;
    TVOZIndexDefs indexes;
    TVOZConstraintDefs constraints;
    fields.LoadFromStream(stream);
    fields.RecalcFieldOffsets();
    indexes.LoadFromStream(stream);
    constraints.LoadFromStream(stream);
    assert(SameFieldDefinitions(fields, Kept.Fields) && "a kept parse of other fields than its bytes");
    assert(SameIndexDefinitions(indexes, Kept.Indexes) && "a kept parse of other indexes than its bytes");
    for (int32_t i = 0; i < indexes.GetCount(); ++i)
        assert(indexes.GetIndexDef(i)->RootPageNo() == Kept.Indexes.GetIndexDef(i)->RootPageNo());
    assert(SameConstraintDefinitions(constraints, Kept.Constraints) &&
           "a kept parse of other constraints than its bytes");
    const size_t at = static_cast<size_t>(stream.Position());
    assert(at <= Bytes.size() && Bytes.size() - at == Kept.Tail.size() &&
           std::equal(Kept.Tail.begin(), Kept.Tail.end(), Bytes.begin() + static_cast<std::ptrdiff_t>(at)));
    (void)at;
}
#endif

}  // namespace

void TVOZDiskTableData::SaveMetadataFile(int32_t SessionID) {
    FCountersSessionID = -1;
    TVOZMemoryStream stream;
    FFieldManager->SaveMetadata(stream);
    FIndexManager->SaveMetadata(stream);
    FConstraintManager->ConstraintDefs().SaveToStream(stream);
    DiskRecordManager()->SaveMetadata(stream);
    FBlobManager->SaveMetadata(stream);
    FTableMetadataFile->WriteFile(SessionID, stream.Buffer(), static_cast<int32_t>(stream.Size()), MetadataAlgorithm,
                                  MetadataCompressionMode);
}

void TVOZDiskTableData::LoadMetadataFile(int32_t SessionID) {
    FCountersSessionID = -1;
    std::shared_ptr<const TVOZKeptParse> parse;
    std::optional<TVOZKeptFileStamp> stamp;
    // Read (and inflated) once, and read from where it was read to.
    db::TBytesStream stream(FTableMetadataFile->ReadAllOrParse(SessionID, true, parse, stamp));
    if (parse) {
        // Only this function keeps a parse with a metadata file's content.
        assert(dynamic_cast<const TKeptMetadata*>(parse.get()) && "a metadata file kept with another parse");
        const auto& kept = static_cast<const TKeptMetadata&>(*parse);
#ifndef NDEBUG
        CheckKeptParse(kept, stream.Bytes());
#endif
        FFieldManager->LoadMetadataFrom(kept.Fields);
        FIndexManager->LoadMetadataFrom(kept.Indexes);
        FConstraintManager->ConstraintDefs().AssignLoaded(kept.Constraints);
        FConstraintManager->LinkObjectIds();
        db::TBytesStream tail(kept.Tail);
        DiskRecordManager()->LoadMetadata(tail);
        FBlobManager->LoadMetadata(tail);
        DefinitionsLoadedAs(kept.Snapshot);
        return;
    }
    FFieldManager->LoadMetadata(stream);
    FIndexManager->LoadMetadata(stream);
    FConstraintManager->ConstraintDefs().LoadFromStream(stream);
    FConstraintManager->LinkObjectIds();
    const int64_t tailAt = stream.Position();
    DiskRecordManager()->LoadMetadata(stream);
    FBlobManager->LoadMetadata(stream);
    if (!stamp) return;
    // A default that is an expression holds a parsed expression of the SQL
    // engine's: what the storage runtime keeps past a table's life holds
    // none, so such a table parses at every open as before.
    const TVOZFieldDefs& loaded = FFieldManager->FieldDefs();
    for (int32_t i = 0; i < loaded.GetCount(); ++i)
        if (loaded.GetDef(i)->DefaultValueExpr()) return;
    // Kept for the next open of the same committed state. Lists the
    // snapshot cannot copy (two definitions of one name, which only damage
    // makes) are not kept: each open then loads them and fails where it
    // failed before.
    auto kept = std::make_shared<TKeptMetadata>();
    try {
        kept->Fields.AssignLoaded(FFieldManager->FieldDefs());
        kept->Indexes.AssignLoaded(FIndexManager->IndexDefs());
        kept->Constraints.AssignLoaded(FConstraintManager->ConstraintDefs());
        kept->Snapshot = std::make_shared<const TVOZTableDefsSnapshot>(kept->Fields, kept->Indexes,
                                                                        kept->Constraints, 0);
    } catch (const EVOZException&) {
        return;
    }
    const std::vector<uint8_t>& bytes = stream.Bytes();
    kept->Tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(tailAt), bytes.end());
    DefinitionsLoadedAs(kept->Snapshot);
    TVOZInternalDBTransactedAccessFile::KeepParse(stamp, bytes, std::move(kept));
}

}  // namespace voz
