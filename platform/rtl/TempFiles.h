// Temporary files. They live in a folder private to the user (mode 0700)
// under $TMPDIR (or /tmp); spill files have no name at all: they are opened
// unlinked, so nothing of their content is ever reachable through the file
// system and nothing is left behind when the process dies.
#pragma once

#include <string>

namespace rtl {

// The private folder, created on first use: <base>/voz-<uid>. When that
// path exists but is not a folder owned by this user with no access for
// others, a fresh folder made by mkdtemp is used instead. Raises
// EInOutError when no private folder can be made.
std::string TemporaryFolder();

// An unnamed read-write file in the private folder (O_TMPFILE, else mkstemp
// followed at once by unlink). Returns the descriptor (close-on-exec); the
// file's space is released when it is closed. Raises EInOutError.
int CreateAnonymousTemporaryFile();

// Creates a new empty file named <Prefix><1 to 4 hex digits>.TMP in the
// private folder and returns its full path. Raises EInOutError when every
// name is taken or the file cannot be made.
std::string CreateTemporaryFileName(const std::string& Prefix);

// Tests point the temporary files at a folder of their own for the life of
// the guard.
class ScopedTemporaryBase {
public:
    explicit ScopedTemporaryBase(std::string base);
    ~ScopedTemporaryBase();
    ScopedTemporaryBase(const ScopedTemporaryBase&) = delete;
    ScopedTemporaryBase& operator=(const ScopedTemporaryBase&) = delete;

private:
    std::string FPrevious;
};

}  // namespace rtl
