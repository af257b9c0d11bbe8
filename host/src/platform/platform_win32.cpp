// The platform interface on Windows. Text crosses it as UTF-8; the system sees UTF-16.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "platform/platform.h"
#include "platform/win_text.h"

namespace qv::platform {

// Windows calls behind the platform interface: paths, files, folders, child processes, sealed
// secrets, network tables and message boxes. Incoming UTF-8 goes through wide before a system
// call, and system text comes back through narrow; most failures return as an Error carrying
// systemMessage's text. What the code creates on disk takes its access rights from OwnerOnly.
// Process starts all pass through launch, whose result waitProcess can wait on. The buffer loops
// share one pattern: ask with a size, and ask again if the system reports it was too small.
const char kPathSep = '\\';
// SO_REUSEADDR on Windows lets a second program take over a bound port.
const bool kReuseAddressOnListen = false;

// Clears the inherit flag, so even a child created with handle inheritance switched on does not
// receive this handle and cannot keep the object behind it open.
void keepFromChildren(std::uintptr_t handle) {
  SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
}

// The two handles CreateProcessW returns, owned by this struct from launch until ProcessDeleter
// closes them.
struct Process {
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
};

// Closing the handles does not stop the child; it merely gives up the means to wait for it or read
// its exit code.
void ProcessDeleter::operator()(Process* p) const {
  if (p->thread) CloseHandle(p->thread);
  if (p->process) CloseHandle(p->process);
  delete p;
}

// Converts in two calls, the first to count UTF-16 units and the second to fill the string. The
// length is passed explicitly, so the count has no room for a terminator and embedded NULs
// survive: the two bytes of "é" give n = 1. A failed conversion gives an empty string.
std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(std::size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}

// The reverse of wide, with the same two calls. LEN counts UTF-16 units, not bytes, and W need not
// end with a NUL; null or zero length gives an empty string.
std::string narrow(const wchar_t* w, std::size_t len) {
  if (!w || len == 0) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w, int(len), nullptr, 0, nullptr, nullptr);
  std::string s(std::size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, int(len), s.data(), n, nullptr, nullptr);
  return s;
}

std::string narrow(const wchar_t* w) { return w ? narrow(w, std::wcslen(w)) : std::string(); }

std::string narrow(const std::wstring& w) { return narrow(w.data(), w.size()); }

namespace {

// The system's own text for an error code, in the user's language.
std::string systemMessage(DWORD code) {
  // With ALLOCATE_BUFFER the system allocates the text and stores its address here, which is why
  // the call takes the address of the pointer under a cast. LocalFree must release it.
  // IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments are supplied for
  // them.
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n ? narrow(text, n) : std::string();
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // Codes without a system text still give a non-empty message, with the number in it.
  if (out.empty()) out = "erreur système " + std::to_string(code);
  return out;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Access for the running user and SYSTEM only, with nothing inherited from the parent:
// the default ACL of a folder chosen through QV_HOME or similar may let every user read.
class OwnerOnly {
 public:
  explicit OwnerOnly(bool folder) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    // This first call is expected to fail; it reports the size needed, which depends on the length
    // of the account's SID.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    wchar_t* sid = nullptr;
    // The SID pointer inside TOKEN_USER points into buffer, so the buffer has to live until the
    // SID has been turned into text.
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      // OICI passes the entry on to files and subfolders created later inside the folder. A file
      // has no children, so its entry carries no inheritance flags.
      const std::wstring inherit = folder ? L"OICI" : L"";
      // For a folder this reads D:P(A;OICI;FA;;;<sid>)(A;OICI;FA;;;SY). P blocks entries inherited
      // from the parent, and each A entry allows full access (FA) to one account. Without P the
      // parent's entries would be added to these two.
      const std::wstring sddl =
          L"D:P(A;" + inherit + L";FA;;;" + sid + L")(A;" + inherit + L";FA;;;SY)";
      ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
    }
    if (sid) LocalFree(sid);
    CloseHandle(token);
  }
  // The conversion call allocated the descriptor, and this object is its sole owner. That is also
  // why copying is deleted: two copies would free the same memory.
  ~OwnerOnly() {
    if (descriptor_) LocalFree(descriptor_);
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  // nullptr (the inherited ACL) if the descriptor could not be built.
  SECURITY_ATTRIBUTES* attributes() {
    if (!descriptor_) return nullptr;
    // The returned pointer leads into this object, so the OwnerOnly must outlive the create call
    // that uses it. FALSE keeps the new handle from being inherited by child processes.
    attributes_ = {sizeof attributes_, descriptor_, FALSE};
    return &attributes_;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// Length of the part of a path that is never created: "C:\", "\\server\share\", "\\?\C:\"...
std::size_t rootLength(const std::wstring& p) {
  // Gives the index just after COUNT components, or the whole length when the path ends sooner. A
  // bare "\\server\share" is therefore all root.
  auto afterComponents = [&p](std::size_t from, int count) {
    std::size_t i = from;
    for (int k = 0; k < count; ++k) {
      std::size_t sep = p.find(L'\\', i);
      if (sep == std::wstring::npos) return p.size();
      i = sep + 1;
    }
    return i;
  };
  // The order of the tests matters, because the longer prefixes also match the shorter ones. For
  // "\\?\C:\a" the search starts at 4 and passes one component, giving 7; for "\\server\share\dir"
  // it starts at 2 and passes two, giving 15.
  if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) return afterComponents(8, 2);
  if (p.rfind(L"\\\\?\\", 0) == 0) return afterComponents(4, 1);
  if (p.rfind(L"\\\\", 0) == 0) return afterComponents(2, 2);
  // "C:\a" gives 3, while the drive-relative "C:a" gives 2.
  if (p.size() >= 2 && p[1] == L':') return p.size() >= 3 && p[2] == L'\\' ? 3 : 2;
  if (!p.empty() && p[0] == L'\\') return 1;
  return 0;
}

bool isDirectory(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Appends one argument as CommandLineToArgvW and the C runtime will read it back.
void appendArgument(std::wstring& line, const std::wstring& arg) {
  // An empty argument must take the quoted path below and become "", otherwise it would vanish
  // from the command line and shift those after it.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (auto it = arg.begin();; ++it) {
    // Backslashes are counted before being written, because their meaning depends on what follows:
    // they are literal unless the run ends at a quote.
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      // Doubled so that the closing quote stays a quote.
      line.append(backslashes * 2, L'\\');
      break;
    }
    // Each backslash is doubled and one more escapes the quote. The argument a\"b has a run of
    // one, so it is written as "a\\\"b" with three backslashes.
    if (*it == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
      line += L'"';
    } else {
      line.append(backslashes, L'\\');
      line += *it;
    }
  }
  line += L'"';
}

// Starts the program at PATH, a full path (nothing is searched). With OUTPUT, the child's
// standard output and error go to that handle, the only one it inherits.
Result<ProcessHandle> launch(const std::string& path, const std::vector<std::string>& args, DWORD flags,
                             HANDLE output) {
  const std::wstring program = wide(path);
  // The program name is read up to the next quote, without escapes; paths hold no quotes.
  std::wstring line = L"\"" + program + L"\"";
  // For the program C:\t\x.exe with the arguments -a and my dir, the line becomes "C:\t\x.exe" -a
  // "my dir".
  for (const auto& a : args) {
    line += L' ';
    appendArgument(line, wide(a));
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si.StartupInfo;
  std::vector<unsigned char> attributeBuffer;
  LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
  // CREATE_NO_WINDOW concerns console programs; SW_HIDE additionally asks a program with its own
  // window to start hidden.
  if (flags & CREATE_NO_WINDOW) {
    si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
  }
  if (output) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributeBuffer.resize(size);
    attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return Error{systemMessage(GetLastError())};
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &output, sizeof output, nullptr,
                                   nullptr)) {
      DWORD err = GetLastError();
      DeleteProcThreadAttributeList(attributes);
      return Error{systemMessage(err)};
    }
    si.lpAttributeList = attributes;
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nullptr;
    si.StartupInfo.hStdOutput = output;
    si.StartupInfo.hStdError = output;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  // CreateProcessW may write into the command line it is given, so it needs a modifiable,
  // NUL-terminated copy.
  std::vector<wchar_t> commandLine(line.begin(), line.end());
  commandLine.push_back(L'\0');
  PROCESS_INFORMATION pi{};
  // Giving the program separately from the command line makes the system run exactly that file,
  // with no search and no guessing where the name ends.
  BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, output ? TRUE : FALSE, flags,
                                nullptr, nullptr, &si.StartupInfo, &pi);
  // Read at once, before the cleanup call can replace the thread's last error.
  DWORD err = started ? 0 : GetLastError();
  if (attributes) DeleteProcThreadAttributeList(attributes);
  if (!started) return Error{systemMessage(err)};
  return ProcessHandle(new Process{pi.hProcess, pi.hThread});
}

std::string systemFolder() {
  // The size query counts the terminating NUL, but the successful second call does not. A result
  // of n or more thus means the buffer was too small, and the folder is reported as empty.
  UINT n = GetSystemDirectoryW(nullptr, 0);
  if (n == 0) return {};
  std::wstring dir(n, L'\0');
  UINT got = GetSystemDirectoryW(dir.data(), n);
  if (got == 0 || got >= n) return {};
  dir.resize(got);
  return narrow(dir);
}

}  // namespace

std::string joinPath(const std::string& a, const std::string& b) {
  // An empty first part yields B alone, keeping it relative; adding a separator would turn it into
  // a path from the drive's root.
  if (a.empty()) return b;
  if (a.back() == kPathSep || a.back() == '/') return a + b;
  return a + kPathSep + b;
}

std::string getEnv(const char* name) {
  const std::wstring key = wide(name ? name : "");
  if (key.empty()) return {};
  DWORD size = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  // The variable may change between the two calls; try again with the new size.
  for (int attempt = 0; size && attempt < 4; ++attempt) {
    std::wstring value(size, L'\0');
    DWORD got = GetEnvironmentVariableW(key.c_str(), value.data(), size);
    if (got == 0) return {};
    // On success the count excludes the NUL; when the buffer is too small, it is the size needed,
    // NUL included. For "abc" the query gives 4 and this call 3. A variable set to empty text ends
    // above with 0 and looks the same as one not set.
    if (got < size) {
      value.resize(got);
      return narrow(value);
    }
    size = got;
  }
  return {};
}

std::string homeDir() {
  // The environment variable wins over the profile folder known to the system, so a changed
  // USERPROFILE moves the result.
  if (auto h = getEnv("USERPROFILE"); !h.empty()) return h;
  wchar_t* folder = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &folder))) out = narrow(folder);
  // Called on failure too: the shell function requires its pointer to be freed either way, and a
  // null pointer is accepted.
  CoTaskMemFree(folder);
  return out;
}

std::string executablePath() {
  // A path that does not fit is cut short and n equals size, so only n < size proves it whole. The
  // size doubles from 260 up to 33280, the last value within the limit, which exceeds the longest
  // path Windows allows.
  for (DWORD size = MAX_PATH; size <= 32768 * 2; size *= 2) {
    std::wstring buf(size, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), size);
    if (n == 0) return {};
    if (n < size) {
      buf.resize(n);
      return narrow(buf);
    }
  }
  return {};
}

std::tm localTime(std::time_t t) {
  std::tm tm{};
  localtime_s(&tm, &t);
  return tm;
}

// True for whatever has attributes at this path, folders included; folderExists tells the two
// apart.
bool fileExists(const std::string& path) {
  if (path.empty()) return false;
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool folderExists(const std::string& path) {
  if (path.empty()) return false;
  DWORD a = GetFileAttributesW(wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Returns the first match in PATH order, or an empty string. The suffix test ignores case: "tool"
// becomes "tool.exe", "Tool.EXE" stays as it is, and "tool.bat" becomes "tool.bat.exe".
std::string findOnPath(const std::string& name) {
  std::string file = name;
  auto endsWithExe = [](const std::string& s) {
    if (s.size() < 4) return false;
    std::string tail = s.substr(s.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".exe";
  };
  if (!endsWithExe(file)) file += ".exe";
  const std::string path = getEnv("PATH");
  std::size_t start = 0;
  // The <= lets the last entry through when no semicolon follows it. An empty PATH runs once with
  // an empty entry, which the absolute test rejects.
  while (start <= path.size()) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    // Advanced before the continue below; moved after it, a skipped entry would loop forever.
    start = end + 1;
    dir.erase(std::remove(dir.begin(), dir.end(), '"'), dir.end());
    // A relative entry would resolve against the current folder, often the download folder.
    const bool absolute = (dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/')) ||
                          dir.rfind("\\\\", 0) == 0;
    if (!absolute) continue;
    std::string candidate = joinPath(dir, file);
    DWORD a = GetFileAttributesW(wide(candidate).c_str());
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
  }
  return {};
}

Status makeDirs(const std::string& path) {
  if (path.empty()) return Error{"chemin vide"};
  std::wstring w = wide(path);
  // rootLength and the loop below recognise only backslashes, so forward slashes must be replaced
  // first.
  std::replace(w.begin(), w.end(), L'/', L'\\');
  const std::size_t root = rootLength(w);
  OwnerOnly access(true);
  // Runs one step past the last character so that the final component is handled without a
  // trailing separator. For "C:\a\b" the root is 3, and the stops at 4 and 6 create "C:\a" and
  // then "C:\a\b".
  for (std::size_t i = root; i <= w.size(); ++i) {
    if (i < w.size() && w[i] != L'\\') continue;
    // The i == root test comes first because i may be 0 here, where w[i - 1] would be out of
    // range.
    if (i == root || isSeparator(w[i - 1])) continue;  // the root, or an empty component
    const std::wstring partial = w.substr(0, i);
    DWORD a = GetFileAttributesW(partial.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
      if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return Error{"ce n'est pas un dossier : " + narrow(partial)};
      continue;
    }
    // Only missing folders get the owner-only access; those that already exist keep theirs.
    if (!CreateDirectoryW(partial.c_str(), access.attributes())) {
      DWORD err = GetLastError();
      // Another process may create the folder between the check and this call, which is not a
      // failure. If it made a file instead, the next component or the final directory check
      // reports it.
      if (err != ERROR_ALREADY_EXISTS) return Error{systemMessage(err)};
    }
  }
  if (!isDirectory(w)) return Error{"dossier introuvable : " + path};
  return okStatus();
}

Result<std::string> readFile(const std::string& path) {
  // Full sharing lets the file be read while others hold it open for writing, and lets it be
  // renamed or deleted meanwhile. It still fails while createNewFile or writeAtomic holds that
  // same file, since they share nothing.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error{systemMessage(GetLastError())};
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      CloseHandle(h);
      return Error{"lecture impossible : " + path};
    }
    // A successful read of zero bytes marks the end of the file; an empty file thus returns an
    // empty string, not an error.
    if (got == 0) break;
    out.append(buf, got);
  }
  CloseHandle(h);
  return out;
}

Status createNewFile(const std::string& path, const std::string& content) {
  const std::wstring w = wide(path);
  OwnerOnly access(false);
  // CREATE_NEW makes the existence check and the creation one step: an existing file is left
  // untouched and an error returned, even if two processes try together.
  HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, 0, access.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error{systemMessage(GetLastError())};
  std::size_t done = 0;
  while (done < content.size()) {
    // WriteFile takes a 32-bit length, so large content goes out in pieces of at most 1 GiB; 2.5
    // GiB takes at least three writes.
    DWORD chunk = DWORD(std::min<std::size_t>(content.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, content.data() + done, chunk, &written, nullptr) || written == 0) {
      // Saved first, because CloseHandle and DeleteFileW may change the last error.
      DWORD err = GetLastError();
      CloseHandle(h);
      // A partial file would be taken for a complete one at the next start.
      DeleteFileW(w.c_str());
      return Error{systemMessage(err)};
    }
    done += written;
  }
  if (!CloseHandle(h)) return Error{systemMessage(GetLastError())};
  return okStatus();
}

Status writeAtomic(const std::string& path, std::string_view data) {
  return writeAtomic(path, [data](const Sink& put) { return put(data); });
}

// FILL produces the content through the sink it receives, and the target is replaced only after
// fill, flush and close have all succeeded. A failure before the move leaves the old target as it
// was. The sink must not be kept after fill returns, because its handle is then closed.
Status writeAtomic(const std::string& path, const std::function<Status(const Sink&)>& fill) {
  const std::wstring target = wide(path);
  // Beside the target, so on the same volume: the move below is then a rename, and without
  // MOVEFILE_COPY_ALLOWED it would fail across volumes.
  const std::wstring tmp = wide(path + ".tmp");
  OwnerOnly access(false);
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, access.attributes(), CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error{systemMessage(GetLastError())};
  // Call it once the handle is closed, since the file is opened without delete sharing and could
  // not be deleted before. The error code is an argument, so it is read before DeleteFileW can
  // change it.
  auto fail = [&](DWORD err) -> Status {
    DeleteFileW(tmp.c_str());
    return Error{systemMessage(err)};
  };
  auto put = [h](std::string_view data) -> Status {
    for (std::size_t done = 0; done < data.size();) {
      DWORD chunk = DWORD(std::min<std::size_t>(data.size() - done, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(h, data.data() + done, chunk, &written, nullptr) || written == 0)
        return Error{systemMessage(GetLastError())};
      done += written;
    }
    return okStatus();
  };
  // An error from FILL itself is returned unchanged and discards the temporary file, just like a
  // failed write.
  if (auto filled = fill(put); !filled) {
    CloseHandle(h);
    DeleteFileW(tmp.c_str());
    return filled;
  }
  // On disk before the name points at it: a power cut must not leave an empty file there.
  if (!FlushFileBuffers(h)) {
    DWORD err = GetLastError();
    CloseHandle(h);
    return fail(err);
  }
  if (!CloseHandle(h)) return fail(GetLastError());
  // WRITE_THROUGH makes the call return after the move has reached the disk, completing what the
  // flush did for the content.
  if (!MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(GetLastError());
  return okStatus();
}

// Also false when there was nothing to delete, and for folders, which DeleteFileW refuses.
bool removeFile(const std::string& path) { return DeleteFileW(wide(path).c_str()) != 0; }

std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  // The count excludes the NUL, so the 262-unit buffer holds at most 261; a larger value is the
  // size needed and the buffer has no usable path. The current folder then stands in. Further
  // down, "C:\Temp\" loses its final separator while "C:\" keeps it.
  if (n == 0 || n > MAX_PATH + 1) return ".";
  std::wstring w(buf, n);
  while (w.size() > 3 && isSeparator(w.back())) w.pop_back();
  return narrow(w);
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(wide(joinPath(path, "*")).c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return std::vector<DirEntry>{};
    return Error{systemMessage(err)};
  }
  std::vector<DirEntry> out;
  do {
    std::string name = narrow(fd.cFileName);
    // In a do-while loop, continue still evaluates the condition, so FindNextFileW moves on to the
    // next entry.
    if (name == "." || name == "..") continue;
    ULARGE_INTEGER t;
    t.LowPart = fd.ftLastWriteTime.dwLowDateTime;
    t.HighPart = fd.ftLastWriteTime.dwHighDateTime;
    // FILETIME counts 100 ns steps since 1601.
    std::time_t mtime = std::time_t((t.QuadPart - 116444736000000000ull) / 10000000ull);
    // The size arrives as two 32-bit halves: high 1 and low 5 make 4294967301 bytes. Widening
    // before the shift keeps the high half from being lost.
    out.push_back({name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                   (std::uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow, mtime});
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  return out;
}

namespace {

// The optional entropy of every sealed secret: 26 ASCII bytes, the same in every build.
constexpr char kSealEntropy[] = "orvane-secrets-sauvegardes";
// DPAPI needs the same entropy to open a secret as to seal it, so changing these bytes makes
// secrets already sealed unreadable. The sizes leave out the closing NUL, here and in dpapi.
static_assert(sizeof kSealEntropy - 1 == 26);
// unseal cuts off exactly four characters, so a prefix of another length needs a change there too.
constexpr const char* kSealPrefix = "qv1:";

Result<std::string> dpapi(bool protect, const std::string& input) {
  DATA_BLOB in{DWORD(input.size()), reinterpret_cast<BYTE*>(const_cast<char*>(input.data()))};
  DATA_BLOB entropy{DWORD(sizeof kSealEntropy - 1), reinterpret_cast<BYTE*>(const_cast<char*>(kSealEntropy))};
  DATA_BLOB out{0, nullptr};
  // Without the local-machine flag the key belongs to the current user's account, so another
  // account cannot normally open the result. UI_FORBIDDEN makes the call fail where it would
  // otherwise show a prompt.
  BOOL ok = protect ? CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
                    : CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
  if (!ok) return Error{"DPAPI : " + systemMessage(GetLastError())};
  std::string result(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // The system allocated the output, so it is released here after being copied into result.
  LocalFree(out.pbData);
  return result;
}

}  // namespace

// The key folder serves only systems without a per-account protection service.
Result<std::string> seal(const std::string& plain, const std::string&) {
  // Empty text stays empty and gets no prefix, so it is not a sealed value: unseal answers it with
  // an error.
  if (plain.empty()) return std::string();
  auto blob = dpapi(true, plain);
  if (!blob) return Error{blob.error()};
  return kSealPrefix + base64Encode(blob.value());
}

Result<std::string> unseal(const std::string& sealed, const std::string&) {
  // The prefix is checked before decoding, so text that seal did not mark never reaches DPAPI.
  if (sealed.rfind(kSealPrefix, 0) != 0) return Error{"format inconnu"};
  auto blob = base64Decode(std::string_view(sealed).substr(4));
  if (!blob) return Error{"format inconnu"};
  return dpapi(false, *blob);
}

// The file takes the owner-only access of the folder makeDirs created around it.
std::FILE* openAppend(const std::string& path) { return _wfopen(wide(path).c_str(), L"ab"); }

// The box itself tells the user; nothing goes to the log.
int box(const std::string& title, const std::string& text, unsigned flags, const LogSink&) {
  // Blocks until the user answers and returns the identifier of the chosen button, or 0 if the box
  // could not be shown.
  return MessageBoxW(nullptr, wide(text).c_str(), wide(title).c_str(), flags);
}

Result<ProcessHandle> startProcess(const std::string& path, const std::vector<std::string>& args) {
  return launch(path, args, 0, nullptr);
}

int waitProcess(Process& process) {
  // Waits without a time limit, so the exit code read below is final. Codes above the int range
  // turn negative: 0xC0000005 becomes -1073741819.
  WaitForSingleObject(process.process, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.process, &code)) return -1;
  return static_cast<int>(code);
}

Result<std::vector<NetInterface>> listInterfaces() {
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  // Adapters may appear between the size query and the call; a few tries are enough.
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    rc = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (rc == ERROR_NO_DATA) return std::vector<NetInterface>{};
  if (rc != NO_ERROR) return Error{systemMessage(rc)};

  std::vector<NetInterface> out;
  // The adapters form a linked list inside buffer, including the names and addresses they point
  // to, so the values are copied out while buffer is alive.
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
    NetInterface itf;
    // The friendly name ("Wi-Fi", "vEthernet (WSL)"), which the virtual-adapter filter reads.
    itf.name = a->FriendlyName ? narrow(a->FriendlyName) : std::string(a->AdapterName ? a->AdapterName : "");
    itf.up = a->OperStatus == IfOperStatusUp;
    itf.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      const sockaddr* sa = u->Address.lpSockaddr;
      if (!sa) continue;
      if (sa->sa_family == AF_INET) {
        auto* b = reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
        itf.addresses.emplace_back(b, b + 4);
      } else if (sa->sa_family == AF_INET6) {
        auto* b = reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
        itf.addresses.emplace_back(b, b + 16);
      }
    }
    out.push_back(std::move(itf));
  }
  return out;
}

Result<std::vector<TcpRow>> tcpListeners() {
  // The system's own table, not netstat's text, whose words change with the language.
  std::vector<unsigned char> buffer;
  DWORD size = 64 * 1024;
  DWORD rc = ERROR_INSUFFICIENT_BUFFER;
  // Listeners may appear between the size query and the call; a few tries are enough.
  for (int attempt = 0; attempt < 4 && rc == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buffer.resize(size);
    // AF_INET limits the table to IPv4 listeners. The call writes the size it needs into size,
    // which the next attempt uses.
    rc = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
  }
  if (rc != NO_ERROR) return Error{systemMessage(rc)};
  std::vector<TcpRow> rows;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& r = table->table[i];
    TcpRow row;
    // Both in network byte order.
    std::memcpy(row.local.data(), &r.dwLocalAddr, 4);
    // Port 8080 is 0x1F90; its bytes, read on a little-endian machine, give 0x901F, and ntohs
    // swaps them back. The cast keeps the low 16 bits, the ones that hold the port.
    row.port = ntohs(static_cast<u_short>(r.dwLocalPort));
    row.listening = r.dwState == MIB_TCP_STATE_LISTEN;
    row.pid = r.dwOwningPid;
    rows.push_back(row);
  }
  return rows;
}

void killPortOwner(const std::string& port) {
  auto rows = tcpListeners();
  if (!rows) return;
  const int wanted = std::atoi(port.c_str());
  // Checked before the narrowing below, where 65616 would wrap to port 80. Text that is not a
  // number gives 0 from atoi and stops here as well.
  if (wanted <= 0 || wanted > 65535) return;
  for (std::uint32_t pid : loopbackListeners(rows.value(), std::uint16_t(wanted), GetCurrentProcessId())) {
    HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!p) continue;
    // TerminateProcess returns before the process is gone, so this waits up to five seconds for it
    // to end and release the port. The wait is why SYNCHRONIZE is requested above.
    if (TerminateProcess(p, 1)) WaitForSingleObject(p, 5000);
    CloseHandle(p);
  }
}

const bool kOffersInstall = true;

std::string systemProgram(const std::string& relative) {
  const std::string folder = systemFolder();
  // An empty result means the system folder is unknown; RELATIVE is not returned on its own, since
  // it would resolve against the current folder.
  return folder.empty() ? std::string() : joinPath(folder, relative);
}

// Blocks until the child ends. The Result fails only when the program could not be started; a
// non-zero exit code is still a value for the caller to judge.
Result<int> runHidden(const std::string& path, const std::vector<std::string>& args) {
  auto process = launch(path, args, CREATE_NO_WINDOW, nullptr);
  if (!process) return process.failure();
  return waitProcess(*process.value());
}

// There is no mode bit to set on Windows, so this succeeds without looking at the path.
Status makeExecutable(const std::string&) { return okStatus(); }

}  // namespace qv::platform
