#include "host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace host {

namespace {

namespace fs = std::filesystem;

std::string Reason(int error) { return std::strerror(error); }

// What a path that is not a regular file is, for the message.
std::string Kind(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link, which is not written through";
    return "it is not a regular file";
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Fail(const std::string& what, int error, std::string& text)
{
    text = "cannot write " + m_target + ": " + what + (what.empty() || !error ? "" : ": ") + (error ? Reason(error) : "");
    Discard();
    return false;
}

bool ReplacingFile::Open(const std::string& target, std::string& error, mode_t newMode)
{
    Discard();
    m_target = target;
    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return Fail("", errno, error);
    if (exists && !S_ISREG(old.st_mode))
        return Fail(Kind(old), 0, error);

    const fs::path path(target);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    m_temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);  // O_EXCL, 0600 under the umask
    if (fd < 0) {
        const int failure = errno;
        m_temporary.clear();
        return Fail("cannot create a file in its folder", failure, error);
    }
    if (::fchmod(fd, exists ? old.st_mode & 07777 : newMode & ~CurrentUmask()) != 0) {
        const int failure = errno;
        ::close(fd);
        return Fail("cannot keep its mode", failure, error);
    }
    m_stream = ::fdopen(fd, "wb");
    if (!m_stream) {
        const int failure = errno;
        ::close(fd);
        return Fail("", failure, error);
    }
    return true;
}

bool ReplacingFile::Write(std::string_view bytes, std::string& error)
{
    if (!m_stream)
        return Fail("not open", 0, error);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_stream) != bytes.size())
        return Fail("", errno ? errno : EIO, error);
    return true;
}

bool ReplacingFile::Commit(std::string& error)
{
    if (!m_stream)
        return Fail("not open", 0, error);
    errno = 0;
    if (std::fflush(m_stream) != 0 || std::ferror(m_stream))
        return Fail("", errno ? errno : EIO, error);
    if (::fsync(::fileno(m_stream)) != 0)
        return Fail("", errno, error);
    std::FILE* stream = m_stream;
    m_stream = nullptr;
    if (std::fclose(stream) != 0)
        return Fail("", errno, error);
    // The target may have become something else while the run went on.
    struct stat now {};
    if (::lstat(m_target.c_str(), &now) == 0 && !S_ISREG(now.st_mode))
        return Fail(Kind(now), 0, error);
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return Fail("", errno, error);
    m_temporary.clear();
    return true;
}

void ReplacingFile::Discard()
{
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

bool ReplaceFile(const std::string& target, std::string_view bytes, std::string& error, mode_t newMode)
{
    ReplacingFile file;
    return file.Open(target, error, newMode) && file.Write(bytes, error) && file.Commit(error);
}

bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes, std::string& error)
{
    bytes.clear();
    auto fail = [&](const std::string& reason) {
        error = "cannot read " + path + ": " + reason;
        bytes.clear();
        return false;
    };
    // Non-blocking, so that a FIFO does not hang the open; only a regular file is read.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return fail(Reason(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(Reason(errno));
    if (!S_ISREG(st.st_mode))
        return fail(Kind(st));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(Reason(errno));
        if (n == 0)
            return true;
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
            return fail("larger than " + std::to_string(limit >> 20) + " MiB");
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

namespace {

// The file's identity where it exists, and its absolute path with the links resolved.
struct FileIdentity {
    fs::path path;
    std::optional<std::pair<dev_t, ino_t>> inode;
};

FileIdentity Identify(const std::string& path)
{
    std::error_code failure;
    FileIdentity identity;
    identity.path = fs::weakly_canonical(fs::absolute(path, failure), failure);
    if (failure)
        identity.path = fs::absolute(path, failure).lexically_normal();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        identity.inode = std::pair(st.st_dev, st.st_ino);
    return identity;
}

}  // namespace

bool CheckDistinctFiles(const std::vector<NamedFile>& files, std::string& error)
{
    std::vector<FileIdentity> identities;
    for (const NamedFile& file : files)
        identities.push_back(Identify(file.path));
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const bool same = identities[i].path == identities[j].path ||
                              (identities[i].inode && identities[i].inode == identities[j].inode);
            if (same) {
                error = files[j].role + " and " + files[i].role + " name the same file " + files[i].path;
                return false;
            }
        }
    return true;
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace host
