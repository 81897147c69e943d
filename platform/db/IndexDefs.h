// Index definitions: the orders a data set's table offers, by name and by
// field list. FindIndexForFields picks the index for a field list: the one
// whose fields are exactly the list (case ignored), else the first whose
// fields begin with it; descending and expression indexes never qualify.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Component.h"

namespace db {

enum TIndexOption : uint8_t {
    ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8, ixExpression = 16, ixNonMaintained = 32
};
using TIndexOptions = uint8_t;

class TIndexDefs;

// Where a due list's definitions come from (TIndexDefs::SetDue).
class TIndexDefsFiller {
public:
    // Fills List, empty and due no more, with the definitions it is due to
    // hold; the same ones at every call.
    virtual void FillIndexDefs(TIndexDefs& List) = 0;

protected:
    ~TIndexDefsFiller() = default;
};

class TIndexDef {
public:
    TIndexDef(TIndexDefs& Owner, std::string Name, std::string Fields, TIndexOptions Options);

    const std::string& Name() const { return FName; }
    void SetName(std::string Value);
    // Field names separated by semicolons.
    const std::string& Fields() const { return FFields; }
    void SetFields(std::string Value) { FFields = std::move(Value); }
    TIndexOptions Options() const { return FOptions; }
    void SetOptions(TIndexOptions Value) { FOptions = Value; }
    const std::string& DescFields() const { return FDescFields; }
    void SetDescFields(std::string Value) { FDescFields = std::move(Value); }
    const std::string& CaseInsFields() const { return FCaseInsFields; }
    void SetCaseInsFields(std::string Value) { FCaseInsFields = std::move(Value); }
    const std::string& Expression() const { return FExpression; }
    void SetExpression(std::string Value) { FExpression = std::move(Value); }
    const std::string& Source() const { return FSource; }
    void SetSource(std::string Value) { FSource = std::move(Value); }
    int32_t GroupingLevel() const { return FGroupingLevel; }
    void SetGroupingLevel(int32_t Value) { FGroupingLevel = Value; }
    // The expression of an expression index, else the field list.
    const std::string& FieldExpression() const { return (FOptions & ixExpression) ? FExpression : FFields; }

    void Assign(const TIndexDef& Source);

private:
    TIndexDefs& LOwner;
    std::string FName, FFields, FDescFields, FCaseInsFields, FExpression, FSource;
    TIndexOptions FOptions;
    int32_t FGroupingLevel = 0;
};

class TIndexDefs {
public:
    explicit TIndexDefs(const TComponent* Owner = nullptr) : LOwner(Owner) {}
    TIndexDefs(const TIndexDefs&) = delete;
    TIndexDefs& operator=(const TIndexDefs&) = delete;

    void SetUpdater(std::function<void()> Updater) { FUpdater = std::move(Updater); }
    const TComponent* Owner() const { return LOwner; }

    // Raises "Duplicate index name '%s'" for a name the list has.
    TIndexDef& Add(const std::string& Name, const std::string& Fields, TIndexOptions Options);
    TIndexDef& AddIndexDef();
    // Due: the definitions the list holds are known but not made yet.
    // Filler makes them at the first look at the list or change to it (an
    // open reads its table's definitions, and few callers ever ask for
    // them); a list that is cleared or assigned first is due no more,
    // and nothing is made. Filler gives the same definitions whenever it
    // is called and lives while the list is due (nullptr: not due).
    void SetDue(TIndexDefsFiller* Filler) noexcept { LDue = Filler; }
    bool Due() const noexcept { return LDue != nullptr; }
    void Delete(int32_t Index);
    void Clear();
    void Assign(const TIndexDefs& Source);

    int32_t Count() const { Settle(); return static_cast<int32_t>(FItems.size()); }
    TIndexDef& Items(int32_t Index) const;
    TIndexDef& operator[](int32_t Index) const { return Items(Index); }
    int32_t IndexOf(const std::string& Name) const;  // -1 when absent; case ignored
    TIndexDef& Find(const std::string& Name) const;  // "Index '%s' not found"

    // The index for a field list (see the top of this file), nullptr when
    // none fits; CaseInsensitive admits only case-insensitive indexes.
    TIndexDef* GetIndexForFields(const std::string& Fields, bool CaseInsensitive);
    // The same; none raises "No index for fields '%s'".
    TIndexDef& FindIndexForFields(const std::string& Fields);

    bool Updated() const { return FUpdated; }
    void SetUpdated(bool Value) { FUpdated = Value; }
    void Update();

private:
    // Makes the definitions of a due list.
    void Settle() const {
        if (__builtin_expect(LDue != nullptr, false)) const_cast<TIndexDefs*>(this)->MakeDue();
    }
    void MakeDue();

    const TComponent* LOwner;
    std::function<void()> FUpdater;
    std::vector<std::unique_ptr<TIndexDef>> FItems;
    bool FUpdated = false;
    TIndexDefsFiller* LDue = nullptr;
};

}  // namespace db
