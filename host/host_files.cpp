/*
 * Replaces files through temporaries, reads them whole up to a limit, opens logs for appending,
 * and compares paths to keep a run's files apart. A ReplacingFile goes through Open, then Write or
 * Stream, then Commit; these share m_stream and m_temporary, and a failure passes through Fail,
 * which discards both, so the object must be opened again afterwards. The path checks first turn
 * each name into a FileIdentity and then compare those. Failures come back as false or null with a
 * reason text, so errno is taken before any cleanup can change it.
 */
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
#include <random>
#include <system_error>

namespace host {

namespace {

namespace fs = std::filesystem;

std::string Reason(int error) { return std::strerror(error); }

constexpr char kNotThroughLinks[] = "it is a symbolic link, which is not written through";

// What a path that is not a regular file is, for the message.
std::string Kind(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (S_ISLNK(st.st_mode))
        return kNotThroughLinks;
    return "it is not a regular file";
}

// Errors of an O_TMPFILE open that say the file system (or the kernel) has no unnamed files.
bool HasNoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Whether an unnamed file can be given a name at the end: through its descriptor's path in
// /proc (linkat with AT_EMPTY_PATH, tried first, wants a capability a user lacks).
bool CanNameUnnamedFiles() { return ::access("/proc/self/fd", X_OK) == 0; }

// ".NAME.XXXXXX" beside the target.
std::string TemporaryPattern(const std::string& folder, const std::string& target)
{
    // For "/a/b.txt" this gives "/a/.b.txt.XXXXXX". Staying in the target's folder keeps both
    // names on one file system, which rename and linkat require.
    return (fs::path(folder) / ("." + fs::path(target).filename().string() + ".XXXXXX")).string();
}

// Replaces the trailing X of a pattern with random letters and digits.
void FillRandom(std::string& pattern)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 random{std::random_device{}()};
    // The array holds 62 characters and a terminating null, so sizeof is 63 and the last valid
    // index 61; both bounds are inclusive.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    // Goes backwards and stops at the dot before the suffix, so an X in the target's own name is
    // kept.
    for (auto at = pattern.rbegin(); at != pattern.rend() && *at == 'X'; ++at)
        *at = kLetters[pick(random)];
}

mode_t CurrentUmask()
{
    // The mask can be read only by setting it, and it belongs to the whole process: a file another
    // thread creates between the two calls gets a tighter mode, not a looser one.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// Closes its descriptor at the end of the scope, on each return path. A negative one, from a
// failed open, is held but not closed; copying is deleted because two owners would close the same
// number twice.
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

// An `error` of 0 means there is no system reason to add. "cannot keep its mode" with EPERM reads
// "cannot write T: cannot keep its mode: Operation not permitted". The result is false so that
// callers can return the call itself.
bool ReplacingFile::Fail(const std::string& what, int error, std::string& text)
{
    text = "cannot write " + m_target + ": " + what + (what.empty() || !error ? "" : ": ") + (error ? Reason(error) : "");
    Discard();
    return false;
}

bool ReplacingFile::Open(const std::string& target, std::string& error, mode_t newMode, Temporary temporary)
{
    // Reopening drops the temporary of an unfinished earlier run.
    Discard();
    m_target = target;
    struct stat old {};
    // lstat rather than stat, so that a link is seen as a link and refused, not judged by what it
    // leads to.
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return Fail("", errno, error);
    if (exists && !S_ISREG(old.st_mode))
        return Fail(Kind(old), 0, error);

    const fs::path path(target);
    // A bare "out.txt" has no parent path; its folder is the current one.
    m_folder = (path.has_parent_path() ? path.parent_path() : fs::path(".")).string();
    int fd = -1;
    if (temporary == Temporary::Unnamed && CanNameUnnamedFiles()) {
        fd = ::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        // Only a lack of support leads on to the named temporary; another error, such as a missing
        // permission, ends the attempt here.
        if (fd < 0 && !HasNoUnnamedFiles(errno))
            return Fail("cannot create a file in its folder", errno, error);
    }
    if (fd < 0) {
        m_temporary = TemporaryPattern(m_folder, target);
        // mkostemp writes the letters it chose into the string, so m_temporary then holds the real
        // name for Commit and Discard.
        fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);  // O_EXCL, 0600 under the umask
        if (fd < 0) {
            const int failure = errno;
            // No file was created under this name, so Discard must not unlink it.
            m_temporary.clear();
            return Fail("cannot create a file in its folder", failure, error);
        }
    }
    // Both ways of opening start at 0600 at most, and fchmod ignores the umask, so it is applied
    // here by hand: a new file asked for with 0644 under umask 027 gets 0640, while an existing
    // 0755 stays 0755.
    if (::fchmod(fd, exists ? old.st_mode & 07777 : newMode & ~CurrentUmask()) != 0) {
        // Until fdopen succeeds, m_stream does not own the descriptor and Discard would not close
        // it.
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

bool ReplacingFile::Name(std::string& error)
{
    const int fd = ::fileno(m_stream);
    const std::string descriptor = "/proc/self/fd/" + std::to_string(fd);
    // Each attempt draws a new name, because linkat never overwrites an existing one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryPattern(m_folder, m_target);
        FillRandom(name);
        // AT_EMPTY_PATH needs a capability that a user lacks; the descriptor's path does not.
        if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
            ::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_temporary = std::move(name);
            return true;
        }
        // This is the errno of the second linkat, the last to run. Only a name already taken is
        // worth another draw.
        if (errno != EEXIST)
            return Fail("", errno, error);
    }
    return Fail("no free name in its folder", 0, error);
}

bool ReplacingFile::Write(std::string_view bytes, std::string& error)
{
    if (!m_stream)
        return Fail("not open", 0, error);
    // fwrite need not set errno on a short write; clearing it keeps an old value out of the
    // message, and EIO stands in.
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
    // ferror also catches earlier failed writes made directly through Stream(), whose results may
    // not have been checked.
    if (std::fflush(m_stream) != 0 || std::ferror(m_stream))
        return Fail("", errno ? errno : EIO, error);
    // The contents must reach the disk before the rename; otherwise a crash could leave the
    // target's name on an incomplete file.
    if (::fsync(::fileno(m_stream)) != 0)
        return Fail("", errno, error);
    // Must come before fclose: an unnamed file disappears once its last descriptor is closed. Name
    // has already set the error and discarded.
    if (m_temporary.empty() && !Name(error))
        return false;
    std::FILE* stream = m_stream;
    // fclose releases the stream even when it fails, so the member is cleared first to keep
    // Discard from closing it again.
    m_stream = nullptr;
    if (std::fclose(stream) != 0)
        return Fail("", errno, error);
    // The target may have become something else while the run went on.
    struct stat now {};
    if (::lstat(m_target.c_str(), &now) == 0 && !S_ISREG(now.st_mode))
        return Fail(Kind(now), 0, error);
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return Fail("", errno, error);
    // The temporary's name is gone after the rename; forgetting it keeps Discard from removing a
    // later file of that name.
    m_temporary.clear();
    return true;
}

// Can be called repeatedly, and does nothing after a successful Commit. An unnamed temporary needs
// only the close.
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
    // Clears what was read so far, so a failure never hands back part of a file.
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
    // Checks the opened descriptor, not the path, so the file tested is the file read. A link to a
    // regular file passes, since the open followed it.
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
        // Tested before appending, so `bytes` never exceeds the limit even if the file grows
        // meanwhile; exactly `limit` bytes still pass. The message shows whole MiB: 268435456 >>
        // 20 is 256.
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
    // Resolves the part of the path that exists and normalises the rest, so an output not yet
    // created can be compared too.
    identity.path = fs::weakly_canonical(fs::absolute(path, failure), failure);
    if (failure)
        identity.path = fs::absolute(path, failure).lexically_normal();
    if (!identity.path.has_filename() && identity.path.has_relative_path())
        identity.path = identity.path.parent_path();  // "/opt/kx/" is "/opt/kx"
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        identity.inode = std::pair(st.st_dev, st.st_ino);
    return identity;
}

// The test of a.inode matters: two empty optionals compare equal, and two different missing files
// would count as one.
bool SameFile(const FileIdentity& a, const FileIdentity& b) { return a.path == b.path || (a.inode && a.inode == b.inode); }

}  // namespace

bool CheckDistinctFiles(const std::vector<NamedFile>& files, std::string& error)
{
    std::vector<FileIdentity> identities;
    for (const NamedFile& file : files)
        identities.push_back(Identify(file.path));
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            if (SameFile(identities[i], identities[j])) {
                error = files[j].role + " and " + files[i].role + " name the same file " + files[i].path;
                return false;
            }
        }
    return true;
}

bool CheckOutsideInstallation(const std::vector<NamedFile>& outputs, const std::vector<std::string>& folders,
                              const std::vector<std::string>& files, std::string& error)
{
    std::vector<fs::path> installed;
    for (const std::string& folder : folders)
        installed.push_back(Identify(folder).path);
    std::vector<FileIdentity> protectedFiles;
    for (const std::string& file : files)
        protectedFiles.push_back(Identify(file));
    for (const NamedFile& output : outputs) {
        const FileIdentity identity = Identify(output.path);
        for (const FileIdentity& file : protectedFiles)
            if (SameFile(identity, file)) {
                error = output.role + " names " + output.path + ", a file of kxtool's installation, which a run never writes";
                return false;
            }
        // The folder the name stands in, and the one a link leads into.
        const fs::path given = fs::path(output.path).parent_path();
        const fs::path named = Identify(given.empty() ? "." : given.string()).path;
        for (const fs::path& folder : installed)
            if (named == folder || identity.path.parent_path() == folder) {
                error = output.role + " names " + output.path + " in kxtool's installation " + folder.string() +
                        ", which a run never writes into";
                return false;
            }
    }
    return true;
}

std::FILE* OpenAppendingFile(const std::string& path, std::string& reason, mode_t newMode, bool* created)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        reason = Kind(st);
        return nullptr;
    }
    // Non-blocking, so that a FIFO put in its place meanwhile does not hang the open.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    bool made = true;
    // O_EXCL makes the open succeed only if this call created the file, which is how `made` is
    // known; an existing file is opened by the second call.
    int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, newMode);
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = ::open(path.c_str(), kFlags);
    }
    if (fd < 0) {
        reason = errno == ELOOP ? kNotThroughLinks : Reason(errno);
        return nullptr;
    }
    auto refuse = [&](const std::string& why) -> std::FILE* {
        reason = why;
        ::close(fd);
        return nullptr;
    };
    // Repeats the check on the opened file, since the path may have changed after lstat.
    if (::fstat(fd, &st) != 0)
        return refuse(Reason(errno));
    if (!S_ISREG(st.st_mode))
        return refuse(Kind(st));
    if (st.st_nlink > 1)
        return refuse("it has further names (hard links), which are not written through");
    // O_NONBLOCK served only the open; the stream should write in the ordinary blocking way.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuse(Reason(errno));
    std::FILE* file = ::fdopen(fd, "a");
    if (!file)
        return refuse(Reason(errno));
    if (created)
        *created = made;
    return file;
}

namespace {
void IgnoreSignal(int) {}
}  // namespace

void TakeWriteSignalsAsErrors()
{
    std::signal(SIGXFSZ, SIG_IGN);
    // A handler rather than SIG_IGN: the run's interrupt thread still takes a SIGPIPE sent
    // from outside, while a write into a closed pipe fails with EPIPE.
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;
    // Calls interrupted by this handler resume where the system can restart them, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace host
