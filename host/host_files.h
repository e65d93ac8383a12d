// How the host reads and writes its files, so that none is ever lost: a file is written
// into a fresh temporary beside its target and renamed over it only when complete; a
// target that is no regular file (a folder, a device, a link) is refused; an input is read
// only from a regular file and only up to a bound; a log is appended to under the same rules.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Writes go to a temporary file in the target's folder. Where the file system allows, it
// has no name until Commit (O_TMPFILE), so that not even a killed process leaves one;
// elsewhere it is created exclusively under a random name (no link followed), and removed
// by Discard or the destructor. Commit puts it in place of the target with one rename. A
// new file gets 0600 under the umask, a rewritten one keeps its mode.
class ReplacingFile {
public:
    // Unnamed falls back to Named where the file system has no unnamed files.
    enum class Temporary { Unnamed, Named };

    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False with the reason in `error` ("PATH: it is a folder", "PATH: cannot create a file
    // in its folder: Permission denied" ...). `newMode` is the mode of a new file, under the
    // umask: 0600 for what holds phone data.
    bool Open(const std::string& target, std::string& error, mode_t newMode = 0600,
              Temporary temporary = Temporary::Unnamed);
    // The temporary as a stream, for a writer that writes as it goes; its errors show at Commit.
    std::FILE* Stream() const { return m_stream; }
    bool Write(std::string_view bytes, std::string& error);
    // Flushes, syncs and renames over the target. False, with the temporary removed, when
    // any write failed or the target has meanwhile become something else than a regular file.
    bool Commit(std::string& error);
    // Removes the temporary now.
    void Discard();

    const std::string& Target() const { return m_target; }
    // Whether the open temporary has no name in the folder.
    bool Unnamed() const { return m_stream && m_temporary.empty(); }

private:
    bool Fail(const std::string& what, int error, std::string& text);
    // Gives the unnamed temporary a fresh name beside the target (a link cannot replace).
    bool Name(std::string& error);

    std::string m_target;
    std::string m_folder;
    std::string m_temporary;  // the temporary's name; empty while it has none
    std::FILE* m_stream = nullptr;
};

// Writes `bytes` as the whole of `target`, through a ReplacingFile.
bool ReplaceFile(const std::string& target, std::string_view bytes, std::string& error, mode_t newMode = 0600);

// The whole of a regular file, at most `limit` bytes. False with the reason in `error`
// ("PATH: it is a folder", "PATH: larger than 256 MiB", "PATH: Input/output error" ...).
bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes, std::string& error);

// A file the run names, and what it is for ("--out", "--trace", "the phone profile").
struct NamedFile {
    std::string role;
    std::string path;
};

// False, naming both roles, when two of the files are one: the same path once made
// absolute and its links resolved, or the same device and inode.
bool CheckDistinctFiles(const std::vector<NamedFile>& files, std::string& error);

// False, naming the role, when an output would be written into kxtool's own installation:
// into one of `folders`, or onto one of `files` (by path, links resolved, or by inode).
bool CheckOutsideInstallation(const std::vector<NamedFile>& outputs, const std::vector<std::string>& folders,
                              const std::vector<std::string>& files, std::string& error);

// Opens `path` for appending, as a log is written: a new file gets `newMode` under the
// umask; a symbolic link, a file that is no regular file or one with further names (hard
// links) is refused. Null with the reason in `reason` ("No such file or directory", "it is a
// symbolic link, which is not written through" ...); `created` tells whether the file is new.
std::FILE* OpenAppendingFile(const std::string& path, std::string& reason, mode_t newMode = 0600,
                             bool* created = nullptr);

// Lets a write past the file-size limit fail with EFBIG, and one into a closed pipe with
// EPIPE, instead of killing the process, so that the writer can remove its temporary and
// say what happened.
void TakeWriteSignalsAsErrors();

}  // namespace host
