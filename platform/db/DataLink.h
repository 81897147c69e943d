// The data link: what a data-aware control, a grid or a detail data set
// holds to follow one data source. It sees a window of BufferCount records
// of the data set's buffer ring (the data set keeps at least as many
// buffers as its largest link asks for), knows which of them is active, and
// is told of every change through its virtual notifications:
//   ActiveChanged      the data set opened or closed (or the source was switched)
//   EditingChanged     the data set entered or left edit or insert state
//   DataSetChanged     the records changed as a whole (open, resync, post, ...)
//   DataSetScrolled    the active record moved; Distance is the window's move
//   RecordChanged      the active record's values changed (Field, or all when nullptr)
//   LayoutChanged      the fields changed
//   UpdateData         the data set is about to post: write pending values
//   CheckBrowseMode    the data set is about to leave its record
//   FocusControl       a field asks for the focus
#pragma once

#include <cstdint>

#include "platform/db/DBTypes.h"

namespace db {

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
public:
    TDataLink() = default;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    virtual ~TDataLink();

    TDataSource* DataSource() const { return LDataSource; }
    void SetDataSource(TDataSource* Value);
    TDataSet* DataSet() const;
    bool Active() const { return FActive; }
    bool Editing() const { return FEditing; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    int32_t BufferCount() const { return FBufferCount; }
    void SetBufferCount(int32_t Value);
    // The active record's position in the link's window.
    int32_t ActiveRecord() const;
    void SetActiveRecord(int32_t Value);
    // Records in the window (at most BufferCount).
    int32_t RecordCount() const;
    // Starts editing through the source (AutoEdit); whether the data set edits.
    bool Edit();
    // Writes the link's pending value now (UpdateData without a re-entry).
    void UpdateRecord();
    // The data set this link drives as a detail; none by default.
    virtual TDataSet* GetDetailDataSet() { return nullptr; }

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int32_t) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField*) {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField*) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent Event, TDataEventInfo Info);
    void UpdateState();
    void SetActive(bool Value);
    void SetEditing(bool Value);
    void UpdateRange();

    TDataSource* LDataSource = nullptr;
    int32_t FFirstRecord = 0;
    int32_t FBufferCount = 1;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
};

}  // namespace db
