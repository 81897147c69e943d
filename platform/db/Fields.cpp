/*
 * Looks up a data set's fields by name, number or pointer, scanning the list of fields it does not
 * own; its errors name the owning data set.
 */
#include "platform/db/Fields.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/DBUtils.h"
#include "platform/db/DataSet.h"

namespace db {

void TFields::IndexError() const { DatabaseError(SFieldIndexError, LDataSet); }

TField* TFields::FindField(const std::string& Name) const {
    for (TField* f : FList)
        if (SameText(f->FieldName(), Name)) return f;
    return nullptr;
}

TField& TFields::FieldByName(const std::string& Name) const {
    TField* f = FindField(Name);
    if (f == nullptr) DatabaseErrorFmt(SFieldNotFound, LDataSet, Name);
    return *f;
}

TField* TFields::FieldByNumber(int32_t FieldNo) const {
    for (TField* f : FList)
        if (f->FieldNo() == FieldNo) return f;
    return nullptr;
}

int32_t TFields::IndexOf(const TField* Field) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (FList[i] == Field) return i;
    return -1;
}

}  // namespace db
