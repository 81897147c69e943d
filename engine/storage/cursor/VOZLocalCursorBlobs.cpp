// The local cursor's BLOB streams: opening and closing one BLOB field of
// the current record, and closing them all.
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/cursor/VOZLocalBLOBStream.h"
#include "engine/storage/cursor/VOZLocalCursor.h"

namespace voz {

namespace {

TVOZLocalBLOBStream* AsLocalStream(const std::unique_ptr<TVOZStream>& Entry, const TVOZNativeError& NilError) {
    auto* stream = dynamic_cast<TVOZLocalBLOBStream*>(Entry.get());
    if (!stream) throw EVOZException(NilError);
    return stream;
}

}  // namespace

TVOZStream* TVOZLocalCursor::OpenBlobStream(bool ToInsert, int32_t FieldNo, TVOZBLOBOpenMode OpenMode) {
    if (FieldNo < 0 || FieldNo >= FVisibleFieldDefs->GetCount())
        throw EVOZException::Fmt(err::E10110, FieldNo, FVisibleFieldDefs->GetCount());
    const int32_t tableFieldNo = FVisibleFieldDefs->GetDef(FieldNo)->FieldNoReference();
    if (OpenMode == bomWrite || OpenMode == bomReadWrite) {
        // Readers may sit beside each other and beside one writer.
        for (const auto& entry : FBLOBStreams) {
            TVOZLocalBLOBStream* open = AsLocalStream(entry, err::E10114);
            if (open->FieldNo() == tableFieldNo && open->OpenedForWriting())
                throw EVOZException::Fmt(err::E10115, tableFieldNo, FFieldDefs->GetDef(tableFieldNo)->Name());
        }
    }
    std::unique_ptr<TVOZStream> stream(FTableData->InternalCreateBlobStream(this, ToInsert, tableFieldNo, OpenMode));
    if (!stream) return nullptr;
    // An engine below the cursor cannot make the cursor's stream class: the
    // cursor puts the table's stream of the field's data under one.
    if (!dynamic_cast<TVOZLocalBLOBStream*>(stream.get()))
        stream = std::make_unique<TVOZLocalBLOBStream>(std::move(stream), this, OpenMode, tableFieldNo);
    FBLOBStreams.push_back(std::move(stream));
    return FBLOBStreams.back().get();
}

TVOZStream* TVOZLocalCursor::InternalCreateBlobStream(bool ToInsert, bool ToEdit, int32_t FieldNo,
                                                      TVOZBLOBOpenMode OpenMode, bool CanDoGetRecordBuffer) {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    if (!MultiUserSession() || !IsDiskTable()) return OpenBlobStream(ToInsert, FieldNo, OpenMode);
    const TVOZLocalCursorRetries& retries = LocalCursorRetries();
    if (!DiskLockTable(ltS, retries.BlobTableLockRetries, retries.BlobTableLockDelay, true)) return nullptr;
    TVOZStream* result = nullptr;
    try {
        bool readable = true;
        if (!ToInsert && !ToEdit && CanDoGetRecordBuffer && FBLOBStreams.empty()) {
            // The record's BLOB references as the file has them now: another
            // process may have changed the record since it was read.
            TVOZCursorPositionGuard position(this);
            FirstPosition = false;
            LastPosition = false;
            readable = table.GetRecordBuffer(this, grmCurrent) == grrOK;
        }
        if (readable) result = OpenBlobStream(ToInsert, FieldNo, OpenMode);
    } catch (...) {
        DiskUnlockTable(ltS, false);
        throw;
    }
    DiskUnlockTable(ltS, false);
    return result;
}

void TVOZLocalCursor::CloseBlobStreamAt(size_t Index, bool WriteToBuffer) {
    TVOZLocalBLOBStream* stream = AsLocalStream(FBLOBStreams[Index], err::E10120);
    // The entry leaves the list whatever the writing does.
    std::unique_ptr<TVOZStream> owned = std::move(FBLOBStreams[Index]);
    FBLOBStreams.erase(FBLOBStreams.begin() + static_cast<std::ptrdiff_t>(Index));
    stream->DetachUserBLOBStream();
    if (!WriteToBuffer || !FTableData) return;
    const int32_t tableFieldNo = stream->FieldNo();
    // The table takes back the stream it made, changed when either the
    // component's wrapper or a write through it says so.
    TVOZStream* tableStream = stream->TemporaryStream();
    const bool modified = stream->Modified() || tableStream->Modified();
    if (stream->OpenedForWriting()) {
        tableStream->SetModified(modified);
        FTableData->WriteBLOBFieldToRecordBuffer(this, tableFieldNo, tableStream);
    }
    if (!modified && IsDiskTable()) FTableData->ClearBLOBFieldInRecordBuffer(FCurrentRecordBuffer, tableFieldNo);
}

void TVOZLocalCursor::InternalCloseBLOB(int32_t FieldNo) {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    if (FieldNo < 0 || FieldNo >= FVisibleFieldDefs->GetCount())
        throw EVOZException::Fmt(err::E10118, FieldNo, FVisibleFieldDefs->GetCount());
    const int32_t tableFieldNo = FVisibleFieldDefs->GetDef(FieldNo)->FieldNoReference();
    for (size_t i = 0; i < FBLOBStreams.size();) {
        if (AsLocalStream(FBLOBStreams[i], err::E10120)->FieldNo() != tableFieldNo) {
            ++i;
            continue;
        }
        CloseBlobStreamAt(i, true);  // the next entry now stands at i
    }
}

void TVOZLocalCursor::ClearBLOBStreams(bool WriteOnly) {
    for (size_t i = 0; i < FBLOBStreams.size();) {
        TVOZLocalBLOBStream* stream = AsLocalStream(FBLOBStreams[i], err::E10121);
        if (WriteOnly && !stream->OpenedForWriting()) {
            ++i;
            continue;
        }
        CloseBlobStreamAt(i, true);
    }
}

}  // namespace voz
