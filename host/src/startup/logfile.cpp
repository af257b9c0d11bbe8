// The host log "journal.txt": one line per event, local time then the message.
#include "startup/logfile.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/platform.h"

namespace qv::logfile {

namespace {
std::mutex mutex;
std::FILE* file = nullptr;
}  // namespace

bool open(const std::string& path) {
  std::lock_guard lock(mutex);
  if (!file) file = platform::openAppend(path);
  return file != nullptr;
}

void close() {
  std::lock_guard lock(mutex);
  if (file) std::fclose(file);
  file = nullptr;
}

void line(const std::string& message) {
  std::tm tm = platform::localTime(std::time(nullptr));
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::string text = std::string(stamp) + " " + message + "\n";
  std::lock_guard lock(mutex);
  if (!file) return;
  // One write call per line, so that lines from two threads never mix.
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

}  // namespace qv::logfile
