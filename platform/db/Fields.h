// The field list of a data set, in field order, found by name ignoring case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace db {

class TDataSet;
class TField;

class TFields {
public:
    explicit TFields(TDataSet* Owner) : LDataSet(Owner) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    int32_t Count() const { return static_cast<int32_t>(FList.size()); }
    // "Field index out of range" outside 0 .. Count - 1. Inline: a scan
    // reads its fields by number at every row.
    TField& operator[](int32_t Index) const {
        if (static_cast<uint32_t>(Index) >= FList.size()) [[unlikely]]
            IndexError();
        return *FList[static_cast<size_t>(Index)];
    }
    TField* FindField(const std::string& Name) const;   // nullptr when absent
    TField& FieldByName(const std::string& Name) const;  // "Field '%s' not found"
    TField* FieldByNumber(int32_t FieldNo) const;        // nullptr when absent
    int32_t IndexOf(const TField* Field) const;          // -1 when absent

private:
    friend class TDataSet;
    [[noreturn, gnu::cold]] void IndexError() const;
    TDataSet* LDataSet;
    std::vector<TField*> FList;
};

}  // namespace db
