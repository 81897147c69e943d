// TVOZTable: what a provider asks of a table beyond its name and key
// fields: its index definitions, the order it shows, and a range set from
// parameters.
#include <memory>
#include <string>

#include "engine/components/table/VOZTable.h"
#include "platform/db/DBError.h"
#include "platform/db/DBUtils.h"

namespace voz {

namespace {

// A copy of Index alone in a new list.
std::unique_ptr<db::TIndexDefs> CopyAlone(const db::TIndexDef& Index) {
    auto list = std::make_unique<db::TIndexDefs>();
    list->AddIndexDef().Assign(Index);
    return list;
}

}  // namespace

std::unique_ptr<db::TIndexDefs> TVOZTable::PSGetIndexDefs(db::TIndexOptions Types) {
    UpdateIndexDefs();
    auto list = std::make_unique<db::TIndexDefs>();
    for (int32_t i = 0; i < FIndexDefs.Count(); ++i) {
        const db::TIndexDef& index = FIndexDefs[i];
        if (Types == 0 || (index.Options() & Types) != 0) list->AddIndexDef().Assign(index);
    }
    return list;
}

std::unique_ptr<db::TIndexDefs> TVOZTable::PSGetDefaultOrder() {
    UpdateIndexDefs();
    const auto hasAllFields = [&](const db::TIndexDef& Index) {
        for (const std::string& name : db::SplitFieldNames(Index.Fields()))
            if (!FindField(name)) return false;
        return true;
    };
    const db::TIndexDef* current = nullptr;
    try {
        if (!IndexName().empty())
            current = &FIndexDefs.Find(IndexName());
        else if (!IndexFieldNames().empty())
            current = &FIndexDefs.FindIndexForFields(IndexFieldNames());
    } catch (const db::EDatabaseError&) {
        current = nullptr;  // an order the table no longer has
    }
    if (current && hasAllFields(*current)) return CopyAlone(*current);
    for (db::TIndexOption wanted : {db::ixPrimary, db::ixUnique})
        for (int32_t i = 0; i < FIndexDefs.Count(); ++i)
            if ((FIndexDefs[i].Options() & wanted) && hasAllFields(FIndexDefs[i])) return CopyAlone(FIndexDefs[i]);
    return nullptr;
}

void TVOZTable::PSSetParams(const db::TParams& Params) {
    if (Params.Count() == 0) {
        if (Active()) CancelRange();
        return;
    }
    const auto assign = [&] {
        for (int32_t i = 0; i < Params.Count(); ++i) {
            const db::TParam& param = Params[i];
            db::TField* field = param.Name().empty() ? IndexFields(i) : &FieldByName(param.Name());
            field->SetValue(param.Value());
        }
    };
    Open();
    SetRangeStart();
    assign();
    SetRangeEnd();
    assign();
    ApplyRange();
}

}  // namespace voz
