// The program's folder as the windows read it: every file a page, a list or
// a window opens by name is there and readable, the database's sample rows
// name files that exist, and the sounds are MP3 files made the same way
// every time.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTextOption>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ui/richtext/Rtf.h"
#include "tools/gen/art/GenArt.h"
#include "tools/gen/art/GenSounds.h"

namespace gen::art {
namespace {

namespace fs = std::filesystem;

class ProgramFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Dir = new QTemporaryDir();
        ASSERT_TRUE(Dir->isValid());
        WriteProgramPictures(Root());
    }
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
    }
    static fs::path Root() { return fs::path(Dir->path().toStdString()); }
    static QString At(const std::string& rel) { return QString::fromStdString((Root() / rel).string()); }
    static QTemporaryDir* Dir;
};
QTemporaryDir* ProgramFolder::Dir = nullptr;

TEST_F(ProgramFolder, PicturesThePagesOpenByName) {
    std::vector<std::string> names = {
        "Pic/bg/M1.png",  "Pic/bg/M2.png",      "Pic/bg/M3.png",        "Pic/bg/M4.png",
        "Pic/shams.png",  "Pic/ghamar.png",     "Pic/milad.png",        "Pic/quraan1.png",
        "Pic/quraan2.png", "Pic/quraan3.png",   "Pic/ahkaam1.png",      "Pic/ahkaam2.png",
        "Pic/File-Ico.png", "Pic/Media-Ico.png", "Pic/PhoneBook/null.png", "Pic/Null.png",
    };
    for (int i = 1; i <= 4; ++i) names.push_back("Pic/Hadis/doa(" + std::to_string(i) + ").png");
    for (int i = 1; i <= 14; ++i) names.push_back("Pic/Hadis/masoom (" + std::to_string(i) + ").png");
    for (const auto& name : names) {
        QImage img;
        EXPECT_TRUE(img.load(At(name), "PNG")) << name;
    }
    // Contact placeholders stand where a photo 100 pixels wide goes.
    EXPECT_EQ(QImage(At("Pic/PhoneBook/null.png")).width(), 100);
    EXPECT_EQ(QImage(At("Pic/Null.png")).width(), 100);
}

TEST_F(ProgramFolder, AboutPagesReadBackWithTheirTexts) {
    const struct { const char* file; const char16_t* must; } pages[] = {
        {"Files/About.rtf", u"تقویم Toravelin"},
        {"Files/About.rtf", u"quran-json"},
        {"Files/About.rtf", kQuranLicence},
        {"Files/Sazman.rtf", u"درباره سازمان"},
        {"Files/Markaz.rtf", u"درباره Quennard"},
    };
    for (const auto& p : pages) {
        ui::TRVDocument doc;
        ASSERT_NO_THROW(ui::LoadRTFFromFile(doc, At(p.file))) << p.file;
        EXPECT_TRUE(doc.PlainText().contains(QString::fromStdU16String(p.must))) << p.file;
    }
}

// The licence's name stays on one line however narrow the page: the line
// that holds it, laid out right to left at every width from very narrow to
// wide, never ends inside it; and it reads as the licence is named.
TEST_F(ProgramFolder, TheLicenceOfTheAboutPageNeverBreaks) {
    ui::TRVDocument doc;
    ASSERT_NO_THROW(ui::LoadRTFFromFile(doc, At("Files/About.rtf")));
    const QString licence = QString::fromStdU16String(kQuranLicence);
    QString line;
    for (const QString& l : doc.PlainText().split(QLatin1Char('\n')))
        if (l.contains(licence)) line = l;
    ASSERT_FALSE(line.isEmpty());
    QString shown = licence;
    shown.remove(QChar(0x2060));
    shown.replace(QChar(0x00A0), QLatin1Char(' '));
    EXPECT_EQ(shown, QStringLiteral("CC BY-SA 4.0"));

    const qsizetype from = line.indexOf(licence), to = from + licence.size();
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WordWrap);
    for (int width = 40; width <= 700; width += 3) {
        QTextLayout layout(line, QFont(QStringLiteral("Tahoma"), 10));
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(width);
            const qsizetype end = l.textStart() + l.textLength();
            EXPECT_FALSE(end > from && end < to) << "a line of " << width << " pixels ends inside the licence";
        }
        layout.endLayout();
    }
}

TEST_F(ProgramFolder, SampleRowsNameFilesThatExist) {
    const auto sounds = SoundPaths();
    for (const auto& f : SampleFiles()) {
        const std::string exe(f.FileExe.begin(), f.FileExe.end());
        SCOPED_TRACE(std::to_string(f.EID) + exe);
        ASSERT_EQ(exe.front(), '.');
        if (f.FType == 1) {
            EXPECT_TRUE(fs::exists(Root() / ("Files/Files/" + std::to_string(f.EID) + exe)));
        } else {
            ASSERT_EQ(f.FType, 2);
            const std::string path = "Files/Media/" + std::to_string(f.EID) + exe;
            EXPECT_NE(std::find(sounds.begin(), sounds.end(), path), sounds.end());
        }
        EXPECT_FALSE(f.ETitle.empty());
    }
    // Album n shows the pictures of folder n: every album has some.
    const auto albums = SampleAlbums();
    ASSERT_FALSE(albums.empty());
    for (size_t n = 0; n < albums.size(); ++n) {
        const QDir folder(At("Files/Image/" + std::to_string(n)));
        EXPECT_GE(folder.entryList(QDir::Files).size(), 2) << "album " << n;
    }
    const std::string event = "Files/Event/" + std::to_string(OccasionSoundNumber()) + ".mp3";
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), event), sounds.end());
    for (int i = 1; i <= 7; ++i) {
        const std::string call = "Files/Azan/0" + std::to_string(i) + ".mp3";
        EXPECT_NE(std::find(sounds.begin(), sounds.end(), call), sounds.end()) << call;
    }
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProgramSounds, MadeAsMp3TheSameEveryTime) {
    QTemporaryDir a, b;
    ASSERT_TRUE(a.isValid() && b.isValid());
    WriteProgramSounds(a.path().toStdString());
    WriteProgramSounds(b.path().toStdString());
    for (const auto& rel : SoundPaths()) {
        SCOPED_TRACE(rel);
        const std::string bytes = Slurp(fs::path(a.path().toStdString()) / rel);
        ASSERT_GT(bytes.size(), 8000u) << "a few seconds of sound";
        // An MPEG audio frame starts with eleven set bits.
        EXPECT_EQ(uint8_t(bytes[0]), 0xFF);
        EXPECT_EQ(uint8_t(bytes[1]) & 0xE0, 0xE0);
        EXPECT_EQ(bytes, Slurp(fs::path(b.path().toStdString()) / rel));
    }
}

}  // namespace
}  // namespace gen::art
