// Everything that differs between Windows and POSIX systems. platform_win32.cpp and
// platform_posix.cpp implement it; no other file of the host tests for the system.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qv::platform {

// Path separator of the system ("\\" on Windows).
extern const char kPathSep;
// Whether the listening socket may set SO_REUSEADDR (on Windows it would let another
// program bind the same port, so the Win32 side says no).
extern const bool kReuseAddressOnListen;
// Keeps a socket or file handle out of the programs the host starts: a browser that inherited
// the listening socket would hold the port after the host ends.
void keepFromChildren(std::uintptr_t handle);

std::string joinPath(const std::string& a, const std::string& b);

// Environment variable, empty when unset. On Windows names are compared without case.
std::string getEnv(const char* name);
// The user's home folder; empty when it cannot be determined.
std::string homeDir();
// Full path of the running executable; empty on failure.
std::string executablePath();
// Local time of a Unix time.
std::tm localTime(std::time_t t);

bool fileExists(const std::string& path);
bool folderExists(const std::string& path);
// First match of NAME in the executable search path (".exe" added on Windows); empty if none.
std::string findOnPath(const std::string& name);
// Creates the folder and every missing parent, each new one readable by its owner only.
Status makeDirs(const std::string& path);
Result<std::string> readFile(const std::string& path);
// Creates a new file readable by its owner only; fails when it already exists.
Status createNewFile(const std::string& path, const std::string& content);
// Replaces PATH by DATA so that a crash or power cut leaves either the old file or the whole
// new one: DATA goes to PATH + ".tmp" (owner-only), is flushed to disk, then renamed over PATH;
// on POSIX the folder is flushed too. When writing the temporary file fails, PATH is untouched.
Status writeAtomic(const std::string& path, std::string_view data);
// Takes the pieces of a file in order.
using Sink = std::function<Status(std::string_view)>;
// The same for a file given in pieces, so that a large one need not be held whole: FILL
// writes them through the sink it receives; when FILL fails, PATH is untouched.
Status writeAtomic(const std::string& path, const std::function<Status(const Sink&)>& fill);
// Removes a file; false when it could not be removed.
bool removeFile(const std::string& path);
// The system's folder for temporary files.
std::string tempDir();

// One entry of a folder; mtime is the local modification time.
struct DirEntry {
  std::string name;
  bool folder = false;
  std::uint64_t size = 0;
  std::time_t mtime = 0;
};
// The entries of a folder (without "." and ".."); an error when it cannot be read. Entries
// whose information cannot be read are left out.
Result<std::vector<DirEntry>> listDir(const std::string& path);

// Secrets sealed for the current user: "qv1:" followed by Base64. On Windows the data
// protection API of the account; elsewhere AES-256-GCM under a random key kept in the file
// KEYFOLDER/secrets.cle, readable by its owner only (created at the first sealing).
// An empty secret seals to the empty text. Unsealing text without "qv1:" fails with
// "format inconnu".
Result<std::string> seal(const std::string& plain, const std::string& keyFolder);
Result<std::string> unseal(const std::string& sealed, const std::string& keyFolder);

// Opens a file for appending, creating it readable by its owner only; nullptr on failure.
std::FILE* openAppend(const std::string& path);

// Message box style flags and the answer of the Yes button.
constexpr unsigned kBoxInformation = 0x40;
constexpr unsigned kBoxYesNoQuestion = 0x24;
constexpr int kBoxYes = 6;
// Takes one line for the host log (the caller's log: the platform keeps none).
using LogSink = std::function<void(const std::string& line)>;
// Shows a message box. On POSIX, which has none, the text goes to standard error and to LOG.
int box(const std::string& title, const std::string& text, unsigned flags, const LogSink& log);

// A started child process.
struct Process;
struct ProcessDeleter {
  void operator()(Process* p) const;
};
using ProcessHandle = std::unique_ptr<Process, ProcessDeleter>;
Result<ProcessHandle> startProcess(const std::string& path, const std::vector<std::string>& args);
// Waits for the process to end; its exit code (128 + the signal number for a POSIX signal).
int waitProcess(Process& process);

// A network interface as the system lists it, with the IP of each address that has a mask
// (4 bytes for IPv4, 16 for IPv6).
struct NetInterface {
  std::string name;
  bool up = false;
  bool loopback = false;
  std::vector<std::vector<std::uint8_t>> addresses;
};
Result<std::vector<NetInterface>> listInterfaces();

// Terminates every process that listens on 127.0.0.1 at PORT (given as text).
void killPortOwner(const std::string& port);
// One row of the system's TCP table (GetExtendedTcpTable on Windows).
struct TcpRow {
  std::array<std::uint8_t, 4> local{};
  std::uint16_t port = 0;
  bool listening = false;
  std::uint32_t pid = 0;
};
// The IPv4 listeners of the system's TCP table; pid 0 where the system's table does not say
// (POSIX, whose table names sockets, not processes).
Result<std::vector<TcpRow>> tcpListeners();
// The processes to end for PORT: those listening on 127.0.0.1 there, each once, never SELF nor
// the system's own (0 and 4). In a file of its own so that every system tests it.
std::vector<std::uint32_t> loopbackListeners(const std::vector<TcpRow>& rows, std::uint16_t port, std::uint32_t self);

// Whether the program offers to install itself with desktop shortcuts (Windows).
extern const bool kOffersInstall;
// The full path of a program of the system folder (System32); empty where there is none.
// System programs are never looked up by name, so that one planted beside the executable or in
// the current folder never runs.
std::string systemProgram(const std::string& relative);
// Runs a program without a window and waits for it; its exit code.
Result<int> runHidden(const std::string& path, const std::vector<std::string>& args);
// Lets the owner run the file (POSIX); nothing to do on Windows.
Status makeExecutable(const std::string& path);

}  // namespace qv::platform
