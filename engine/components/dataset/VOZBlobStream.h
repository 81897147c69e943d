// A BLOB field of a data set's active record as a stream: the framework's
// view (what TBlobField and the data-aware controls read and write) of the
// engine stream the cursor opens for the field (TVOZLocalBLOBStream).
//
// The engine stream stays the cursor's. This object registers itself on it
// while it lives; when the cursor closes the engine stream first (post,
// cancel, the cursor closing), it is told through the detach callback and
// from then on reads and writes nothing. Going away, it hands the field
// back to the data set (CloseBlob, which moves written data into the record
// buffer) and, when the value was changed, flags the framework field as
// modified and signals a field change.
//
// A write-mode stream starts from an empty value. The data set never hands
// out a stream without an engine stream (CreateBlobStream raises), so a
// write can never be dropped silently.
#pragma once

#include <cstdint>

#include "engine/foundation/VOZCompression.h"
#include "platform/db/DBTypes.h"

namespace db {
class TField;
}

namespace voz {

class TVOZDataSet;
class TVOZLocalBLOBStream;

class TVOZBLOBStream : public TVOZStream {
public:
    // 10106 for a writing mode on a read-only data set. The engine stream
    // comes from the data set's InternalCreateBlobStream for the field of
    // Field's name; there may be none (HasEngineStream).
    TVOZBLOBStream(db::TField* Field, db::TBlobStreamMode Mode);
    ~TVOZBLOBStream() override;

    bool HasEngineStream() const { return FBLOBStream != nullptr; }

    int64_t GetSize() override;
    void SetSize(int64_t NewSize) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, rtl::TSeekOrigin Origin) override;
    // Cuts the value at the current position.
    void Truncate() { SetSize(Seek(0, rtl::soCurrent)); }
    // The stored (compressed) size of the value as the engine stream has
    // it; 0 without an engine stream.
    int64_t GetCompressedSize() const;

    db::TField* Field() const { return FField; }
    TVOZDataSet* DataSet() const { return FDataSet; }

private:
    db::TField* FField = nullptr;
    TVOZDataSet* FDataSet = nullptr;
    TVOZStream* FBLOBStream = nullptr;  // the cursor's; nil once the cursor closed it
};

}  // namespace voz
