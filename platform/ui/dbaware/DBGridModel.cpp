/*
 * Implements the grid model. A callback data link routes the data set's notifications to Reload,
 * DataSetChanged, SyncCurrent and RefreshRow, which maintain FRows, a snapshot of each record's
 * field values and column texts keyed by bookmark. Reload rebuilds everything by walking the
 * records. It then either splices in a row for a record being inserted or locates the active
 * record's row by bookmark. FCurrentRow and FInsertRow are indexes into FRows and go back to -1 on
 * every reload. Moves and edits from the view go through GotoRow and setData; the rows are updated
 * by the notifications the data set then sends.
 */
#include <algorithm>

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/ui/base/Application.h"
#include "platform/ui/dbaware/DBControl.h"
#include "platform/ui/dbaware/DBGrid.h"
#include "platform/ui/dbaware/DBLinks.h"

namespace ui {

// Looks the field up by name in the active data set and returns the cached value at the field's
// index. It returns NULL when the set is closed, the row is out of range, or the index is beyond
// the stored values.
db::Variant TDBGridRow::Value(const std::string& FieldName) const {
    const db::TDataSet* ds = FModel.ActiveDataSet();
    const db::TField* f = ds == nullptr ? nullptr : ds->FindField(FieldName);
    if (f == nullptr || FRow < 0 || FRow >= static_cast<int>(FModel.FRows.size())) return db::Variant::Null();
    const std::vector<db::Variant>& values = FModel.FRows[static_cast<size_t>(FRow)].Values;
    const int i = f->Index();
    return i >= 0 && i < static_cast<int>(values.size()) ? values[static_cast<size_t>(i)] : db::Variant::Null();
}

TDBGridModel::TDBGridModel(QObject* Parent) : QAbstractTableModel(Parent), FLink(std::make_unique<TCallbackDataLink>()) {
    // Two buffers at least: the records beside one being inserted tell
    // where it goes.
    FLink->SetBufferCount(2);
    FLink->OnActiveChanged = [this] { Reload(); };
    FLink->OnLayoutChanged = [this] { Reload(); };
    FLink->OnDataSetChanged = [this] { DataSetChanged(); };
    FLink->OnDataSetScrolled = [this](int32_t) { SyncCurrent(); };
    FLink->OnRecordChanged = [this](db::TField*) {
        // While a record is being inserted, its field edits belong to the insert row rather than
        // the current row.
        RefreshRow(FInsertRow >= 0 ? FInsertRow : FCurrentRow);
    };
}

TDBGridModel::~TDBGridModel() = default;

db::TDataSource* TDBGridModel::DataSource() const { return FLink->DataSource(); }

void TDBGridModel::SetDataSource(db::TDataSource* Value) {
    FLink->SetDataSource(Value);
    Reload();
}

void TDBGridModel::SetColumns(std::vector<TDBGridColumn> Value) {
    FColumns = std::move(Value);
    Reload();
}

db::TDataSet* TDBGridModel::ActiveDataSet() const { return FLink->Active() ? FLink->DataSet() : nullptr; }

db::TField* TDBGridModel::ColumnField(int Column) const {
    return Column >= 0 && Column < static_cast<int>(LColumnFields.size()) ? LColumnFields[static_cast<size_t>(Column)]
                                                                          : nullptr;
}

void TDBGridModel::ReadColumns() {
    db::TDataSet* ds = ActiveDataSet();
    FShown.clear();
    LColumnFields.clear();
    // Explicit columns are kept even when their field is not found; the column's field entry is
    // then nullptr, so its cells show empty text and flags never makes them editable.
    if (!FColumns.empty()) {
        FShown = FColumns;
        for (TDBGridColumn& c : FShown) {
            db::TField* f = ds == nullptr ? nullptr : ds->FindField(c.FieldName);
            if (c.Title.isEmpty()) c.Title = f != nullptr ? FromCp1256(f->DisplayName()) : FromCp1256(c.FieldName);
            LColumnFields.push_back(f);
        }
        return;
    }
    // Without an active data set there are no default columns, so a closed grid shows none.
    if (ds == nullptr) return;
    for (int32_t i = 0; i < ds->FieldCount(); ++i) {
        db::TField* f = &ds->Fields()[i];
        if (!f->Visible()) continue;
        FShown.push_back({f->FieldName(), FromCp1256(f->DisplayName()), -1});
        LColumnFields.push_back(f);
    }
}

TDBGridModel::Row TDBGridModel::LoadRow(const db::TBookmark& Bookmark) const {
    // Reads the record on show to field access: the active one, or the one
    // a walk visits.
    const db::TDataSet* ds = FLink->DataSet();
    Row row;
    row.Bookmark = Bookmark;
    // Values are stored in field order, so TDBGridRow::Value can find them by the field's index;
    // BLOB fields hold NULL.
    row.Values.reserve(static_cast<size_t>(ds->FieldCount()));
    for (int32_t i = 0; i < ds->FieldCount(); ++i) {
        const db::TField* f = &ds->Fields()[i];
        row.Values.push_back(f->IsBlob() ? db::Variant::Null() : f->AsVariant());
    }
    for (const db::TField* f : LColumnFields) row.Texts.push_back(FieldText(f));
    return row;
}

void TDBGridModel::Reload() {
    // A notification raised while the records are walked or the model is reset would call Reload
    // again; the flag turns that nested call into a no-op.
    if (FReloading) return;
    FReloading = true;
    beginResetModel();
    FRows.clear();
    FCurrentRow = -1;
    FInsertRow = -1;
    ReadColumns();
    db::TDataSet* ds = ActiveDataSet();
    if (ds != nullptr) {
        Guarded([&] {
            ds->ForEachRecord([&](const db::TBookmark& Bookmark) {
                FRows.push_back(LoadRow(Bookmark));
                return true;
            });
        });
    }
    endResetModel();
    FReloading = false;
    // The insert row is added only after endResetModel, with its own insert signals, rather than
    // inside the reset.
    if (ds != nullptr && ds->State() == db::dsInsert) AddInsertRow();
    else SyncCurrent();
}

void TDBGridModel::DataSetChanged() {
    db::TDataSet* ds = ActiveDataSet();
    if (ds == nullptr) return;
    switch (ds->State()) {
        case db::dsInsert:
            // The first notification in insert state adds the row; later ones only refresh it.
            if (FInsertRow < 0) AddInsertRow();
            else RefreshRow(FInsertRow);
            break;
        case db::dsEdit: RefreshRow(FCurrentRow); break;
        // Browse and every other state mean the set changed as a whole (post, cancel, delete,
        // refresh), so the snapshot is rebuilt.
        default: Reload(); break;
    }
}

int TDBGridModel::RowOfBookmark(const db::TBookmark& Bookmark) const {
    // The insert row's bookmark is empty, so an empty bookmark is never matched against it.
    if (Bookmark.empty()) return -1;
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Bookmark == Bookmark) return static_cast<int>(i);
    return -1;
}

// Switches the active buffer to read its bookmark and then switches back. For example, active
// buffer 1 with Offset -1 reads buffer 0, while Offset +1 with only two buffers gives -1.
int TDBGridModel::RowOfBuffered(int Offset) const {
    db::TDataSet* ds = ActiveDataSet();
    const int32_t active = ds->ActiveRecord();
    const int32_t other = active + Offset;
    if (other < 0 || other >= ds->BufferedRecordCount()) return -1;
    ds->SetActiveRecord(other);
    const db::TBookmark b = ds->GetBookmark();
    ds->SetActiveRecord(active);
    return RowOfBookmark(b);
}

void TDBGridModel::AddInsertRow() {
    // The new record goes after the buffered record before it (an insert
    // before the old active record, or an append after the last), else
    // before the one after it; in an empty data set it is the only row.
    int pos = static_cast<int>(FRows.size());
    // Example: with five rows, when the buffered record before the new one is at row 2, the new
    // row goes in at 3.
    if (const int before = RowOfBuffered(-1); before >= 0) pos = before + 1;
    else if (const int after = RowOfBuffered(1); after >= 0) pos = after;
    beginInsertRows(QModelIndex(), pos, pos);
    // The empty bookmark marks this row as the record being inserted; its values come from the
    // active record, which is the new one.
    FRows.insert(FRows.begin() + pos, LoadRow({}));
    endInsertRows();
    FInsertRow = pos;
    SyncCurrent();
}

void TDBGridModel::RefreshRow(int RowIndex) {
    if (RowIndex < 0 || RowIndex >= static_cast<int>(FRows.size()) || ActiveDataSet() == nullptr) return;
    Row& row = FRows[static_cast<size_t>(RowIndex)];
    row = LoadRow(row.Bookmark);
    emit dataChanged(index(RowIndex, 0), index(RowIndex, std::max(columnCount() - 1, 0)));
}

void TDBGridModel::SyncCurrent() {
    db::TDataSet* ds = ActiveDataSet();
    int row = -1;
    // In insert state the new record has no bookmark among the rows, so the current row is the
    // insert row; an empty data set has no current row.
    if (ds != nullptr && !ds->IsEmpty()) row = ds->State() == db::dsInsert ? FInsertRow : RowOfBookmark(ds->GetBookmark());
    const int old = FCurrentRow;
    FCurrentRow = row;
    // The current row may have a colour of its own.
    if (old != row) {
        // Both the old and the new row are repainted, because the BackgroundRole colour depends on
        // which row is current.
        for (const int r : {old, row})
            if (r >= 0 && r < static_cast<int>(FRows.size()))
                emit dataChanged(index(r, 0), index(r, std::max(columnCount() - 1, 0)));
    }
    if (OnCurrentRowChanged) OnCurrentRowChanged(row);
}

void TDBGridModel::GotoRow(int Target) {
    db::TDataSet* ds = ActiveDataSet();
    if (ds != nullptr && Target >= 0 && Target < static_cast<int>(FRows.size()) && Target != FCurrentRow) {
        // Copied before CheckBrowseMode, since posting may reload and rebuild FRows, so the
        // target's index must be found again by bookmark.
        const db::TBookmark bookmark = FRows[static_cast<size_t>(Target)].Bookmark;
        Guarded([&] {
            // A pending change is posted (or dropped when nothing changed)
            // before the move; the rows may be read again meanwhile.
            if (ds->State() != db::dsBrowse) ds->CheckBrowseMode();
            const int row = RowOfBookmark(bookmark);
            if (row < 0 || row == FCurrentRow) return;
            // The move is relative to the current row: for current row 2 and target 5, MoveBy(3).
            // Without a current row it jumps by bookmark.
            if (FCurrentRow >= 0) ds->MoveBy(row - FCurrentRow);
            else ds->GotoBookmark(bookmark);
        });
    }
    // Called even when nothing moved, so the view puts its selection back on the data set's actual
    // current row.
    if (OnCurrentRowChanged) OnCurrentRowChanged(FCurrentRow);
}

int TDBGridModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TDBGridModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FShown.size());
}

QVariant TDBGridModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= static_cast<int>(FRows.size())) return {};
    const Row& row = FRows[static_cast<size_t>(Index.row())];
    switch (Role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return Index.column() < row.Texts.size() ? row.Texts[Index.column()] : QString();
        case Qt::BackgroundRole: {
            if (!OnRowColor) return {};
            std::optional<QColor> colour;
            // A thrown handler leaves colour empty, and the row takes the default background.
            Guarded([&] { colour = OnRowColor(TDBGridRow(*this, Index.row(), Index.row() == FCurrentRow)); });
            return colour ? QVariant(*colour) : QVariant();
        }
        default: return {};
    }
}

QVariant TDBGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 &&
        Section < static_cast<int>(FShown.size()))
        return FShown[static_cast<size_t>(Section)].Title;
    return QAbstractTableModel::headerData(Section, Orientation, Role);
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& Index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(Index);
    const db::TField* field = ColumnField(Index.column());
    // A cell is editable only when the grid and the link both allow changes and the column's field
    // exists and can be modified.
    if (Index.isValid() && !FReadOnly && !FLink->ReadOnly() && field != nullptr && field->CanModify())
        f |= Qt::ItemIsEditable;
    return f;
}

bool TDBGridModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (Role != Qt::EditRole || !(flags(Index) & Qt::ItemIsEditable)) return false;
    // When the move is refused or fails, FCurrentRow stays where it was and the check below
    // rejects the edit.
    if (Index.row() != FCurrentRow) GotoRow(Index.row());
    db::TField* field = ColumnField(Index.column());
    if (Index.row() != FCurrentRow || field == nullptr) return false;
    // A data set that cannot go into edit state (no AutoEdit) takes nothing.
    bool refused = false;
    const bool ok = Guarded([&] {
        if (!FLink->Edit()) {
            refused = true;
            return;
        }
        // An empty text clears a non-text field to NULL, while a text field keeps an empty string.
        SetFieldText(*field, Value.toString());
    });
    return ok && !refused;
}

}  // namespace ui
