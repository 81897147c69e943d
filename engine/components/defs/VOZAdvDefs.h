// Advanced field and index definitions, and the conversions between the
// three forms of a table's structure:
//   - the framework's definitions (db::TFieldDefs, db::TIndexDefs), which
//     data-aware code sees;
//   - the advanced definitions of this file, which carry everything the
//     engine can store about a column or an index and are what a program
//     fills to create or restructure a table;
//   - the engine's own definitions (TVOZFieldDefs, TVOZIndexDefs,
//     TVOZConstraintDefs), which the storage engine stores.
//
// Every list conversion clears its target first and then appends one item
// per source item, in source order. A conversion that fails leaves its
// target partly filled; the callers rebuild targets before the next use.
//
// Sizes: every form keeps the declared length of a text or byte column
// (characters or bytes). What a value takes in a buffer is each form's own
// business (an engine BYTES/VARBYTES value takes length + 1 bytes, the
// framework's ftBytes value length and its ftVarBytes value length + 2), so
// no conversion ever adds or removes those extra bytes.
//
// The engine enforces a primary or unique index only through its PRIMARY
// KEY / UNIQUE constraint: ConvertAdvFieldDefsToVOZFieldDefs gives those
// constraints for the engine index definitions it is handed, so that a
// table created from the results keeps its keys unique.
//
// Files: VOZAdvFieldDefs.cpp, VOZAdvIndexDefs.cpp (the two classes and
// their lists), VOZFieldDefsConvert.cpp, VOZIndexDefsConvert.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/defs/VOZDefinitions.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/IndexDefs.h"

namespace db {
class TDataSet;
}

namespace voz {

// The compression of an advanced column's BLOB data; ordinals equal to
// those of TVOZCompressionAlgorithm.
enum TCompressionAlgorithm : uint8_t { caNone = 0, caZLIB = 1, caBZIP = 2, caPPM = 3 };

class TVOZAdvFieldDefs;

// ---------------------------------------------------------------------------
// One column.

class TVOZAdvFieldDef {
public:
    TVOZAdvFieldDef();
    ~TVOZAdvFieldDef();
    TVOZAdvFieldDef(const TVOZAdvFieldDef&) = delete;
    TVOZAdvFieldDef& operator=(const TVOZAdvFieldDef&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& v) { FName = v; Touch(); }
    // -1 for a column that does not exist yet.
    int32_t ObjectID() const { return FObjectID; }
    void SetObjectID(int32_t v) { FObjectID = v; Touch(); }
    TVOZAdvancedFieldType DataType() const { return FDataType; }
    void SetDataType(TVOZAdvancedFieldType v) { FDataType = v; Touch(); }
    bool Required() const { return FRequired; }
    void SetRequired(bool v) { FRequired = v; Touch(); }
    // Declared length of a text or byte column (characters or bytes).
    int32_t Size() const { return FSize; }
    void SetSize(int32_t v) { FSize = v; Touch(); }
    // Owned values, NULL of bftUnknown at creation. The default is a value
    // or the text of a default expression; minimum and maximum make a CHECK.
    // A value handed out to be changed counts as changed (the list cannot
    // see what is done with it); reading one through a const definition
    // does not.
    const TVOZVariant& DefaultValue() const { return FDefaultValue; }
    const TVOZVariant& MinValue() const { return FMinValue; }
    const TVOZVariant& MaxValue() const { return FMaxValue; }
    TVOZVariant& DefaultValue() { Touch(); return FDefaultValue; }
    TVOZVariant& MinValue() { Touch(); return FMinValue; }
    TVOZVariant& MaxValue() { Touch(); return FMaxValue; }
    int64_t AutoincIncrement() const { return FAutoincIncrement; }
    void SetAutoincIncrement(int64_t v) { FAutoincIncrement = v; Touch(); }
    int64_t AutoincInitialValue() const { return FAutoincInitialValue; }
    void SetAutoincInitialValue(int64_t v) { FAutoincInitialValue = v; Touch(); }
    int64_t AutoincMinValue() const { return FAutoincMinValue; }
    void SetAutoincMinValue(int64_t v) { FAutoincMinValue = v; Touch(); }
    int64_t AutoincMaxValue() const { return FAutoincMaxValue; }
    void SetAutoincMaxValue(int64_t v) { FAutoincMaxValue = v; Touch(); }
    bool AutoincCycled() const { return FAutoincCycled; }
    void SetAutoincCycled(bool v) { FAutoincCycled = v; Touch(); }
    TCompressionAlgorithm BLOBCompressionAlgorithm() const { return FBLOBCompressionAlgorithm; }
    void SetBLOBCompressionAlgorithm(TCompressionAlgorithm v) { FBLOBCompressionAlgorithm = v; Touch(); }
    uint8_t BLOBCompressionMode() const { return FBLOBCompressionMode; }
    void SetBLOBCompressionMode(uint8_t v) { FBLOBCompressionMode = v; Touch(); }
    int32_t BLOBBlockSize() const { return FBLOBBlockSize; }
    void SetBLOBBlockSize(int32_t v) { FBLOBBlockSize = v; Touch(); }

    // Every property; the values by value.
    void Assign(const TVOZAdvFieldDef& Source);

private:
    friend class TVOZAdvFieldDefs;
    // Moves the change counter of the list that holds the definition.
    void Touch() noexcept;

    // The list that holds the definition, nullptr while none does.
    TVOZAdvFieldDefs* LOwner = nullptr;
    std::string FName;
    int32_t FObjectID = -1;
    TVOZAdvancedFieldType FDataType = aftUnknown;
    bool FRequired = false;
    int32_t FSize = 0;
    // Held in place: definitions are copied at every open of a table.
    mutable TVOZVariant FDefaultValue{bftUnknown};
    mutable TVOZVariant FMinValue{bftUnknown};
    mutable TVOZVariant FMaxValue{bftUnknown};
    int64_t FAutoincIncrement = 1;
    int64_t FAutoincInitialValue = 0;
    int64_t FAutoincMinValue = 0;
    int64_t FAutoincMaxValue = INT64_MAX;
    bool FAutoincCycled = false;
    TCompressionAlgorithm FBLOBCompressionAlgorithm = caNone;
    uint8_t FBLOBCompressionMode = 0;
    int32_t FBLOBBlockSize = DefaultBLOBBlockSize;
};

// Where a due list's definitions come from (TVOZAdvFieldDefs::SetDue).
class TVOZAdvFieldDefsFiller {
public:
    // Fills List, empty and due no more, with the definitions it is due to
    // hold; the same ones at every call.
    virtual void FillAdvFieldDefs(TVOZAdvFieldDefs& List) = 0;

protected:
    ~TVOZAdvFieldDefsFiller() = default;
};

// The list counts its changes: every change to it or to one of its
// definitions moves ChangeCount(), which never comes back to a value it had,
// so that what was made from the list can be checked by the counter alone.
class TVOZAdvFieldDefs {
public:
    TVOZAdvFieldDefs() = default;
    TVOZAdvFieldDefs(const TVOZAdvFieldDefs&) = delete;
    TVOZAdvFieldDefs& operator=(const TVOZAdvFieldDefs&) = delete;

    int32_t Count() const { Settle(); return static_cast<int32_t>(FItems.size()); }
    // Positions outside the list raise rtl::ERangeError.
    TVOZAdvFieldDef& Items(int32_t Index) const;
    TVOZAdvFieldDef& operator[](int32_t Index) const { return Items(Index); }
    // Frees the definition at Index and stores Value there.
    void SetItems(int32_t Index, std::unique_ptr<TVOZAdvFieldDef> Value);

    // A new definition with the initial values, appended.
    TVOZAdvFieldDef& AddFieldDef();
    TVOZAdvFieldDef& Add(const std::string& Name, TVOZAdvancedFieldType DataType, int32_t Size = 0,
                         bool Required = false, TCompressionAlgorithm BLOBCompressionAlgorithm = caNone,
                         uint8_t BLOBCompressionMode = 0);
    // Removes the first definition of that name, compared ignoring case
    // (code page letters included); 30349 when none.
    void DeleteFieldDef(const std::string& FieldName);
    // The first definition of that name, compared ignoring the case of the
    // ASCII letters only; nullptr when none.
    TVOZAdvFieldDef* Find(const std::string& Name) const;
    void Clear() noexcept;
    // Room for Count definitions in all (a list filled in one go).
    void Reserve(int32_t Count) { FItems.reserve(static_cast<size_t>(Count)); }
    void Assign(const TVOZAdvFieldDefs& Source);
    // Trades definitions with another list; the lists stay where they are.
    // A due list's definitions are made first.
    void SwapItems(TVOZAdvFieldDefs& Other);
    // Due: the definitions the list holds are known but not made yet:
    // Filler makes them at the first look at the list or change to it (an
    // open converts its cursor's columns into lists few callers ever read);
    // a list cleared or assigned first is due no more, and nothing is made.
    // Filler gives the same definitions whenever it is called and lives
    // while the list is due (nullptr: not due). Falling due is a change.
    void SetDue(TVOZAdvFieldDefsFiller* Filler) noexcept {
        LDue = Filler;
        NoteChange();
    }
    bool Due() const noexcept { return LDue != nullptr; }

    // Moved by every change to the list or to one of its definitions.
    uint64_t ChangeCount() const noexcept { return FChangeCount; }
    void NoteChange() noexcept { ++FChangeCount; }

private:
    // The definition is the list's from now on.
    TVOZAdvFieldDef& Adopt(TVOZAdvFieldDef& Def) noexcept;
    // Makes the definitions of a due list.
    void Settle() const {
        if (__builtin_expect(LDue != nullptr, false)) const_cast<TVOZAdvFieldDefs*>(this)->MakeDue();
    }
    void MakeDue();

    std::vector<std::unique_ptr<TVOZAdvFieldDef>> FItems;
    uint64_t FChangeCount = 0;
    TVOZAdvFieldDefsFiller* LDue = nullptr;
};

inline void TVOZAdvFieldDef::Touch() noexcept {
    if (LOwner) LOwner->NoteChange();
}

// ---------------------------------------------------------------------------
// One index.

class TVOZAdvIndexDef {
public:
    const std::string& Name() const { return FName; }
    void SetName(const std::string& v) { FName = v; }
    // Column names separated by ";" (a "," is accepted as well).
    const std::string& Fields() const { return FFields; }
    void SetFields(const std::string& v) { FFields = v; }
    const std::string& DescFields() const { return FDescFields; }
    void SetDescFields(const std::string& v) { FDescFields = v; }
    const std::string& CaseInsFields() const { return FCaseInsFields; }
    void SetCaseInsFields(const std::string& v) { FCaseInsFields = v; }
    // ixDescending / ixCaseInsensitive apply to every column while the
    // matching list is empty.
    db::TIndexOptions Options() const { return FOptions; }
    void SetOptions(db::TIndexOptions v) { FOptions = v; }
    // Per column, separated by ";", the leading characters or bytes that go
    // into the key; an empty item means 20.
    const std::string& MaxIndexedSizes() const { return FMaxIndexedSizes; }
    void SetMaxIndexedSizes(const std::string& v) { FMaxIndexedSizes = v; }
    // Made by the SQL engine for one statement or session.
    bool Temporary() const { return FTemporary; }
    void SetTemporary(bool v) { FTemporary = v; }

    void Assign(const TVOZAdvIndexDef& Source);

private:
    std::string FName, FFields, FDescFields, FCaseInsFields, FMaxIndexedSizes;
    db::TIndexOptions FOptions = 0;
    bool FTemporary = false;
};

class TVOZAdvIndexDefs;

// Where a due list's definitions come from (TVOZAdvIndexDefs::SetDue).
class TVOZAdvIndexDefsFiller {
public:
    // Fills List, empty and due no more, with the definitions it is due to
    // hold; the same ones at every call.
    virtual void FillAdvIndexDefs(TVOZAdvIndexDefs& List) = 0;

protected:
    ~TVOZAdvIndexDefsFiller() = default;
};

class TVOZAdvIndexDefs {
public:
    // DataSet: the data set the list belongs to, or nil.
    explicit TVOZAdvIndexDefs(db::TDataSet* DataSet = nullptr) : LDataSet(DataSet) {}
    TVOZAdvIndexDefs(const TVOZAdvIndexDefs&) = delete;
    TVOZAdvIndexDefs& operator=(const TVOZAdvIndexDefs&) = delete;

    db::TDataSet* DataSet() const { return LDataSet; }
    // What Update asks of the owning data set (its UpdateIndexDefs); the
    // data set installs it.
    void SetUpdater(std::function<void()> Updater) { FUpdater = std::move(Updater); }

    int32_t Count() const { Settle(); return static_cast<int32_t>(FItems.size()); }
    TVOZAdvIndexDef& Items(int32_t Index) const;
    TVOZAdvIndexDef& operator[](int32_t Index) const { return Items(Index); }
    void SetItems(int32_t Index, std::unique_ptr<TVOZAdvIndexDef> Value);
    // Due: the definitions the list holds are known but not made yet, as
    // for the framework's list (db::TIndexDefs::SetDue): Filler makes them
    // at the first look or change; a list cleared or assigned first is due
    // no more. Filler lives while the list is due (nullptr: not due).
    void SetDue(TVOZAdvIndexDefsFiller* Filler) noexcept { LDue = Filler; }
    bool Due() const noexcept { return LDue != nullptr; }

    TVOZAdvIndexDef& AddIndexDef();
    TVOZAdvIndexDef& Add(const std::string& Name, const std::string& Fields, db::TIndexOptions Options = 0,
                         bool Temporary = false, const std::string& DescFields = "",
                         const std::string& CaseInsFields = "", const std::string& MaxIndexedSizes = "");
    // Removes the first definition of that name, ignoring case; 20190 when
    // none.
    void DeleteIndexDef(const std::string& IndexName);
    // The first definition of that name, ignoring case; nullptr when none.
    TVOZAdvIndexDef* Find(const std::string& Name) const;
    void Clear() {
        LDue = nullptr;
        FItems.clear();
    }
    // Copies of Source's definitions in order; with SkipTemporaryIndexes
    // those whose Temporary flag is set are left out. The flag alone
    // decides: a permanent index keeps its place whatever its name says, so
    // a rebuild never loses one (a primary key named "..._TEMPORARY_..."
    // included).
    void Assign(const TVOZAdvIndexDefs& Source, bool SkipTemporaryIndexes = false);
    // Asks the owning data set, when there is one, to update its index
    // definitions.
    void Update();

private:
    // Makes the definitions of a due list.
    void Settle() const {
        if (__builtin_expect(LDue != nullptr, false)) const_cast<TVOZAdvIndexDefs*>(this)->MakeDue();
    }
    void MakeDue();

    db::TDataSet* LDataSet;
    std::function<void()> FUpdater;
    std::vector<std::unique_ptr<TVOZAdvIndexDef>> FItems;
    TVOZAdvIndexDefsFiller* LDue = nullptr;
};

// ---------------------------------------------------------------------------
// Conversions.

// framework -> engine: name (cut to 255 characters), column type and size.
void ConvertFieldDefsToVOZFieldDefs(const db::TFieldDefs& FieldDefs, TVOZFieldDefs& VOZFieldDefs);
// framework -> advanced: name, column type, size, required.
void ConvertFieldDefsToAdvFieldDefs(const db::TFieldDefs& FieldDefs, TVOZAdvFieldDefs& AdvFieldDefs);
// advanced -> framework: name, framework type, size, required.
void ConvertAdvFieldDefsToFieldDefs(const TVOZAdvFieldDefs& AdvFieldDefs, db::TFieldDefs& FieldDefs);
// advanced -> engine fields and constraints: NOT NULL and CHECK unless
// IsTemporary, and the PRIMARY KEY / UNIQUE constraint of every primary or
// unique index in VOZIndexDefs (so convert the indexes first).
void ConvertAdvFieldDefsToVOZFieldDefs(const TVOZAdvFieldDefs& AdvFieldDefs, TVOZFieldDefs& VOZFieldDefs,
                                       const TVOZIndexDefs& VOZIndexDefs, TVOZConstraintDefs& VOZConstraintDefs,
                                       bool IsTemporary);
// engine -> advanced, per visible definition; NOT NULL and CHECK
// constraints are found by their column's object id (30032 / 30031 when no
// field has it, 30039 for a foreign key).
void ConvertVOZFieldDefsToAdvFieldDefs(const TVOZFieldDefs& VisibleFieldDefs, const TVOZFieldDefs& AllFieldDefs,
                                       const TVOZConstraintDefs& ConstraintDefs, TVOZAdvFieldDefs& AdvFieldDefs);
// Whether that conversion succeeds with these lists (it raises otherwise),
// without making anything.
bool VOZFieldDefsConvertToAdvFieldDefs(const TVOZFieldDefs& AllFieldDefs, const TVOZConstraintDefs& ConstraintDefs);
// engine -> framework; NOT NULL makes a field required unless it is an
// auto-increment field.
void ConvertVOZFieldDefsToFieldDefs(const TVOZFieldDefs& FieldDefs, const TVOZConstraintDefs& ConstraintDefs,
                                    db::TFieldDefs& TargetFieldDefs);

void ConvertIndexDefsToAdvIndexDefs(const db::TIndexDefs& IndexDefs, TVOZAdvIndexDefs& AdvIndexDefs);
void ConvertAdvIndexDefsToIndexDefs(const TVOZAdvIndexDefs& AdvIndexDefs, db::TIndexDefs& IndexDefs);
void ConvertAdvIndexDefToVOZIndexDef(const TVOZAdvIndexDef& AdvIndexDef, TVOZIndexDef& VOZIndexDef,
                                     const db::TFieldDefs& FieldDefs);
void ConvertAdvIndexDefsToVOZIndexDefs(const TVOZAdvIndexDefs& AdvIndexDefs, TVOZIndexDefs& VOZIndexDefs,
                                       const db::TFieldDefs& FieldDefs);
void ConvertVOZIndexDefToAdvIndexDef(const TVOZIndexDef& VOZIndexDef, TVOZAdvIndexDef& AdvIndexDef);
void ConvertVOZIndexDefsToAdvIndexDefs(const TVOZIndexDefs& VOZIndexDefs, TVOZAdvIndexDefs& AdvIndexDefs);

// An engine index from its parts: 20048 for an empty name, 20049 for an
// empty field list, 20050 for a field FieldDefs does not have; a size that
// is not a number raises rtl::EConvertError.
void FillVOZIndexDef(TVOZIndexDef& VOZIndexDef, const std::string& Name, const std::string& Fields,
                     db::TIndexOptions Options, bool Temporary, const std::string& DescFields,
                     const std::string& CaseInsFields, const std::string& MaxIndexedSizes,
                     const db::TFieldDefs& FieldDefs);

// AddConstraintForIndex (engine index -> engine constraint) is the storage
// engine's own, in VOZDefinitions.h.

// Text split at ";" (every "," counts as one), blanks trimmed from each
// item, empty items kept. A nil List is left alone.
void GetNamesList(std::vector<std::string>* List, const std::string& Text);
// Whether a framework definition has that name (ignoring case).
bool FindFieldInFieldDefs(const db::TFieldDefs& FieldDefs, const std::string& Name);
TCompressionAlgorithm ConvertVOZCompressionAlgorithmToCompressionAlgorithm(TVOZCompressionAlgorithm Algorithm);

}  // namespace voz
