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
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/logfile.h"
#include "platform/platform.h"

// GCC 12 reports a false -Wrestrict inside inlined std::string copies here (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

extern char** environ;

namespace qv::platform {

const char kPathSep = '/';
const bool kReuseAddressOnListen = true;

struct Process {
  pid_t pid;
};

void ProcessDeleter::operator()(Process* p) const { delete p; }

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
  if (auto h = getEnv("HOME"); !h.empty()) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string executablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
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

std::string findOnPath(const std::string& name) {
  std::istringstream dirs(getEnv("PATH"));
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) dir = ".";
    std::string candidate = joinPath(dir, name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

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
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Error{"dossier introuvable : " + path};
  return okStatus();
}

Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{std::strerror(errno)};
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return Error{"lecture impossible : " + path};
  return out.str();
}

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

std::FILE* openAppend(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "a");
  if (!f) ::close(fd);
  return f;
}

int box(const std::string& title, const std::string& text, unsigned flags) {
  std::cerr << title << " : " << text << std::endl;
  std::string line = title;
  logfile::line(line.append(" : ").append(text));
  return (flags & kBoxYesNoQuestion) == kBoxYesNoQuestion ? 7 : 1;
}

Result<ProcessHandle> startProcess(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return Error{std::strerror(rc)};
  return ProcessHandle(new Process{pid});
}

void waitProcess(Process& process) {
  int status = 0;
  while (::waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
  }
}

Result<std::vector<NetInterface>> listInterfaces() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return Error{std::strerror(errno)};
  std::vector<NetInterface> out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    NetInterface* itf = nullptr;
    for (auto& known : out)
      if (known.name == a->ifa_name) itf = &known;
    if (!itf) {
      itf = &out.emplace_back();
      itf->name.assign(a->ifa_name, std::strlen(a->ifa_name));
      itf->up = (a->ifa_flags & IFF_UP) != 0;
      itf->loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
    }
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
    f >> sl >> localAddr >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
    if (localAddr == local && state == "0A") inodes.push_back(inode);  // 0A: LISTEN
  }
  return inodes;
}

}  // namespace

void killPortOwner(const std::string& port) {
  auto inodes = listeningInodes(port);
  if (inodes.empty()) return;
  DIR* proc = ::opendir("/proc");
  if (!proc) return;
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*end || pid <= 0 || pid == ::getpid()) continue;
    std::string fdDir = "/proc/";
    fdDir.append(e->d_name).append("/fd");
    DIR* fds = ::opendir(fdDir.c_str());
    if (!fds) continue;
    bool owns = false;
    while (dirent* fd = ::readdir(fds)) {
      char target[128];
      std::string link = fdDir;
      link.append("/").append(fd->d_name);
      ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      std::string_view seen(target, size_t(n));
      for (const auto& inode : inodes)
        if (seen.size() == inode.size() + 9 && seen.substr(0, 8) == "socket:[" && seen.substr(8, inode.size()) == inode)
          owns = true;
    }
    ::closedir(fds);
    if (owns) {
      ::kill(pid_t(pid), SIGKILL);
      int status = 0;
      ::waitpid(pid_t(pid), &status, WNOHANG);
    }
  }
  ::closedir(proc);
}

}  // namespace qv::platform
