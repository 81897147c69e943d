/*
 * Records each row change one statement makes as a step, and when the statement fails, replays the
 * inverse of every step, last first. A newly inserted row is kept as a bookmark, an edit as its
 * field pointers with their former values, and a delete as the data-field numbers with their
 * values. The Note calls come around each change, and Withdraw drops the last step when its change
 * never reached the row. TakeBack runs inside the failure's catch block, readies the table, undoes
 * all steps, and on a second failure joins both messages in 20016.
 */
#include "engine/sql/dml/VOZStatementUndo.h"

#include <cassert>
#include <exception>
#include <string>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/db/Field.h"

namespace voz {

namespace {

// The message of Failure.
std::string MessageOf(const std::exception_ptr& Failure) {
    // Rethrowing is the only way to reach the object an exception_ptr holds, so Failure must be
    // non-null. A std::exception yields its what() text, and anything else yields a fixed text.
    try {
        std::rethrow_exception(Failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

void TVOZStatementUndo::NoteInserted() {
    // The bookmark is built from the cursor's current record ID, where the post leaves the new
    // row.
    FSteps.push_back({TKind::Inserted, FTable.BookmarkOfRecord(FTable.Handle()->CurrentRecordID), {}, {}, {}});
}

void TVOZStatementUndo::NoteBeforeEdit(const std::vector<db::TField*>& Fields) {
    // The field pointers are kept and written back at undo time, so they must stay valid until the
    // undo; Before[i] pairs with Fields[i].
    TStep step{TKind::Edited, FTable.GetBookmark(), Fields, {}, {}};
    step.Before.reserve(Fields.size());
    for (const db::TField* field : Fields) step.Before.push_back(field->AsVariant());
    FSteps.push_back(std::move(step));
}

void TVOZStatementUndo::NoteBeforeDelete(const TVOZTable& From) {
    // There is no bookmark because the row will be gone. It comes back through Insert, matched by
    // field number, so the deleting component may differ from FTable.
    TStep step{TKind::Deleted, {}, {}, {}, {}};
    for (int32_t i = 0; i < From.FieldCount(); ++i) {
        const db::TField& field = From.Fields()[i];
        // Only data fields are kept, so numbering skips the rest: data fields 0 and 2 around a
        // calculated field 1 give FieldNos {0, 2}.
        if (field.FieldKind() != db::fkData) continue;
        step.FieldNos.push_back(i);
        step.Before.push_back(field.AsVariant());
    }
    FSteps.push_back(std::move(step));
}

void TVOZStatementUndo::Withdraw() {
    assert(!FSteps.empty());
    FSteps.pop_back();
}

void TVOZStatementUndo::UndoStep(const TStep& Step) {
    if (Step.Kind == TKind::Inserted) {
        FTable.GotoBookmark(Step.Row);
        FTable.Delete();
        return;
    }
    // An edit is undone in place at its bookmark, while a delete is undone by inserting a fresh
    // row.
    if (Step.Kind == TKind::Edited) {
        FTable.GotoBookmark(Step.Row);
        FTable.Edit();
    } else {
        FTable.Insert();
    }
    // If a value or the post fails, Cancel drops the half-written row so the table is browsing
    // again before the error moves on.
    try {
        if (Step.Kind == TKind::Edited) {
            for (size_t i = 0; i < Step.Fields.size(); ++i) Step.Fields[i]->SetAsVariant(Step.Before[i]);
        } else {
            for (size_t i = 0; i < Step.FieldNos.size(); ++i) {
                // Numbers taken from From are applied to FTable, so both must share one field
                // layout.
                assert(Step.FieldNos[i] < FTable.FieldCount());
                FTable.Fields()[Step.FieldNos[i]].SetAsVariant(Step.Before[i]);
            }
        }
        FTable.Post();
    } catch (...) {
        FTable.Cancel();
        throw;
    }
}

void TVOZStatementUndo::Undo() {
    if (FSteps.empty()) return;
    // A row inserted aside leaves the data set's buffers behind its cursor.
    FTable.CatchUpUnobserved();
    // A step is popped only after it succeeds, so on a throw the failing step and every earlier
    // one remain in FSteps.
    while (!FSteps.empty()) {
        UndoStep(FSteps.back());
        FSteps.pop_back();
    }
}

void TVOZStatementUndo::TakeBack(const std::function<void()>& Ready) {
    // current_exception returns the exception being handled, which is why this must run inside a
    // catch block.
    const std::exception_ptr failure = std::current_exception();
    assert(failure && "TakeBack outside the handler of the statement's failure");
    if (FSteps.empty()) return;
    try {
        if (Ready) Ready();
        Undo();
    } catch (...) {
        // The steps left are changes that stay; the statement's own error
        // comes first, the undo's after it.
        FSteps.clear();
        // Here current_exception is the undo's own failure, while failure still holds the
        // statement's.
        throw EVOZException::Fmt(err::E20016, rtl::UTF8Text{MessageOf(failure)}, FTable.TableName(),
                                 rtl::UTF8Text{MessageOf(std::current_exception())});
    }
}

}  // namespace voz
