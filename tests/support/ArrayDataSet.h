// A small data set over rows held in memory, for driving the data-access
// framework in tests (header only, so that every test executable can use it): every hook of TDataSet is implemented plainly, records keep a
// stable id (their bookmark), BLOB values live beside the rows, and a
// master link restricts the rows to those matching the master's fields.
//
// Record buffer: null bitmap, field values (native forms), 6 bytes of
// bookmark (row id Int32, then two bytes this data set never writes), the
// bookmark flag, then the calculated fields.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DB.h"

namespace db::test {

// One column: Size goes to both CreateField and the field definitions, and all four members are
// compared when KeepsFieldDefs decides whether to keep definitions.
struct ColumnSpec {
    std::string Name;
    TFieldType Type;
    int32_t Size = 0;
    bool Required = false;
};

class ArrayBlobStream;

// FRows holds every stored row in storage order, and FPos indexes FRows directly, not the visible
// rows; filtering and the master range only decide which indices Visible lets through.
class ArrayDataSet : public TDataSet {
public:
    explicit ArrayDataSet(std::vector<ColumnSpec> Columns);
    ~ArrayDataSet() override;

    // Test switches.
    bool FailOpenCursor = false;  // OpenCursor raises before any cursor exists
    // The throw comes after the buffer layout and bookmark size are computed but before any master
    // range is applied.
    bool FailInternalOpen = false;  // InternalOpen raises after the cursor is open
    // Reported to the framework only through GetCanModify.
    bool ReadOnlyData = false;
    // An open leaves the definitions as they are where they describe the
    // columns already, as a data set over an unchanged table does (off:
    // they are made anew at every open).
    bool KeepsFieldDefs = false;
    int FailPosts = 0;  // the next posts that raise (OnPostError gets them)
    bool CursorOpen() const { return FCursorOpen; }
    // Counts hidden rows too: filtered-out and out-of-range rows stay in FRows.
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
    void SetRecNo(int64_t Value) override;

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& Buffer) override;
    void InternalInitRecord(TRecordBuffer Buffer) override;
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
    int32_t GetRecordSize() override { return FRecordSize; }
    // The calculated fields begin past the 6 bookmark bytes and the flag byte.
    int32_t CalcFieldsOffset() override { return FRecordSize + 7; }
    void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
    void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
    void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
    void InternalClose() override;
    void InternalDelete() override;
    // FPos -1 lets the next gmNext start at index 0, and RowCount() lets gmPrior start at the last
    // row.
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
    // A new record starts without BLOB values.
    void InternalInsert() override { FEditBlobs.clear(); }
    void OpenCursor(bool InfoQuery) override;
    bool GetCanModify() override { return !ReadOnlyData; }
    int64_t GetRecordCount() override;
    int64_t GetRecNo() override;
    void DoOnNewRecord() override;

private:
    friend class ArrayBlobStream;
    // Id is taken from FNextId, which only grows, so an id is never reused after a delete; Data
    // holds FRecordSize bytes (bitmap and values).
    struct Row {
        int32_t Id;
        std::vector<uint8_t> Data;
        std::map<int32_t, std::vector<uint8_t>> Blobs;  // by field number
    };
    int32_t IndexOfId(int32_t Id) const;
    // Reads the first 4 bytes at the given pointer; callers pass Buffer + FRecordSize to get a
    // buffer's row id.
    static int32_t IdOf(TRecordBuffer Buffer);
    bool Visible(int32_t Index);
    void FillBuffer(int32_t Index, TRecordBuffer Buffer);
    void StoreRecord(TRecordBuffer Buffer, bool Inserting, bool Append);
    void ApplyMasterRange();

    std::vector<ColumnSpec> FColumns;
    // Byte offset of each column's value, counted from the buffer start, so the first column sits
    // right after the bitmap.
    std::vector<int32_t> FOffsets;
    int32_t FBitmapSize = 0, FRecordSize = 0, FBufferSize = 0;
    std::vector<Row> FRows;
    int32_t FNextId = 1;
    int32_t FPos = -1;  // -1 before the first row, RowCount() after the last, -2 nowhere
    bool FCursorOpen = false;
    // BLOB values of the record under edit or insert; StoreRecord copies them whole into the row.
    std::map<int32_t, std::vector<uint8_t>> FEditBlobs;
    // A scratch record that Visible fills, so range and filter tests never touch the active
    // buffer.
    std::vector<uint8_t> FTestBuffer;
    TMasterDataLink FMasterLink{this};
    std::string FDetailFields;
    // Each detail field paired with the master value it must equal, captured when the range was
    // applied.
    std::vector<std::pair<TField*, Variant>> FRange;
};

// ---- implementation

inline int32_t NativeSize(const ColumnSpec& c) {
    // Builds a throwaway field only to ask its native size; a type for which CreateField gives no
    // field takes 0 bytes.
    std::unique_ptr<TField> f = CreateField(c.Type, c.Size);
    return f ? f->DataSize() : 0;
}

// In write mode the stream starts empty, so writing replaces the value; on destruction a write
// stream hands its bytes to Target only when something changed.
class ArrayBlobStream : public TBytesStream {
public:
    ArrayBlobStream(ArrayDataSet& DataSet, TField* Field, TBlobStreamMode Mode, std::vector<uint8_t> Bytes,
                    std::vector<uint8_t>* Target)
        : TBytesStream(Mode == bmWrite ? std::vector<uint8_t>() : std::move(Bytes)),
          FDataSet(DataSet), FField(Field), FTarget(Target),
          FChanged(Mode == bmWrite && Target != nullptr && !Target->empty()) {}
    ~ArrayBlobStream() override {
        if (FTarget == nullptr || !FChanged) return;
        *FTarget = Bytes();
        TRecordBuffer b = FDataSet.GetActiveRecordBuffer();
        const int32_t i = FField->FieldNo() - 1;
        if (b != nullptr) {
            // Bit i % 8 of byte i / 8 is the field's NULL flag: field 10 gives i = 9, bit 1 of
            // byte 1. An empty value is stored as NULL.
            if (FTarget->empty()) b[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
            else b[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
        }
        static_cast<TBlobField*>(FField)->SetModified(true);
        // A destructor must not throw, so a failure from DataChanged goes to HandleException.
        try {
            FField->DataChanged();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    int32_t Write(const void* Buffer, int32_t Count) override {
        if (FTarget == nullptr) return 0;  // a read stream writes nothing
        if (Count > 0) FChanged = true;
        return TBytesStream::Write(Buffer, Count);
    }
    void SetSize(int64_t NewSize) override {
        if (FTarget == nullptr) return;
        // Counts as a change even when the size stays the same.
        FChanged = true;
        TBytesStream::SetSize(NewSize);
    }

private:
    ArrayDataSet& FDataSet;
    TField* FField;
    std::vector<uint8_t>* FTarget;
    bool FChanged;
};

inline ArrayDataSet::ArrayDataSet(std::vector<ColumnSpec> Columns) : FColumns(std::move(Columns)) {
    // On a master move, edit mode is left first, then the range is rebuilt from the master's
    // current values and the cursor goes to the first matching row.
    FMasterLink.OnMasterChange = [this] {
        CheckBrowseMode();
        ApplyMasterRange();
        First();
    };
    // Without a master, all rows become visible again.
    FMasterLink.OnMasterDisable = [this] {
        FRange.clear();
        if (Active()) First();
    };
}

// Close runs here because the base destructor could no longer reach this class's InternalClose
// override.
inline ArrayDataSet::~ArrayDataSet() { Close(); }

inline void ArrayDataSet::SetMasterSource(TDataSource* Value) {
    // Raises SCircularDataLink when Value already leads back to this data set, before the link
    // changes.
    if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(SCircularDataLink, this);
    FMasterLink.SetDataSource(Value);
}

inline void ArrayDataSet::ApplyMasterRange() {
    FRange.clear();
    const std::vector<TField*>& master = FMasterLink.Fields();
    const std::vector<TField*> detail = GetFieldList(FDetailFields);
    // Pairs by position and stops at the shorter list: master "A;B" with detail "X" gives one
    // pair. Values are copied now, so a later master move needs OnMasterChange to refresh them.
    for (size_t i = 0; i < master.size() && i < detail.size(); ++i) FRange.emplace_back(detail[i], master[i]->AsVariant());
}

inline void ArrayDataSet::OpenCursor(bool InfoQuery) {
    if (FailOpenCursor) throw EDatabaseError("cannot open the cursor");
    // Set before the base open, so IsCursorOpen is already true while the base opens; a
    // FailOpenCursor throw leaves it false.
    FCursorOpen = true;
    TDataSet::OpenCursor(InfoQuery);
}

inline void ArrayDataSet::InternalInitFieldDefs() {
    // Kept only when the count matches and each definition equals the column at the same index (&c
    // - FColumns.data() is that index); any difference rebuilds them all.
    if (KeepsFieldDefs && FieldDefs().Count() == static_cast<int32_t>(FColumns.size()) &&
        std::all_of(FColumns.begin(), FColumns.end(), [this](const ColumnSpec& c) {
            const TFieldDef& d = FieldDefs()[static_cast<int32_t>(&c - FColumns.data())];
            return d.Name() == c.Name && d.DataType() == c.Type && d.Size() == c.Size && d.Required() == c.Required;
        }))
        return;
    FieldDefs().Clear();
    for (const ColumnSpec& c : FColumns) FieldDefs().Add(c.Name, c.Type, c.Size, c.Required);
}

inline void ArrayDataSet::InternalOpen() {
    // Marking the definitions not updated before Update has them read again at every open.
    FieldDefs().SetUpdated(false);
    FieldDefs().Update();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    // One NULL bit per column, rounded up to whole bytes: 9 columns take 2 bytes.
    FBitmapSize = (static_cast<int32_t>(FColumns.size()) + 7) / 8;
    FOffsets.clear();
    int32_t offset = FBitmapSize;
    for (const ColumnSpec& c : FColumns) {
        FOffsets.push_back(offset);
        // With native sizes 4, 8 and 4 and a 1-byte bitmap, the offsets are 1, 5 and 13 and
        // FRecordSize is 17.
        offset += NativeSize(c);
    }
    FRecordSize = offset;
    // The 7 bytes are the 6-byte bookmark and the flag, and the calculated fields follow them.
    FBufferSize = FRecordSize + 7 + CalcFieldsSize();
    // Sized like a record buffer, because FillBuffer and DoFilterRecord use it as one.
    FTestBuffer.assign(static_cast<size_t>(FBufferSize), 0);
    SetBookmarkSize(7);
    if (FailInternalOpen) throw EDatabaseError("cannot read the table");
    // Applied only when the link has fields, so an open without a master shows every row.
    if (FMasterLink.Active() && !FMasterLink.Fields().empty()) ApplyMasterRange();
}

// The rows stay in FRows across close and reopen; only fields, range and the cursor flag are
// reset.
inline void ArrayDataSet::InternalClose() {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    FRange.clear();
    FCursorOpen = false;
}

inline TRecordBuffer ArrayDataSet::AllocRecordBuffer() { return new uint8_t[static_cast<size_t>(FBufferSize)](); }

inline void ArrayDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
    delete[] Buffer;
    Buffer = nullptr;
}

// Zeroes the values and the bookmark area and sets every NULL bit, so a new record starts all
// NULL; the calculated area is left alone.
inline void ArrayDataSet::InternalInitRecord(TRecordBuffer Buffer) {
    std::memset(Buffer, 0, static_cast<size_t>(FRecordSize + 7));
    for (size_t i = 0; i < FColumns.size(); ++i) Buffer[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
}

inline int32_t ArrayDataSet::IdOf(TRecordBuffer Buffer) {
    int32_t id;
    std::memcpy(&id, Buffer, 4);
    return id;
}

// Copies the row id plus the two bytes FillBuffer leaves zero.
inline void ArrayDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) { std::memcpy(Data, Buffer + FRecordSize, 6); }
inline void ArrayDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
    if (Data != nullptr) std::memcpy(Buffer + FRecordSize, Data, 6);
}
inline TBookmarkFlag ArrayDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
    const uint8_t f = Buffer[FRecordSize + 6];
    // A flag byte above bfInserted reads as bfCurrent.
    return f <= bfInserted ? static_cast<TBookmarkFlag>(f) : bfCurrent;
}
inline void ArrayDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) { Buffer[FRecordSize + 6] = Value; }

inline int32_t ArrayDataSet::IndexOfId(int32_t Id) const {
    // A linear search, so each lookup costs one pass over the rows; an unknown id gives -1.
    for (int32_t i = 0; i < RowCount(); ++i)
        if (FRows[i].Id == Id) return i;
    return -1;
}

inline void ArrayDataSet::FillBuffer(int32_t Index, TRecordBuffer Buffer) {
    std::memcpy(Buffer, FRows[Index].Data.data(), static_cast<size_t>(FRecordSize));
    // Clears the whole bookmark area before writing the id, so the two spare bytes are always zero
    // for stored rows.
    std::memset(Buffer + FRecordSize, 0, 7);
    std::memcpy(Buffer + FRecordSize, &FRows[Index].Id, 4);
    Buffer[FRecordSize + 6] = bfCurrent;
}

inline bool ArrayDataSet::Visible(int32_t Index) {
    // Without a range or an active filter handler, every row is visible without copying it.
    if (FRange.empty() && !(Filtered() && OnFilterRecord())) return true;
    FillBuffer(Index, FTestBuffer.data());
    if (!FRange.empty()) {
        // In dsFilter, with FFilterBuffer pointing at the scratch copy, field->AsVariant reads the
        // candidate row instead of the active record; both are restored before any return.
        const TDataSetState old = SetTempState(dsFilter);
        TRecordBuffer oldFilter = FFilterBuffer;
        FFilterBuffer = FTestBuffer.data();
        bool in = true;
        for (auto& [field, value] : FRange) in = in && VarSameValue(field->AsVariant(), value);
        FFilterBuffer = oldFilter;
        RestoreState(old);
        if (!in) return false;
    }
    // The range is tested first, so the filter handler only ever sees rows inside the master
    // range.
    return !(Filtered() && OnFilterRecord()) || DoFilterRecord(FTestBuffer.data());
}

inline TGetResult ArrayDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
    switch (GetMode) {
        case gmCurrent:
            // A row that exists but is hidden also fails here, giving grError.
            if (FPos < 0 || FPos >= RowCount() || !Visible(FPos)) {
                if (DoCheck && FPos == -2) return grError;
                return FPos == -1 ? grBOF : FPos >= RowCount() ? grEOF : grError;
            }
            break;
        case gmNext: {
            // From nowhere (-2) the search restarts before the first row. With only index 2
            // visible out of 0 to 3, FPos 0 moves to 1, skips it, and stops at 2.
            int32_t p = FPos < -1 ? -1 : FPos + 1;
            while (p < RowCount() && !Visible(p)) ++p;
            FPos = std::min(p, RowCount());
            if (FPos >= RowCount()) return grEOF;
            break;
        }
        case gmPrior: {
            // From nowhere or past the end the search starts at the last row.
            int32_t p = (FPos < -1 || FPos > RowCount()) ? RowCount() - 1 : FPos - 1;
            while (p >= 0 && !Visible(p)) --p;
            FPos = std::max(p, -1);
            if (FPos < 0) return grBOF;
            break;
        }
    }
    FillBuffer(FPos, Buffer);
    // Calculated fields are filled after the row's data is in the buffer they read.
    GetCalcFields(Buffer);
    return grOK;
}

inline void ArrayDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
    // An id that no longer exists leaves the cursor nowhere (-2), which gmNext and gmPrior treat
    // as a fresh start.
    const int32_t i = IndexOfId(IdOf(Buffer + FRecordSize));
    FPos = i < 0 ? -2 : i;
}

inline void ArrayDataSet::InternalGotoBookmark(const void* Bookmark) {
    int32_t id;
    std::memcpy(&id, Bookmark, 4);
    const int32_t i = IndexOfId(id);
    FPos = i < 0 ? -2 : i;
}

// Reads 4 bytes at the column's offset whatever the column type, so it gives a meaningful value
// for Int32 columns.
inline int32_t ArrayDataSet::RowInt(int32_t Index, int32_t FieldNo) const {
    const std::vector<uint8_t>& d = FRows[Index].Data;
    const int32_t i = FieldNo - 1;
    if (d[i / 8] & (1u << (i % 8))) return 0;
    int32_t v;
    std::memcpy(&v, d.data() + FOffsets[i], 4);
    return v;
}

inline int32_t ArrayDataSet::CurrentId() {
    // Also -1 while the active buffer is a record being inserted.
    if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return -1;
    return IdOf(ActiveBuffer() + FRecordSize);
}

inline bool ArrayDataSet::GetFieldData(TField* Field, void* Buffer) {
    // Calculated and other non-data fields go to the base, which stores them in the calculated
    // area.
    if (Field->FieldKind() != fkData) return TDataSet::GetFieldData(Field, Buffer);
    TRecordBuffer b = GetActiveRecordBuffer();
    if (b == nullptr || Field->FieldNo() <= 0) return false;
    const int32_t i = Field->FieldNo() - 1;
    // A set NULL bit reports no data; with Buffer null the call only tests for NULL.
    if (b[i / 8] & (1u << (i % 8))) return false;
    if (Buffer != nullptr && Field->DataSize() > 0)
        std::memcpy(Buffer, b + FOffsets[i], static_cast<size_t>(Field->DataSize()));
    return true;
}

inline void ArrayDataSet::SetFieldData(TField* Field, const void* Buffer) {
    if (Field->FieldKind() != fkData) {
        TDataSet::SetFieldData(Field, Buffer);
        return;
    }
    CheckWriteState(Field);
    TRecordBuffer b = GetActiveRecordBuffer();
    if (b == nullptr) return;
    // Validation runs before the buffer changes, so a rejected value leaves the record as it was.
    Field->Validate(Buffer);
    const int32_t i = Field->FieldNo() - 1;
    if (Buffer == nullptr) {
        b[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        // The value bytes are zeroed with the NULL bit set, so a NULL field never keeps stale
        // bytes.
        std::memset(b + FOffsets[i], 0, static_cast<size_t>(Field->DataSize()));
    } else {
        b[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
        std::memcpy(b + FOffsets[i], Buffer, static_cast<size_t>(Field->DataSize()));
    }
    // No change event in the calculated, filter or new-value states, where fields are written
    // internally.
    if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue) DataEvent(deFieldChange, {Field, 0});
}

inline std::unique_ptr<rtl::TStream> ArrayDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    const int32_t no = Field->FieldNo();
    // Any mode but bmRead outside edit or insert raises SNotEditing.
    if (Mode != bmRead && State() != dsEdit && State() != dsInsert) DatabaseError(SNotEditing, this);
    if (State() == dsEdit || State() == dsInsert) {
        std::vector<uint8_t>& target = FEditBlobs[no];
        // Streams during edit or insert work on FEditBlobs; indexing creates an empty entry when
        // none exists. A read stream gets a copy with no target, so it can never write back.
        return std::make_unique<ArrayBlobStream>(*this, Field, Mode, target, Mode == bmRead ? nullptr : &target);
    }
    TRecordBuffer b = GetActiveRecordBuffer();
    const int32_t i = b == nullptr ? -1 : IndexOfId(IdOf(b + FRecordSize));
    std::vector<uint8_t> bytes;
    if (i >= 0) {
        auto it = FRows[i].Blobs.find(no);
        if (it != FRows[i].Blobs.end()) bytes = it->second;
    }
    // In browse mode the stream reads a copy of the stored value and is always read-only.
    return std::make_unique<ArrayBlobStream>(*this, Field, bmRead, std::move(bytes), nullptr);
}

inline void ArrayDataSet::InternalEdit() {
    FEditBlobs.clear();
    const int32_t i = IndexOfId(IdOf(ActiveBuffer() + FRecordSize));
    // StoreRecord replaces the row's BLOBs whole, so the current ones are copied first to survive
    // a post that changes none of them.
    if (i >= 0) FEditBlobs = FRows[i].Blobs;
}

inline void ArrayDataSet::StoreRecord(TRecordBuffer Buffer, bool Inserting, bool Append) {
    // The throw comes before any change, so a failed post leaves the rows untouched and FailPosts
    // one lower.
    if (FailPosts > 0) {
        --FailPosts;
        throw EDatabaseError("post failed");
    }
    std::vector<uint8_t> data(Buffer, Buffer + FRecordSize);
    if (!Inserting) {
        const int32_t i = IndexOfId(IdOf(Buffer + FRecordSize));
        if (i < 0) DatabaseError(SRecordNotFound, this);
        FRows[i].Data = std::move(data);
        FRows[i].Blobs = FEditBlobs;
        FPos = i;
        return;
    }
    // A new row goes at the end by default, at the front for a bfBOF buffer, and otherwise in
    // front of the row whose id is in the buffer's bookmark. Rows with ids 1, 2, 3 and bookmark id
    // 2 put it at index 1; an unknown id keeps it at the end.
    int32_t at = RowCount();
    const TBookmarkFlag flag = GetBookmarkFlag(Buffer);
    if (flag == bfBOF) at = 0;
    else if (flag == bfInserted && !Append) {
        const int32_t before = IndexOfId(IdOf(Buffer + FRecordSize));
        if (before >= 0) at = before;
    }
    Row row{FNextId++, std::move(data), FEditBlobs};
    FRows.insert(FRows.begin() + at, std::move(row));
    FPos = at;
}

inline void ArrayDataSet::InternalPost() {
    TDataSet::InternalPost();  // required fields
    // FEditBlobs is cleared only after the store succeeds, so a failed post keeps the pending BLOB
    // values.
    StoreRecord(ActiveBuffer(), State() == dsInsert, false);
    FEditBlobs.clear();
}

inline void ArrayDataSet::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
    // Append skips the bfInserted placement, so the row goes at the end unless the flag is bfBOF.
    StoreRecord(Buffer, true, Append);
    FEditBlobs.clear();
}

inline void ArrayDataSet::InternalDelete() {
    const int32_t i = IndexOfId(IdOf(ActiveBuffer() + FRecordSize));
    // Raises SRecordNotFound when the row is already gone.
    if (i < 0) DatabaseError(SRecordNotFound, this);
    FRows.erase(FRows.begin() + i);
    FPos = i;  // the next record, or the end
}

inline int64_t ArrayDataSet::GetRecordCount() {
    int64_t n = 0;
    // Counts visible rows afresh at every call, one Visible test per stored row.
    for (int32_t i = 0; i < RowCount(); ++i)
        if (Visible(i)) ++n;
    return n;
}

inline int64_t ArrayDataSet::GetRecNo() {
    // Numbers are 1-based among visible rows; -1 while inserting, when empty, or when the active
    // row is no longer visible.
    if (State() == dsInsert || IsEmpty()) return -1;
    const int32_t id = IdOf(ActiveBuffer() + FRecordSize);
    int64_t n = 0;
    for (int32_t i = 0; i < RowCount(); ++i) {
        if (!Visible(i)) continue;
        ++n;
        if (FRows[i].Id == id) return n;
    }
    return -1;
}

inline void ArrayDataSet::SetRecNo(int64_t Value) {
    CheckBrowseMode();
    int64_t n = 0;
    for (int32_t i = 0; i < RowCount(); ++i) {
        // Value is 1-based among visible rows; a number past the last visible row scrolls nowhere
        // and fires no scroll events.
        if (!Visible(i) || ++n != Value) continue;
        DoBeforeScroll();
        FPos = i;
        Resync(rmCenter);
        DoAfterScroll();
        return;
    }
}

inline bool ArrayDataSet::BookmarkValid(const TBookmark& Bookmark) {
    // A bookmark must hold at least the 4-byte id, and its row must exist and be visible now.
    if (Bookmark.size() < 4) return false;
    int32_t id;
    std::memcpy(&id, Bookmark.data(), 4);
    const int32_t i = IndexOfId(id);
    return i >= 0 && Visible(i);
}

inline int32_t ArrayDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    if (Bookmark1.empty() || Bookmark2.empty()) return TDataSet::CompareBookmarks(Bookmark1, Bookmark2);
    int32_t a, b;
    std::memcpy(&a, Bookmark1.data(), 4);
    std::memcpy(&b, Bookmark2.data(), 4);
    const int32_t ia = IndexOfId(a), ib = IndexOfId(b);
    // Compares storage positions, not ids; an id that no longer exists has index -1, so it sorts
    // before every row, and two such bookmarks compare equal.
    return ia < ib ? -1 : ia > ib ? 1 : 0;
}

inline void ArrayDataSet::SetFiltered(bool Value) {
    if (Active()) CheckBrowseMode();
    TDataSet::SetFiltered(Value);
    // Visibility has changed, so the cursor refetches from the first row.
    if (Active()) First();
}

inline void ArrayDataSet::DoOnNewRecord() {
    if (FMasterLink.Active() && !FMasterLink.Fields().empty()) {
        // Master values are copied into the detail fields before the base call runs the new-record
        // handler, so the new row matches the range and stays visible after posting.
        const std::vector<TField*> detail = GetFieldList(FDetailFields);
        for (size_t i = 0; i < detail.size() && i < FMasterLink.Fields().size(); ++i)
            detail[i]->Assign(*FMasterLink.Fields()[i]);
    }
    TDataSet::DoOnNewRecord();
}

}  // namespace db::test
