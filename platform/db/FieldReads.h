// The field reads a scan makes at every row (a typed read of a field of
// the active record), inline where the data set's declaration is seen:
// the same steps as TField::GetData, without the call of their own.
#pragma once

#include <string_view>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace db {

inline bool TField::ReadData(void* Buffer) const {
    // A value under validation, or a field without a data set (which
    // raises), the long way.
    if (FValidating || LDataSet == nullptr) [[unlikely]]
        return GetData(Buffer);
    return LDataSet->GetFieldData(const_cast<TField*>(this), Buffer);
}

inline bool TField::ReadText(std::string_view& Text) const {
    // A value under validation is the one in its buffer, read by GetData.
    if (FValidating || LDataSet == nullptr) return false;
    return LDataSet->GetFieldText(const_cast<TField*>(this), Text);
}

}  // namespace db
