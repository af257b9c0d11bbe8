// What a write killed midway leaves behind: the temporary file of writeAtomic (the name of the
// file it replaces followed by ".tmp"), which a later start would otherwise keep for ever.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Whether NAME, found in one of the host's folders, is a temporary file that only this host
// writes: those of its two configuration files, of a backup file ("QV_….qvb"), and the file of
// the connection test. Anything else in those folders belongs to the user.
bool isLeftover(std::string_view name);

// Removes the leftovers of FOLDERS (a folder named twice is read once); how many went. Only the
// host that owns the port calls it: no other host of this user can be writing then.
int removeLeftovers(const std::vector<std::string>& folders);

}  // namespace qv
