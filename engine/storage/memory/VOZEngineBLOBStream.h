// The stream through which a cursor reads or writes one BLOB field of a
// memory or temporary table: the field's plain bytes as a compressed BLOB
// stream over a temporary stream of its own that holds the compressed
// blocks (a copy of the stored bytes, or nothing for a new value). The
// table copies the blocks back into its storage when the field is written
// to the record buffer; until then the stored value is untouched.
//
// Any write or resize marks the stream modified.
#pragma once

#include <memory>

#include "engine/foundation/VOZCompression.h"

namespace voz {

namespace detail {

// Comes first among the bases, so that the temporary stream outlives the
// compressed view of it.
struct TVOZOwnedTemporaryStream {
    std::unique_ptr<TVOZTemporaryStream> FTemporary;
};

}  // namespace detail

class TVOZEngineBLOBStream : private detail::TVOZOwnedTemporaryStream, public TVOZCompressedBLOBStream {
public:
    // Temporary holds the compressed blocks from position 0 (empty with
    // ToCreate); the descriptor names their block size, compression,
    // block count and plain size.
    TVOZEngineBLOBStream(std::unique_ptr<TVOZTemporaryStream> Temporary, const TVOZBLOBDescriptor& Descriptor,
                         bool ToCreate)
        : detail::TVOZOwnedTemporaryStream{std::move(Temporary)},
          TVOZCompressedBLOBStream(FTemporary.get(), Descriptor, ToCreate, false) {}

    int32_t Write(const void* Buffer, int32_t Count) override {
        SetModified(true);
        return TVOZCompressedBLOBStream::Write(Buffer, Count);
    }
    void SetSize(int64_t NewSize) override {
        SetModified(true);
        TVOZCompressedBLOBStream::SetSize(NewSize);
    }

    TVOZTemporaryStream* Temporary() const { return FTemporary.get(); }
};

// The compressed BLOB stream a cursor hands back to the table, or nil when
// the stream is of another kind.
inline TVOZCompressedBLOBStream* AsCompressedBLOBStream(TVOZStream* Stream) {
    return dynamic_cast<TVOZCompressedBLOBStream*>(Stream);
}

}  // namespace voz
