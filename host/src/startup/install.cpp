// Installation and its silent refresh. The decisions are pure (installStep, the quoting,
// the script); the system is reached through InstallDeps.
#include "startup/install.h"

#include <cctype>

#include "platform/platform.h"
#include "startup/lifecycle.h"

#ifndef QV_BUILD_STAMP
#define QV_BUILD_STAMP "00000000000000"
#endif

namespace qv {

namespace {

// What buildStampIn looks for: the prefix, then fourteen digits.
constexpr std::string_view kStampPrefix = "QV-BUILD-STAMP:";
// Kept whole in the executable, where another build's buildStampIn finds it.
[[gnu::used]] const char kStampMark[] = "QV-BUILD-STAMP:" QV_BUILD_STAMP;

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto a = s.find_first_not_of(ws);
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

std::string shortcutName() { return std::string("Orvane - ") + kEditionLabel; }

}  // namespace

std::string installedCopyPath(const std::string& profileBase) {
  return platform::joinPath(profileBase, std::string("Orvane_") + kEditionLabel + ".exe");
}

std::string installMarkerPath(const std::string& profileBase) {
  return platform::joinPath(profileBase, "installation.txt");
}

bool installForced(std::string_view first) { return lower(std::string(first)) == "-installer"; }

std::string powershellQuote(std::string_view text) {
  std::string out = "'";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    out.push_back(c);
    if (c == '\'') {
      out.push_back('\'');
    } else if ((unsigned char)c == 0xE2 && i + 2 < text.size() && (unsigned char)text[i + 1] == 0x80 &&
               (unsigned char)text[i + 2] >= 0x98 && (unsigned char)text[i + 2] <= 0x9B) {
      // U+2018..U+201B in UTF-8: written twice, like "'".
      out.append(text.substr(i + 1, 2));
      out.append(text.substr(i, 3));
      i += 2;
    }
  }
  return out + "'";
}

std::string shortcutScript(const std::string& exe) {
  const std::string p = powershellQuote(exe);
  const std::string name = powershellQuote(shortcutName() + ".lnk");
  const std::string description = powershellQuote(shortcutName());
  // Each folder is tried on its own: a desktop that refuses the shortcut leaves the Start menu's.
  return "$s = New-Object -ComObject WScript.Shell; $p = " + p +
         "; foreach ($d in @([Environment]::GetFolderPath('Desktop'), [Environment]::GetFolderPath('Programs'))) "
         "{ $l = $s.CreateShortcut((Join-Path $d " + name +
         ")); $l.TargetPath = $p; $l.IconLocation = $p + ',0'; $l.WorkingDirectory = (Split-Path -Parent $p); "
         "$l.Description = " + description + "; $l.Save() }";
}

std::string buildStampIn(std::string_view bytes) {
  for (auto at = bytes.find(kStampPrefix); at != std::string_view::npos; at = bytes.find(kStampPrefix, at + 1)) {
    std::string_view digits = bytes.substr(at + kStampPrefix.size(), 14);
    if (digits.size() == 14 && digits.find_first_not_of("0123456789") == std::string_view::npos)
      return std::string(digits);
  }
  return {};
}

std::string ownBuildStamp() { return buildStampIn(std::string_view(kStampMark, sizeof kStampMark - 1)); }

InstallStep installStep(const InstallFacts& f) {
  if (f.running.empty() || lower(f.running) == lower(f.installed)) return InstallStep::nothing;
  if (!f.marker || f.forced) return InstallStep::ask;
  if (trim(*f.marker) != "oui" || f.sameBytes) return InstallStep::nothing;
  // Stamps of equal length compare as dates; a copy without one is older than any.
  return f.runningStamp > f.installedStamp ? InstallStep::refresh : InstallStep::nothing;
}

void maybeInstall(const std::string& profileBase, std::string_view firstArgument, const InstallDeps& deps) {
  InstallFacts f;
  f.running = deps.executablePath();
  f.installed = installedCopyPath(profileBase);
  f.forced = installForced(firstArgument);
  if (f.running.empty()) return;
  if (auto marker = deps.readFile(installMarkerPath(profileBase))) f.marker = marker.value();
  auto self = deps.readFile(f.running);
  if (!self) return;
  auto installed = deps.readFile(f.installed);
  f.sameBytes = installed && installed.value() == self.value();
  f.runningStamp = buildStampIn(self.value());
  f.installedStamp = installed ? buildStampIn(installed.value()) : std::string();

  const std::string label = kEditionLabel;
  switch (installStep(f)) {
    case InstallStep::nothing:
      return;
    case InstallStep::ask: {
      const bool yes = deps.askYesNo("Orvane — " + label, "Installer « Orvane — " + label +
                                                               " » sur cet ordinateur ?\n\n"
                                                               "Un raccourci avec l'icône de l'école sera créé sur le "
                                                               "Bureau et dans le menu Démarrer.\n"
                                                               "Vos données ne sont pas touchées.");
      if (!yes) {
        deps.writeMarker(installMarkerPath(profileBase), "non");
        return;
      }
      if (!deps.replaceProgram(f.installed, self.value())) {
        deps.inform("Orvane", "Installation impossible (copie du programme). Le logiciel s'ouvre quand même.");
        return;
      }
      deps.writeMarker(installMarkerPath(profileBase), "oui");
      deps.makeShortcuts(f.installed);
      return;
    }
    case InstallStep::refresh:
      // A copy that is running cannot be renamed over: the start goes on without a word.
      if (deps.replaceProgram(f.installed, self.value())) deps.makeShortcuts(f.installed);
      return;
  }
}

InstallDeps systemInstallDeps() {
  InstallDeps d;
  d.executablePath = platform::executablePath;
  d.readFile = platform::readFile;
  d.askYesNo = [](const std::string& title, const std::string& text) {
    return platform::box(title, text, platform::kBoxYesNoQuestion, {}) == platform::kBoxYes;
  };
  d.inform = [](const std::string& title, const std::string& text) {
    (void)platform::box(title, text, platform::kBoxInformation, {});
  };
  d.replaceProgram = [](const std::string& path, const std::string& bytes) -> Status {
    if (auto written = platform::writeAtomic(path, bytes); !written) return written;
    return platform::makeExecutable(path);
  };
  // A marker that cannot be written only brings the question back at the next start.
  d.writeMarker = [](const std::string& path, const std::string& text) { (void)platform::writeAtomic(path, text); };
  d.makeShortcuts = [](const std::string& exe) {
    const std::string shell = platform::systemProgram("WindowsPowerShell\\v1.0\\powershell.exe");
    if (shell.empty()) return;  // a system without the desktop's shortcuts
    // Its result is not looked at: without shortcuts the program still runs from its folder.
    (void)platform::runHidden(shell, {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                                      shortcutScript(exe)});
  };
  return d;
}

}  // namespace qv
