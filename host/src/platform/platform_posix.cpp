// The platform interface on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <iostream>
#include <sstream>

#include "common/encoding.h"
#include "crypto/crypto.h"
#include "platform/platform.h"

// GCC 12 reports a false -Wrestrict inside inlined std::string copies here (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

// Answers the host's requests to the system with POSIX calls, and with Linux's /proc where sockets
// or the path of the running executable are asked for. New files are written through descriptors
// that started programs do not inherit. Sealing builds on the file functions: the key is read with
// readFile and made with createNewFile, whose refusal to overwrite settles a race between two
// creators. A child goes from startProcess to waitProcess, which also collects its exit status.
// Nothing is kept in memory between calls, so the sealing key is read from disk each time.
extern char** environ;

namespace qv::platform {

const char kPathSep = '/';
// Lets a restarted host bind its port while connections of the previous one still linger in
// TIME_WAIT.
const bool kReuseAddressOnListen = true;

void keepFromChildren(std::uintptr_t handle) {
  const int fd = static_cast<int>(handle);
  // The flags are read first so that setting FD_CLOEXEC keeps the others; an invalid descriptor
  // gives -1 and is left alone.
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Holds only the process id: deleting the handle neither ends the child nor collects its exit
// status, which takes waitProcess.
struct Process {
  pid_t pid;
};

void ProcessDeleter::operator()(Process* p) const { delete p; }

// An empty A gives B unchanged, which lets makeDirs build relative paths. A separator is added
// only where A lacks one: "/" and "home" give "/home".
std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  std::string out = a;
  if (out.back() != kPathSep) out.push_back(kPathSep);
  return out.append(b);
}

std::string getEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string homeDir() {
  // getEnv gives the same empty text for an unset and an empty HOME, so both fall back to the user
  // database.
  if (auto h = getEnv("HOME"); !h.empty()) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string executablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length must come from its result.
  return std::string(buf, size_t(n));
}

std::tm localTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool folderExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string findOnPath(const std::string& name) {
  std::istringstream dirs(getEnv("PATH"));
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty element of PATH stands for the current folder: "/usr/bin::/opt" tries /usr/bin,
    // then ".", then /opt.
    if (dir.empty()) dir = ".";
    std::string candidate = joinPath(dir, name);
    struct stat st {};
    // The regular-file test is needed because X_OK also succeeds on a folder that may be entered.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

// Creates the path one prefix at a time: "/a//b" tries "/a", then "/a/b", skipping the empty part.
// Mode 0700 applies to new folders only; existing ones keep theirs.
Status makeDirs(const std::string& path) {
  if (path.empty()) return Error{"chemin vide"};
  std::string partial;
  std::istringstream parts(path);
  if (path[0] == '/') partial = "/";
  for (std::string part; std::getline(parts, part, '/');) {
    if (part.empty()) continue;
    partial = joinPath(partial, part);
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return Error{std::strerror(errno)};
  }
  // mkdir also reports EEXIST when a plain file has the name, so only this check proves that the
  // path is a folder.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Error{"dossier introuvable : " + path};
  return okStatus();
}

Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{std::strerror(errno)};
  std::ostringstream out;
  // An empty file inserts nothing and sets only the fail bit of OUT, whose text is still a valid
  // empty result.
  out << in.rdbuf();
  if (in.bad()) return Error{"lecture impossible : " + path};
  return out.str();
}

// O_EXCL makes the system check and create in one step, so of several callers only one succeeds;
// sealKey relies on this to end up with a single key.
Status createNewFile(const std::string& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Error{std::strerror(errno)};
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return Error{std::strerror(errno)};
    }
    done += size_t(n);
  }
  if (::close(fd) != 0) return Error{std::strerror(errno)};
  return okStatus();
}

namespace {

// write may take only part of the data, so the loop goes on from what was accepted and retries
// when a signal interrupts it.
Status writeAll(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 sets no errno, hence the message of its own.
    if (n <= 0) return Error{n < 0 ? std::strerror(errno) : "écriture incomplète"};
    done += std::size_t(n);
  }
  return okStatus();
}

// Examples: "/data/a.txt" gives "/data", "/a.txt" gives "/" and "a.txt" gives ".".
std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Status writeAtomic(const std::string& path, std::string_view data) {
  // Captures only the view, not the bytes; that suffices because the fill runs before this call
  // returns.
  return writeAtomic(path, [data](const Sink& put) { return put(data); });
}

// The order is write, flush, close, rename: until the rename PATH still names the old content, and
// each earlier failure removes the temporary file. Its name depends on PATH alone, so two writers
// of the same path must not overlap.
Status writeAtomic(const std::string& path, const std::function<Status(const Sink&)>& fill) {
  const std::string tmp = path + ".tmp";
  // O_TRUNC reuses a leftover from an earlier run; O_NOFOLLOW makes the open fail on a symbolic
  // link instead of writing to its target.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Error{std::strerror(errno)};
  auto fail = [&](std::string message) -> Status {
    ::unlink(tmp.c_str());
    return Error{std::move(message)};
  };
  // A temporary file left by an earlier crash may carry other permissions.
  if (::fchmod(fd, 0600) != 0) {
    // Saved first, because close and unlink may change errno.
    int err = errno;
    ::close(fd);
    return fail(std::strerror(err));
  }
  // DONE counts the bytes handed over; FLUSHING is the offset up to which writing to disk has been
  // started.
  off_t done = 0, flushing = 0;
  auto put = [fd, &done, &flushing](std::string_view piece) {
    auto written = writeAll(fd, piece);
    done += off_t(piece.size());
#ifdef __linux__
    // Starting the disk on a large file while the rest is produced takes about a third off
    // the final flush, which alone makes the file durable.
    constexpr off_t kFlushStep = 8 << 20;
    // With pieces of 3 MiB, the third brings DONE to 9 MiB and starts the range 0 to 9; the next
    // start comes at 18 MiB.
    if (written && done - flushing >= kFlushStep) {
      (void)::sync_file_range(fd, flushing, done - flushing, SYNC_FILE_RANGE_WRITE);
      flushing = done;
    }
#endif
    return written;
  };
  // PUT keeps no record of a failed write, so FILL must return the sink's error; if it dropped
  // one, an incomplete file would be renamed over PATH.
  if (auto written = fill(put); !written) {
    ::close(fd);
    return fail(written.error());
  }
  // The data must be on disk before the name points at it, or a power cut could leave an
  // empty file under the final name.
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return fail(std::strerror(err));
  }
  // Some file systems report a failed write only at close, so this too must succeed before the
  // rename.
  if (::close(fd) != 0) return fail(std::strerror(errno));
  // Both names are in the same folder, hence on one file system, where rename replaces the old
  // file in a single step.
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(std::strerror(errno));
  // The rename itself lives in the folder; some file systems refuse to flush a folder, and
  // the file is complete either way.
  int dir = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return okStatus();
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string tempDir() {
  std::string t = getEnv("TMPDIR");
  return t.empty() ? "/tmp" : t;
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return Error{std::strerror(errno)};
  std::vector<DirEntry> out;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // stat follows symbolic links: a link to a folder is listed as a folder, and one whose target
    // is gone is left out.
    if (::stat(joinPath(path, name).c_str(), &st) != 0) continue;
    out.push_back({name, S_ISDIR(st.st_mode), std::uint64_t(st.st_size), st.st_mtime});
  }
  ::closedir(d);
  return out;
}

namespace {

// Bound to the purpose, like the optional entropy of the Windows data protection API.
constexpr std::string_view kSealContext = "orvane-secrets-sauvegardes";
// unseal skips this prefix by its length of 4, so the two must change together.
constexpr const char* kSealPrefix = "qv1:";
constexpr const char* kSealKeyFile = "secrets.cle";

// Takes lower-case digits only: "3f" gives 3 * 16 + 15 = 63, while "3F" is refused. Empty text
// decodes to an empty string, not to a failure, so the caller checks the length.
std::optional<std::string> fromHex(const std::string& hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    auto v = [](char c) { return std::isdigit((unsigned char)c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1; };
    int hi = v(hex[i]), lo = v(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(char(hi * 16 + lo));
  }
  return out;
}

// The user's sealing key; created (owner-only) when CREATE and none exists yet.
Result<std::string> sealKey(const std::string& folder, bool create) {
  const std::string path = joinPath(folder, kSealKeyFile);
  // Usually the first round finds no file and creates it, and the second reads it back. Using what
  // the file holds, not the bytes just drawn, makes competing creators agree on one key.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (auto text = readFile(path)) {
      auto key = fromHex(text.value());
      // A damaged key file is reported, not replaced: a new key could not open anything sealed
      // under the old one.
      if (!key || key->size() != crypto::kAesKeyBytes) return Error{"clé des secrets illisible"};
      return *key;
    }
    // unseal comes this way: a key made now could not open text sealed earlier.
    if (!create) return Error{"clé des secrets absente"};
    auto fresh = crypto::randomBytes(crypto::kAesKeyBytes);
    if (!fresh) return Error{fresh.error()};
    // A folder that cannot be made fails the creation just below.
    (void)makeDirs(folder);
    if (createNewFile(path, toHex(fresh.value()))) continue;  // read back what was written
    // Another thread or process made it first: read theirs.
    ::usleep(20000);
  }
  return Error{"clé des secrets impossible à créer dans " + folder};
}

}  // namespace

Result<std::string> seal(const std::string& plain, const std::string& keyFolder) {
  // Returns before the key is touched, so an empty secret creates no key file. unseal refuses the
  // empty text, so callers must handle it themselves.
  if (plain.empty()) return std::string();
  auto key = sealKey(keyFolder, true);
  if (!key) return Error{key.error()};
  // GCM must not see the same nonce twice under one key, so each call draws a new one. It is not
  // secret and travels in front of the sealed data, where unseal finds it.
  auto nonce = crypto::randomBytes(crypto::kGcmNonceBytes);
  if (!nonce) return Error{nonce.error()};
  std::string n(nonce.value().begin(), nonce.value().end());
  auto sealed = crypto::aesGcmSeal(key.value(), n, plain, kSealContext);
  if (!sealed) return Error{sealed.error()};
  return kSealPrefix + base64Encode(n + sealed.value());
}

Result<std::string> unseal(const std::string& sealed, const std::string& keyFolder) {
  if (sealed.rfind(kSealPrefix, 0) != 0) return Error{"format inconnu"};
  auto blob = base64Decode(std::string_view(sealed).substr(4));
  // Checked before the key is read; the minimum length also guarantees that the nonce can be cut
  // off below.
  if (!blob || blob->size() < crypto::kGcmNonceBytes + crypto::kGcmTagBytes) return Error{"format inconnu"};
  auto key = sealKey(keyFolder, false);
  if (!key) return Error{key.error()};
  auto plain = crypto::aesGcmOpen(key.value(), std::string_view(*blob).substr(0, crypto::kGcmNonceBytes),
                                  std::string_view(*blob).substr(crypto::kGcmNonceBytes), kSealContext);
  // Opening fails alike for another key, changed data or a different kSealContext, so changing
  // that constant makes existing secrets unreadable.
  if (!plain) return Error{"secret scellé avec la clé d'un autre utilisateur, ou altéré"};
  return std::move(plain).value();
}

std::FILE* openAppend(const std::string& path) {
  // With O_APPEND each write lands at the current end of the file, even when another process has
  // added to it meanwhile.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "a");
  // Once fdopen succeeds, the stream owns the descriptor and fclose closes it; only on failure is
  // it still ours to close.
  if (!f) ::close(fd);
  return f;
}

int box(const std::string& title, const std::string& text, unsigned flags, const LogSink& log) {
  std::cerr << title << " : " << text << std::endl;
  std::string line = title;
  if (log) log(line.append(" : ").append(text));
  // Nobody can answer here, so a question returns 7, which differs from kBoxYes (6), and callers
  // see no consent. For kBoxInformation, 0x40 & 0x24 is 0 and the result is 1.
  return (flags & kBoxYesNoQuestion) == kBoxYesNoQuestion ? 7 : 1;
}

// PATH is used as given, with no search; findOnPath does that. The child gets the host's
// environment and each descriptor not marked close-on-exec, which is why keepFromChildren matters.
Result<ProcessHandle> startProcess(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers borrow from PATH and ARGS, which outlive the call; posix_spawn does not modify
  // the strings.
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawn returns the error number itself rather than setting errno.
  if (rc != 0) return Error{std::strerror(rc)};
  return ProcessHandle(new Process{pid});
}

// Call it once per child: the first success collects the status, and a later call finds no such
// child and gives -1. A child ended by SIGKILL (9) gives 128 + 9 = 137.
int waitProcess(Process& process) {
  int status = 0;
  while (::waitpid(process.pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

Result<std::vector<NetInterface>> listInterfaces() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return Error{std::strerror(errno)};
  std::vector<NetInterface> out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    // getifaddrs lists one node per address, so an interface can come up several times; nodes are
    // merged by name. The pointer is looked up anew for each node because emplace_back may move
    // the elements.
    NetInterface* itf = nullptr;
    for (auto& known : out)
      if (known.name == a->ifa_name) itf = &known;
    if (!itf) {
      itf = &out.emplace_back();
      itf->name.assign(a->ifa_name, std::strlen(a->ifa_name));
      itf->up = (a->ifa_flags & IFF_UP) != 0;
      itf->loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
    }
    // The interface stays in the list even when this node adds no address to it.
    if (!a->ifa_addr || !a->ifa_netmask) continue;
    if (a->ifa_addr->sa_family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
      auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin_addr);
      itf->addresses.emplace_back(b, b + 4);
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(a->ifa_addr);
      auto* b = reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr);
      itf->addresses.emplace_back(b, b + 16);
    }
  }
  ::freeifaddrs(list);
  return out;
}

namespace {

// Socket inodes listening on 127.0.0.1:PORT, from /proc/net/tcp.
std::vector<std::string> listeningInodes(const std::string& port) {
  std::vector<std::string> inodes;
  std::ifstream tcp("/proc/net/tcp");
  char local[16];
  std::snprintf(local, sizeof local, "0100007F:%04X", unsigned(std::atoi(port.c_str())));
  std::string line;
  std::getline(tcp, line);  // header
  while (std::getline(tcp, line)) {
    std::istringstream f(line);
    std::string sl, localAddr, remote, state, queues, timer, retr, uid, timeout, inode;
    // The queue pair and the timer pair are each one word joined by a colon, which makes the inode
    // the tenth word.
    f >> sl >> localAddr >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
    if (localAddr == local && state == "0A") inodes.push_back(inode);  // 0A: LISTEN
  }
  return inodes;
}

}  // namespace

// The TCP table names sockets by inode, not by process, so the owners are found by looking for
// those inodes among the open descriptors of each process in /proc.
void killPortOwner(const std::string& port) {
  auto inodes = listeningInodes(port);
  if (inodes.empty()) return;
  DIR* proc = ::opendir("/proc");
  if (!proc) return;
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // Names that are not wholly numeric, such as "self", are no processes; the host also spares
    // itself.
    if (*end || pid <= 0 || pid == ::getpid()) continue;
    std::string fdDir = "/proc/";
    fdDir.append(e->d_name).append("/fd");
    DIR* fds = ::opendir(fdDir.c_str());
    // The descriptors of another user's process are normally unreadable, and such a process is
    // passed over.
    if (!fds) continue;
    bool owns = false;
    while (dirent* fd = ::readdir(fds)) {
      char target[128];
      std::string link = fdDir;
      link.append("/").append(fd->d_name);
      ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      // The link reads "socket:[12345]": 8 characters before the inode and 1 after, hence the 9.
      // Comparing the whole length keeps inode 123 from matching 12345.
      std::string_view seen(target, size_t(n));
      for (const auto& inode : inodes)
        if (seen.size() == inode.size() + 9 && seen.substr(0, 8) == "socket:[" && seen.substr(8, inode.size()) == inode)
          owns = true;
    }
    ::closedir(fds);
    if (owns) {
      ::kill(pid_t(pid), SIGKILL);
      // Collects the killed process if it was a child of this one and has already ended; for
      // others waitpid simply fails, and WNOHANG avoids waiting.
      int status = 0;
      ::waitpid(pid_t(pid), &status, WNOHANG);
    }
  }
  ::closedir(proc);
}

Result<std::vector<TcpRow>> tcpListeners() {
  std::ifstream tcp("/proc/net/tcp");
  if (!tcp) return Error{"table TCP illisible"};
  std::vector<TcpRow> rows;
  std::string line;
  std::getline(tcp, line);  // header
  while (std::getline(tcp, line)) {
    std::istringstream f(line);
    std::string sl, local, remote, state;
    f >> sl >> local >> remote >> state;
    auto colon = local.find(':');
    // An IPv4 address takes exactly 8 hexadecimal digits, so the colon must be at index 8; a short
    // or empty line is dropped here too.
    if (state != "0A" || colon != 8) continue;  // 0A: LISTEN
    // The address is the kernel's 32-bit word in hexadecimal: little-endian bytes read backwards.
    unsigned long addr = std::strtoul(local.substr(0, 8).c_str(), nullptr, 16);
    TcpRow row;
    // "0100007F" gives 0x7F, 0, 0 and 1 from the lowest byte up, that is 127.0.0.1.
    for (int i = 0; i < 4; ++i) row.local[std::size_t(i)] = std::uint8_t(addr >> (8 * i));
    // Unlike the address, the port is printed in plain order: "1F90" is 8080.
    row.port = std::uint16_t(std::strtoul(local.substr(9).c_str(), nullptr, 16));
    row.listening = true;
    rows.push_back(row);
  }
  return rows;
}

// Desktop shortcuts belong to Windows; elsewhere the program runs from where it is.
const bool kOffersInstall = false;

std::string systemProgram(const std::string&) { return {}; }

// Blocks until the program ends. Only a failed start is an Error; a non-zero exit, a signal or a
// failed wait arrives as a value, so callers must check that as well.
Result<int> runHidden(const std::string& path, const std::vector<std::string>& args) {
  auto process = startProcess(path, args);
  if (!process) return process.failure();
  return waitProcess(*process.value());
}

Status makeExecutable(const std::string& path) {
  // Sets the whole mode, so group and others lose any access they had.
  if (::chmod(path.c_str(), 0700) != 0) return Error{std::strerror(errno)};
  return okStatus();
}

}  // namespace qv::platform
