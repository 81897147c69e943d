/*
 * Reads and writes the definitions of table fields, indexes and constraints as byte streams, and
 * keeps each kind in a list that owns its items. Every definition writes the common part first (a
 * length byte, the name, an Int32 object id) and then its own fields; a list writes an Int32 count
 * and then its items. The constraint list also writes a type byte before each item, so that
 * loading can make the right kind. Each read or write passes its own error code. Values a load
 * cannot accept raise that code with the value's stream position and size. Names too long for
 * their length field are refused before the definition's first byte is written.
 */
#include "engine/storage/VOZBase.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

// The most a one-byte length field can count, so the most characters any name here may have.
constexpr size_t MaxNameLength = 255;
// A NOT NULL or CHECK name is stored after a byte holding its length + 1.
constexpr size_t MaxColumnConstraintNameLength = 254;

// Built once, on first use, and shared by every read error; the write error text below works the
// same way.
const std::string& ReadErrorText() {
    static const std::string s(err::E10146.Message);
    return s;
}
const std::string& WriteErrorText() {
    static const std::string s(err::E10147.Message);
    return s;
}

// A value read back that the stored form cannot hold: the code of its
// read, with the position where it starts and its size.
[[noreturn]] void RaiseBadValue(rtl::TStream& Stream, int32_t Code, int64_t Pos, int64_t Size) {
    // The message carries the value's start position, the stream's size and the value's size, so
    // the damaged spot can be found.
    throw EVOZException::Fmt(Code, ReadErrorText(), Pos, Stream.Size(), Size, 0);
}

// A value that does not fit its stored form: nothing is written.
[[noreturn]] void RaiseUnwritable(rtl::TStream& Stream, int32_t Code, int64_t Size) {
    // Reports the stream's current position; callers raise this before writing the value, so that
    // is where the value would have started.
    throw EVOZException::Fmt(Code, WriteErrorText(), Stream.Position(), Stream.Size(), Size, 0);
}

// Each writer turns the value into bytes with the endian helpers and hands them to
// SaveDataToStream under the caller's code. A failed write raises that code.
void WriteU8(rtl::TStream& Stream, uint8_t v, int32_t Code) { SaveDataToStream(&v, 1, Stream, Code); }
void WriteBool(rtl::TStream& Stream, bool v, int32_t Code) { WriteU8(Stream, v ? 1 : 0, Code); }
void WriteI32(rtl::TStream& Stream, int32_t v, int32_t Code) {
    uint8_t b[4];
    rtl::StoreI32(b, v);
    SaveDataToStream(b, 4, Stream, Code);
}
void WriteI64(rtl::TStream& Stream, int64_t v, int32_t Code) {
    uint8_t b[8];
    rtl::StoreI64(b, v);
    SaveDataToStream(b, 8, Stream, Code);
}
// An empty string writes nothing, not even a zero-length chunk.
void WriteChars(rtl::TStream& Stream, const std::string& s, int32_t Code) {
    if (!s.empty()) SaveDataToStream(s.data(), static_cast<int32_t>(s.size()), Stream, Code);
}

// The reader's mirror of the writers: the bytes are read under the caller's code and decoded with
// the same endian helpers, so a value written here reads back the same.
uint8_t ReadU8(rtl::TStream& Stream, int32_t Code) {
    uint8_t v = 0;
    LoadDataFromStream(&v, 1, Stream, Code);
    return v;
}
// Any non-zero byte counts as true, not only the 1 that WriteBool writes.
bool ReadBool(rtl::TStream& Stream, int32_t Code) { return ReadU8(Stream, Code) != 0; }
int32_t ReadI32(rtl::TStream& Stream, int32_t Code) {
    uint8_t b[4];
    LoadDataFromStream(b, 4, Stream, Code);
    return rtl::LoadI32(b);
}
int64_t ReadI64(rtl::TStream& Stream, int32_t Code) {
    uint8_t b[8];
    LoadDataFromStream(b, 8, Stream, Code);
    return rtl::LoadI64(b);
}
// For n of 0 this returns an empty string without touching the stream.
std::string ReadChars(rtl::TStream& Stream, size_t n, int32_t Code) {
    std::string s(n, '\0');
    if (n > 0) LoadDataFromStream(s.data(), static_cast<int32_t>(n), Stream, Code);
    return s;
}

// A name after its length + 1 (the length field, written by the caller)
// and its own length byte: the Bytes transfer of the constraint formats.
void WriteLengthPrefixedName(rtl::TStream& Stream, const std::string& Name, int32_t Code) {
    // The length byte and the characters go out in one chunk under one code. Callers keep the name
    // within a byte's range (at most 254 or 255 characters), so the cast to char does not wrap.
    std::string bytes(1, static_cast<char>(Name.size()));
    bytes += Name;
    WriteChars(Stream, bytes, Code);
}
// Reads L bytes (a length byte and its characters); the length byte must
// say L - 1.
std::string ReadLengthPrefixedName(rtl::TStream& Stream, int64_t L, int32_t Code) {
    // Callers pass L of at least 1, so bytes[0] exists. The position is taken first, so an error
    // points at the length byte, not past it.
    const int64_t pos = Stream.Position();
    const std::string bytes = ReadChars(Stream, static_cast<size_t>(L), Code);
    // The length byte must agree with the outer length. With L = 4 the byte must be 3, and three
    // characters follow it.
    if (static_cast<uint8_t>(bytes[0]) != L - 1) RaiseBadValue(Stream, Code, pos, L);
    return bytes.substr(1);
}

// Only a to z are raised. Every other character, including non-ASCII letters, is left as it is.
std::u16string AsciiUpper(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return s;
}

[[noreturn]] void RaiseInvalidCast() { throw rtl::EInvalidCast("Invalid class typecast"); }

template <class T>
const T& CastSource(const TVOZMetaObjectDef& Source) {
    const T* p = dynamic_cast<const T*>(&Source);
    if (!p) RaiseInvalidCast();
    return *p;
}

// A new empty definition of kind T, appended to List.
template <class T>
T* AddNew(std::vector<std::unique_ptr<TVOZMetaObjectDef>>& List) {
    // The list takes ownership, and the raw pointer stays valid for as long as the item stays in
    // the list.
    auto def = std::make_unique<T>();
    T* p = def.get();
    List.push_back(std::move(def));
    return p;
}

// Raises ERangeError for an index outside 0 .. Count - 1. Insert passes Count + 1 so that the
// place after the last item is allowed too.
void CheckListIndex(int32_t Index, int32_t Count) {
    if (Index < 0 || Index >= Count) throw rtl::ERangeError(rtl::Format("List index out of bounds (%d)", Index));
}

}  // namespace

// ---------------------------------------------------------------------------
// TVOZMetaObjectDef

void TVOZMetaObjectDef::Assign(const TVOZMetaObjectDef& Source) {
    // The base part only. Each derived Assign calls this and then copies its own fields.
    FName = Source.FName;
    FObjectID = Source.FObjectID;
    FSchemaName = Source.FSchemaName;
    FSchemaID = Source.FSchemaID;
}

// Mirrors SaveToStream: length byte, name, object id. A length byte of 0 gives an empty name.
void TVOZMetaObjectDef::LoadFromStream(rtl::TStream& Stream) {
    const uint8_t n = ReadU8(Stream, err::E10166.Code);
    FName = ReadChars(Stream, n, err::E10167.Code);
    FObjectID = ReadI32(Stream, err::E10169.Code);
}

void TVOZMetaObjectDef::SaveToStream(rtl::TStream& Stream) const {
    // Checked before anything is written, so a name of 256 or more characters leaves the stream
    // untouched.
    if (FName.size() > MaxNameLength) RaiseUnwritable(Stream, err::E10164.Code, static_cast<int64_t>(FName.size()));
    WriteU8(Stream, static_cast<uint8_t>(FName.size()), err::E10164.Code);
    WriteChars(Stream, FName, err::E10165.Code);
    WriteI32(Stream, FObjectID, err::E10168.Code);
}

// ---------------------------------------------------------------------------
// TVOZFieldDef

TVOZFieldDef::TVOZFieldDef() : TVOZMetaObjectDef(-1, -1), FDefaultValue(std::make_unique<TVOZVariant>(bftUnknown)) {}

// Defaulted here, where the owned variant and expression types are complete.
TVOZFieldDef::~TVOZFieldDef() = default;

// Both overloads find the matching type of the other family first. A type with no match raises
// (E30007 / E30008), and the field is left unchanged.
void TVOZFieldDef::SetFieldDefDataType(TVOZAdvancedFieldType AdvancedFieldType, int32_t FieldSize) {
    const TVOZBaseFieldType base = AdvancedFieldTypeToBaseFieldType(AdvancedFieldType);
    if (base == bftUnknown) throw EVOZException::Fmt(err::E30007, AftToStr(AdvancedFieldType));
    SetTypesAndSize(base, AdvancedFieldType, FieldSize);
}

void TVOZFieldDef::SetFieldDefDataType(TVOZBaseFieldType BaseFieldType, int32_t FieldSize) {
    const TVOZAdvancedFieldType advanced = BaseFieldTypeToAdvancedFieldType(BaseFieldType);
    if (advanced == aftUnknown) throw EVOZException::Fmt(err::E30008, BftToStr(BaseFieldType));
    SetTypesAndSize(BaseFieldType, advanced, FieldSize);
}

void TVOZFieldDef::SetTypesAndSize(TVOZBaseFieldType BaseFieldType, TVOZAdvancedFieldType AdvancedFieldType,
                                   int32_t FieldSize) {
    // The size is checked before anything changes, so that a refused size
    // never leaves a type and size whose data sizes were not recomputed.
    const int32_t memorySize = GetDataSizeInMemory(BaseFieldType, FieldSize);
    // Reached only once GetDataSizeInMemory has accepted the pair. If it raises, the field keeps
    // its old type and size.
    FBaseFieldType = BaseFieldType;
    FAdvancedFieldType = AdvancedFieldType;
    FFieldSize = FieldSize;
    SetDataSizes(memorySize);
}

void TVOZFieldDef::RecalcInternalSizes() { SetDataSizes(GetDataSizeInMemory(FBaseFieldType, FFieldSize)); }

// A BLOB field takes 6 bytes in the disk record, whatever its memory size; every other type takes
// the same size on disk as in memory.
void TVOZFieldDef::SetDataSizes(int32_t MemorySize) {
    FMemoryDataSize = MemorySize;
    FDiskDataSize = IsBLOBFieldType(FBaseFieldType) ? 6 : MemorySize;
}

// The old expression is dropped first, so a default that is now constant leaves no stale
// expression behind. If CreateVOZExpression gives none, the field has no expression.
void TVOZFieldDef::CreateDefaultValueExprIfNeeded() {
    FDefaultValueExpr.reset();
    // While no SQL engine has registered its expressions, IsNonConstantExpression
    // answers false: every default is then taken as the constant it reads.
    if (!IsNonConstantExpression(*FDefaultValue)) return;
    std::unique_ptr<TVOZExpression> expr = CreateVOZExpression();
    if (!expr) return;
    expr->ParseForDefaultValueExpression(FDefaultValue->GetDataAsWideString());
    FDefaultValueExpr = std::move(expr);
}

void TVOZFieldDef::Assign(const TVOZMetaObjectDef& Source) {
    // The data sizes and offsets are copied as stored rather than recomputed.
    const TVOZFieldDef& src = CastSource<TVOZFieldDef>(Source);
    if (&src == this) return;
    TVOZMetaObjectDef::Assign(src);
    FBaseFieldType = src.FBaseFieldType;
    FAdvancedFieldType = src.FAdvancedFieldType;
    FFieldSize = src.FFieldSize;
    FDiskDataSize = src.FDiskDataSize;
    FMemoryDataSize = src.FMemoryDataSize;
    FDiskOffset = src.FDiskOffset;
    FMemoryOffset = src.FMemoryOffset;
    // The default value is copied into this field's own variant, and its expression is then
    // rebuilt from the new value.
    FDefaultValue->Assign(*src.FDefaultValue, true);
    CreateDefaultValueExprIfNeeded();
    FBLOBCompressionAlgorithm = src.FBLOBCompressionAlgorithm;
    FBLOBCompressionMode = src.FBLOBCompressionMode;
    FBLOBBlockSize = src.FBLOBBlockSize;
    FAutoincIncrement = src.FAutoincIncrement;
    FAutoincInitialValue = src.FAutoincInitialValue;
    FAutoincMinValue = src.FAutoincMinValue;
    FAutoincMaxValue = src.FAutoincMaxValue;
    FAutoincCycled = src.FAutoincCycled;
}

void TVOZFieldDef::SaveToStream(rtl::TStream& Stream) const {
    // Loading derives the data sizes from the type and the declared size;
    // a pair it could not size would make the whole table unreadable, so it
    // is refused before anything is written: a type without a size raises
    // its own engine error, a size that cannot be held the size's code.
    try {
        // Only the call's check is wanted here; the size it returns is not used.
        GetDataSizeInMemory(FBaseFieldType, FFieldSize);
    } catch (const EVOZException&) {
        // An engine error is rethrown unchanged. Any other runtime-library error becomes the
        // declared size's write code, with the Int32 size field's 4 bytes as its size.
        throw;
    } catch (const rtl::Exception&) {
        RaiseUnwritable(Stream, err::E10172.Code, 4);
    }
    TVOZMetaObjectDef::SaveToStream(Stream);
    // The stored order is: common part, base type, advanced type, declared size, the BLOB settings
    // (only for BLOB types), the four autoinc Int64s and the cycled flag, then the default value.
    // LoadFromStream reads it in the same order.
    WriteU8(Stream, FBaseFieldType, err::E10170.Code);
    WriteU8(Stream, FAdvancedFieldType, err::E10171.Code);
    WriteI32(Stream, FFieldSize, err::E10172.Code);
    if (IsBLOBFieldType(FBaseFieldType)) {
        WriteU8(Stream, FBLOBCompressionAlgorithm, err::E10175.Code);
        WriteU8(Stream, FBLOBCompressionMode, err::E10176.Code);
        WriteI32(Stream, FBLOBBlockSize, err::E10177.Code);
    }
    WriteI64(Stream, FAutoincIncrement, err::E30412.Code);
    WriteI64(Stream, FAutoincInitialValue, err::E30413.Code);
    WriteI64(Stream, FAutoincMinValue, err::E30414.Code);
    WriteI64(Stream, FAutoincMaxValue, err::E30415.Code);
    WriteBool(Stream, FAutoincCycled, err::E30416.Code);
    FDefaultValue->SaveToStream(Stream);
}

void TVOZFieldDef::LoadFromStream(rtl::TStream& Stream) {
    TVOZMetaObjectDef::LoadFromStream(Stream);

    int64_t pos = Stream.Position();
    const uint8_t base = ReadU8(Stream, err::E10187.Code);
    // A base type byte past the last known type is refused, before the cast could give an enum
    // value with no meaning.
    if (base >= VOZBaseFieldTypeCount) RaiseBadValue(Stream, err::E10187.Code, pos, 1);
    FBaseFieldType = static_cast<TVOZBaseFieldType>(base);

    pos = Stream.Position();
    const uint8_t advanced = ReadU8(Stream, err::E10188.Code);
    if (advanced >= VOZAdvancedFieldTypeCount) RaiseBadValue(Stream, err::E10188.Code, pos, 1);
    FAdvancedFieldType = static_cast<TVOZAdvancedFieldType>(advanced);

    // Kept so that a damaged size found only after the default value has been read is still
    // reported at the size's own position.
    const int64_t sizePos = Stream.Position();
    FFieldSize = ReadI32(Stream, err::E10189.Code);

    // The BLOB settings are present only for BLOB types, so the type must be read before it can be
    // known whether they follow.
    if (IsBLOBFieldType(FBaseFieldType)) {
        pos = Stream.Position();
        const uint8_t algorithm = ReadU8(Stream, err::E10192.Code);
        // The compression mode byte below is taken as it is read; only the algorithm and the block
        // size are range-checked.
        if (algorithm > acaPPM) RaiseBadValue(Stream, err::E10192.Code, pos, 1);
        FBLOBCompressionAlgorithm = static_cast<TVOZCompressionAlgorithm>(algorithm);
        FBLOBCompressionMode = ReadU8(Stream, err::E10193.Code);
        pos = Stream.Position();
        const int32_t blockSize = ReadI32(Stream, err::E10194.Code);
        if (blockSize < 0) RaiseBadValue(Stream, err::E10194.Code, pos, 4);
        FBLOBBlockSize = blockSize;
    }

    FAutoincIncrement = ReadI64(Stream, err::E30407.Code);
    FAutoincInitialValue = ReadI64(Stream, err::E30408.Code);
    FAutoincMinValue = ReadI64(Stream, err::E30409.Code);
    FAutoincMaxValue = ReadI64(Stream, err::E30410.Code);
    FAutoincCycled = ReadBool(Stream, err::E30411.Code);
    FDefaultValue->LoadFromStream(Stream);

    // Sizes are derived, not stored. A type without a size raises its own
    // engine error; a declared size whose value size leaves the 32-bit range
    // (or is negative) means the stored size is damaged.
    try {
        // This also sets the disk size, which is 6 for a BLOB.
        RecalcInternalSizes();
    } catch (const EVOZException&) {
        throw;
    } catch (const rtl::Exception&) {
        RaiseBadValue(Stream, err::E10189.Code, sizePos, 4);
    }
    CreateDefaultValueExprIfNeeded();
}

// ---------------------------------------------------------------------------
// TVOZIndexColumn

void TVOZIndexColumn::CheckNameFits(rtl::TStream& Stream) const {
    // The length byte counts bytes of the Cp1256 form, so the converted name is measured, not the
    // wide string.
    const size_t length = rtl::WideToCp1256(FFieldName).size();
    if (length > MaxNameLength) RaiseUnwritable(Stream, err::E10354.Code, static_cast<int64_t>(length));
}

void TVOZIndexColumn::SaveToStream(rtl::TStream& Stream) const {
    CheckNameFits(Stream);
    // Converted a second time after the check; both conversions give the same bytes, so the length
    // byte matches what follows it.
    const std::string name = rtl::WideToCp1256(FFieldName);
    WriteU8(Stream, static_cast<uint8_t>(name.size()), err::E10354.Code);
    WriteChars(Stream, name, err::E10355.Code);
    WriteBool(Stream, FDescending, err::E10356.Code);
    WriteBool(Stream, FCaseInsensitive, err::E10357.Code);
    // Written under E20169, and read back under E20168.
    WriteI32(Stream, FMaxIndexedSize, err::E20169.Code);
}

void TVOZIndexColumn::LoadFromStream(rtl::TStream& Stream) {
    const uint8_t m = ReadU8(Stream, err::E10358.Code);
    FFieldName = rtl::Cp1256ToWide(ReadChars(Stream, m, err::E10359.Code));
    FDescending = ReadBool(Stream, err::E10360.Code);
    FCaseInsensitive = ReadBool(Stream, err::E10361.Code);
    const int64_t pos = Stream.Position();
    const int32_t maxIndexedSize = ReadI32(Stream, err::E20168.Code);
    // A negative maximum indexed size marks the column as damaged.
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

// A negative Value counts as 0. Columns are dropped from the end, and new ones are default
// columns.
void TVOZIndexDef::SetColumnCount(int32_t Value) {
    const size_t n = static_cast<size_t>(std::max(Value, 0));
    while (FIndexColumns.size() > n) FIndexColumns.pop_back();
    while (FIndexColumns.size() < n) FIndexColumns.push_back(std::make_unique<TVOZIndexColumn>());
}

void TVOZIndexDef::AssignByNames(const std::vector<std::string>& FieldNames, const std::vector<std::string>& AscDescList,
                                 const std::vector<std::string>& CaseSensitivityList) {
    const int32_t count = static_cast<int32_t>(FieldNames.size());
    // All three lists must be the same length. A mismatch raises before any column changes.
    if (AscDescList.size() != FieldNames.size())
        throw EVOZException::Fmt(err::E10278, count, static_cast<int32_t>(AscDescList.size()));
    if (CaseSensitivityList.size() != FieldNames.size())
        throw EVOZException::Fmt(err::E10279, count, static_cast<int32_t>(CaseSensitivityList.size()));
    // Cleared first, so every column is new, not a kept column with stale settings.
    SetColumnCount(0);
    SetColumnCount(count);
    for (int32_t i = 0; i < count; ++i) {
        TVOZIndexColumn* col = GetIndexColumn(i);
        col->SetFieldName(rtl::Cp1256ToWide(FieldNames[static_cast<size_t>(i)]));
        // Only the exact upper-case words count. "DESC" makes a column descending, and anything
        // else, "desc" included, leaves it ascending; "NO_CASE" works the same way for case.
        col->SetDescending(AscDescList[static_cast<size_t>(i)] == "DESC");
        col->SetCaseInsensitive(CaseSensitivityList[static_cast<size_t>(i)] == "NO_CASE");
        col->SetMaxIndexedSize(20);
    }
}

void TVOZIndexDef::Assign(const TVOZMetaObjectDef& Source) {
    const TVOZIndexDef& src = CastSource<TVOZIndexDef>(Source);
    if (&src == this) return;
    TVOZMetaObjectDef::Assign(src);
    FIndexType = src.FIndexType;
    SetColumnCount(0);
    // Each column is copied into a new object, so the two index definitions share no columns.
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
    // The index fields follow the common part: type byte, unique and primary flags, the column
    // count and the root page number as Int32s, then each column.
    TVOZMetaObjectDef::SaveToStream(Stream);
    WriteU8(Stream, FIndexType, err::E10344.Code);
    WriteBool(Stream, FUnique, err::E10345.Code);
    WriteBool(Stream, FPrimary, err::E10346.Code);
    WriteI32(Stream, GetColumnCount(), err::E10347.Code);
    WriteI32(Stream, FRootPageNo, err::E10348.Code);
    for (const auto& col : FIndexColumns) col->SaveToStream(Stream);
}

void TVOZIndexDef::LoadFromStream(rtl::TStream& Stream) {
    TVOZMetaObjectDef::LoadFromStream(Stream);
    int64_t pos = Stream.Position();
    const uint8_t type = ReadU8(Stream, err::E10349.Code);
    // Type bytes past itAnotherOne are refused.
    if (type > itAnotherOne) RaiseBadValue(Stream, err::E10349.Code, pos, 1);
    FIndexType = static_cast<TVOZIndexType>(type);
    FUnique = ReadBool(Stream, err::E10350.Code);
    FPrimary = ReadBool(Stream, err::E10351.Code);
    pos = Stream.Position();
    const int32_t count = ReadI32(Stream, err::E10352.Code);
    if (count < 0) RaiseBadValue(Stream, err::E10352.Code, pos, 4);
    FRootPageNo = ReadI32(Stream, err::E10353.Code);
    // No definition read from a stream is temporary; a list's SaveToStream never writes a
    // temporary one.
    FTemporary = false;
    // Columns are made as they are read, never ahead on the stored count's
    // word: a damaged count runs into the end of the stream instead.
    SetColumnCount(0);
    // Each column is read straight after it is made. A stored count larger than the stream holds
    // fails with the column read's own code at the end of the data, not by making that many
    // columns first.
    for (int32_t i = 0; i < count; ++i) {
        FIndexColumns.push_back(std::make_unique<TVOZIndexColumn>());
        FIndexColumns.back()->LoadFromStream(Stream);
    }
}

// ---------------------------------------------------------------------------
// Constraint definitions

void TVOZConstraintDef::Assign(const TVOZMetaObjectDef& Source) {
    // Only the common part and the constraint type are copied here; each derived Assign adds its
    // own fields.
    const TVOZConstraintDef& src = CastSource<TVOZConstraintDef>(Source);
    TVOZMetaObjectDef::Assign(src);
    FConstraintType = src.FConstraintType;
}

void TVOZColumnConstraintDef::SetNames(const std::string& ColumnName, const std::string& TableName,
                                       const std::string& SchemaName) {
    // Each name is cut to 255 characters. The schema name is also turned into the wide form from
    // Cp1256.
    FColumnName = ColumnName.substr(0, MaxNameLength);
    FTableName = TableName.substr(0, MaxNameLength);
    FSchemaName = rtl::Cp1256ToWide(SchemaName.substr(0, MaxNameLength));
}

void TVOZTableConstraintDef::Assign(const TVOZMetaObjectDef& Source) {
    // Copies the table's schema and table names with their object ids; the column kind adds its
    // own name and id on top of these.
    const TVOZTableConstraintDef& src = CastSource<TVOZTableConstraintDef>(Source);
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
    // A NOT NULL or CHECK definition stores three names: the schema, the table and the column.
    // Each is checked with its own length code.
    for (const auto& [name, code] : names)
        if (name->size() > MaxColumnConstraintNameLength)
            RaiseUnwritable(Stream, code, static_cast<int64_t>(name->size()) + 1);
}

void TVOZColumnConstraintDef::SaveColumnPart(rtl::TStream& Stream, const StreamCodes& Codes) const {
    // The three object ids come first, then the three names, always in the order schema, table,
    // column. LoadColumnPart reads them in the same order.
    WriteI32(Stream, FTableSchemaObjectID, Codes.TableSchemaObjectID);
    WriteI32(Stream, FTableObjectID, Codes.TableObjectID);
    WriteI32(Stream, FColumnObjectID, Codes.ColumnObjectID);
    const std::pair<const std::string*, std::pair<int32_t, int32_t>> names[] = {
        {&FTableSchemaName, {Codes.SchemaNameLength, Codes.SchemaName}},
        {&FTableName, {Codes.TableNameLength, Codes.TableName}},
        {&FColumnName, {Codes.ColumnNameLength, Codes.ColumnName}},
    };
    for (const auto& [name, codes] : names) {
        // Two length bytes per name. For "T" the bytes are 2, then 1, then 'T': the outer one is
        // under the length code, the inner one and the characters under the bytes code.
        WriteU8(Stream, static_cast<uint8_t>(name->size() + 1), codes.first);
        WriteLengthPrefixedName(Stream, *name, codes.second);
    }
}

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
        // An outer length of 0 would leave no room for the inner length byte, so it is refused
        // before ReadLengthPrefixedName would read it.
        if (L == 0) RaiseBadValue(Stream, codes.first, pos, 1);
        *name = ReadLengthPrefixedName(Stream, L, codes.second);
    }
}

// The type is fixed by the constructor: ctNotNull, with object and schema ids of 0.
TVOZConstraintDefNotNull::TVOZConstraintDefNotNull() : TVOZColumnConstraintDef(ctNotNull, 0, 0) {}

void TVOZConstraintDefNotNull::Assign(const TVOZMetaObjectDef& Source) {
    // The type is copied with the rest, and the list writes it before the
    // definition's own format: a NOT NULL definition that took a CHECK's
    // type would be written as a CHECK without its bounds.
    TVOZColumnConstraintDef::Assign(CastSource<TVOZConstraintDefNotNull>(Source));
}

void TVOZConstraintDefNotNull::SaveToStream(rtl::TStream& Stream) const {
    // The nine codes fill StreamCodes in its declared order. Loading uses a different set of nine,
    // so a read error and a write error on the same field carry different codes.
    static constexpr StreamCodes codes{
        err::E10240.Code, err::E10241.Code, err::E10242.Code, err::E10243.Code, err::E10244.Code,
        err::E10245.Code, err::E10246.Code, err::E10247.Code, err::E10248.Code};
    // Every name is checked before the common part is written, so a refused name writes nothing.
    CheckNamesFit(Stream, codes);
    TVOZMetaObjectDef::SaveToStream(Stream);
    SaveColumnPart(Stream, codes);
}

void TVOZConstraintDefNotNull::LoadFromStream(rtl::TStream& Stream) {
    static constexpr StreamCodes codes{
        err::E10249.Code, err::E10250.Code, err::E10251.Code, err::E10252.Code, err::E10253.Code,
        err::E10254.Code, err::E10255.Code, err::E10256.Code, err::E10257.Code};
    TVOZMetaObjectDef::LoadFromStream(Stream);
    LoadColumnPart(Stream, codes);
}

// Both bounds start as variants of unknown type, so a new CHECK has no bounds of its own.
TVOZConstraintDefCheck::TVOZConstraintDefCheck()
    : TVOZColumnConstraintDef(ctCheck, 0, 0),
      FMinValue(std::make_unique<TVOZVariant>(bftUnknown)),
      FMaxValue(std::make_unique<TVOZVariant>(bftUnknown)) {}

TVOZConstraintDefCheck::~TVOZConstraintDefCheck() = default;

void TVOZConstraintDefCheck::Assign(const TVOZMetaObjectDef& Source) {
    const TVOZConstraintDefCheck& src = CastSource<TVOZConstraintDefCheck>(Source);
    if (&src == this) return;
    TVOZColumnConstraintDef::Assign(src);
    // The bounds are copied into this definition's own variants, not shared with the source's.
    FMinValue->Assign(*src.FMinValue, true);
    FMaxValue->Assign(*src.FMaxValue, true);
}

void TVOZConstraintDefCheck::SaveToStream(rtl::TStream& Stream) const {
    static constexpr StreamCodes codes{
        err::E10227.Code, err::E10228.Code, err::E10229.Code, err::E10221.Code, err::E10222.Code,
        err::E10223.Code, err::E10224.Code, err::E10225.Code, err::E10226.Code};
    CheckNamesFit(Stream, codes);
    TVOZMetaObjectDef::SaveToStream(Stream);
    SaveColumnPart(Stream, codes);
    // The two bounds follow the column part, minimum then maximum; LoadFromStream reads them back
    // in the same order.
    FMinValue->SaveToStream(Stream);
    FMaxValue->SaveToStream(Stream);
}

void TVOZConstraintDefCheck::LoadFromStream(rtl::TStream& Stream) {
    static constexpr StreamCodes codes{
        err::E10230.Code, err::E10231.Code, err::E10232.Code, err::E10233.Code, err::E10234.Code,
        err::E10235.Code, err::E10236.Code, err::E10237.Code, err::E10238.Code};
    TVOZMetaObjectDef::LoadFromStream(Stream);
    LoadColumnPart(Stream, codes);
    FMinValue->LoadFromStream(Stream);
    FMaxValue->LoadFromStream(Stream);
}

// Both unique and primary definitions come from the one constructor that takes a type. Primary
// passes ctPK, and the rest of their layout is shared.
TVOZConstraintDefUnique::TVOZConstraintDefUnique() : TVOZConstraintDefUnique(ctUnique) {}

TVOZConstraintDefUnique::TVOZConstraintDefUnique(TVOZConstraintType ConstraintType)
    : TVOZTableConstraintDef(ConstraintType, -1, -1) {}

TVOZConstraintDefPrimary::TVOZConstraintDefPrimary() : TVOZConstraintDefUnique(ctPK) {}

void TVOZConstraintDefUnique::Assign(const TVOZMetaObjectDef& Source) {
    const TVOZConstraintDefUnique& src = CastSource<TVOZConstraintDefUnique>(Source);
    if (&src == this) return;
    TVOZTableConstraintDef::Assign(src);
    // The column list is copied by value, each column with its name and object id.
    Columns = src.Columns;
    FIndexName = src.FIndexName;
    FIndexObjectID = src.FIndexObjectID;
}

namespace {

// Int32 L (length + 1), then the length byte and the characters.
void WriteUniqueName(rtl::TStream& Stream, const std::string& Name, int32_t LengthCode, int32_t BytesCode) {
    // Unlike the column constraint's byte, the outer length here is an Int32. "T" goes out as
    // Int32 2, then the bytes 1 and 'T'.
    WriteI32(Stream, static_cast<int32_t>(Name.size()) + 1, LengthCode);
    WriteLengthPrefixedName(Stream, Name, BytesCode);
}

std::string ReadUniqueName(rtl::TStream& Stream, int32_t LengthCode, int32_t BytesCode) {
    const int64_t pos = Stream.Position();
    const int32_t L = ReadI32(Stream, LengthCode);
    // L must be 1 .. 256, that is a name of 0 .. 255 characters, so the inner length byte can
    // still agree with it.
    if (L < 1 || L > static_cast<int32_t>(MaxNameLength) + 1) RaiseBadValue(Stream, LengthCode, pos, 4);
    return ReadLengthPrefixedName(Stream, L, BytesCode);
}

}  // namespace

void TVOZConstraintDefUnique::SaveToStream(rtl::TStream& Stream) const {
    // Every name keeps its own length byte, so none may pass 255 characters;
    // refused before anything is written.
    const std::pair<const std::string*, int32_t> names[] = {
        {&FTableSchemaName, err::E30315.Code}, {&FTableName, err::E30317.Code}, {&FIndexName, err::E30323.Code}};
    // These names have an Int32 outer length, so up to 255 characters fit, one more than for NOT
    // NULL or CHECK.
    for (const auto& [name, code] : names)
        if (name->size() > MaxNameLength) RaiseUnwritable(Stream, code, static_cast<int64_t>(name->size()) + 1);
    // Column names are checked too, all before the first byte goes out.
    for (const TVOZConstraintColumn& col : Columns)
        if (col.ColumnName.size() > MaxNameLength)
            RaiseUnwritable(Stream, err::E30321.Code, static_cast<int64_t>(col.ColumnName.size()) + 1);

    // The stored order is: common part, the schema, table and index object ids, the three names,
    // the column count, then each column's id and name.
    TVOZMetaObjectDef::SaveToStream(Stream);
    WriteI32(Stream, FTableSchemaObjectID, err::E30313.Code);
    WriteI32(Stream, FTableObjectID, err::E30314.Code);
    WriteI32(Stream, FIndexObjectID, err::E30318.Code);
    WriteUniqueName(Stream, FTableSchemaName, err::E30315.Code, err::E30316.Code);
    WriteUniqueName(Stream, FTableName, err::E30317.Code, err::E30318.Code);
    WriteUniqueName(Stream, FIndexName, err::E30323.Code, err::E30324.Code);
    WriteI32(Stream, static_cast<int32_t>(Columns.size()), err::E30319.Code);
    for (const TVOZConstraintColumn& col : Columns) {
        WriteI32(Stream, col.ColumnObjectID, err::E30320.Code);
        WriteUniqueName(Stream, col.ColumnName, err::E30321.Code, err::E30322.Code);
    }
}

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
    // A negative column count is refused. Columns are then read one at a time, so a count too
    // large runs into the end of the stream rather than making empty columns ahead.
    if (k < 0) RaiseBadValue(Stream, err::E30309.Code, pos, 4);
    Columns.clear();
    for (int32_t i = 0; i < k; ++i) {
        TVOZConstraintColumn col;
        col.ColumnObjectID = ReadI32(Stream, err::E30310.Code);
        col.ColumnName = ReadUniqueName(Stream, err::E30311.Code, err::E30312.Code);
        Columns.push_back(std::move(col));
    }
}

// ---------------------------------------------------------------------------
// TVOZMetaObjectDefs

TVOZMetaObjectDefs::~TVOZMetaObjectDefs() = default;

// IsOwnKind is decided by each list kind. A definition of the wrong kind raises EInvalidCast and
// is not added.
void TVOZMetaObjectDefs::CheckKind(const TVOZMetaObjectDef* Def) const {
    if (!IsOwnKind(Def)) RaiseInvalidCast();
}

int32_t TVOZMetaObjectDefs::Add(std::unique_ptr<TVOZMetaObjectDef> Item) {
    CheckKind(Item.get());
    FDefsList.push_back(std::move(Item));
    // The new item's index, which is always the last.
    return GetCount() - 1;
}

// The plain list cannot make items, so loading or assigning through it raises E30339 with the
// method and class names. The typed lists override this.
TVOZMetaObjectDef* TVOZMetaObjectDefs::InternalAddCreated() {
    throw EVOZException::Fmt(err::E30339, "InternalAddCreated", ClassName());
}

// A negative count is refused. The loaded count is kept in FLoadedItemCount as read.
int32_t TVOZMetaObjectDefs::LoadCount(rtl::TStream& Stream) {
    const int64_t pos = Stream.Position();
    const int32_t count = ReadI32(Stream, err::E10159.Code);
    if (count < 0) RaiseBadValue(Stream, err::E10159.Code, pos, 4);
    FLoadedItemCount = count;
    return count;
}

void TVOZMetaObjectDefs::LoadFromStream(rtl::TStream& Stream) {
    Clear();
    const int32_t count = LoadCount(Stream);
    // Each new item is appended to the list before it reads its own data.
    for (int32_t i = 0; i < count; ++i) InternalAddCreated()->LoadFromStream(Stream);
}

void TVOZMetaObjectDefs::SaveToStream(rtl::TStream& Stream) const {
    WriteI32(Stream, GetCount(), err::E10158.Code);
    // The base list writes no type byte, so it suits lists of one kind only; the constraint list
    // overrides this.
    for (const auto& def : FDefsList) def->SaveToStream(Stream);
}

void TVOZMetaObjectDefs::Assign(const TVOZMetaObjectDefs& Source) {
    if (&Source == this) return;
    Clear();
    for (const auto& def : Source.FDefsList) {
        // Names are matched without regard to case against the items copied so far. A source
        // holding two items whose names differ only in case raises E10424 on the second.
        if (GetDefNumberByName(def->Name()) != -1) throw EVOZException::Fmt(err::E10424, def->Name());
        InternalAddCreated()->Assign(*def);
    }
}

void TVOZMetaObjectDefs::Delete(int32_t Index) {
    CheckListIndex(Index, GetCount());
    FDefsList.erase(FDefsList.begin() + Index);
}

void TVOZMetaObjectDefs::Insert(int32_t Index, std::unique_ptr<TVOZMetaObjectDef> Def) {
    // Index may equal the count, which appends.
    CheckListIndex(Index, GetCount() + 1);
    CheckKind(Def.get());
    FDefsList.insert(FDefsList.begin() + Index, std::move(Def));
}

// The item ends up at NewIndex. For [A, B, C], Move(0, 2) gives [B, C, A], and Move(2, 0) gives
// [C, A, B].
void TVOZMetaObjectDefs::Move(int32_t CurIndex, int32_t NewIndex) {
    CheckListIndex(CurIndex, GetCount());
    CheckListIndex(NewIndex, GetCount());
    if (CurIndex == NewIndex) return;
    std::unique_ptr<TVOZMetaObjectDef> def = std::move(FDefsList[static_cast<size_t>(CurIndex)]);
    FDefsList.erase(FDefsList.begin() + CurIndex);
    FDefsList.insert(FDefsList.begin() + NewIndex, std::move(def));
}

void TVOZMetaObjectDefs::Clear() {
    while (!FDefsList.empty()) FDefsList.erase(FDefsList.begin());
}

TVOZMetaObjectDef* TVOZMetaObjectDefs::GetDef(int32_t Index) const {
    CheckListIndex(Index, GetCount());
    return FDefsList[static_cast<size_t>(Index)].get();
}

void TVOZMetaObjectDefs::SetDef(int32_t Index, std::unique_ptr<TVOZMetaObjectDef> Value) {
    CheckListIndex(Index, GetCount());
    CheckKind(Value.get());
    FDefsList[static_cast<size_t>(Index)] = std::move(Value);
}

int32_t TVOZMetaObjectDefs::GetDefNumberByName(const std::string& Name) const {
    // The match ignores case: both sides are raised with AnsiUpperCase, and the first match in
    // list order wins. -1 means none.
    const std::string key = AnsiUpperCase(Name);
    for (size_t i = 0; i < FDefsList.size(); ++i)
        if (AnsiUpperCase(FDefsList[i]->Name()) == key) return static_cast<int32_t>(i);
    return -1;
}

TVOZMetaObjectDef* TVOZMetaObjectDefs::GetDefByName(const std::string& Name) const {
    const int32_t i = GetDefNumberByName(Name);
    return i < 0 ? nullptr : FDefsList[static_cast<size_t>(i)].get();
}

int32_t TVOZMetaObjectDefs::GetDefNumberByObjectId(int32_t ID) const {
    // A linear search; the first definition with that id wins, and -1 means none.
    for (size_t i = 0; i < FDefsList.size(); ++i)
        if (FDefsList[i]->ObjectID() == ID) return static_cast<int32_t>(i);
    return -1;
}

TVOZMetaObjectDef* TVOZMetaObjectDefs::GetDefByObjectId(int32_t ID) const {
    const int32_t i = GetDefNumberByObjectId(ID);
    return i < 0 ? nullptr : FDefsList[static_cast<size_t>(i)].get();
}

// ---------------------------------------------------------------------------
// TVOZFieldDefs

bool TVOZFieldDefs::IsOwnKind(const TVOZMetaObjectDef* Def) const {
    return dynamic_cast<const TVOZFieldDef*>(Def) != nullptr;
}

// An empty field definition, appended to the list and returned for the caller to fill.
TVOZFieldDef* TVOZFieldDefs::InternalAddCreated() { return AddNew<TVOZFieldDef>(FDefsList); }

void TVOZFieldDefs::RecalcFieldOffsets() {
    // The record starts with one byte per eight fields, rounded up: 10 fields give 2 bytes, so the
    // first field sits at offset 2 in both layouts.
    const int64_t flagBytes = (static_cast<int64_t>(GetCount()) + 7) / 8;
    int64_t memoryOffset = flagBytes, diskOffset = flagBytes;
    for (int32_t i = 0; i < GetCount(); ++i) {
        TVOZFieldDef* def = GetDef(i);
        // Offsets are 64-bit while they are summed. The check after each field keeps every offset
        // and the record's end within Int32.
        def->SetMemoryOffset(static_cast<int32_t>(memoryOffset));
        def->SetDiskOffset(static_cast<int32_t>(diskOffset));
        memoryOffset += def->MemoryDataSize();
        diskOffset += def->DiskDataSize();
        // The end of the record must stay a 32-bit offset too.
        if (memoryOffset > INT32_MAX || diskOffset > INT32_MAX)
            throw rtl::EIntOverflow("Record size exceeds the 32-bit range");
    }
}

namespace {
// Sizes the record the same way RecalcFieldOffsets lays it out: the leading bytes, then each
// field's size in the chosen layout. DataSize picks the memory or the disk size.
int32_t RecordSize(const TVOZFieldDefs& Defs, int32_t (TVOZFieldDef::*DataSize)() const) {
    int64_t size = (static_cast<int64_t>(Defs.GetCount()) + 7) / 8;
    for (int32_t i = 0; i < Defs.GetCount(); ++i) size += (Defs.GetDef(i)->*DataSize)();
    if (size > INT32_MAX) throw rtl::EIntOverflow("Record size exceeds the 32-bit range");
    return static_cast<int32_t>(size);
}
}  // namespace

int32_t TVOZFieldDefs::GetMemoryRecordBufferSize() const { return RecordSize(*this, &TVOZFieldDef::MemoryDataSize); }

int32_t TVOZFieldDefs::GetDiskRecordBufferSize() const { return RecordSize(*this, &TVOZFieldDef::DiskDataSize); }

// ---------------------------------------------------------------------------
// TVOZIndexDefs

bool TVOZIndexDefs::IsOwnKind(const TVOZMetaObjectDef* Def) const {
    return dynamic_cast<const TVOZIndexDef*>(Def) != nullptr;
}

TVOZIndexDef* TVOZIndexDefs::InternalAddCreated() { return AddNew<TVOZIndexDef>(FDefsList); }

void TVOZIndexDefs::SaveToStream(rtl::TStream& Stream) const {
    // The count written is the number of permanent indexes only, so it matches the definitions
    // that follow it.
    int32_t permanent = 0;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (!GetIndexDef(i)->Temporary()) ++permanent;
    WriteI32(Stream, permanent, err::E10343.Code);
    for (int32_t i = 0; i < GetCount(); ++i)
        if (!GetIndexDef(i)->Temporary()) GetIndexDef(i)->SaveToStream(Stream);
}

int32_t TVOZIndexDefs::FindIndex(const std::vector<std::string>* FieldNames, const std::vector<std::string>* AscDescList,
                                 const std::vector<std::string>* CaseSensitivityList, int32_t SessionID,
                                 const TVOZFieldDefs* FieldDefs) const {
    // Missing lists raise their own codes, and lists of different lengths raise before any index
    // is looked at.
    if (!FieldNames) throw EVOZException(err::E10389);
    if (!AscDescList) throw EVOZException(err::E10390);
    if (!CaseSensitivityList) throw EVOZException(err::E10391);
    const int32_t count = static_cast<int32_t>(FieldNames->size());
    if (AscDescList->size() != FieldNames->size())
        throw EVOZException::Fmt(err::E10276, count, static_cast<int32_t>(AscDescList->size()));
    if (CaseSensitivityList->size() != FieldNames->size())
        throw EVOZException::Fmt(err::E10277, count, static_cast<int32_t>(CaseSensitivityList->size()));

    std::vector<std::u16string> names;
    names.reserve(FieldNames->size());
    // Names are compared after conversion to the wide form and ASCII upper-casing, so "id" matches
    // a column named "ID".
    for (const std::string& name : *FieldNames) names.push_back(AsciiUpper(rtl::Cp1256ToWide(name)));

    for (int32_t i = 0; i < GetCount(); ++i) {
        const TVOZIndexDef* index = GetIndexDef(i);
        // A prefix match: an index with more columns than asked can still match on its first count
        // columns. With no names asked, the first index the session may use matches.
        if (index->GetColumnCount() < count) continue;
        // A temporary index is visible only to the session that owns it.
        if (index->Temporary() && index->SessionID() != SessionID) continue;
        bool matches = true;
        for (int32_t j = 0; j < count && matches; ++j) {
            const TVOZIndexColumn* col = index->GetIndexColumn(j);
            const std::string& ascDesc = (*AscDescList)[static_cast<size_t>(j)];
            const std::string& caseSensitivity = (*CaseSensitivityList)[static_cast<size_t>(j)];
            if (names[static_cast<size_t>(j)] != AsciiUpper(col->FieldName())) {
                matches = false;
            } else if ((ascDesc == "ASC" && col->Descending()) || (ascDesc == "DESC" && !col->Descending())) {
                matches = false;
            } else if (caseSensitivity == "CASE" && col->CaseInsensitive()) {
                // Case matters only for text; a name the field list lacks
                // has no type to tell, so it is held to no case rule here.
                const TVOZFieldDef* field =
                    FieldDefs ? FieldDefs->GetFieldDefByName((*FieldNames)[static_cast<size_t>(j)]) : nullptr;
                // Without FieldDefs no field can be found, so a "CASE" request accepts any
                // case-insensitive column.
                if (field && IsStringFieldType(field->BaseFieldType())) matches = false;
            } else if (caseSensitivity == "NO_CASE" && !col->CaseInsensitive()) {
                matches = false;
            }
        }
        // The first index in list order that matches gives its object id; -1 means none matched.
        if (matches) return index->ObjectID();
    }
    return -1;
}

// ---------------------------------------------------------------------------
// TVOZConstraintDefs

bool TVOZConstraintDefs::IsOwnKind(const TVOZMetaObjectDef* Def) const {
    return dynamic_cast<const TVOZConstraintDef*>(Def) != nullptr;
}

TVOZConstraintDefNotNull* TVOZConstraintDefs::AddNotNull() { return AddNew<TVOZConstraintDefNotNull>(FDefsList); }
TVOZConstraintDefCheck* TVOZConstraintDefs::AddCheck() { return AddNew<TVOZConstraintDefCheck>(FDefsList); }
TVOZConstraintDefPrimary* TVOZConstraintDefs::AddPK() { return AddNew<TVOZConstraintDefPrimary>(FDefsList); }
TVOZConstraintDefUnique* TVOZConstraintDefs::AddUnique() { return AddNew<TVOZConstraintDefUnique>(FDefsList); }

void TVOZConstraintDefs::SaveToStream(rtl::TStream& Stream) const {
    WriteI32(Stream, GetCount(), err::E10158.Code);
    for (int32_t i = 0; i < GetCount(); ++i) {
        const TVOZConstraintDef* def = GetDef(i);
        // The type byte goes before each definition, so LoadFromStream can make the right kind
        // before that kind reads its own format.
        WriteU8(Stream, def->ConstraintType(), err::E10219.Code);
        def->SaveToStream(Stream);
    }
}

void TVOZConstraintDefs::LoadFromStream(rtl::TStream& Stream) {
    Clear();
    const int32_t count = LoadCount(Stream);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t type = ReadU8(Stream, err::E10220.Code);
        TVOZConstraintDef* def;
        // An unknown type byte raises E30316 with the type. The items loaded before it stay in the
        // list.
        switch (type) {
            case ctPK: def = AddPK(); break;
            case ctUnique: def = AddUnique(); break;
            case ctNotNull: def = AddNotNull(); break;
            case ctCheck: def = AddCheck(); break;
            default: throw EVOZException::Fmt(err::E30316, static_cast<int32_t>(type));
        }
        def->LoadFromStream(Stream);
    }
}

void TVOZConstraintDefs::Assign(const TVOZMetaObjectDefs& Source) {
    if (&Source == this) return;
    Clear();
    for (int32_t i = 0; i < Source.GetCount(); ++i) {
        // Each source item must be a constraint definition. A new one of the same type is made and
        // then copied from it.
        const TVOZConstraintDef& src = CastSource<TVOZConstraintDef>(*Source.GetDef(i));
        TVOZConstraintDef* def;
        switch (src.ConstraintType()) {
            case ctPK: def = AddPK(); break;
            case ctUnique: def = AddUnique(); break;
            case ctNotNull: def = AddNotNull(); break;
            case ctCheck: def = AddCheck(); break;
            default: throw EVOZException(err::E30035);
        }
        def->Assign(src);
    }
}

// ---------------------------------------------------------------------------

TVOZConstraintDefUnique* AddConstraintForIndex(const TVOZIndexDef& IndexDef, TVOZConstraintDefs& ConstraintDefs) {
    TVOZConstraintDefUnique* def;
    std::string name;
    // A primary index gets a PK constraint even if it is also unique. An index that is neither
    // adds nothing and gives nullptr.
    if (IndexDef.Primary()) {
        def = ConstraintDefs.AddPK();
        name = "C_PK";
    } else if (IndexDef.Unique()) {
        def = ConstraintDefs.AddUnique();
        name = "C_Unique";
    } else {
        return nullptr;
    }
    def->SetIndexName(IndexDef.Name());
    def->SetIndexObjectID(IndexDef.ObjectID());
    for (int32_t i = 0; i < IndexDef.GetColumnCount(); ++i) {
        TVOZConstraintColumn col;
        col.ColumnName = rtl::WideToCp1256(IndexDef.GetIndexColumn(i)->FieldName());
        // The constraint name joins the prefix and the column names with "$". A primary index on A
        // and B gives "C_PK$A$B".
        name += "$" + col.ColumnName;
        def->Columns.push_back(std::move(col));
    }
    // Cut to 255 characters, the most the name's length byte can hold.
    if (name.size() > MaxNameLength) name.resize(MaxNameLength);
    def->SetName(name);
    return def;
}

}  // namespace voz
