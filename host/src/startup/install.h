// Installation: the copy of the program in the profile folder, its marker and its shortcuts,
// and the silent refresh of that copy by a newer build started from elsewhere.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qv {

// "Orvane_<edition>.exe" and "installation.txt" in the profile base.
std::string installedCopyPath(const std::string& profileBase);
std::string installMarkerPath(const std::string& profileBase);

// Whether the first command-line argument asks the question again ("-installer", any case).
bool installForced(std::string_view firstArgument);

// TEXT as a single-quoted PowerShell literal. PowerShell also ends such a literal at the
// typographic quotes U+2018 to U+201B, so those are doubled as well as "'".
std::string powershellQuote(std::string_view text);
// The script that writes the desktop and Start-menu shortcuts to the program at EXE.
std::string shortcutScript(const std::string& exe);

// The build stamp a program carries (yyyymmddhhmmss, UTC, of its sources' last change);
// empty when BYTES hold none.
std::string buildStampIn(std::string_view bytes);
// This build's stamp.
std::string ownBuildStamp();

enum class InstallStep { nothing, ask, refresh };
struct InstallFacts {
  std::string running, installed;       // paths
  bool forced = false;
  std::optional<std::string> marker;    // its content; none when it cannot be read
  bool sameBytes = false;               // the installed copy holds the running program's bytes
  std::string runningStamp, installedStamp;
};
// What a start does: ask, refresh the installed copy, or nothing. A copy is refreshed only by
// a newer build (an older one started from a USB key never replaces it).
InstallStep installStep(const InstallFacts& facts);

struct InstallDeps {
  std::function<std::string()> executablePath;
  std::function<Result<std::string>(const std::string&)> readFile;
  std::function<bool(const std::string& title, const std::string& text)> askYesNo;
  std::function<void(const std::string& title, const std::string& text)> inform;
  // Puts BYTES at the installed path through a temporary file renamed over it.
  std::function<Status(const std::string& path, const std::string& bytes)> replaceProgram;
  std::function<void(const std::string& path, const std::string& text)> writeMarker;
  std::function<void(const std::string& exe)> makeShortcuts;
};
InstallDeps systemInstallDeps();

// `maybeInstall`: at a browser start, before the log opens. Never stops the start.
void maybeInstall(const std::string& profileBase, std::string_view firstArgument, const InstallDeps& deps);

}  // namespace qv
