// A file database that lives in memory, and a local session that takes it
// for a database file: what the session's tests need of the disk engine.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/session/VOZDBDataList.h"
#include "engine/storage/session/VOZLocalSession.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/UTF.h"

namespace voz_test {

using namespace voz;

// Opens "its file" at the first connect: a missing file is refused, as the
// page manager refuses it. Holds the password and geometry of the file.
class FakeFileDatabase : public TVOZDatabaseData {
public:
    void ConnectSession(TVOZBaseSession* Session) override {
        if (!rtl::FileExists(rtl::UTF16ToUTF8(FDatabaseName))) throw std::runtime_error("cannot open file");
        if (failConnect) throw std::runtime_error("connect refused");
        TVOZDatabaseData::ConnectSession(Session);
    }
    void DisconnectSession(TVOZBaseSession* Session) override {
        TVOZDatabaseData::DisconnectSession(Session);
        if (failDisconnect) throw std::runtime_error("cannot unlock the session's byte");
    }
    void CreateDatabase() override {
        ++creates;
        if (failCreate) throw std::runtime_error("cannot create");
    }
    void GetTablesList(std::vector<std::string>& List) override {
        if (SessionCount() == 0) throw std::runtime_error("file closed");
        List = tables;
    }
    TVOZTableData* CreateTableData(TVOZCursor*) override { return nullptr; }
    int32_t GetNewObjectId() override { return ++lastId; }

    TVOZFileDatabaseSettings settings;
    std::vector<std::string> tables;
    bool failConnect = false, failDisconnect = false, failCreate = false;
    int creates = 0;
    int32_t lastId = 0;
    // Told every object made, so that a test can reach it.
    static inline std::vector<FakeFileDatabase*> made;
    static inline bool nextFailsCreate = false;
};

class FakeFileSession : public TVOZLocalSession {
public:
    FakeFileSession(const std::string& FileName, const std::string& SessionName = "") {
        SetDatabaseName("DB");
        SetDatabaseFileName(FileName);
        SetSessionName(SessionName);
    }

protected:
    std::unique_ptr<TVOZDatabaseData> NewFileDatabaseData() override {
        auto db = std::make_unique<FakeFileDatabase>();
        db->SetDatabaseName(rtl::UTF8ToUTF16(DatabaseFileName()));
        db->settings.Password = Password();
        db->settings.PageSize = PageSize();
        db->settings.PageCountInExtent = PageCountInExtent();
        db->settings.MaxSessionCount = MaxSessionCount();
        db->failCreate = FakeFileDatabase::nextFailsCreate;
        FakeFileDatabase::made.push_back(db.get());
        return db;
    }
    bool IsFileDatabase(TVOZDatabaseData* DBData) override {
        return dynamic_cast<FakeFileDatabase*>(DBData) != nullptr;
    }
    void GetFileDatabaseSettings(TVOZDatabaseData* DBData, TVOZFileDatabaseSettings& Settings) override {
        Settings = static_cast<FakeFileDatabase*>(DBData)->settings;
    }
};

}  // namespace voz_test
