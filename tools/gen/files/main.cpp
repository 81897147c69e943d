// voz_genfiles: fills the program's folder with the files the program
// reads beside itself (pictures, about pages, sample documents, sounds).
//   voz_genfiles <program folder>               everything
//   voz_genfiles --no-sounds <program folder>   everything but the sounds
//   voz_genfiles --pictures <folder>            tbPic as <id>.png and the gadget
//                                               and the window put together, to look at
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include <QString>

#include "tools/gen/art/GenArt.h"
#include "tools/gen/art/GenSounds.h"
#include "tools/gen/art/Preview.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    try {
        std::string mode = argc == 3 ? argv[1] : "";
        if (argc < 2 || argc > 3 || (argc == 3 && mode != "--no-sounds" && mode != "--pictures")) {
            std::fprintf(stderr, "usage: %s [--no-sounds | --pictures] <folder>\n", argv[0]);
            return 2;
        }
        const fs::path dir = argv[argc - 1];
        if (mode == "--pictures") {
            fs::create_directories(dir);
            for (int32_t id : gen::art::PictureIds()) {
                const auto png = gen::art::PicturePng(id);
                std::ofstream out(dir / (std::to_string(id) + ".png"), std::ios::binary);
                out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
                if (!out) throw std::runtime_error("cannot write picture " + std::to_string(id));
            }
            gen::art::PreviewGadget(false).save(QString::fromStdString((dir / "gadget-day.png").string()));
            gen::art::PreviewGadget(true).save(QString::fromStdString((dir / "gadget-night.png").string()));
            gen::art::PreviewContent().save(QString::fromStdString((dir / "content.png").string()));
            gen::art::PreviewSheet().save(QString::fromStdString((dir / "sheet.png").string()));
            for (int season = 1; season <= 4; ++season)
                gen::art::PreviewMainWindow(season).save(
                    QString::fromStdString((dir / ("window-" + std::to_string(season) + ".png")).string()));
            return 0;
        }
        gen::art::WriteProgramPictures(dir);
        if (mode != "--no-sounds") gen::art::WriteProgramSounds(dir);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "voz_genfiles: %s\n", e.what());
        return 1;
    }
}
