/*
 * Gives each constraint kind its copy (Assign), its checks and its stored form. NOT NULL and CHECK
 * share one column layout through CheckNamesFit, SaveColumnPart and LoadColumnPart, each passing
 * its own table of error codes. UNIQUE and PRIMARY KEY use a second layout with Int32 lengths and
 * a list of columns. Every save checks the names first and then writes, so a name that does not
 * fit stops the save before any byte goes out. Every load reads the fields in the same order its
 * save writes them.
 */
#include "engine/storage/defs/VOZDefinitions.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/VOZStrUtils.h"
#include "engine/storage/defs/VOZDefStream.h"
#include "platform/rtl/CodePage.h"

namespace voz {

using namespace defs;

// ---------------------------------------------------------------------------
// Constraint definitions

void TVOZConstraintDef::Assign(const TVOZMetaObjectDef& Source) {
    // CastSource throws an invalid cast when Source is not a constraint; otherwise the common
    // meta-object fields are copied, then the constraint type.
    const TVOZConstraintDef& src = CastSource<TVOZConstraintDef>(Source);
    TVOZMetaObjectDef::Assign(src);
    FConstraintType = src.FConstraintType;
}

void TVOZColumnConstraintDef::SetNames(const std::string& ColumnName, const std::string& TableName,
                                       const std::string& SchemaName) {
    // Each name is cut to at most MaxNameLength (255) characters; the schema name is also
    // converted from code page 1256 to wide characters.
    FColumnName = ColumnName.substr(0, MaxNameLength);
    FTableName = TableName.substr(0, MaxNameLength);
    FSchemaName = rtl::Cp1256ToWide(SchemaName.substr(0, MaxNameLength));
}

void TVOZTableConstraintDef::Assign(const TVOZMetaObjectDef& Source) {
    const TVOZTableConstraintDef& src = CastSource<TVOZTableConstraintDef>(Source);
    // Self-assignment returns early, before any field is touched.
    if (&src == this) return;
    TVOZConstraintDef::Assign(src);
    FTableSchemaName = src.FTableSchemaName;
    FTableSchemaObjectID = src.FTableSchemaObjectID;
    FTableName = src.FTableName;
    FTableObjectID = src.FTableObjectID;
}

void TVOZColumnConstraintDef::Assign(const TVOZMetaObjectDef& Source) {
    const TVOZColumnConstraintDef& src = CastSource<TVOZColumnConstraintDef>(Source);
    if (&src == this) return;
    TVOZTableConstraintDef::Assign(src);
    FColumnName = src.FColumnName;
    FColumnObjectID = src.FColumnObjectID;
}

void TVOZColumnConstraintDef::CheckNamesFit(rtl::TStream& Stream, const StreamCodes& Codes) const {
    // The length field holds the length + 1 in one byte, so a name of 255
    // characters cannot be stored; it is refused before the definition's
    // first byte goes out.
    const std::pair<const std::string*, int32_t> names[] = {
        {&FTableSchemaName, Codes.SchemaNameLength},
        {&FTableName, Codes.TableNameLength},
        {&FColumnName, Codes.ColumnNameLength},
    };
    // The limit is 254 because length + 1 has to fit the one byte: 254 + 1 = 255. The size
    // reported with the error is that length + 1.
    for (const auto& [name, code] : names)
        if (name->size() > MaxColumnConstraintNameLength)
            RaiseUnwritable(Stream, code, static_cast<int64_t>(name->size()) + 1);
}

// Layout: three Int32 object IDs, then for each of schema, table and column a byte holding length
// + 1, followed by the length byte and the characters. For the column "ID" this gives 3, 2, 'I',
// 'D'.
void TVOZColumnConstraintDef::SaveColumnPart(rtl::TStream& Stream, const StreamCodes& Codes) const {
    WriteI32(Stream, FTableSchemaObjectID, Codes.TableSchemaObjectID);
    WriteI32(Stream, FTableObjectID, Codes.TableObjectID);
    WriteI32(Stream, FColumnObjectID, Codes.ColumnObjectID);
    const std::pair<const std::string*, std::pair<int32_t, int32_t>> names[] = {
        {&FTableSchemaName, {Codes.SchemaNameLength, Codes.SchemaName}},
        {&FTableName, {Codes.TableNameLength, Codes.TableName}},
        {&FColumnName, {Codes.ColumnNameLength, Codes.ColumnName}},
    };
    for (const auto& [name, codes] : names) {
        // The cast keeps the low byte only, so this is exact only for names that CheckNamesFit has
        // let through.
        WriteU8(Stream, static_cast<uint8_t>(name->size() + 1), codes.first);
        WriteLengthPrefixedName(Stream, *name, codes.second);
    }
}

// Reads back in the exact order SaveColumnPart writes, with the load-side error codes the caller
// passes.
void TVOZColumnConstraintDef::LoadColumnPart(rtl::TStream& Stream, const StreamCodes& Codes) {
    FTableSchemaObjectID = ReadI32(Stream, Codes.TableSchemaObjectID);
    FTableObjectID = ReadI32(Stream, Codes.TableObjectID);
    FColumnObjectID = ReadI32(Stream, Codes.ColumnObjectID);
    const std::pair<std::string*, std::pair<int32_t, int32_t>> names[] = {
        {&FTableSchemaName, {Codes.SchemaNameLength, Codes.SchemaName}},
        {&FTableName, {Codes.TableNameLength, Codes.TableName}},
        {&FColumnName, {Codes.ColumnNameLength, Codes.ColumnName}},
    };
    for (const auto& [name, codes] : names) {
        const int64_t pos = Stream.Position();
        const uint8_t L = ReadU8(Stream, codes.first);
        // A zero L would ask for zero bytes, leaving no length byte to check, so it is refused and
        // reported at the position of the byte that was read.
        if (L == 0) RaiseBadValue(Stream, codes.first, pos, 1);
        *name = ReadLengthPrefixedName(Stream, L, codes.second);
    }
}

// A column constraint of type ctNotNull; every other field starts empty until Assign or
// LoadFromStream fills it.
TVOZConstraintDefNotNull::TVOZConstraintDefNotNull() : TVOZColumnConstraintDef(ctNotNull, 0, 0) {}

void TVOZConstraintDefNotNull::Assign(const TVOZMetaObjectDef& Source) {
    // The type is copied with the rest, and the list writes it before the
    // definition's own format: a NOT NULL definition that took a CHECK's
    // type would be written as a CHECK without its bounds.
    TVOZColumnConstraintDef::Assign(CastSource<TVOZConstraintDefNotNull>(Source));
}

void TVOZConstraintDefNotNull::SaveToStream(rtl::TStream& Stream) const {
    static constexpr StreamCodes codes{
        err::E10240.Code, err::E10241.Code, err::E10242.Code, err::E10243.Code, err::E10244.Code,
        err::E10245.Code, err::E10246.Code, err::E10247.Code, err::E10248.Code};
    // The check runs before the common fields are written, so an overlong name leaves the stream
    // untouched.
    CheckNamesFit(Stream, codes);
    TVOZMetaObjectDef::SaveToStream(Stream);
    SaveColumnPart(Stream, codes);
}

void TVOZConstraintDefNotNull::LoadFromStream(rtl::TStream& Stream) {
    static constexpr StreamCodes codes{
        err::E10249.Code, err::E10250.Code, err::E10251.Code, err::E10252.Code, err::E10253.Code,
        err::E10254.Code, err::E10255.Code, err::E10256.Code, err::E10257.Code};
    // There is no length check on load: LoadColumnPart refuses a bad length byte instead.
    TVOZMetaObjectDef::LoadFromStream(Stream);
    LoadColumnPart(Stream, codes);
}

// Both bounds start as values of unknown base type until they are assigned or loaded.
TVOZConstraintDefCheck::TVOZConstraintDefCheck()
    : TVOZColumnConstraintDef(ctCheck, 0, 0),
      FMinValue(bftUnknown),
      FMaxValue(bftUnknown) {}

TVOZConstraintDefCheck::~TVOZConstraintDefCheck() = default;

void TVOZConstraintDefCheck::Assign(const TVOZMetaObjectDef& Source) {
    const TVOZConstraintDefCheck& src = CastSource<TVOZConstraintDefCheck>(Source);
    if (&src == this) return;
    TVOZColumnConstraintDef::Assign(src);
    // The bounds are copied after the column fields, through the value type's own Assign.
    FMinValue.Assign(src.FMinValue, true);
    FMaxValue.Assign(src.FMaxValue, true);
}

void TVOZConstraintDefCheck::SaveToStream(rtl::TStream& Stream) const {
    static constexpr StreamCodes codes{
        err::E10227.Code, err::E10228.Code, err::E10229.Code, err::E10221.Code, err::E10222.Code,
        err::E10223.Code, err::E10224.Code, err::E10225.Code, err::E10226.Code};
    CheckNamesFit(Stream, codes);
    TVOZMetaObjectDef::SaveToStream(Stream);
    SaveColumnPart(Stream, codes);
    // The bounds follow the column part; LoadFromStream reads them in the same place and order,
    // min before max.
    FMinValue.SaveToStream(Stream);
    FMaxValue.SaveToStream(Stream);
}

void TVOZConstraintDefCheck::LoadFromStream(rtl::TStream& Stream) {
    static constexpr StreamCodes codes{
        err::E10230.Code, err::E10231.Code, err::E10232.Code, err::E10233.Code, err::E10234.Code,
        err::E10235.Code, err::E10236.Code, err::E10237.Code, err::E10238.Code};
    TVOZMetaObjectDef::LoadFromStream(Stream);
    LoadColumnPart(Stream, codes);
    FMinValue.LoadFromStream(Stream);
    FMaxValue.LoadFromStream(Stream);
}

// A plain UNIQUE delegates to the typed constructor with ctUnique.
TVOZConstraintDefUnique::TVOZConstraintDefUnique() : TVOZConstraintDefUnique(ctUnique) {}

// Unlike the column kinds, which pass 0, 0, these kinds pass -1, -1 to the table-constraint base.
TVOZConstraintDefUnique::TVOZConstraintDefUnique(TVOZConstraintType ConstraintType)
    : TVOZTableConstraintDef(ConstraintType, -1, -1) {}

// PRIMARY KEY is the UNIQUE layout with the type ctPK; it shares UNIQUE's Assign, save and load.
TVOZConstraintDefPrimary::TVOZConstraintDefPrimary() : TVOZConstraintDefUnique(ctPK) {}

void TVOZConstraintDefUnique::Assign(const TVOZMetaObjectDef& Source) {
    const TVOZConstraintDefUnique& src = CastSource<TVOZConstraintDefUnique>(Source);
    if (&src == this) return;
    TVOZTableConstraintDef::Assign(src);
    // The column list is copied by value, replacing whatever this definition held.
    Columns = src.Columns;
    FIndexName = src.FIndexName;
    FIndexObjectID = src.FIndexObjectID;
}

namespace {

// Int32 L (length + 1), then the length byte and the characters.
void WriteUniqueName(rtl::TStream& Stream, const std::string& Name, int32_t LengthCode, int32_t BytesCode) {
    // For "PK1" this writes the Int32 4, then the byte 3, then the three characters.
    WriteI32(Stream, static_cast<int32_t>(Name.size()) + 1, LengthCode);
    WriteLengthPrefixedName(Stream, Name, BytesCode);
}

std::string ReadUniqueName(rtl::TStream& Stream, int32_t LengthCode, int32_t BytesCode) {
    const int64_t pos = Stream.Position();
    const int32_t L = ReadI32(Stream, LengthCode);
    // L must lie in 1..256, because the name read after it has a one-byte length of L - 1.
    if (L < 1 || L > static_cast<int32_t>(MaxNameLength) + 1) RaiseBadValue(Stream, LengthCode, pos, 4);
    return ReadLengthPrefixedName(Stream, L, BytesCode);
}

}  // namespace

// Layout: the common fields, three Int32 object IDs, the schema, table and index names, an Int32
// column count, then an object ID and a name for each column.
void TVOZConstraintDefUnique::SaveToStream(rtl::TStream& Stream) const {
    // Every name keeps its own length byte, so none may pass 255 characters;
    // refused before anything is written.
    const std::pair<const std::string*, int32_t> names[] = {
        {&FTableSchemaName, err::E30315.Code}, {&FTableName, err::E30317.Code}, {&FIndexName, err::E30323.Code}};
    for (const auto& [name, code] : names)
        if (name->size() > MaxNameLength) RaiseUnwritable(Stream, code, static_cast<int64_t>(name->size()) + 1);
    // Each column name is checked too, so a long column name also stops the save before anything
    // is written.
    for (const TVOZConstraintColumn& col : Columns)
        if (col.ColumnName.size() > MaxNameLength)
            RaiseUnwritable(Stream, err::E30321.Code, static_cast<int64_t>(col.ColumnName.size()) + 1);

    TVOZMetaObjectDef::SaveToStream(Stream);
    WriteI32(Stream, FTableSchemaObjectID, err::E30313.Code);
    WriteI32(Stream, FTableObjectID, err::E30314.Code);
    WriteI32(Stream, FIndexObjectID, err::E30318.Code);
    WriteUniqueName(Stream, FTableSchemaName, err::E30315.Code, err::E30316.Code);
    WriteUniqueName(Stream, FTableName, err::E30317.Code, err::E30318.Code);
    WriteUniqueName(Stream, FIndexName, err::E30323.Code, err::E30324.Code);
    // The count is written as Int32 even though it comes from the vector's size.
    WriteI32(Stream, static_cast<int32_t>(Columns.size()), err::E30319.Code);
    for (const TVOZConstraintColumn& col : Columns) {
        WriteI32(Stream, col.ColumnObjectID, err::E30320.Code);
        WriteUniqueName(Stream, col.ColumnName, err::E30321.Code, err::E30322.Code);
    }
}

// Reads back in the order SaveToStream writes.
void TVOZConstraintDefUnique::LoadFromStream(rtl::TStream& Stream) {
    TVOZMetaObjectDef::LoadFromStream(Stream);
    FTableSchemaObjectID = ReadI32(Stream, err::E30303.Code);
    FTableObjectID = ReadI32(Stream, err::E30304.Code);
    FIndexObjectID = ReadI32(Stream, err::E30317.Code);
    FTableSchemaName = ReadUniqueName(Stream, err::E30305.Code, err::E30306.Code);
    FTableName = ReadUniqueName(Stream, err::E30307.Code, err::E30308.Code);
    FIndexName = ReadUniqueName(Stream, err::E30321.Code, err::E30322.Code);
    const int64_t pos = Stream.Position();
    const int32_t k = ReadI32(Stream, err::E30309.Code);
    // A negative count is refused, reported at the position where the count starts.
    if (k < 0) RaiseBadValue(Stream, err::E30309.Code, pos, 4);
    // The old columns are dropped first, so loading into a filled definition replaces the list
    // instead of adding to it.
    Columns.clear();
    for (int32_t i = 0; i < k; ++i) {
        TVOZConstraintColumn col;
        col.ColumnObjectID = ReadI32(Stream, err::E30310.Code);
        col.ColumnName = ReadUniqueName(Stream, err::E30311.Code, err::E30312.Code);
        Columns.push_back(std::move(col));
    }
}
}  // namespace voz
