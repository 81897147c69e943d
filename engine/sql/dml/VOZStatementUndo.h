// What one data change statement did to a table so far, so that a
// statement refused part-way (a duplicate key on its third row) takes back
// the rows it already wrote and leaves the table as it found it: a
// statement is all or nothing, inside a transaction as well, where the
// transaction's own earlier work stays. The engine keeps a session's
// changes per transaction, not per statement, so the statement's changes
// are undone by their inverse: its new rows deleted, its changed rows given
// their former values, last change first (each step then meets the table
// as it was when that change was made, so a unique key holds at every
// step).
#pragma once

#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/db/DBVariants.h"

namespace db {
class TField;
}

namespace voz {

class TVOZTable;

class TVOZStatementUndo {
public:
    explicit TVOZStatementUndo(TVOZTable& Table) : FTable(Table) {}
    TVOZStatementUndo(const TVOZStatementUndo&) = delete;
    TVOZStatementUndo& operator=(const TVOZStatementUndo&) = delete;

    // After a new row's post: the table's cursor stands on that row.
    void NoteInserted();
    // Before the current row's edit: the values Fields hold now.
    void NoteBeforeEdit(const std::vector<db::TField*>& Fields);
    // Takes back every noted change, the last first; the table must be
    // browsing (the failed row cancelled).
    void Undo();

private:
    struct TStep {
        db::TBookmark Row;
        std::vector<db::TField*> Fields;  // empty: the row was inserted
        std::vector<db::Variant> Before;
    };
    TVOZTable& FTable;
    std::vector<TStep> FSteps;
};

}  // namespace voz
