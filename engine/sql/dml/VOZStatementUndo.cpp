#include "engine/sql/dml/VOZStatementUndo.h"

#include "engine/components/table/VOZTable.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/db/Field.h"

namespace voz {

void TVOZStatementUndo::NoteInserted() {
    FSteps.push_back({FTable.BookmarkOfRecord(FTable.Handle()->CurrentRecordID), {}, {}});
}

void TVOZStatementUndo::NoteBeforeEdit(const std::vector<db::TField*>& Fields) {
    TStep step{FTable.GetBookmark(), Fields, {}};
    step.Before.reserve(Fields.size());
    for (const db::TField* field : Fields) step.Before.push_back(field->AsVariant());
    FSteps.push_back(std::move(step));
}

void TVOZStatementUndo::Undo() {
    // A row inserted aside leaves the data set's buffers behind its cursor.
    FTable.CatchUpUnobserved();
    while (!FSteps.empty()) {
        const TStep& step = FSteps.back();
        FTable.GotoBookmark(step.Row);
        if (step.Fields.empty()) {
            FTable.Delete();
        } else {
            FTable.Edit();
            try {
                for (size_t i = 0; i < step.Fields.size(); ++i) step.Fields[i]->SetAsVariant(step.Before[i]);
                FTable.Post();
            } catch (...) {
                FTable.Cancel();
                throw;
            }
        }
        FSteps.pop_back();
    }
}

}  // namespace voz
