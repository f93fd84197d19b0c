// The DropList block: the one format in which the explorer and the Manager
// move lists of names out of the program and into it (the clipboard, drags
// between windows, the Manager's drop target). Inside the program a list of
// names is a list of strings: a block is built only where names leave and
// parsed where they enter. Laid out like the shell's DROPFILES block: five
// 32-bit little-endian words (offset of the names, 20; the cursor position
// x and y; the non-client flag, 1; the wide-text flag, 0) followed by
// zero-terminated names and one more zero. The names are URL texts (remote
// items; folders end with '/') or local paths (folders without a trailing
// separator).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fwc {

// The explorer's private clipboard format.
constexpr const char *kExplorerDropFormat = "CF_ORVANDEL_FTP_BROWSER";

using DropList = std::vector<uint8_t>;

struct DropPoint {
  int32_t x = 0, y = 0;
};

// Appends a name. The first call makes the block (name length + 28 bytes:
// the header, the name, its zero, the closing zero and spare zero bytes),
// with the cursor position; each later call grows the block by the name's
// length plus one. Bytes after the closing zero stay zero. False (the
// block as it was) for an empty name or one holding a zero byte.
bool AppendToDropList(const std::string &name, DropList &block, DropPoint cursor = {});

// The names of a block. Nothing for a block that is short, wide, or whose
// names run past its end.
std::optional<std::vector<std::string>> ParseDropList(const std::vector<uint8_t> &block);
// A block of exactly the names, without spare bytes (an empty list still
// has its closing zero).
std::vector<uint8_t> BuildDropList(const std::vector<std::string> &items);

}  // namespace fwc
