// voz_gendatabase: writes the shipped database into the program's folder.
//   voz_gendatabase --data <data/> --shared-data <calendar data> <program folder>
// The password is the program's own setting (DatabaseSettings.h).
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "engine/sql/VOZSQLRuntime.h"
#include "platform/ui/base/DatabaseSettings.h"
#include "tools/gen/db/GenDb.h"

int main(int argc, char** argv) {
    gen::db::TSeeds seeds;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) seeds.Data = argv[++i];
        else if (std::strcmp(argv[i], "--shared-data") == 0 && i + 1 < argc) seeds.SharedData = argv[++i];
        else if (folder.empty() && argv[i][0] != '-') folder = argv[i];
        else folder.clear(), i = argc;
    }
    if (folder.empty() || seeds.Data.empty() || seeds.SharedData.empty()) {
        std::fprintf(stderr, "usage: %s --data <folder> --shared-data <folder> <program folder>\n", argv[0]);
        return 2;
    }
    try {
        voz::SQLRuntime runtime;
        gen::db::GenerateDatabase(folder, seeds, ui::DatabasePassword());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "voz_gendatabase: %s\n", e.what());
        return 1;
    }
}
