// What one data change statement did to a table so far, so that a
// statement refused part-way (a duplicate key on its third row, a row
// another user holds, a failed write) takes back the rows it already wrote
// and leaves the table as it found it: a statement is all or nothing,
// inside a transaction as well, where the transaction's own earlier work
// stays. The engine keeps a session's changes per transaction, not per
// statement, so the statement's changes are undone by their inverse: its
// new rows deleted, its changed rows given their former values, its deleted
// rows inserted again with every value they had, last change first (each
// step then meets the table as it was when that change was made, so a
// unique key holds at every step).
//
// The taking back can fail too (the file refuses the write that undoes a
// change): the user then gets the statement's own error inside 20016, which
// says that some of its changes stay.
#pragma once

#include <functional>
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
    // Before the delete of From's current row: the values of all its data
    // fields. From is a component on the same table (the rows may be
    // deleted through another component than the one that puts them back).
    void NoteBeforeDelete(const TVOZTable& From);
    // The change noted last was refused before it touched its row (another
    // user holds the row, or it changed since it was read): there is
    // nothing of it to take back. Putting such a row back would meet the
    // row itself (a duplicate key) or the other user's lock.
    void Withdraw();
    // Called in the handler of the statement's failure: takes back every
    // noted change, the last first. Where the taking back fails it throws
    // 20016, which carries the failure's message and names the table;
    // else the caller throws the failure again (or tries the statement
    // once more). Ready, run first, readies the table (opens it) where
    // needed. The table must be browsing (the failed row cancelled).
    void TakeBack(const std::function<void()>& Ready = {});

private:
    enum class TKind { Inserted, Edited, Deleted };
    struct TStep {
        TKind Kind;
        db::TBookmark Row;                // Inserted and Edited
        std::vector<db::TField*> Fields;  // Edited
        std::vector<int32_t> FieldNos;    // Deleted: the data fields' places
        std::vector<db::Variant> Before;
    };
    void Undo();
    void UndoStep(const TStep& Step);

    TVOZTable& FTable;
    std::vector<TStep> FSteps;
};

}  // namespace voz
