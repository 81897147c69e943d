// The first start's copy of the shipped database into the user's data
// folder, under a power cut at every change it makes (the removal of a
// journal left beside the missing copy, the copy's bytes, its sync, its
// rename and its folder's sync), with the disk keeping of what was not
// made durable nothing, everything, all but a torn last write, every
// second change, or every write but no change of length. The next start
// then finds no copy and copies again, or a whole copy that opens without
// repair and with no journal rolled into it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/ui/base/UserDataFolder.h"
#include "tests/engine/storage/FileBytes.h"
#include "tests/engine/storage/PowerCutDisk.h"
#include "tests/support/EngineErrors.h"

namespace {

using namespace voz;
using voztest::PowerCutDisk;
using voztest::ReadBytes;
using K = PowerCutDisk::TKeep;

std::vector<uint8_t> WholeFile(const std::string& Path) {
    return std::filesystem::exists(Path) ? ReadBytes(Path, 0, 1 << 24) : std::vector<uint8_t>();
}

void PutFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
    std::ofstream(Path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

// The copy's changes, told to the disk as the engine's files tell theirs.
ui::TFileChangeSeam Played(PowerCutDisk& Disk) {
    return [observer = Disk.Observer()](const QString& Path, const ui::TFileChange& c) {
        static constexpr TVOZFileChange::TKind kinds[] = {TVOZFileChange::Create, TVOZFileChange::Write,
                                                          TVOZFileChange::Sync,   TVOZFileChange::Remove,
                                                          TVOZFileChange::Rename, TVOZFileChange::SyncFolder};
        const std::u16string newName = c.NewPath.toStdU16String();
        TVOZFileChange change;
        change.Kind = kinds[c.Kind];
        change.Position = c.Position;
        change.Bytes = c.Bytes;
        change.Count = c.Count;
        if (c.Kind == ui::TFileChange::Rename) change.NewName = &newName;
        observer(Path.toStdU16String(), change);
    };
}

TEST(UserDataFolderPowerCut, EveryCutLeavesNoCopyOrAWholeOneThatOpensWithNoJournalApplied) {
    QTemporaryDir root;
    const QString shipped = root.path() + QStringLiteral("/lib"), data = root.path() + QStringLiteral("/data");
    const std::string shippedDb = shipped.toStdString() + "/Database/LumbraxDB.VOZ";
    const std::string db = data.toStdString() + "/Database/LumbraxDB.VOZ", journal = db + "-journal";
    std::filesystem::create_directories(std::filesystem::path(shippedDb).parent_path());
    std::filesystem::create_directories(std::filesystem::path(db).parent_path());
    int32_t page = -1;
    {
        TVOZDiskPageManager m;
        m.CreateAndOpenDatabase(rtl::UTF8ToUTF16(shippedDb), {}, 1024, 8);
        TVOZPageHandle p = m.AddPage(SYSTEM_SESSION_ID, ptTableRecord);
        std::memset(p->PageData(), 0x5A, m.PageDataSize());
        page = p->PageNo();
        p.Reset();
        m.ApplyChanges(SYSTEM_SESSION_ID);
    }
    const std::vector<uint8_t> shippedBytes = WholeFile(shippedDb);
    const auto open = [&](TVOZDiskPageManager& m, bool& Repair) {
        bool readOnly = false, multi = false;
        m.OpenDatabase(rtl::UTF8ToUTF16(db), {}, readOnly, Repair, false, multi);
    };
    // A journal of a copy of the shipped database whose first commit was cut
    // once its pages were in place: it names the shipped state, and would
    // roll a whole copy back. The user then removed the crashed copy.
    std::vector<uint8_t> staleJournal;
    {
        std::filesystem::copy_file(shippedDb, db);
        PowerCutDisk dead;
        {
            TVOZDiskPageManager m;
            bool repair = false;
            open(m, repair);
            TVOZPageHandle p = m.GetPage(1, page, ptTableRecord, true);
            std::memset(p->PageData(), 0x11, m.PageDataSize());
            p->SetIsDirty(true);
            p.Reset();
            dead.Start({db, journal});
            m.SetFileObserver(dead.Observer());
            m.OnWriteStep = [&](TVOZWriteStep s) {
                if (s == TVOZWriteStep::FlushPages) dead.CutAt = dead.Changes();
            };
            EXPECT_NE(voz_test::NativeErrorOf([&] { m.ApplyChanges(1); }), 0);
        }
        staleJournal = WholeFile(journal);
        ASSERT_FALSE(staleJournal.empty());
        std::filesystem::remove(db);
    }
    // Such a journal beside a plain copy of the shipped file is rolled in.
    const auto rollBacksAtOpen = [&] {
        int rollBacks = 0;
        TVOZDiskPageManager m;
        m.OnWriteStep = [&](TVOZWriteStep s) { rollBacks += s == TVOZWriteStep::RollBack; };
        bool repair = false;
        EXPECT_EQ(voz_test::NativeErrorOf([&] { open(m, repair); }), 0);
        EXPECT_FALSE(repair) << "the copy asks for repair";
        EXPECT_EQ(m.GetPage(SYSTEM_SESSION_ID, page, ptTableRecord, true)->PageData()[7], 0x5A);
        return rollBacks;
    };
    PutFile(journal, staleJournal);
    std::filesystem::copy_file(shippedDb, db);
    ASSERT_EQ(rollBacksAtOpen(), 1);
    std::filesystem::remove(db);
    const auto copy = [&](PowerCutDisk* Disk) {
        ui::CopyMissingProgramFiles(shipped, data, QStringLiteral("kovenal"), {},
                                    Disk ? Played(*Disk) : ui::TFileChangeSeam());
    };
    for (const bool stale : {false, true}) {
        const auto setUp = [&] {
            for (const std::string& p : {db, journal, db + ".part"}) std::filesystem::remove(p);
            if (stale) PutFile(journal, staleJournal);
        };
        int changes = 0;
        {
            setUp();
            PowerCutDisk count;
            count.Start({db, journal, db + ".part"});
            copy(&count);
            changes = count.Changes();
        }
        int copiedAgain = 0, found = 0;
        for (int cut = 0; cut <= changes && !HasFailure(); ++cut) {
            for (const K keep : {K::Nothing, K::Everything, K::TornLast, K::EveryOther, K::SizesLost}) {
                SCOPED_TRACE(testing::Message() << (stale ? "a journal beside, " : "") << "cut at change " << cut
                                                << ", keep " << int(keep));
                setUp();
                PowerCutDisk disk;
                disk.Start({db, journal, db + ".part"});
                disk.CutAt = cut;
                try {
                    copy(&disk);
                } catch (...) {
                }
                disk.Restore(disk.Dead() ? keep : K::Nothing);
                if (std::filesystem::exists(db)) {
                    ++found;
                } else {
                    ++copiedAgain;
                    copy(nullptr);
                }
                EXPECT_TRUE(WholeFile(db) == shippedBytes) << "the named copy is not the shipped database whole";
                EXPECT_EQ(rollBacksAtOpen(), 0) << "a journal was rolled into the copy";
            }
        }
        EXPECT_GT(copiedAgain, 0);
        EXPECT_GT(found, 0);
        RecordProperty(stale ? "states with a journal beside" : "states", copiedAgain + found);
    }
}

}  // namespace
