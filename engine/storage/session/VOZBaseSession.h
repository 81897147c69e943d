// One connection of a database component to one database: the abstract
// engine session through which the components (and through them the SQL
// engine) reach a database.
//
// The base class is a data holder. Everything that touches a database
// (connecting, tables, transactions) is the concrete session's; the base
// class keeps the settings the component fills in before connecting and the
// session's named objects, such as the last autoincrement value the
// session inserted into each field.
//
// Takes no lock: one thread at a time uses a session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rtl {
struct FileLook;
}

namespace voz {

class TVOZSessionComponentManager;

// An object the session keeps under a name or an object id.
class TVOZSessionNamedObject {
public:
    // Id -1; the name cut to 255 characters.
    explicit TVOZSessionNamedObject(const std::string& Name);
    // An empty name.
    explicit TVOZSessionNamedObject(int32_t ObjectID);
    TVOZSessionNamedObject(const TVOZSessionNamedObject&) = delete;
    TVOZSessionNamedObject& operator=(const TVOZSessionNamedObject&) = delete;
    virtual ~TVOZSessionNamedObject() = default;

    int32_t ObjectID() const { return FObjectID; }
    const std::string& Name() const { return FName; }

    static constexpr size_t MaxNameLength = 255;

protected:
    int32_t FObjectID;
    std::string FName;
};

// The last value a session drew from a sequence (an autoincrement field),
// keyed by the field definition's object id.
class TVOZSessionNamedObjectSequenceValue : public TVOZSessionNamedObject {
public:
    TVOZSessionNamedObjectSequenceValue(int32_t ObjectID, int64_t Value)
        : TVOZSessionNamedObject(ObjectID), FValue(Value) {}

    int64_t Value() const { return FValue; }
    void SetValue(int64_t v) { FValue = v; }

private:
    int64_t FValue;
};

class TVOZBaseSession {
public:
    // No named object, session id -1, not in a transaction.
    TVOZBaseSession();
    TVOZBaseSession(const TVOZBaseSession&) = delete;
    TVOZBaseSession& operator=(const TVOZBaseSession&) = delete;
    // Frees every named object.
    virtual ~TVOZBaseSession();

    virtual bool GetConnected() = 0;
    // Attaches the session to, or detaches it from, its open database.
    virtual void SetConnected(bool Value) = 0;
    virtual bool GetSuppressDBHeaderErrors() = 0;
    virtual void SetSuppressDBHeaderErrors(bool Value) = 0;
    // A new database file with the session's settings.
    virtual void CreateDatabase() = 0;
    virtual void DeleteDatabase() = 0;
    virtual void RenameDatabase(const std::string& NewDatabaseFileName) = 0;
    virtual void GetTablesList(std::vector<std::string>& List) = 0;
    virtual bool TableExists(const std::string& TableName) = 0;

    // Takes Value over. An object of the same id (of the same name, compared
    // upper-cased, when Value's id is -1) is freed and removed first; Value
    // is appended.
    virtual void SetObject(std::unique_ptr<TVOZSessionNamedObject> Value);
    // The first object whose name equals ObjectName, both upper-cased; nil.
    virtual TVOZSessionNamedObject* GetObjectByName(const std::string& ObjectName);
    // The first object with that id; nil.
    virtual TVOZSessionNamedObject* GetObjectByID(int32_t id);
    // Frees and removes the first object with that id, if any.
    virtual void DeleteObject(int32_t id);

    virtual void StartTransaction() = 0;
    virtual void Commit(bool DoFlushBuffers) = 0;
    virtual void Rollback() = 0;
    virtual void FlushBuffers() = 0;

    const std::string& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const std::string& v) { FDatabaseName = v; }
    const std::string& DatabaseFileName() const { return FDatabaseFileName; }
    void SetDatabaseFileName(const std::string& v) { FDatabaseFileName = v; }
    // -1 until connected, 0 in single-user mode, the sessions file's number
    // in multi-user mode.
    int32_t SessionID() const { return FSessionID; }
    void SetSessionID(int32_t v) { FSessionID = v; }
    bool InTransaction() const { return FInTransaction; }
    void SetInTransaction(bool v) { FInTransaction = v; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool v) { FExclusive = v; }
    bool InMemory() const { return FInMemory; }
    void SetInMemory(bool v) { FInMemory = v; }
    const std::string& Login() const { return FLogin; }
    void SetLogin(const std::string& v) { FLogin = v; }
    // A token of the session component that owns this engine session
    // (borrowed); compared when a session passes between components.
    TVOZSessionComponentManager* SessionComponentManager() const { return FSessionHandle; }
    void SetSessionComponentManager(TVOZSessionComponentManager* v) { FSessionHandle = v; }
    int32_t MaxSessionCount() const { return FMaxSessionCount; }
    void SetMaxSessionCount(int32_t v) { FMaxSessionCount = v; }
    bool RepairNeeded() const { return FRepairNeeded; }
    void SetRepairNeeded(bool v) { FRepairNeeded = v; }
    bool MultiUser() const { return FMultiUser; }
    void SetMultiUser(bool v) { FMultiUser = v; }
    const std::string& SessionName() const { return FSessionName; }
    void SetSessionName(const std::string& v) { FSessionName = v; }
    // The look at the database file that the connect under way took (or
    // was given), for the open it makes: nil outside a connect, and where
    // no look found the file.
    const rtl::FileLook* ConnectLook() const { return LConnectLook; }

    // The named objects in order of insertion.
    int32_t NamedObjectCount() const { return static_cast<int32_t>(FSessionNamedObjectList.size()); }
    TVOZSessionNamedObject* NamedObject(int32_t Index) const {
        return FSessionNamedObjectList.at(static_cast<size_t>(Index)).get();
    }

protected:
    const rtl::FileLook* LConnectLook = nullptr;
    std::string FDatabaseName;
    std::string FDatabaseFileName;
    int32_t FSessionID = -1;
    bool FInTransaction = false;
    bool FReadOnly = false;
    bool FExclusive = false;
    bool FInMemory = false;
    std::string FLogin;
    TVOZSessionComponentManager* FSessionHandle = nullptr;
    std::vector<std::unique_ptr<TVOZSessionNamedObject>> FSessionNamedObjectList;
    int32_t FMaxSessionCount = 0;
    bool FRepairNeeded = false;
    bool FMultiUser = false;
    std::string FSessionName;

private:
    // Position of the first object with that id / name (upper-cased); -1.
    int32_t IndexOfID(int32_t id) const;
    int32_t IndexOfName(const std::string& ObjectName) const;
};

}  // namespace voz
