#include "tools/gen/art/GenSounds.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/gen/art/GenArt.h"

extern char** environ;

namespace gen::art {

namespace {

namespace fs = std::filesystem;

// Runs a program with its arguments, output to /dev/null; raises when it
// cannot start or does not end with status 0.
void Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot run " + args[0] + ": " + std::strerror(rc) +
                                 " (scripts/setup installs espeak-ng, sox and lame)");
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("waiting for " + args[0] + ": " + std::strerror(errno));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed making a sound");
}

struct Sound {
    std::string Path;
    std::string Voice;  // espeak-ng voice
    int Pitch;          // 0..99
    int Speed;          // words per minute
    std::string Text;
    std::vector<std::string> Chime;  // sox synth notes, played before the speech
};

const std::string kTakbir = "اللّهُ أكبَر. اللّهُ أكبَر. اللّهُ أكبَر. اللّهُ أكبَر.";

std::vector<Sound> Sounds() {
    std::vector<Sound> s;
    // Seven call recordings: the same words in different voices and chimes,
    // the first three from one voice at three pitches.
    const struct {
        const char* voice;
        int pitch, speed;
        std::vector<std::string> chime;
    } calls[7] = {
        {"ar", 40, 110, {"E5", "A4"}},      {"ar", 50, 105, {"G5", "C5"}},  {"ar", 30, 100, {"D5", "G4"}},
        {"ar+m3", 45, 115, {"C5", "F4"}},   {"ar+m7", 35, 100, {"A5", "E5"}},
        {"fa", 45, 110, {"F5", "C5"}},      {"fa+m2", 40, 105, {"B4", "E4"}},
    };
    for (int i = 0; i < 7; ++i) {
        // Two digits, the file names the program looks for.
        std::string n(1, '0');
        n += std::to_string(i + 1);
        s.push_back({"Files/Azan/" + n + ".mp3", calls[i].voice, calls[i].pitch, calls[i].speed,
                     kTakbir + " أشهَدُ أن لا إلهَ إلّا الله.", calls[i].chime});
    }
    s.push_back({"Files/Event/" + std::to_string(OccasionSoundNumber()) + ".mp3", "fa", 50, 140,
                 "مناسبت امروز را گرامی می داریم.", {"C5", "E5", "G5"}});
    s.push_back({"Files/Media/3.mp3", "fa", 50, 140,
                 "سلام. به تقویم Toravelin خوش آمدید. این یک فایل صوتی نمونه است.", {"G4", "C5"}});
    s.push_back({"Files/Media/4.mp3", "fa", 55, 150, "یادآوری. زمان انجام کار فرا رسیده است.",
                 {"A5", "A5", "A5"}});
    return s;
}

}  // namespace

std::vector<std::string> SoundPaths() {
    std::vector<std::string> paths;
    for (const auto& s : Sounds()) paths.push_back(s.Path);
    return paths;
}

void WriteProgramSounds(const fs::path& dir) {
    char pattern[] = "/tmp/voz-sounds-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    const fs::path work(pattern);
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } cleanup{work};

    for (const auto& s : Sounds()) {
        const std::string voice = (work / "voice.wav").string();
        const std::string chime = (work / "chime.wav").string();
        const std::string mixed = (work / "all.wav").string();
        Run({"espeak-ng", "-v", s.Voice, "-p", std::to_string(s.Pitch), "-s", std::to_string(s.Speed), "-w",
             voice, s.Text});
        // A soft bell on each note, then half a second of quiet. -R keeps
        // sox's noise generators seeded, -D leaves dither out: the same
        // input always gives the same file.
        for (const auto& note : s.Chime) {
            std::vector<std::string> one = {"sox", "-R", "-D", "-n", "-r", "22050", "-c", "1", "-b", "16",
                                            (work / ("n" + note + ".wav")).string(), "synth", "0.7", "pluck",
                                            note, "fade", "0", "0.7", "0.6", "vol", "0.6"};
            Run(one);
        }
        std::vector<std::string> cat = {"sox", "-R", "-D"};
        for (const auto& note : s.Chime) cat.push_back((work / ("n" + note + ".wav")).string());
        cat.push_back(chime);
        cat.push_back("pad");
        cat.push_back("0");
        cat.push_back("0.5");
        Run(cat);
        Run({"sox", "-R", "-D", chime, voice, "-r", "22050", "-c", "1", "-b", "16", mixed, "norm", "-3"});
        const fs::path out = dir / s.Path;
        fs::create_directories(out.parent_path());
        Run({"lame", "--quiet", "-m", "m", "-b", "64", "--noreplaygain", mixed, out.string()});
    }
}

}  // namespace gen::art
