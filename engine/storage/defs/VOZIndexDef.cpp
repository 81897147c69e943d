/*
 * Reads and writes index definitions and their columns on a definitions stream, and builds or
 * copies them in memory. An index writes its base metadata first. Then come its type, unique and
 * primary flags, column count and root page number, and after those each column's length-prefixed
 * CP1256 name, direction, case flag and indexed size. Loading reads the same order and rejects a
 * type above itAnotherOne, a negative count or a negative indexed size, reporting the bytes where
 * the bad value started.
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
// TVOZIndexColumn

void TVOZIndexColumn::CheckNameFits(rtl::TStream& Stream) const {
    // The limit is measured in CP1256 bytes, not wide characters, because the byte count is what
    // goes into the length byte.
    const size_t length = rtl::WideToCp1256(FFieldName).size();
    if (length > MaxNameLength) RaiseUnwritable(Stream, err::E10354.Code, static_cast<int64_t>(length));
}

void TVOZIndexColumn::SaveToStream(rtl::TStream& Stream) const {
    CheckNameFits(Stream);
    const std::string name = rtl::WideToCp1256(FFieldName);
    // The order of these writes is the stored layout, and LoadFromStream reads it back in exactly
    // this sequence.
    WriteU8(Stream, static_cast<uint8_t>(name.size()), err::E10354.Code);
    WriteChars(Stream, name, err::E10355.Code);
    WriteBool(Stream, FDescending, err::E10356.Code);
    WriteBool(Stream, FCaseInsensitive, err::E10357.Code);
    WriteI32(Stream, FMaxIndexedSize, err::E20169.Code);
}

void TVOZIndexColumn::LoadFromStream(rtl::TStream& Stream) {
    const uint8_t m = ReadU8(Stream, err::E10358.Code);
    FFieldName = rtl::Cp1256ToWide(ReadChars(Stream, m, err::E10359.Code));
    FDescending = ReadBool(Stream, err::E10360.Code);
    FCaseInsensitive = ReadBool(Stream, err::E10361.Code);
    // The position is taken before the read so that a negative size is reported at the first of
    // its four bytes.
    const int64_t pos = Stream.Position();
    const int32_t maxIndexedSize = ReadI32(Stream, err::E20168.Code);
    if (maxIndexedSize < 0) RaiseBadValue(Stream, err::E20168.Code, pos, 4);
    FMaxIndexedSize = maxIndexedSize;
}

// ---------------------------------------------------------------------------
// TVOZIndexDef

TVOZIndexDef::TVOZIndexDef() : TVOZMetaObjectDef(0, 0) {}

TVOZIndexColumn* TVOZIndexDef::GetIndexColumn(int32_t Index) const {
    CheckListIndex(Index, GetColumnCount());
    return FIndexColumns[static_cast<size_t>(Index)].get();
}

void TVOZIndexDef::SetColumnCount(int32_t Value) {
    // A negative count acts as zero. Shrinking destroys the trailing columns, growing appends
    // default-constructed ones, and the columns in between keep their settings.
    const size_t n = static_cast<size_t>(std::max(Value, 0));
    while (FIndexColumns.size() > n) FIndexColumns.pop_back();
    while (FIndexColumns.size() < n) FIndexColumns.push_back(std::make_unique<TVOZIndexColumn>());
}

void TVOZIndexDef::AssignByNames(const std::vector<std::string>& FieldNames, const std::vector<std::string>& AscDescList,
                                 const std::vector<std::string>& CaseSensitivityList) {
    const int32_t count = static_cast<int32_t>(FieldNames.size());
    // Both lists are checked before any column is cleared, so a length mismatch leaves the
    // definition as it was.
    if (AscDescList.size() != FieldNames.size())
        throw EVOZException::Fmt(err::E10278, count, static_cast<int32_t>(AscDescList.size()));
    if (CaseSensitivityList.size() != FieldNames.size())
        throw EVOZException::Fmt(err::E10279, count, static_cast<int32_t>(CaseSensitivityList.size()));
    // Clearing first makes every column freshly constructed instead of keeping an earlier column's
    // settings.
    SetColumnCount(0);
    SetColumnCount(count);
    for (int32_t i = 0; i < count; ++i) {
        TVOZIndexColumn* col = GetIndexColumn(i);
        col->SetFieldName(rtl::Cp1256ToWide(FieldNames[static_cast<size_t>(i)]));
        // The matches are exact strings: {"DESC","ASC"} with {"NO_CASE","CASE"} makes column 0
        // descending and case-insensitive and column 1 ascending and case-sensitive, and "desc" in
        // lower case counts as ascending.
        col->SetDescending(AscDescList[static_cast<size_t>(i)] == "DESC");
        col->SetCaseInsensitive(CaseSensitivityList[static_cast<size_t>(i)] == "NO_CASE");
        col->SetMaxIndexedSize(20);
    }
}

void TVOZIndexDef::Assign(const TVOZMetaObjectDef& Source) {
    const TVOZIndexDef& src = CastSource<TVOZIndexDef>(Source);
    // Without this return, SetColumnCount(0) below would destroy the source's own columns before
    // they were copied.
    if (&src == this) return;
    TVOZMetaObjectDef::Assign(src);
    FIndexType = src.FIndexType;
    SetColumnCount(0);
    // Each column is copied into a new object, so the two definitions never share a column.
    for (const auto& col : src.FIndexColumns) FIndexColumns.push_back(std::make_unique<TVOZIndexColumn>(*col));
    FUnique = src.FUnique;
    FPrimary = src.FPrimary;
    FRootPageNo = src.FRootPageNo;
    FTemporary = src.FTemporary;
    FSessionID = src.FSessionID;
    FTableState = src.FTableState;
    FNeedRebuild = src.FNeedRebuild;
}

void TVOZIndexDef::SaveToStream(rtl::TStream& Stream) const {
    // A column name too long for its length byte is refused before the
    // definition's first byte goes out, as every other name is.
    for (const auto& col : FIndexColumns) col->CheckNameFits(Stream);
    TVOZMetaObjectDef::SaveToStream(Stream);
    WriteU8(Stream, FIndexType, err::E10344.Code);
    WriteBool(Stream, FUnique, err::E10345.Code);
    WriteBool(Stream, FPrimary, err::E10346.Code);
    // The count is the vector's size, and LoadFromStream reads it back before the root page
    // number.
    WriteI32(Stream, GetColumnCount(), err::E10347.Code);
    WriteI32(Stream, FRootPageNo, err::E10348.Code);
    for (const auto& col : FIndexColumns) col->SaveToStream(Stream);
}

void TVOZIndexDef::LoadFromStream(rtl::TStream& Stream) {
    TVOZMetaObjectDef::LoadFromStream(Stream);
    int64_t pos = Stream.Position();
    const uint8_t type = ReadU8(Stream, err::E10349.Code);
    if (type > itAnotherOne) RaiseBadValue(Stream, err::E10349.Code, pos, 1);
    FIndexType = static_cast<TVOZIndexType>(type);
    FUnique = ReadBool(Stream, err::E10350.Code);
    FPrimary = ReadBool(Stream, err::E10351.Code);
    pos = Stream.Position();
    const int32_t count = ReadI32(Stream, err::E10352.Code);
    if (count < 0) RaiseBadValue(Stream, err::E10352.Code, pos, 4);
    FRootPageNo = ReadI32(Stream, err::E10353.Code);
    // The temporary flag is not stored, so a loaded index is never temporary; session, table state
    // and rebuild mark are left as they were.
    FTemporary = false;
    // Columns are made as they are read, never ahead on the stored count's
    // word: a damaged count runs into the end of the stream instead.
    SetColumnCount(0);
    for (int32_t i = 0; i < count; ++i) {
        FIndexColumns.push_back(std::make_unique<TVOZIndexColumn>());
        FIndexColumns.back()->LoadFromStream(Stream);
    }
}
}  // namespace voz
