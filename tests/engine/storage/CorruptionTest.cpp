// A small but complete database file (system directory, sessions file,
// table list, tables with compressed definitions, counters and locks files,
// record pages), damaged thousands of times at random: bytes changed, sizes
// and links overwritten, the file cut short. Every open and full read must
// end in a correct read or a clean engine error: never a crash, a hang, a
// sanitizer report, another kind of exception or a huge allocation.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "AllocationCap.h"
#include "FileBytes.h"
#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZSecurity.h"
#include "engine/storage/VOZDiskEngineFiles.h"
#include "engine/storage/VOZDiskEngineLocks.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Sleep.h"

using namespace voz;
using voztest::AllocationWatch;
using voztest::ReadBytes;
using voztest::TempFolder;

namespace {

constexpr uint16_t kSmallPageSize = 1024;
constexpr int kSessions = 20;
// Beyond the largest plain size an internal file may claim, with room for
// the decompressors' own work areas.
constexpr size_t kAllocationCap = size_t(20) << 20;

std::vector<uint8_t> Definition(int size, int seed) {
    std::vector<uint8_t> v(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>("Field_"[i % 6] + (i * seed) % 7);
    return v;
}

void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class CorruptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
        alarm(600);  // a hang ends the run instead of blocking it
    }
    void TearDown() override { alarm(0); }

    // The database, written once; its bytes.
    std::vector<uint8_t> Build(const TVOZPassword& password) {
        {
            TVOZDiskPageManager m;
            m.CreateAndOpenDatabase(wpath, password, kSmallPageSize, 8);
            TVOZSystemDirectory directory(&m);
            directory.CreateDirectory();
            TVOZActiveSessionsFile sessions(&m);
            const int32_t sessionsStart = sessions.CreateFile(kSessions);
            TVOZTableListFile list(&m);
            const int32_t listStart = list.CreateFile();
            directory.CreateFile(dbftActiveSessionsList, sessionsStart);
            directory.CreateFile(dbftTablesList, listStart);
            directory.SaveDirectory();
            m.ApplyChanges(SYSTEM_SESSION_ID);

            list.OpenFile(listStart);
            for (int t = 0; t < 3; ++t) {
                TVOZInternalDBTransactedAccessFile meta(&m, ptTableMetaDataFile);
                meta.CreateFile(SYSTEM_SESSION_ID);
                const std::vector<uint8_t> def = Definition(1500 + 900 * t, t + 2);
                meta.WriteFile(SYSTEM_SESSION_ID, def.data(), static_cast<int32_t>(def.size()),
                               t == 1 ? acaBZIP : acaZLIB, 6);
                TVOZInternalDBTransactedAccessFile counters(&m, ptTableMostUpdatedFile);
                counters.CreateFile(SYSTEM_SESSION_ID);
                const uint8_t zeros[16] = {};
                counters.WriteFile(SYSTEM_SESSION_ID, zeros, 16, acaNone, 0);
                TVOZTableLocksFile locks(&m);
                const int32_t locksStart = locks.CreateFile(kSessions);
                list.AddTable(t + 1, "Table" + std::to_string(t), meta.StartPageNo(), counters.StartPageNo(),
                              locksStart);
                for (int r = 0; r < 2; ++r) {
                    TVOZPageHandle p = m.AddPage(SYSTEM_SESSION_ID, ptTableRecord);
                    std::memset(p->PageData(), 0x40 + t * 2 + r, m.PageDataSize());
                }
            }
            list.Save();
            m.ApplyChanges(SYSTEM_SESSION_ID);
        }
        return ReadBytes(path, 0, 1 << 24);
    }

    // Opens the file and reads everything in it the way the engine would;
    // the native code of the engine error that ended it, 0 when all went.
    int32_t OpenAndReadAll(const TVOZPassword& password) {
        try {
            TVOZDiskPageManager m;
            bool readOnly = false, repair = false, multi = false;
            m.OpenDatabase(wpath, password, readOnly, repair, false, multi);
            TVOZSystemDirectory directory(&m);
            directory.LoadDirectory();
            TVOZActiveSessionsFile sessions(&m);
            sessions.OpenFile(directory.GetFileFirstPageNo(dbftActiveSessionsList));
            if (sessions.SingleUserConnect()) sessions.SingleUserDisconnect();
            TVOZTableListFile list(&m);
            list.OpenFile(directory.GetFileFirstPageNo(dbftTablesList));
            list.Load();
            for (const TVOZTableListItem& item : list.TableList()) {
                for (auto [start, type] : {std::pair{item.MetaDataFilePageNo, ptTableMetaDataFile},
                                           std::pair{item.MostUpdatedFilePageNo, ptTableMostUpdatedFile}}) {
                    TVOZInternalDBTransactedAccessFile f(&m, type);
                    f.OpenFile(start);
                    std::vector<uint8_t> content(static_cast<size_t>(f.GetSize(SYSTEM_SESSION_ID)));
                    f.ReadFile(SYSTEM_SESSION_ID, content.data(), static_cast<int32_t>(content.size()), true);
                }
                TVOZTableLocksFile locks(&m);
                locks.OpenFile(item.LocksFilePageNo);
                locks.IsTableLockedByAnyOtherSession(0, ltS);
            }
            const int32_t total = m.GetPageCount();
            TVOZDatabaseFreeSpaceManager* fsm = m.FreeSpaceManager();
            for (int32_t no = 0; no < total; ++no) {
                if (fsm->IsPagePfsOrEam(no)) continue;
                if (!fsm->GetPageUsageFromPFS(no)) continue;
                // Lock areas are read in place, never through the cache.
                uint8_t header[40];
                m.ReadPageRegion(header, no, 0, 40);
                const uint16_t type = rtl::LoadU16(header + diskpage::PageType);
                if (type == ptActiveSessionList || type == ptTableLocksFile) continue;
                m.GetPage(SYSTEM_SESSION_ID, no, ptAnyPage, true).Reset();
            }
            // A change and its commit walk the free-space maps as well.
            m.AddPage(1, ptTableRecord).Reset();
            m.ApplyChanges(1);
            return 0;
        } catch (const EVOZException& e) {
            return e.NativeError;
        }
    }

    // Runs Cases damaged copies of the pristine file; codes counts the
    // outcomes.
    void Damage(const std::vector<uint8_t>& pristine, const TVOZPassword& password, int Cases, uint32_t Seed) {
        std::mt19937 random(Seed);
        std::map<int32_t, int> codes;
        AllocationWatch watch;
        for (int c = 0; c < Cases && !HasFailure(); ++c) {
            std::vector<uint8_t> bytes = pristine;
            const size_t size = bytes.size();
            const uint32_t kind = random() % 10;
            std::string what;
            if (kind < 5) {
                // A few bytes anywhere.
                for (uint32_t n = 1 + random() % 4; n > 0; --n) {
                    const size_t at = random() % size;
                    bytes[at] = static_cast<uint8_t>(random());
                    what += " byte@" + std::to_string(at);
                }
            } else if (kind < 7) {
                // The file's head: headers, lock bytes, the object counter,
                // and the first pages' headers.
                const size_t at = random() % std::min<size_t>(size, 380 + 3 * kSmallPageSize);
                bytes[at] = static_cast<uint8_t>(random());
                what = " head@" + std::to_string(at);
            } else if (kind < 9) {
                // A size, count or link: a 32-bit value at a page header or
                // the start of a page's data.
                static const int32_t values[] = {-1, 0, 1, 2, 7, 1000, 0x7FFFFFFF, INT32_MIN, 0x40000000, 0xFFFF};
                const int32_t page = static_cast<int32_t>(random() % ((size - 380) / kSmallPageSize));
                const size_t at = 380 + size_t(page) * kSmallPageSize + random() % 60;
                const int32_t value = random() % 3 == 0 ? static_cast<int32_t>(random()) : values[random() % 10];
                for (int i = 0; i < 4 && at + i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
                what = " int@" + std::to_string(at) + "=" + std::to_string(value);
            } else {
                bytes.resize(random() % size);
                what = " cut to " + std::to_string(bytes.size());
            }
            SCOPED_TRACE("case " + std::to_string(c) + what);
            WriteWhole(path, bytes);
            watch.Reset();
            try {
                ++codes[OpenAndReadAll(password)];
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not an engine error: " << typeid(e).name() << ": " << e.what();
            } catch (...) {
                ADD_FAILURE() << "not an engine error";
            }
            if (AllocationWatch::Measurable()) {
                EXPECT_LT(watch.LargestRequest(), kAllocationCap);
            }
        }
        std::string summary;
        for (auto [code, count] : codes) summary += std::to_string(code) + ":" + std::to_string(count) + " ";
        RecordProperty("outcomes", summary);
        EXPECT_GT(codes[0], 0) << "some damage leaves the data readable: " << summary;
    }

    TempFolder dir;
    std::string path;
    std::u16string wpath;
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

TEST_F(CorruptionTest, PlainDatabase) {
    const std::vector<uint8_t> pristine = Build({});
    WriteWhole(path, pristine);
    ASSERT_EQ(OpenAndReadAll({}), 0);
    Damage(pristine, {}, 1200, 101);
}

TEST_F(CorruptionTest, EncryptedDatabase) {
    TVOZPassword password;
    password.Password = "secret";
    password.CryptoAlgorithm = craTwofish_128;
    const std::vector<uint8_t> pristine = Build(password);
    WriteWhole(path, pristine);
    ASSERT_EQ(OpenAndReadAll(password), 0);
    Damage(pristine, password, 800, 202);
}

}  // namespace
