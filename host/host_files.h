// How the host reads and writes its files, so that none is ever lost: a file is written
// into a fresh temporary beside its target and renamed over it only when complete; a
// target that is no regular file (a folder, a device, a link) is refused; an input is read
// only from a regular file and only up to a bound.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Writes go to a temporary file created exclusively (a random name, no link followed) in
// the target's folder. Commit renames it over the target; destroying the object without a
// commit removes it. A new file gets 0600 under the umask, a rewritten one keeps its mode.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False with the reason in `error` ("PATH: it is a folder", "PATH: cannot create a file
    // in its folder: Permission denied" ...). `newMode` is the mode of a new file, under the
    // umask: 0600 for what holds phone data.
    bool Open(const std::string& target, std::string& error, mode_t newMode = 0600);
    // The temporary as a stream, for a writer that writes as it goes; its errors show at Commit.
    std::FILE* Stream() const { return m_stream; }
    bool Write(std::string_view bytes, std::string& error);
    // Flushes, syncs and renames over the target. False, with the temporary removed, when
    // any write failed or the target has meanwhile become something else than a regular file.
    bool Commit(std::string& error);
    // Removes the temporary now.
    void Discard();

    const std::string& Target() const { return m_target; }

private:
    bool Fail(const std::string& what, int error, std::string& text);

    std::string m_target;
    std::string m_temporary;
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

// Lets a write past the file-size limit fail with EFBIG instead of killing the process, so
// that the writer can remove its temporary and say what happened.
void IgnoreFileSizeSignal();

}  // namespace host
