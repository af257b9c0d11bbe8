// The host log "journal.txt": one line per event, local time then the message.
#pragma once
#include <string>

namespace qv::logfile {

// Opens the log for appending; without it, logging does nothing.
bool open(const std::string& path);
void close();
void line(const std::string& message);

}  // namespace qv::logfile
