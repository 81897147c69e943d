// The data grid: a table model over a data source and the table view that
// shows it, right to left.
//
// The model holds a snapshot of the data set's records, read with
// ForEachRecord (which moves nothing and tells no one) whenever the data
// set changes as a whole: open, post, cancel, delete, refresh, a jump to
// the first or last record. A scroll only moves the current row; a change
// of a field refreshes the current row from the record buffer. A record
// being inserted shows as an extra row where it goes. The program's tables
// are small (contacts, groups, reminders); a data set of many thousands of
// rows would want a model that reads a window only.
//
// The current row is the data set's active record, both ways: moving the
// data set moves the view's current row, and choosing a row in the view
// moves the data set there (posting a pending edit first, as any move does).
// A cell edited in place goes into the field at once (the record enters
// edit state through the source's AutoEdit) and is posted by the next move
// or the navigator, as the framework posts a modified record.
//
// OnRowColor gives a row's background (nothing: the default); the row it
// is asked about tells its 1-based number, whether it is the current one,
// and the values of its fields.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QTableView>

#include "platform/db/DBTypes.h"
#include "platform/db/DBVariants.h"

namespace db {
class TDataSet;
class TDataSource;
class TField;
}  // namespace db

namespace ui {

class TCallbackDataLink;
class TDBGridModel;

struct TDBGridColumn {
    std::string FieldName;
    QString Title;   // empty: the field's display name
    int Width = -1;  // pixels; -1: the view's default
    // The column takes the width the others leave in the grid, so that a
    // grid narrower than the sum of the widths cuts no title at its far end
    // and a wider one shows no empty strip; Width is then not used.
    bool Fill = false;
};

class TDBGridRow {
public:
    int RecNo() const { return FRow + 1; }
    bool Selected() const { return FSelected; }
    // The row's value of a field of the data set (NULL for an unknown field
    // and for BLOB fields).
    db::Variant Value(const std::string& FieldName) const;

private:
    friend class TDBGridModel;
    TDBGridRow(const TDBGridModel& Model, int Row, bool Selected) : FModel(Model), FRow(Row), FSelected(Selected) {}
    const TDBGridModel& FModel;
    int FRow;
    bool FSelected;
};

using TRowColorEvent = std::function<std::optional<QColor>(const TDBGridRow& Row)>;

class TDBGridModel : public QAbstractTableModel {
public:
    explicit TDBGridModel(QObject* Parent = nullptr);
    ~TDBGridModel() override;

    db::TDataSource* DataSource() const;
    void SetDataSource(db::TDataSource* Value);
    // The columns shown; none: every visible field, titled by its display name.
    const std::vector<TDBGridColumn>& Columns() const { return FColumns; }
    void SetColumns(std::vector<TDBGridColumn> Value);
    // The columns in use (the default ones while no columns are set).
    const std::vector<TDBGridColumn>& ShownColumns() const { return FShown; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }

    // The row of the active record, -1 without one.
    int CurrentRow() const { return FCurrentRow; }
    // Makes a row's record the active one.
    void GotoRow(int Row);
    // The field of a column, nullptr while closed or unknown.
    db::TField* ColumnField(int Column) const;

    // Told of every change of the current row (-1: none), and after a
    // GotoRow whether or not the data set moved.
    std::function<void(int Row)> OnCurrentRowChanged;
    TRowColorEvent OnRowColor;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

private:
    friend class TDBGridRow;
    struct Row {
        db::TBookmark Bookmark;  // empty for a record being inserted
        std::vector<db::Variant> Values;  // by field index
        QStringList Texts;  // by column
    };
    db::TDataSet* ActiveDataSet() const;
    void ReadColumns();
    void Reload();
    Row LoadRow(const db::TBookmark& Bookmark) const;
    void RefreshRow(int Row);
    void DataSetChanged();
    void AddInsertRow();
    void SyncCurrent();
    int RowOfBookmark(const db::TBookmark& Bookmark) const;
    // The row of the buffered record at Offset from the active one, -1 when
    // there is none or it is not among the rows.
    int RowOfBuffered(int Offset) const;

    std::unique_ptr<TCallbackDataLink> FLink;
    std::vector<TDBGridColumn> FColumns, FShown;
    std::vector<db::TField*> LColumnFields;
    std::vector<Row> FRows;
    int FCurrentRow = -1;
    int FInsertRow = -1;
    bool FReadOnly = false;
    bool FReloading = false;
};

class TDBGrid : public QTableView {
public:
    explicit TDBGrid(QWidget* Parent = nullptr);

    TDBGridModel& Model() { return *FModel; }
    void SetDataSource(db::TDataSource* Value) { FModel->SetDataSource(Value); }
    void SetColumns(std::vector<TDBGridColumn> Value);
    void SetReadOnly(bool Value);
    void SetOnRowColor(TRowColorEvent Value) { FModel->OnRowColor = std::move(Value); }

private:
    void ShowCurrentRow(int Row);
    void ApplyWidths();

    TDBGridModel* FModel;  // a child of the view
    bool FSyncing = false;
};

}  // namespace ui
