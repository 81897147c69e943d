// A small data set over rows held in memory, for driving the framework in
// tests: every hook of TDataSet is implemented plainly, records keep a
// stable id (their bookmark), BLOB values live beside the rows, and a
// master link restricts the rows to those matching the master's fields.
//
// Record buffer: null bitmap, field values (native forms), 6 bytes of
// bookmark (row id Int32, then two bytes this data set never writes), the
// bookmark flag, then the calculated fields.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DB.h"

namespace db::test {

struct ColumnSpec {
    std::string Name;
    TFieldType Type;
    int32_t Size = 0;
    bool Required = false;
};

class ArrayDataSet : public TDataSet {
public:
    explicit ArrayDataSet(std::vector<ColumnSpec> Columns);
    ~ArrayDataSet() override;

    // Test switches.
    bool FailOpenCursor = false;  // OpenCursor raises before any cursor exists
    bool FailInternalOpen = false;  // InternalOpen raises after the cursor is open
    bool ReadOnlyData = false;
    int FailPosts = 0;  // the next posts that raise (OnPostError gets them)
    bool CursorOpen() const { return FCursorOpen; }
    int32_t RowCount() const { return static_cast<int32_t>(FRows.size()); }
    int32_t RowId(int32_t Index) const { return FRows[Index].Id; }
    // The Int32 value of a row's field (1-based number), 0 when NULL.
    int32_t RowInt(int32_t Index, int32_t FieldNo) const;

    // Master-detail: the rows whose DetailFields equal the master's MasterFields.
    TDataSource* MasterSource() const { return FMasterLink.DataSource(); }
    void SetMasterSource(TDataSource* Value);  // "Circular datalinks are not allowed"
    void SetMasterFields(std::string Value) { FMasterLink.SetFieldNames(std::move(Value)); }
    void SetDetailFields(std::string Value) { FDetailFields = std::move(Value); }
    TDataSource* GetDataSource() override { return FMasterLink.DataSource(); }

    int32_t CurrentId();  // the active buffer's row id (-1 without one)

    bool GetFieldData(TField* Field, void* Buffer) override;
    void SetFieldData(TField* Field, const void* Buffer) override;
    std::unique_ptr<rtl::TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
    bool BookmarkValid(const TBookmark& Bookmark) override;
    int32_t CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override;
    void SetFiltered(bool Value) override;

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& Buffer) override;
    void InternalInitRecord(TRecordBuffer Buffer) override;
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
    int32_t GetRecordSize() override { return FRecordSize; }
    int32_t CalcFieldsOffset() override { return FRecordSize + 7; }
    void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
    void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
    void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
    void InternalClose() override;
    void InternalDelete() override;
    void InternalFirst() override { FPos = -1; }
    void InternalLast() override { FPos = RowCount(); }
    void InternalGotoBookmark(const void* Bookmark) override;
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalSetToRecord(TRecordBuffer Buffer) override;
    bool IsCursorOpen() override { return FCursorOpen; }
    void InternalPost() override;
    void InternalCancel() override { FEditBlobs.clear(); }
    void InternalEdit() override;
    void InternalInsert() override { FEditBlobs.clear(); }
    void OpenCursor(bool InfoQuery) override;
    bool GetCanModify() override { return !ReadOnlyData; }
    int64_t GetRecordCount() override;
    int64_t GetRecNo() override;
    void DoSetRecNo(int64_t Value) override;
    void DoOnNewRecord() override;

private:
    friend class ArrayBlobStream;
    struct Row {
        int32_t Id;
        std::vector<uint8_t> Data;
        std::map<int32_t, std::vector<uint8_t>> Blobs;  // by field number
    };
    int32_t IndexOfId(int32_t Id) const;
    static int32_t IdOf(TRecordBuffer Buffer);
    bool Visible(int32_t Index);
    void FillBuffer(int32_t Index, TRecordBuffer Buffer);
    void StoreRecord(TRecordBuffer Buffer, bool Inserting, bool Append);
    void ApplyMasterRange();

    std::vector<ColumnSpec> FColumns;
    std::vector<int32_t> FOffsets;
    int32_t FBitmapSize = 0, FRecordSize = 0, FBufferSize = 0;
    std::vector<Row> FRows;
    int32_t FNextId = 1;
    int32_t FPos = -1;  // -1 before the first row, RowCount() after the last, -2 nowhere
    bool FCursorOpen = false;
    std::map<int32_t, std::vector<uint8_t>> FEditBlobs;
    std::vector<uint8_t> FTestBuffer;
    TMasterDataLink FMasterLink{this};
    std::string FDetailFields;
    std::vector<std::pair<TField*, Variant>> FRange;
};

}  // namespace db::test
