// The status batch file that scripts read to learn how a transfer stands:
// two lines without a final line end,
//   set ZelvaneStatus=<word>
//   del "<the file's own path>"
// so that running it sets the variable and removes the file.
#pragma once

#include <string>

namespace fwc {

// The status word of an entry state code ("" above 9).
const char *StatusFileWord(int state);

// The file's text for a path and state.
std::string StatusFileText(const std::string &path, int state);

// Writes the status file at a native path (nothing for an empty path). The
// text goes to a new file beside it (exclusive, random name, mode 0600) that
// is renamed over the status file in one step, so a reader sees the old or
// the new file and never a partial one. A path holding '"', a line end or
// '%' could change what the batch file runs, so it is refused. 0; 4 for a
// refused path; the error of creating, writing or renaming (the status file
// is then left as it was).
int WriteStatusFile(const std::string &path, int state);

}  // namespace fwc
