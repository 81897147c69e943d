// Engine-wide constants: record-level status codes and their error class,
// page types and their names, the SQL reserved words, lock retry settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/db/DB.h"

namespace voz {

// ---------------------------------------------------------------------------
// Record-level failures reported by a cursor to the data-set components.

inline constexpr int32_t VOZ_ERR_OK = 0;
inline constexpr int32_t VOZ_ERR_INSERT_RECORD = -1;
inline constexpr int32_t VOZ_ERR_UPDATE_RECORD = -2;
inline constexpr int32_t VOZ_ERR_DELETE_RECORD = -3;
inline constexpr int32_t VOZ_ERR_UPDATE_RECORD_MODIFIED = -4;
inline constexpr int32_t VOZ_ERR_DELETE_RECORD_MODIFIED = -5;
inline constexpr int32_t VOZ_ERR_UPDATE_RECORD_DELETED = -6;
inline constexpr int32_t VOZ_ERR_DELETE_RECORD_DELETED = -7;
inline constexpr int32_t VOZ_ERR_CONSTRAINT_VIOLATED = -8;
inline constexpr int32_t VOZ_ERR_UPDATE_RECORD_PROHIBITED = -9;
inline constexpr int32_t VOZ_ERR_DELETE_RECORD_PROHIBITED = -10;
inline constexpr int32_t VOZ_ERR_CANCEL_PROHIBITED = -11;
inline constexpr int32_t VOZ_ERR_RECORD_LOCKED = -12;
inline constexpr int32_t VOZ_ERR_TABLE_LOCKED = -13;

// A record-level failure of a post, edit, delete or cancel. The message is
// "Vuzadova Engine Error # <code> <text>", the text fixed per code (for a
// constraint violation the caller's own message).
class EVOZEngineError : public db::EDatabaseError {
public:
    EVOZEngineError(int32_t ErrorCode, const std::string& ErrMessage);
    int32_t ErrorCode() const { return FErrorCode; }
    const std::string& ErrorMessage() const { return FErrorMessage; }

private:
    int32_t FErrorCode;
    std::string FErrorMessage;
};

// The fixed text of a record-level status code ("" for codes without one;
// for VOZ_ERR_CONSTRAINT_VIOLATED the caller's message).
std::string EngineErrorText(int32_t ErrorCode, const std::string& ErrMessage);

[[noreturn]] void DbiError(int32_t ErrorCode, const std::string& ErrorMessage);
// Raises EVOZEngineError when Status is not VOZ_ERR_OK.
void Check(int32_t Status, const std::string& ErrorMessage);

// ---------------------------------------------------------------------------
// Native error code blocks of EVOZException (the codes themselves and their
// messages are in VOZErrors.def).

inline constexpr int32_t NextErrorLCode = 10515;
inline constexpr int32_t LastErrorACode = 20303;
inline constexpr int32_t LastErrorGCode = 30508;

// ---------------------------------------------------------------------------
// Page types of the database file.

inline constexpr uint8_t ptUnknown = 0;
inline constexpr uint8_t ptEmpty = 1;
inline constexpr uint8_t ptEAM = 2;
inline constexpr uint8_t ptPFS = 3;
inline constexpr uint8_t ptFileSystemDirectory = 4;
inline constexpr uint8_t ptActiveSessionList = 5;
inline constexpr uint8_t ptTableList = 6;
inline constexpr uint8_t ptTableLocksFile = 7;
inline constexpr uint8_t ptTableMetaDataFile = 8;
inline constexpr uint8_t ptTableMostUpdatedFile = 9;
inline constexpr uint8_t ptTableRecord = 10;
inline constexpr uint8_t ptTableBlob = 11;
inline constexpr uint8_t ptTableIndex = 12;
inline constexpr uint8_t ptLastType = 12;
// Asks a page-type check to accept any type.
inline constexpr uint8_t ptAnyPage = 255;

// Names of the page types 0..ptLastType, for messages (8-bit, since every
// engine message is).
extern const std::array<std::string_view, ptLastType + 1> VOZPageTypeNames;

// ---------------------------------------------------------------------------
// Storage defaults and lock retries.

inline constexpr int32_t DefaultPageSize = 4096;
// The smallest page the formats fit in: the internal files' header, a few
// index entries and the lock areas all need room.
inline constexpr int32_t MinPageSize = 512;
inline constexpr int32_t DefaultExtentPageCount = 8;
// The bytes of clean pages a database file's page cache keeps by default
// (16,384 pages of 4 KB): room for the whole of a file of some tens of MB,
// so that a query over it reads each page from the file once.
inline constexpr int64_t DefaultPageCacheSize = int64_t(64) << 20;
// The largest page cache size an open takes: the address space a process
// has on x86-64 (128 TiB). A cache is never larger than free memory in any
// case; a size past this is a mistake, not a wish.
inline constexpr int64_t MaxPageCacheSize = int64_t(1) << 47;
inline constexpr int32_t DBHeaderLockRetries = 4500;
inline constexpr int32_t DBHeaderLockDelay = 20;  // ms
inline constexpr int32_t LockTablesRetries = 200;
inline constexpr int32_t LockTablesDelay = 20;  // ms
inline constexpr int32_t ReopenDatabaseFileRetries = 3;
inline constexpr int32_t ReopenDatabaseFileDelay = 1000;  // ms
inline constexpr int32_t LockLastObjectIDRetries = 4500;
inline constexpr int32_t LockLastObjectIDDelay = 20;  // ms
// Sessions and table locks between processes.
inline constexpr int32_t DefaultMaxSessionCount = 500;
inline constexpr int32_t ConnectSessionLockRetries = 4500;
inline constexpr int32_t ConnectSessionLockDelay = 20;  // ms
inline constexpr int32_t DisconnectSessionLockRetries = 4500;
inline constexpr int32_t DisconnectSessionLockDelay = 20;  // ms
inline constexpr int32_t TableUnlockRetries = 4500;
inline constexpr int32_t TableUnlockDelay = 20;  // ms
inline constexpr int32_t RecordUnlockRetries = 4500;
inline constexpr int32_t RecordUnlockDelay = 20;  // ms
inline constexpr int32_t CommitTablesLockRetries = 900;
inline constexpr int32_t CommitTablesLockDelay = 100;  // ms
inline constexpr int32_t OpenTableLockRetries = 50;
inline constexpr int32_t OpenTableLockDelay = 100;  // ms
inline constexpr int32_t GetRecordTableLockRetries = 2250;
inline constexpr int32_t GetRecordTableLockDelay = 40;  // ms
inline constexpr int32_t SearchTableLockRetries = 2250;
inline constexpr int32_t SearchTableLockDelay = 40;  // ms

// The lock retry loops take their try counts through LockRetries: the
// count named above, or fewer while a test has lowered the ceiling with a
// TVOZLockRetriesCeiling, so that a lock that is never granted is given up
// after a few pauses instead of thousands. Nothing but tests lowers it.
int32_t LockRetries(int32_t Count);
class TVOZLockRetriesCeiling {
public:
    explicit TVOZLockRetriesCeiling(int32_t Ceiling);
    ~TVOZLockRetriesCeiling();
    TVOZLockRetriesCeiling(const TVOZLockRetriesCeiling&) = delete;
    TVOZLockRetriesCeiling& operator=(const TVOZLockRetriesCeiling&) = delete;

private:
    int32_t FPrevious;
};

// Sessions: the one that does database-level work, and "no session".
inline constexpr int32_t SYSTEM_SESSION_ID = -2;
inline constexpr int32_t INVALID_SESSION_ID = -1;

// Page states above the last one a written page can have.
inline constexpr int32_t LAST_VALID_PAGE_STATE = 0x7FFFFFFD;
inline constexpr int32_t INVALID_PAGE_STATE = 0x7FFFFFFE;
inline constexpr int32_t DELETED_PAGE_STATE = 0x7FFFFFFF;

// A day number that stands for "no date" in casts.
inline constexpr int32_t DATE_IS_NULL = INT32_MIN;

// ---------------------------------------------------------------------------
// SQL reserved words. Each value is "rw" + its word, except END-EXEC
// (rwEND_EXEC) and LASTAUTOINC (rwLAST_AUTOINC); rwNone is no word.

enum TReservedWord : int32_t {
    rwABSOLUTE, rwACTION, rwADD, rwALL, rwALLOCATE, rwALTER,
    rwAND, rwANY, rwARE, rwAS, rwASC, rwASSERTION,
    rwAT, rwAUTHORIZATION, rwAVG, rwBEGIN, rwBETWEEN, rwBIT,
    rwBIT_LENGTH, rwBOTH, rwBY, rwCASCADE, rwCASCADED, rwCASE,
    rwCAST, rwCATALOG, rwCHAR, rwCHARACTER, rwCHAR_LENGTH, rwCHARACTER_LENGTH,
    rwCHECK, rwCLOSE, rwCOALESCE, rwCOLLATE, rwCOLLATION, rwCOLUMN,
    rwCOMMIT, rwCONNECT, rwCONNECTION, rwCONSTRAINT, rwCONSTRAINTS, rwCONTINUE,
    rwCONVERT, rwCORRESPONDING, rwCOUNT, rwCREATE, rwCROSS, rwCURRENT,
    rwCURRENT_DATE, rwCURRENT_TIME, rwCURRENT_TIMESTAMP, rwCURRENT_USER, rwCURSOR, rwDATE,
    rwDAY, rwDEALLOCATE, rwDEC, rwDECIMAL, rwDECLARE, rwDEFAULT,
    rwDEFERRABLE, rwDEFERRED, rwDELETE, rwDESC, rwDESCRIBE, rwDESCRIPTOR,
    rwDIAGNOSTICS, rwDISCONNECT, rwDISTINCT, rwDOMAIN, rwDOUBLE, rwDROP,
    rwELSE, rwEND, rwEND_EXEC, rwESCAPE, rwEXCEPT, rwEXCEPTION,
    rwEXEC, rwEXECUTE, rwEXISTS, rwEXTERNAL, rwEXTRACT, rwFALSE,
    rwFETCH, rwFIRST, rwFLOAT, rwFOR, rwFOREIGN, rwFOUND,
    rwFROM, rwFULL, rwGET, rwGLOBAL, rwGO, rwGOTO,
    rwGRANT, rwGROUP, rwHAVING, rwHOUR, rwIDENTITY, rwIMMEDIATE,
    rwIN, rwINDICATOR, rwINITIALLY, rwINNER, rwINPUT, rwINSENSITIVE,
    rwINSERT, rwINT, rwINTEGER, rwINTERSECT, rwINTERVAL, rwINTO,
    rwIS, rwISOLATION, rwJOIN, rwKEY, rwLANGUAGE, rwLAST,
    rwLEADING, rwLEFT, rwLEVEL, rwLIKE, rwLOCAL, rwLOWER,
    rwMATCH, rwMAX, rwMEMORY, rwMIN, rwMINUS, rwMINUTE,
    rwMODULE, rwMONTH, rwNAMES, rwNATIONAL, rwNATURAL, rwNCHAR,
    rwNEXT, rwNO, rwNOT, rwNULL, rwNULLIF, rwNUMERIC,
    rwOCTET_LENGTH, rwOF, rwON, rwONLY, rwOPEN, rwOPTION,
    rwOR, rwORDER, rwOUTER, rwOUTPUT, rwOVERLAPS, rwPAD,
    rwPARTIAL, rwPOSITION, rwPRECISION, rwPREPARE, rwPRESERVE, rwPRIMARY,
    rwPRIOR, rwPRIVILEGES, rwPROCEDURE, rwPUBLIC, rwREAD, rwREAL,
    rwREFERENCES, rwRELATIVE, rwRESTRICT, rwREVOKE, rwRIGHT, rwROLLBACK,
    rwROWS, rwSCHEMA, rwSCROLL, rwSECOND, rwSECTION, rwSELECT,
    rwSESSION, rwSESSION_USER, rwSET, rwSIZE, rwSMALLINT, rwSOME,
    rwSPACE, rwSQL, rwSQLCODE, rwSQLERROR, rwSQLSTATE, rwSUBSTRING,
    rwSUM, rwSYSTEM_USER, rwTABLE, rwTEMPORARY, rwTHEN, rwTIME,
    rwTIMESTAMP, rwTIMEZONE_HOUR, rwTIMEZONE_MINUTE, rwTO, rwTOP, rwTRAILING,
    rwTRANSACTION, rwTRANSLATE, rwTRANSLATION, rwTRIM, rwTRUE, rwUNION,
    rwUNIQUE, rwUNKNOWN, rwUPDATE, rwUPPER, rwUSAGE, rwUSER,
    rwUSING, rwVALUE, rwVALUES, rwVARCHAR, rwVARYING, rwVIEW,
    rwWHEN, rwWHENEVER, rwWHERE, rwWITH, rwWORK, rwWRITE,
    rwYEAR, rwZONE, rwPASSWORD, rwBLOBBLOCKSIZE, rwBLOBCOMPRESSIONMODE, rwBLOBCOMPRESSIONALGORITHM,
    rwLAST_AUTOINC, rwMODIFY, rwNEW, rwINDEX, rwNOCASE, rwLTRIM,
    rwRTRIM, rwPOS, rwLENGTH, rwSYSDATE, rwNOW, rwTODATE,
    rwTOSTRING, rwAUTOINDEXES, rwNOAUTOINDEXES, rwINCREMENT, rwLASTVALUE, rwMAXVALUE,
    rwMINVALUE, rwCYCLED, rwNOMAXVALUE, rwNOMINVALUE, rwNOCYCLED, rwINITIALVALUE,
    rwSTARTVALUE, rwRENAME, rwSTART, rwFLUSH, rwAUTOINC, rwMIMETOBIN,
    rwROWNUM, rwIF, rwTRUNCATE, rwABS, rwACOS, rwASIN,
    rwATAN, rwCEIL, rwCOS, rwEXP, rwFLOOR, rwLOG,
    rwPOWER, rwRAND, rwROUND, rwSIGN, rwSIN, rwSQR,
    rwSQRT, rwHALFEVEN, rwHALFPOS, rwHALFNEG, rwHALFDOWN, rwHALFUP,
    rwRNDNEG, rwRNDPOS, rwRNDDOWN, rwRNDUP,
    rwNone
};

inline constexpr int32_t VOZMaxSQLReservedWords = 291;
static_assert(rwRNDUP == VOZMaxSQLReservedWords && rwNone == 292);

extern const std::array<std::u16string_view, VOZMaxSQLReservedWords + 1> VOZSQLReservedWords;

// The index of Text among the reserved words (ASCII letters compared without
// case), or -1.
int32_t FindReservedWord(std::u16string_view Text);

}  // namespace voz
