// One BLOB field of a cursor's current record opened as a stream: the
// field's data as a compressed BLOB stream over a temporary stream of its
// compressed blocks, both made by the table when the field is opened.
//
// A data-set component wraps each of these in its own stream and registers
// that wrapper here (UserBLOBStream) until it goes. Written data reaches the
// record buffer when the field is closed (the cursor's InternalCloseBLOB),
// and the file at the next post.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZTypes.h"

namespace voz {

class TVOZCursor;

class TVOZLocalBLOBStream : public TVOZStream {
public:
    // Owns TemporaryStream and, when given, BlockStream, the stream of
    // compressed blocks under it.
    TVOZLocalBLOBStream(std::unique_ptr<TVOZStream> TemporaryStream, TVOZCursor* Cursor,
                        TVOZBLOBOpenMode OpenMode, int32_t FieldNo,
                        std::unique_ptr<rtl::TStream> BlockStream = nullptr);
    // The BLOB stream first (it may still write into its blocks), then the
    // stream of blocks.
    ~TVOZLocalBLOBStream() override;

    int64_t GetSize() override { return FTemporaryStream->GetSize(); }
    // 10116 in read mode.
    void SetSize(int64_t NewSize) override;
    int32_t Read(void* Buffer, int32_t Count) override { return FTemporaryStream->Read(Buffer, Count); }
    // 10109 in read mode.
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, rtl::TSeekOrigin Origin) override { return FTemporaryStream->Seek(Offset, Origin); }

    TVOZCursor* Cursor() const { return FCursor; }
    int32_t FieldNo() const { return FFieldNo; }
    TVOZBLOBOpenMode OpenMode() const { return FOpenMode; }
    void SetOpenMode(TVOZBLOBOpenMode v) { FOpenMode = v; }
    bool OpenedForWriting() const { return FOpenMode == bomWrite || FOpenMode == bomReadWrite; }
    TVOZStream* TemporaryStream() const { return FTemporaryStream.get(); }
    // The component's wrapper (borrowed). The wrapper unregisters itself
    // (nil) before it asks the cursor to close the field. Detach is how the
    // cursor tells a wrapper still registered that the cursor closed its
    // stream (post, cancel, close of the cursor): the wrapper must then drop
    // its reference and call nothing of the cursor's.
    TVOZStream* UserBLOBStream() const { return FUserBLOBStream; }
    void SetUserBLOBStream(TVOZStream* Wrapper, std::function<void()> Detach = {}) {
        FUserBLOBStream = Wrapper;
        FDetachUserBLOBStream = std::move(Detach);
    }
    // Tells a registered wrapper that its stream is gone, and forgets it.
    void DetachUserBLOBStream() {
        std::function<void()> detach = std::move(FDetachUserBLOBStream);
        FUserBLOBStream = nullptr;
        FDetachUserBLOBStream = nullptr;
        if (detach) detach();
    }

private:
    TVOZBLOBOpenMode FOpenMode;
    std::unique_ptr<rtl::TStream> FBlockStream;
    std::unique_ptr<TVOZStream> FTemporaryStream;
    TVOZStream* FUserBLOBStream = nullptr;
    std::function<void()> FDetachUserBLOBStream;
    int32_t FFieldNo;
    TVOZCursor* FCursor;
};

}  // namespace voz
