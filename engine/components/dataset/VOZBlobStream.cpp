/*
 * Binds a framework BLOB field to the engine stream its data set opens for it, passing size, read,
 * write and seek calls through and flagging the engine stream modified on changes. The constructor
 * registers a detach callback that clears the engine pointer, after which every call returns 0 or
 * does nothing. Destruction unregisters first, then hands the field back and signals any change.
 */
#include "engine/components/dataset/VOZBlobStream.h"

#include <exception>

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/cursor/VOZLocalBLOBStream.h"
#include "platform/db/BlobField.h"

namespace voz {

TVOZBLOBStream::TVOZBLOBStream(db::TField* Field, db::TBlobStreamMode Mode) {
    auto* dataSet = dynamic_cast<TVOZDataSet*>(Field->DataSet());
    // 10108 when the field does not belong to a TVOZDataSet.
    if (dataSet == nullptr) throw EVOZException(err::E10108);
    if (Mode != db::bmRead && dataSet->ReadOnly()) throw EVOZException(err::E10106);
    TVOZStream* engine = dataSet->InternalCreateBlobStream(&dataSet->FieldByName(Field->FieldName()), Mode);
    // Without an engine stream every member stays null, so the destructor does nothing.
    if (engine == nullptr) return;
    FBLOBStream = engine;
    FField = Field;
    FDataSet = dataSet;
    SetBlockSize(engine->BlockSize());
    if (auto* local = dynamic_cast<TVOZLocalBLOBStream*>(engine))
        local->SetUserBLOBStream(this, [this] { FBLOBStream = nullptr; });
    if (Mode == db::bmWrite) {
        engine->SetSize(0);
        engine->Seek(0, rtl::soBeginning);
    }
}

TVOZBLOBStream::~TVOZBLOBStream() {
    if (FBLOBStream == nullptr) return;
    // Read now, because the pointer is cleared just below.
    const bool modified = FBLOBStream->Modified();
    // Unregistering keeps the detach callback from reaching this object after it is gone.
    if (auto* local = dynamic_cast<TVOZLocalBLOBStream*>(FBLOBStream)) local->SetUserBLOBStream(nullptr);
    FBLOBStream = nullptr;
    // A destructor raises nothing: a failure to hand the field back or to
    // tell the field goes to the program's exception handler.
    try {
        FDataSet->CloseBlob(FField);
        if (modified) {
            if (auto* blob = dynamic_cast<db::TBlobField*>(FField)) blob->SetModified(true);
            FField->DataChanged();
        }
    } catch (...) {
        db::HandleException(std::current_exception());
    }
}

int64_t TVOZBLOBStream::GetSize() { return FBLOBStream ? FBLOBStream->GetSize() : 0; }

void TVOZBLOBStream::SetSize(int64_t NewSize) {
    if (!FBLOBStream) return;
    FBLOBStream->SetSize(NewSize);
    // Flags a change only when the engine stream took the requested size.
    if (FBLOBStream->GetSize() == NewSize) FBLOBStream->SetModified(true);
}

int32_t TVOZBLOBStream::Read(void* Buffer, int32_t Count) {
    return FBLOBStream ? FBLOBStream->Read(Buffer, Count) : 0;
}

int32_t TVOZBLOBStream::Write(const void* Buffer, int32_t Count) {
    if (!FBLOBStream) return 0;
    const int32_t written = FBLOBStream->Write(Buffer, Count);
    // Any positive Count flags a change, even if fewer bytes were written.
    if (Count > 0) FBLOBStream->SetModified(true);
    return written;
}

int64_t TVOZBLOBStream::Seek(int64_t Offset, rtl::TSeekOrigin Origin) {
    return FBLOBStream ? FBLOBStream->Seek(Offset, Origin) : 0;
}

int64_t TVOZBLOBStream::GetCompressedSize() const {
    auto* local = dynamic_cast<TVOZLocalBLOBStream*>(FBLOBStream);
    if (!local) return 0;
    // Only a compressed temporary stream reports a stored size; any other gives 0.
    auto* stored = dynamic_cast<TVOZCompressedBLOBStream*>(local->TemporaryStream());
    return stored ? stored->CompressedSize() : 0;
}

}  // namespace voz
