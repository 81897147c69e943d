/*
 * Forwards a cursor BLOB field's stream calls to its temporary stream, turning away size changes
 * and writes when the field was opened for reading.
 */
#include "engine/storage/cursor/VOZLocalBLOBStream.h"

#include "engine/foundation/VOZExcept.h"

namespace voz {

TVOZLocalBLOBStream::TVOZLocalBLOBStream(std::unique_ptr<TVOZStream> TemporaryStream, TVOZCursor* Cursor,
                                         TVOZBLOBOpenMode OpenMode, int32_t FieldNo,
                                         std::unique_ptr<rtl::TStream> BlockStream)
    : FOpenMode(OpenMode),
      FBlockStream(std::move(BlockStream)),
      FTemporaryStream(std::move(TemporaryStream)),
      FFieldNo(FieldNo),
      FCursor(Cursor) {}

TVOZLocalBLOBStream::~TVOZLocalBLOBStream() {
    // Reset explicitly so that the temporary stream goes before the block stream, whatever order
    // the members are declared in.
    FTemporaryStream.reset();
    FBlockStream.reset();
}

void TVOZLocalBLOBStream::SetSize(int64_t NewSize) {
    if (FOpenMode == bomRead) throw EVOZException(err::E10116);
    FTemporaryStream->SetSize(NewSize);
}

int32_t TVOZLocalBLOBStream::Write(const void* Buffer, int32_t Count) {
    // Checked before the temporary stream is touched, so a read-mode stream is left unchanged.
    if (FOpenMode == bomRead) throw EVOZException(err::E10109);
    return FTemporaryStream->Write(Buffer, Count);
}

}  // namespace voz
