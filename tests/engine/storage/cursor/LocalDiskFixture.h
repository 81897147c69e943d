// Database files reached as the database components reach them: a local
// session per connection and a local cursor per open table, over the disk
// engine. Table T: ID Integer (primary key PK_T), NAME String 20, PHOTO
// BLOB (ZLIB).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZLocalEngine.h"

namespace voz_local_test {

using namespace voz;

struct DatabaseSettings {
    std::string Password = "secret";  // empty: a plain file
    TVOZCryptoAlgorithm Algorithm = craRijndael_256;
    int32_t PageSize = 4096;
    int32_t MaxSessionCount = 16;
    bool MultiUser = false;
    std::string SessionName;
};

// A session on the file, not connected yet.
inline std::unique_ptr<TVOZLocalSession> NewSession(const std::string& Path, const DatabaseSettings& S = {}) {
    auto s = std::make_unique<TVOZLocalSession>();
    s->SetDatabaseName("DB");
    s->SetDatabaseFileName(Path);
    s->SetMultiUser(S.MultiUser);
    s->SetSessionName(S.SessionName);
    s->SetPageSize(S.PageSize);
    s->SetMaxSessionCount(S.MaxSessionCount);
    *s->GetPassword() = TVOZPassword(S.Password, S.Algorithm);
    return s;
}

inline std::unique_ptr<TVOZLocalSession> Connected(const std::string& Path, const DatabaseSettings& S = {}) {
    auto s = NewSession(Path, S);
    s->SetConnected(true);
    return s;
}

inline void CreateDatabaseFile(const std::string& Path, const DatabaseSettings& S = {}) {
    NewSession(Path, S)->CreateDatabase();
}

// T's definitions.
inline void TableT(TVOZFieldDefs& Fields, TVOZIndexDefs& Indexes) {
    TVOZFieldDef* id = Fields.AddCreated();
    id->SetName("ID");
    id->SetFieldDefDataType(aftInteger, 0);
    TVOZFieldDef* name = Fields.AddCreated();
    name->SetName("NAME");
    name->SetFieldDefDataType(aftString, 20);
    TVOZFieldDef* photo = Fields.AddCreated();
    photo->SetName("PHOTO");
    photo->SetFieldDefDataType(aftBlob, 0);
    photo->SetBLOBCompressionAlgorithm(acaZLIB);
    photo->SetBLOBCompressionMode(6);
    for (int32_t i = 0; i < Fields.GetCount(); ++i) Fields.GetDef(i)->RecalcInternalSizes();
    TVOZIndexDef* pk = Indexes.AddCreated();
    pk->SetName("PK_T");
    pk->AssignByNames({"ID"}, {"ASC"}, {"CASE"});
    pk->SetUnique(true);
    pk->SetPrimary(true);
}

inline void CreateTableT(TVOZLocalSession& Session, const std::string& Name = "T") {
    TVOZFieldDefs fields;
    TVOZIndexDefs indexes;
    TVOZConstraintDefs constraints;
    TableT(fields, indexes);
    TVOZLocalCursor c;
    c.SetSession(&Session);
    c.SetTableName(Name);
    c.CreateTable(fields, indexes, constraints, false);
}

// A photo of Size bytes drawn from Seed.
inline std::vector<uint8_t> Photo(int32_t Size, uint32_t Seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(Size));
    uint32_t x = Seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// One open table as a data set drives it: the cursor, its current and edit
// record buffers, and the steps of insert, edit, post and delete.
class TableCursor {
public:
    TableCursor(TVOZLocalSession& Session, const std::string& TableName = "T", const std::string& IndexName = "")
        : FCurrent(nullptr, &FreeBuffer), FEdit(nullptr, &FreeBuffer) {
        C.SetSession(&Session);
        C.SetTableName(TableName);
        C.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
        C.InternalInitFieldDefs();
        FCurrent.reset(C.AllocateRecordBuffer());
        FEdit.reset(C.AllocateRecordBuffer());
        C.SetCurrentRecordBuffer(FCurrent.get());
        C.SetEditRecordBuffer(FEdit.get());
        if (!IndexName.empty()) C.SetIndexName(IndexName);
        C.InternalFirst();
    }
    ~TableCursor() {
        try {
            if (C.TableData()) C.TableData()->ClearBlobsCacheInRecordBuffer(FCurrent.get());
            C.CloseTable();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "closing the cursor: " << e.what();
        }
    }

    // Inserts a record (a Photo of PhotoSize bytes from the ID, none for 0)
    // and returns the cursor's result code.
    int32_t Insert(int32_t Id, const std::string& Name, int32_t PhotoSize) {
        C.InternalInsert();
        C.InternalInitRecord(FCurrent.get(), true);
        SetInt(0, Id);
        SetText(1, Name);
        if (PhotoSize > 0) WritePhoto(Photo(PhotoSize, static_cast<uint32_t>(Id)), true);
        C.InternalPost(true);
        const int32_t code = C.ErrorCode();
        // A refused insert is cancelled, as the data set does: the new
        // record's BLOB values go.
        if (code != 0) C.InternalCancel(true);
        return code;
    }
    // Positions on the record and starts an edit as the data set does;
    // returns the code of the edit.
    int32_t Edit() {
        std::memcpy(FEdit.get(), FCurrent.get(), static_cast<size_t>(C.RecordBufferSize()));
        C.InternalEdit();
        return C.ErrorCode();
    }
    int32_t PostEdit() {
        C.InternalPost(false);
        return C.ErrorCode();
    }
    void Cancel() { C.InternalCancel(false); }
    int32_t Delete() {
        C.InternalDelete();
        return C.ErrorCode();
    }

    TVOZGetRecordResult Next() { return Read(grmNext); }
    TVOZGetRecordResult Prior() { return Read(grmPrior); }
    TVOZGetRecordResult Current() { return Read(grmCurrent); }
    void First() { C.InternalFirst(); }

    int32_t Id() {
        TVOZVariant v;
        C.GetFieldValue(v, 0, true);
        return v.IsNull() ? -1 : v.AsInteger();
    }
    std::string Name() {
        TVOZVariant v;
        C.GetFieldValue(v, 1, true);
        return v.IsNull() ? std::string() : v.AsAnsiString();
    }
    void SetInt(int32_t Field, int32_t Value) {
        TVOZVariant v;
        v.SetDataAsSignedInt32(Value);
        C.SetFieldValue(v, Field, false, nullptr);
    }
    void SetText(int32_t Field, const std::string& Value) {
        TVOZVariant v;
        v.SetAsAnsiString(Value);
        C.SetFieldValue(v, Field, false, nullptr);
    }
    // The PHOTO of the current record, read through a stream as a BLOB field
    // is read.
    std::vector<uint8_t> ReadPhoto() {
        TVOZStream* s = C.InternalCreateBlobStream(false, false, 2, bomRead, true);
        EXPECT_NE(s, nullptr);
        if (!s) return {};
        std::vector<uint8_t> bytes(static_cast<size_t>(s->GetSize()));
        if (!bytes.empty()) s->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        C.InternalCloseBLOB(2);
        return bytes;
    }
    void WritePhoto(const std::vector<uint8_t>& Bytes, bool ToInsert) {
        TVOZStream* s = C.InternalCreateBlobStream(ToInsert, !ToInsert, 2, bomWrite, false);
        ASSERT_NE(s, nullptr);
        s->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        s->SetModified(true);
        C.InternalCloseBLOB(2);
    }

    uint8_t* Buffer() const { return FCurrent.get(); }
    TVOZLocalCursor C;

private:
    static void FreeBuffer(uint8_t* p) { MemoryManager().FreeMem(p); }
    TVOZGetRecordResult Read(TVOZGetRecordMode Mode) {
        // A record read before may hold cached BLOB data: it goes first.
        if (C.TableData()) C.TableData()->ClearBlobsCacheInRecordBuffer(FCurrent.get());
        const TVOZGetRecordResult r = C.GetRecordBuffer(Mode);
        // The data set keeps the record's id as the buffer's bookmark and
        // positions the cursor through it before a change.
        if (r == grrOK) C.CurrentRecordID.SaveTo(FCurrent.get() + C.BookmarkOffset());
        return r;
    }

    std::unique_ptr<uint8_t, void (*)(uint8_t*)> FCurrent;
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> FEdit;
};

inline int32_t NativeCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVOZException& e) {
        return e.NativeError;
    }
    return 0;
}

}  // namespace voz_local_test
