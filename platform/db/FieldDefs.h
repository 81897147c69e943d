// Field definitions: what a data set's cursor says about its columns
// (name, type, size, required), before any field object exists. The data
// set fills them in InitFieldDefs; Update() asks it to when they are out of
// date.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Component.h"
#include "platform/db/FieldType.h"

namespace db {

enum TFieldAttribute : uint8_t {
    faHiddenCol = 1, faReadonly = 2, faRequired = 4, faLink = 8, faUnNamed = 16, faFixed = 32
};
using TFieldAttributes = uint8_t;

class TFieldDefs;

class TFieldDef {
public:
    TFieldDef(TFieldDefs& Owner, std::string Name, TFieldType DataType, int32_t Size, bool Required);

    const std::string& Name() const { return FName; }
    void SetName(std::string Value);
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType Value) { FDataType = Value; Touch(); }
    int32_t Size() const { return FSize; }
    void SetSize(int32_t Value) { FSize = Value; Touch(); }
    int32_t Precision() const { return FPrecision; }
    void SetPrecision(int32_t Value) { FPrecision = Value; Touch(); }
    TFieldAttributes Attributes() const { return FAttributes; }
    void SetAttributes(TFieldAttributes Value) { FAttributes = Value; Touch(); }
    bool Required() const { return (FAttributes & faRequired) != 0; }
    void SetRequired(bool Value);
    bool InternalCalcField() const { return FInternalCalcField; }
    void SetInternalCalcField(bool Value) { FInternalCalcField = Value; Touch(); }
    // The 1-based number of the column: its position in the list + 1.
    int32_t FieldNo() const;

private:
    friend class TFieldDefs;
    // Moves the owner's change counter.
    void Touch() noexcept;

    TFieldDefs& LOwner;
    std::string FName;
    TFieldType FDataType;
    int32_t FSize;
    int32_t FPrecision = 0;
    TFieldAttributes FAttributes = 0;
    bool FInternalCalcField = false;
};

// The list counts its changes: every change to it or to one of its
// definitions moves ChangeCount(), which never comes back to a value it had,
// so that what was made from the list can be checked by the counter alone.
class TFieldDefs {
public:
    // Owner names the errors; Updater is called by Update() while the
    // list is out of date (the data set's InitFieldDefs).
    explicit TFieldDefs(const TComponent* Owner = nullptr) : LOwner(Owner) {}
    TFieldDefs(const TFieldDefs&) = delete;
    TFieldDefs& operator=(const TFieldDefs&) = delete;

    void SetUpdater(std::function<void()> Updater) { FUpdater = std::move(Updater); }
    const TComponent* Owner() const { return LOwner; }

    // Raises "Duplicate field name '%s'" for a name the list has.
    TFieldDef& Add(const std::string& Name, TFieldType DataType, int32_t Size = 0, bool Required = false);
    TFieldDef& AddFieldDef();  // an unnamed definition of unknown type
    void Delete(int32_t Index);
    void Clear();
    void Assign(const TFieldDefs& Source);
    // Room for Count definitions in all (a list filled in one go).
    void Reserve(int32_t Count) { FItems.reserve(static_cast<size_t>(Count)); }

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TFieldDef& Items(int32_t Index) const;
    TFieldDef& operator[](int32_t Index) const { return Items(Index); }
    // The definition at an index known to be in range (asserted).
    const TFieldDef& At(size_t Index) const noexcept {
        assert(Index < FItems.size());
        return *FItems[Index];
    }
    int32_t IndexOf(const std::string& Name) const;  // -1 when absent; case ignored
    TFieldDef* FindDef(const std::string& Name) const { int32_t i = IndexOf(Name); return i < 0 ? nullptr : FItems[i].get(); }
    TFieldDef& Find(const std::string& Name) const;  // "Field '%s' not found"

    bool Updated() const { return FUpdated; }
    void SetUpdated(bool Value) { FUpdated = Value; }
    // Rebuilds the list through the updater unless it is up to date.
    void Update();

    // Moved by every change to the list or to one of its definitions.
    uint64_t ChangeCount() const noexcept { return FChangeCount; }
    void NoteChange() noexcept { ++FChangeCount; }

private:
    friend class TFieldDef;
    const TComponent* LOwner;
    std::function<void()> FUpdater;
    std::vector<std::unique_ptr<TFieldDef>> FItems;
    bool FUpdated = false;
    uint64_t FChangeCount = 0;
};

inline void TFieldDef::Touch() noexcept { LOwner.NoteChange(); }

}  // namespace db
