#include "platform/rtl/TempFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

std::mutex& FolderLock() {
    static std::mutex m;
    return m;
}

// Guarded by FolderLock.
std::string& BaseOverride() {
    static std::string base;
    return base;
}

// Fallback folders made by mkdtemp, one per base, kept for the process.
std::map<std::string, std::string>& Fallbacks() {
    static std::map<std::string, std::string> f;
    return f;
}

[[noreturn]] void RaiseIO(const std::string& what, int err) {
    throw EInOutError(what + ": " + std::strerror(err), err);
}

std::string BaseFolder() {
    if (!BaseOverride().empty()) return BaseOverride();
    const char* env = std::getenv("TMPDIR");
    if (env && env[0] == '/') return env;
    return "/tmp";
}

bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

std::string TemporaryFolder() {
    std::lock_guard<std::mutex> guard(FolderLock());
    const std::string base = BaseFolder();
    const std::string folder = base + "/voz-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
        if (IsPrivateFolder(folder)) return folder;
    }
    // Someone else holds that name (or it is not usable): take a folder
    // nobody can have prepared.
    auto it = Fallbacks().find(base);
    if (it != Fallbacks().end() && IsPrivateFolder(it->second)) return it->second;
    std::string templ = base + "/voz-XXXXXX";
    if (!mkdtemp(templ.data())) RaiseIO("Cannot create temporary folder in " + base, errno);
    Fallbacks()[base] = templ;
    return templ;
}

int CreateAnonymousTemporaryFile() {
    const std::string folder = TemporaryFolder();
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // File systems without unnamed files: a unique name that is removed
    // before anything is written.
    std::string templ = folder + "/VOZXXXXXX";
    fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) RaiseIO("Cannot create temporary file in " + folder, errno);
    if (unlink(templ.c_str()) != 0) {
        int err = errno;
        close(fd);
        RaiseIO("Cannot unlink temporary file " + templ, err);
    }
    return fd;
}

std::string CreateTemporaryFileName(const std::string& Prefix) {
    const std::string folder = TemporaryFolder();
    // Names are tried from a per-process starting point, like the system
    // picks a unique number, until a free one is found.
    static std::atomic<uint32_t> counter{static_cast<uint32_t>(getpid()) * 2654435761u};
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
        uint32_t unique = counter.fetch_add(1) & 0xFFFF;
        if (unique == 0) continue;
        std::string path = folder + "/" + Prefix + Format("%x", unique) + ".TMP";
        int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        if (errno != EEXIST) RaiseIO("Cannot create temporary file " + path, errno);
    }
    throw EInOutError("No free temporary file name in " + folder, EEXIST);
}

ScopedTemporaryBase::ScopedTemporaryBase(std::string base) {
    std::lock_guard<std::mutex> guard(FolderLock());
    FPrevious = BaseOverride();
    BaseOverride() = std::move(base);
}

ScopedTemporaryBase::~ScopedTemporaryBase() {
    std::lock_guard<std::mutex> guard(FolderLock());
    BaseOverride() = FPrevious;
}

}  // namespace rtl
