// Table definitions: the ordered lists of field, index and constraint
// definitions that describe every table, their copying and look-ups, the
// record layout arithmetic, the index search by column list, and the
// binary stream form in which a disk table's metadata file keeps them.
//
// Stream form: little-endian, packed, no version field. Every single
// transfer raises its own native code when it comes up short, and every
// count, length and enumeration read back is checked before it is used, so
// that a damaged metadata stream raises an engine error instead of reading
// out of bounds or allocating what the stream merely claims.
//
// Names are 8-bit (Windows-1256) texts of at most 255 characters kept with
// a length byte; a name that does not fit its length field is refused when
// it is written rather than stored cut or with a wrong length.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "platform/rtl/Streams.h"

namespace voz {

// ---------------------------------------------------------------------------
// Definitions.

// The base of every definition: name and object id (stored), schema name and
// id (kept in memory only).
class TVOZMetaObjectDef {
public:
    virtual ~TVOZMetaObjectDef() = default;
    TVOZMetaObjectDef(const TVOZMetaObjectDef&) = delete;
    TVOZMetaObjectDef& operator=(const TVOZMetaObjectDef&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& v) { FName = v; }
    int32_t ObjectID() const { return FObjectID; }
    void SetObjectID(int32_t v) { FObjectID = v; }
    const std::u16string& SchemaName() const { return FSchemaName; }
    void SetSchemaName(const std::u16string& v) { FSchemaName = v; }
    int32_t SchemaID() const { return FSchemaID; }
    void SetSchemaID(int32_t v) { FSchemaID = v; }

    // Copies name, object id, schema name and schema id.
    virtual void Assign(const TVOZMetaObjectDef& Source);
    // The definition head: name length byte, name, object id.
    virtual void LoadFromStream(rtl::TStream& Stream);
    virtual void SaveToStream(rtl::TStream& Stream) const;

protected:
    TVOZMetaObjectDef(int32_t ObjectID, int32_t SchemaID) : FObjectID(ObjectID), FSchemaID(SchemaID) {}

    std::string FName;
    int32_t FObjectID;
    std::u16string FSchemaName;
    int32_t FSchemaID;
};

class TVOZFieldDef : public TVOZMetaObjectDef {
public:
    TVOZFieldDef();
    ~TVOZFieldDef() override;

    TVOZBaseFieldType BaseFieldType() const { return FBaseFieldType; }
    void SetBaseFieldType(TVOZBaseFieldType v) { FBaseFieldType = v; }
    TVOZAdvancedFieldType AdvancedFieldType() const { return FAdvancedFieldType; }
    void SetAdvancedFieldType(TVOZAdvancedFieldType v) { FAdvancedFieldType = v; }
    int32_t FieldSize() const { return FFieldSize; }
    void SetFieldSize(int32_t v) { FFieldSize = v; }
    int32_t DiskDataSize() const { return FDiskDataSize; }
    void SetDiskDataSize(int32_t v) { FDiskDataSize = v; }
    int32_t MemoryDataSize() const { return FMemoryDataSize; }
    void SetMemoryDataSize(int32_t v) { FMemoryDataSize = v; }
    int32_t DiskOffset() const { return FDiskOffset; }
    void SetDiskOffset(int32_t v) { FDiskOffset = v; }
    int32_t MemoryOffset() const { return FMemoryOffset; }
    void SetMemoryOffset(int32_t v) { FMemoryOffset = v; }
    int32_t FieldNoReference() const { return FFieldNoReference; }
    void SetFieldNoReference(int32_t v) { FFieldNoReference = v; }
    // The default value (owned; NULL for none). After changing it, call
    // CreateDefaultValueExprIfNeeded.
    TVOZVariant& DefaultValue() const { return FDefaultValue; }
    TVOZExpression* DefaultValueExpr() const { return FDefaultValueExpr.get(); }
    TVOZCompressionAlgorithm BLOBCompressionAlgorithm() const { return FBLOBCompressionAlgorithm; }
    void SetBLOBCompressionAlgorithm(TVOZCompressionAlgorithm v) { FBLOBCompressionAlgorithm = v; }
    uint8_t BLOBCompressionMode() const { return FBLOBCompressionMode; }
    void SetBLOBCompressionMode(uint8_t v) { FBLOBCompressionMode = v; }
    int32_t BLOBBlockSize() const { return FBLOBBlockSize; }
    void SetBLOBBlockSize(int32_t v) { FBLOBBlockSize = v; }
    int64_t AutoincIncrement() const { return FAutoincIncrement; }
    void SetAutoincIncrement(int64_t v) { FAutoincIncrement = v; }
    int64_t AutoincInitialValue() const { return FAutoincInitialValue; }
    void SetAutoincInitialValue(int64_t v) { FAutoincInitialValue = v; }
    int64_t AutoincMinValue() const { return FAutoincMinValue; }
    void SetAutoincMinValue(int64_t v) { FAutoincMinValue = v; }
    int64_t AutoincMaxValue() const { return FAutoincMaxValue; }
    void SetAutoincMaxValue(int64_t v) { FAutoincMaxValue = v; }
    bool AutoincCycled() const { return FAutoincCycled; }
    void SetAutoincCycled(bool v) { FAutoincCycled = v; }

    // Column type (and its base type) and size; 30007 for a column type
    // without a base type. Nothing changes on failure (a size the type
    // cannot hold raises rtl::ERangeError or rtl::EIntOverflow).
    void SetFieldDefDataType(TVOZAdvancedFieldType AdvancedFieldType, int32_t FieldSize);
    // Base type (and its column type) and size; 30008 for a base type
    // without a column type.
    void SetFieldDefDataType(TVOZBaseFieldType BaseFieldType, int32_t FieldSize);
    // The memory size from the base type and the declared size; on disk a
    // BLOB takes 6 bytes, anything else its memory size.
    void RecalcInternalSizes();
    // Keeps a parsed expression only for a default whose text is an
    // expression with a value of its own (a function call, arithmetic).
    void CreateDefaultValueExprIfNeeded();

    // The source must be a field definition (rtl::EInvalidCast otherwise).
    void Assign(const TVOZMetaObjectDef& Source) override;
    void LoadFromStream(rtl::TStream& Stream) override;
    // Refuses a type and size that loading could not size (see
    // RecalcInternalSizes) before anything is written.
    void SaveToStream(rtl::TStream& Stream) const override;

private:
    void SetTypesAndSize(TVOZBaseFieldType BaseFieldType, TVOZAdvancedFieldType AdvancedFieldType, int32_t FieldSize);
    void SetDataSizes(int32_t MemorySize);

    TVOZBaseFieldType FBaseFieldType = bftUnknown;
    TVOZAdvancedFieldType FAdvancedFieldType = aftUnknown;
    int32_t FFieldSize = 0;
    int32_t FDiskDataSize = 0;
    int32_t FMemoryDataSize = 0;
    int32_t FDiskOffset = 0;
    int32_t FMemoryOffset = 0;
    int32_t FFieldNoReference = 0;
    // Held in place: definitions are copied at every open of a table.
    mutable TVOZVariant FDefaultValue;
    std::unique_ptr<TVOZExpression> FDefaultValueExpr;
    TVOZCompressionAlgorithm FBLOBCompressionAlgorithm = acaNone;
    uint8_t FBLOBCompressionMode = 0;
    int32_t FBLOBBlockSize = DefaultBLOBBlockSize;
    int64_t FAutoincIncrement = 1;
    int64_t FAutoincInitialValue = 0;
    int64_t FAutoincMinValue = 0;
    int64_t FAutoincMaxValue = INT64_MAX;
    bool FAutoincCycled = false;
};

// One column of an index: a plain value that copies as a whole.
class TVOZIndexColumn {
public:
    const std::u16string& FieldName() const { return FFieldName; }
    void SetFieldName(const std::u16string& v) { FFieldName = v; }
    bool Descending() const { return FDescending; }
    void SetDescending(bool v) { FDescending = v; }
    bool CaseInsensitive() const { return FCaseInsensitive; }
    void SetCaseInsensitive(bool v) { FCaseInsensitive = v; }
    int32_t MaxIndexedSize() const { return FMaxIndexedSize; }
    void SetMaxIndexedSize(int32_t v) { FMaxIndexedSize = v; }

    // The field name as an 8-bit text with a length byte, Descending,
    // CaseInsensitive, MaxIndexedSize.
    void LoadFromStream(rtl::TStream& Stream);
    void SaveToStream(rtl::TStream& Stream) const;
    // Raises the length byte's write code for a name of more than 255
    // characters; writes nothing.
    void CheckNameFits(rtl::TStream& Stream) const;

private:
    std::u16string FFieldName;
    bool FDescending = false;
    bool FCaseInsensitive = false;
    int32_t FMaxIndexedSize = 0;
};

enum TVOZIndexType : uint8_t { itBTree = 0, itAnotherOne = 1 };

class TVOZIndexDef : public TVOZMetaObjectDef {
public:
    TVOZIndexDef();

    TVOZIndexType IndexType() const { return FIndexType; }
    void SetIndexType(TVOZIndexType v) { FIndexType = v; }
    int32_t ColumnCount() const { return GetColumnCount(); }
    int32_t GetColumnCount() const { return static_cast<int32_t>(FIndexColumns.size()); }
    // Growing appends default columns; shrinking frees columns from the end.
    void SetColumnCount(int32_t Value);
    // The column at Index (0-based, below GetColumnCount()); other
    // positions raise rtl::ERangeError, as the lists' positions do.
    TVOZIndexColumn* GetIndexColumn(int32_t Index) const;
    bool Unique() const { return FUnique; }
    void SetUnique(bool v) { FUnique = v; }
    bool Primary() const { return FPrimary; }
    void SetPrimary(bool v) { FPrimary = v; }
    int32_t RootPageNo() const { return FRootPageNo; }
    void SetRootPageNo(int32_t v) { FRootPageNo = v; }
    bool Temporary() const { return FTemporary; }
    void SetTemporary(bool v) { FTemporary = v; }
    int32_t SessionID() const { return FSessionID; }
    void SetSessionID(int32_t v) { FSessionID = v; }
    int32_t TableState() const { return FTableState; }
    void SetTableState(int32_t v) { FTableState = v; }
    bool NeedRebuild() const { return FNeedRebuild; }
    void SetNeedRebuild(bool v) { FNeedRebuild = v; }

    // One column per name: descending exactly for "DESC", case-insensitive
    // exactly for "NO_CASE", 20 bytes indexed. 10278 / 10279 when a list's
    // length differs from FieldNames'.
    void AssignByNames(const std::vector<std::string>& FieldNames, const std::vector<std::string>& AscDescList,
                       const std::vector<std::string>& CaseSensitivityList);

    // Copies everything, run-time state and columns included; the source
    // must be an index definition (rtl::EInvalidCast otherwise).
    void Assign(const TVOZMetaObjectDef& Source) override;
    // Loading marks the definition permanent.
    void LoadFromStream(rtl::TStream& Stream) override;
    void SaveToStream(rtl::TStream& Stream) const override;

private:
    TVOZIndexType FIndexType = itBTree;
    std::vector<std::unique_ptr<TVOZIndexColumn>> FIndexColumns;
    bool FUnique = false;
    bool FPrimary = false;
    int32_t FRootPageNo = -1;
    bool FTemporary = false;
    int32_t FSessionID = -1;
    int32_t FTableState = 0;
    bool FNeedRebuild = false;
};

class TVOZConstraintDef : public TVOZMetaObjectDef {
public:
    TVOZConstraintType ConstraintType() const { return FConstraintType; }

    // Adds the constraint type; the source must be a constraint definition.
    void Assign(const TVOZMetaObjectDef& Source) override;

protected:
    TVOZConstraintDef(TVOZConstraintType ConstraintType, int32_t ObjectID, int32_t SchemaID)
        : TVOZMetaObjectDef(ObjectID, SchemaID), FConstraintType(ConstraintType) {}

    TVOZConstraintType FConstraintType;
};

// What every stored constraint kind shares: the table it belongs to, by
// schema name and id and by table name and id.
class TVOZTableConstraintDef : public TVOZConstraintDef {
public:
    const std::string& TableSchemaName() const { return FTableSchemaName; }
    void SetTableSchemaName(const std::string& v) { FTableSchemaName = v; }
    int32_t TableSchemaObjectID() const { return FTableSchemaObjectID; }
    void SetTableSchemaObjectID(int32_t v) { FTableSchemaObjectID = v; }
    const std::string& TableName() const { return FTableName; }
    void SetTableName(const std::string& v) { FTableName = v; }
    int32_t TableObjectID() const { return FTableObjectID; }
    void SetTableObjectID(int32_t v) { FTableObjectID = v; }

    // Adds the table's names and ids; the source must carry them too.
    void Assign(const TVOZMetaObjectDef& Source) override;

protected:
    using TVOZConstraintDef::TVOZConstraintDef;

    std::string FTableSchemaName;
    int32_t FTableSchemaObjectID = 0;
    std::string FTableName;
    int32_t FTableObjectID = 0;
};

// What NOT NULL and CHECK constraints share: the column they guard, by
// name and object id.
class TVOZColumnConstraintDef : public TVOZTableConstraintDef {
public:
    const std::string& ColumnName() const { return FColumnName; }
    void SetColumnName(const std::string& v) { FColumnName = v; }
    int32_t ColumnObjectID() const { return FColumnObjectID; }
    void SetColumnObjectID(int32_t v) { FColumnObjectID = v; }

    // Column and table name and the definition's schema name, each cut to
    // 255 characters.
    void SetNames(const std::string& ColumnName, const std::string& TableName, const std::string& SchemaName);

    // Adds the three names and ids; the source must be a NOT NULL or CHECK
    // definition.
    void Assign(const TVOZMetaObjectDef& Source) override;

protected:
    // The stream codes of one constraint kind, in stream order: the three
    // object ids, then length and bytes of the three names.
    struct StreamCodes {
        int32_t TableSchemaObjectID, TableObjectID, ColumnObjectID;
        int32_t SchemaNameLength, SchemaName, TableNameLength, TableName, ColumnNameLength, ColumnName;
    };

    using TVOZTableConstraintDef::TVOZTableConstraintDef;
    void CheckNamesFit(rtl::TStream& Stream, const StreamCodes& Codes) const;
    void LoadColumnPart(rtl::TStream& Stream, const StreamCodes& Codes);
    void SaveColumnPart(rtl::TStream& Stream, const StreamCodes& Codes) const;

    std::string FColumnName;
    int32_t FColumnObjectID = 0;
};

class TVOZConstraintDefNotNull : public TVOZColumnConstraintDef {
public:
    TVOZConstraintDefNotNull();

    // The source must be a NOT NULL definition.
    void Assign(const TVOZMetaObjectDef& Source) override;

    void LoadFromStream(rtl::TStream& Stream) override;
    void SaveToStream(rtl::TStream& Stream) const override;
};

class TVOZConstraintDefCheck : public TVOZColumnConstraintDef {
public:
    TVOZConstraintDefCheck();
    ~TVOZConstraintDefCheck() override;

    // The bounds (owned); NULL when absent.
    TVOZVariant& MinValue() const { return FMinValue; }
    TVOZVariant& MaxValue() const { return FMaxValue; }

    void Assign(const TVOZMetaObjectDef& Source) override;
    void LoadFromStream(rtl::TStream& Stream) override;
    void SaveToStream(rtl::TStream& Stream) const override;

private:
    mutable TVOZVariant FMinValue;
    mutable TVOZVariant FMaxValue;
};

struct TVOZConstraintColumn {
    std::string ColumnName;
    int32_t ColumnObjectID = 0;
    friend bool operator==(const TVOZConstraintColumn&, const TVOZConstraintColumn&) = default;
};

class TVOZConstraintDefUnique : public TVOZTableConstraintDef {
public:
    TVOZConstraintDefUnique();

    const std::string& IndexName() const { return FIndexName; }
    void SetIndexName(const std::string& v) { FIndexName = v; }
    int32_t IndexObjectID() const { return FIndexObjectID; }
    void SetIndexObjectID(int32_t v) { FIndexObjectID = v; }

    std::vector<TVOZConstraintColumn> Columns;

    // Adds the columns and the three names and ids; the source must be a
    // UNIQUE or PRIMARY KEY definition.
    void Assign(const TVOZMetaObjectDef& Source) override;
    void LoadFromStream(rtl::TStream& Stream) override;
    void SaveToStream(rtl::TStream& Stream) const override;

protected:
    explicit TVOZConstraintDefUnique(TVOZConstraintType ConstraintType);

private:
    std::string FIndexName;
    int32_t FIndexObjectID = 0;
};

class TVOZConstraintDefPrimary : public TVOZConstraintDefUnique {
public:
    TVOZConstraintDefPrimary();
};

// ---------------------------------------------------------------------------
// Lists. A list owns its definitions and keeps them in list order; every
// definition in it is of the list's kind (anything else raises
// rtl::EInvalidCast on the way in).

class TVOZMetaObjectDefs {
public:
    TVOZMetaObjectDefs() = default;
    TVOZMetaObjectDefs(const TVOZMetaObjectDefs&) = delete;
    TVOZMetaObjectDefs& operator=(const TVOZMetaObjectDefs&) = delete;
    virtual ~TVOZMetaObjectDefs();

    virtual int32_t GetCount() const { return static_cast<int32_t>(FDefsList.size()); }
    int32_t Count() const { return GetCount(); }
    // Appends Item and returns its position.
    virtual int32_t Add(std::unique_ptr<TVOZMetaObjectDef> Item);
    // A new empty definition of the list's kind, appended; the base list
    // raises 30339.
    virtual TVOZMetaObjectDef* InternalAddCreated();
    // Count, then the definitions; loading clears the list first. A
    // failure leaves the definitions read so far, the failing one included.
    virtual void LoadFromStream(rtl::TStream& Stream);
    virtual void SaveToStream(rtl::TStream& Stream) const;
    // Copies of Source's definitions; 10424 for a second definition of one
    // name (compared upper-cased).
    virtual void Assign(const TVOZMetaObjectDefs& Source);
    // Copies of Source's definitions as loading left them (Source read from
    // a stream, or such a copy): no name check, since loading makes none,
    // and Source's loaded count.
    virtual void AssignLoaded(const TVOZMetaObjectDefs& Source);
    virtual void Delete(int32_t Index);
    virtual void Insert(int32_t Index, std::unique_ptr<TVOZMetaObjectDef> Def);
    virtual void Move(int32_t CurIndex, int32_t NewIndex);
    virtual void Clear();
    // Trades definitions with another list of the same kind; the lists
    // themselves stay where they are.
    void SwapItems(TVOZMetaObjectDefs& Other) noexcept { FDefsList.swap(Other.FDefsList); }

    // Positions outside the list raise rtl::ERangeError. Asked many times
    // for every record written or read: the check and the look-up are
    // inline, the raise is not.
    TVOZMetaObjectDef* GetDef(int32_t Index) const {
        if (static_cast<uint32_t>(Index) >= FDefsList.size()) RaiseListIndex(Index);
        return FDefsList[static_cast<size_t>(Index)].get();
    }
    // Frees the definition at Index and puts Value there.
    void SetDef(int32_t Index, std::unique_ptr<TVOZMetaObjectDef> Value);
    // First definition whose name equals Name, both upper-cased; -1 / nullptr.
    int32_t GetDefNumberByName(const std::string& Name) const;
    TVOZMetaObjectDef* GetDefByName(const std::string& Name) const;
    int32_t GetDefNumberByObjectId(int32_t ID) const;
    TVOZMetaObjectDef* GetDefByObjectId(int32_t ID) const;

    int32_t LoadedItemCount() const { return FLoadedItemCount; }

protected:
    virtual const char* ClassName() const { return "TVOZMetaObjectDefs"; }
    // Whether Def may be kept in this list.
    virtual bool IsOwnKind(const TVOZMetaObjectDef* Def) const { return Def != nullptr; }
    void CheckKind(const TVOZMetaObjectDef* Def) const;
    [[noreturn]] static void RaiseListIndex(int32_t Index);
    // Reads the list head; a negative count is refused. Definitions are
    // made one by one as they are read, so a count larger than the stream
    // holds ends at the first short read, never in a large allocation.
    int32_t LoadCount(rtl::TStream& Stream);

    std::vector<std::unique_ptr<TVOZMetaObjectDef>> FDefsList;
    int32_t FLoadedItemCount = 0;
};

class TVOZFieldDefs : public TVOZMetaObjectDefs {
public:
    TVOZFieldDef* InternalAddCreated() override;
    TVOZFieldDef* AddCreated() { return InternalAddCreated(); }

    TVOZFieldDef* GetDef(int32_t Index) const { return static_cast<TVOZFieldDef*>(TVOZMetaObjectDefs::GetDef(Index)); }
    TVOZFieldDef* GetFieldDefByName(const std::string& Name) const {
        return static_cast<TVOZFieldDef*>(GetDefByName(Name));
    }

    // Null flags first (one bit per field, whole bytes), then the fields
    // in list order, in memory and on disk. A record past the 32-bit range
    // raises rtl::EIntOverflow.
    virtual void RecalcFieldOffsets();
    int32_t GetMemoryRecordBufferSize() const;
    int32_t GetDiskRecordBufferSize() const;
    // Whether any field keeps a BLOB (the tables then need a BLOB store).
    bool HasBlobFields() const;

protected:
    const char* ClassName() const override { return "TVOZFieldDefs"; }
    bool IsOwnKind(const TVOZMetaObjectDef* Def) const override;
};

class TVOZIndexDefs : public TVOZMetaObjectDefs {
public:
    TVOZIndexDef* InternalAddCreated() override;
    TVOZIndexDef* AddCreated() { return InternalAddCreated(); }
    // Only the permanent definitions are written.
    void SaveToStream(rtl::TStream& Stream) const override;

    virtual TVOZIndexDef* GetIndexDef(int32_t Index) const {
        return static_cast<TVOZIndexDef*>(TVOZMetaObjectDefs::GetDef(Index));
    }
    virtual void SetIndexDef(int32_t Index, std::unique_ptr<TVOZIndexDef> Value) { SetDef(Index, std::move(Value)); }
    TVOZIndexDef* GetIndexDefByName(const std::string& Name) const {
        return static_cast<TVOZIndexDef*>(GetDefByName(Name));
    }
    // Asked by the scan choice at every record search: a cast checked at
    // run time would cost more than the look-up (the list holds index
    // definitions only, as the getters above take for granted).
    TVOZIndexDef* GetIndexDefByObjectId(int32_t ID) const {
        return static_cast<TVOZIndexDef*>(GetDefByObjectId(ID));
    }

    // The object id of the first index whose leading columns match the
    // names in order (direction and case as the lists ask), else -1.
    // 10389 / 10390 / 10391 for a missing list, 10276 / 10277 for a list
    // whose length differs from FieldNames'.
    int32_t FindIndex(const std::vector<std::string>* FieldNames, const std::vector<std::string>* AscDescList,
                      const std::vector<std::string>* CaseSensitivityList, int32_t SessionID,
                      const TVOZFieldDefs* FieldDefs) const;
    bool IsIndexExists(const std::vector<std::string>* FieldNames, const std::vector<std::string>* AscDescList,
                       const std::vector<std::string>* CaseSensitivityList, int32_t SessionID,
                       const TVOZFieldDefs* FieldDefs) const {
        return FindIndex(FieldNames, AscDescList, CaseSensitivityList, SessionID, FieldDefs) != -1;
    }
    // The object id of a unique or primary index of exactly these columns
    // whose every column runs against the direction asked (case as the
    // list asks), else -1: read backwards it lists the rows in the order
    // asked, and where none of its keys are equal (which the caller checks:
    // a unique index can hold equal ones) no tie
    // can come out in another order than an index made for the order would
    // give it. Same errors as FindIndex.
    int32_t FindUniqueIndexInReverse(const std::vector<std::string>* FieldNames,
                                     const std::vector<std::string>* AscDescList,
                                     const std::vector<std::string>* CaseSensitivityList, int32_t SessionID,
                                     const TVOZFieldDefs* FieldDefs) const;

protected:
    const char* ClassName() const override { return "TVOZIndexDefs"; }
    static std::vector<std::u16string> CheckedUpperNames(const std::vector<std::string>* FieldNames,
                                                         const std::vector<std::string>* AscDescList,
                                                         const std::vector<std::string>* CaseSensitivityList);
    bool IsOwnKind(const TVOZMetaObjectDef* Def) const override;
};

class TVOZConstraintDefs : public TVOZMetaObjectDefs {
public:
    TVOZConstraintDef* GetDef(int32_t Index) const {
        return static_cast<TVOZConstraintDef*>(TVOZMetaObjectDefs::GetDef(Index));
    }

    TVOZConstraintDefNotNull* AddNotNull();
    TVOZConstraintDefCheck* AddCheck();
    TVOZConstraintDefPrimary* AddPK();
    TVOZConstraintDefUnique* AddUnique();

    // Each definition after its type byte; loading creates the class by the
    // type byte (30316 for a type without one).
    void LoadFromStream(rtl::TStream& Stream) override;
    void SaveToStream(rtl::TStream& Stream) const override;
    // Copies by constraint type, without a name check; 30035 for ctFK.
    void Assign(const TVOZMetaObjectDefs& Source) override;
    void AssignLoaded(const TVOZMetaObjectDefs& Source) override;

protected:
    const char* ClassName() const override { return "TVOZConstraintDefs"; }
    bool IsOwnKind(const TVOZMetaObjectDef* Def) const override;
};

// The PRIMARY KEY or UNIQUE constraint that a primary or unique index
// implies, appended to ConstraintDefs; nullptr (and nothing added) for any
// other index. Named "C_PK" or "C_Unique" followed by "$" and each column's
// field name, cut to 255 characters; it takes the index's name and object
// id and one column per index column.
TVOZConstraintDefUnique* AddConstraintForIndex(const TVOZIndexDef& IndexDef, TVOZConstraintDefs& ConstraintDefs);

}  // namespace voz
