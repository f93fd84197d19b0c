#include "core/drop_list.h"

#include <cstring>

namespace fwc {

namespace {

constexpr size_t kHeader = 20;
// The first name's block: header, name, its zero, the closing zero and
// spare zero bytes, which the later names grow into.
constexpr size_t kFirstNameExtra = 28;

uint32_t read32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

DropList new_block(size_t size, DropPoint cursor) {
  DropList block(size, 0);
  put32(block, 0, kHeader);
  put32(block, 4, static_cast<uint32_t>(cursor.x));
  put32(block, 8, static_cast<uint32_t>(cursor.y));
  put32(block, 12, 1);  // non-client
  put32(block, 16, 0);  // narrow names
  return block;
}

// Where the closing zero of the names is (the offset of the next name).
size_t names_end(const DropList &block) {
  size_t at = kHeader;
  while (at < block.size() && block[at] != 0)
    at += std::strlen(reinterpret_cast<const char *>(block.data() + at)) + 1;
  return at;
}

}  // namespace

bool AppendToDropList(const std::string &name, DropList &block, DropPoint cursor) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  if (block.empty()) {
    block = new_block(name.size() + kFirstNameExtra, cursor);
    std::memcpy(block.data() + kHeader, name.data(), name.size());
    return true;
  }
  if (block.size() < kHeader || !ParseDropList(block)) return false;
  const size_t at = names_end(block);
  DropList grown(block.size() + name.size() + 1, 0);
  std::memcpy(grown.data(), block.data(), block.size());
  std::memcpy(grown.data() + at, name.data(), name.size());
  grown[at + name.size()] = 0;
  block.swap(grown);
  return true;
}

std::optional<std::vector<std::string>> ParseDropList(const std::vector<uint8_t> &block) {
  if (block.size() < kHeader) return std::nullopt;
  const uint32_t offset = read32(block, 0);
  if (read32(block, 16) != 0 || offset < kHeader || offset >= block.size()) return std::nullopt;
  std::vector<std::string> items;
  size_t at = offset;
  while (true) {
    const void *end = std::memchr(block.data() + at, 0, block.size() - at);
    if (end == nullptr) return std::nullopt;
    size_t length = static_cast<const uint8_t *>(end) - (block.data() + at);
    if (length == 0) break;
    items.emplace_back(reinterpret_cast<const char *>(block.data() + at), length);
    at += length + 1;
    if (at >= block.size()) return std::nullopt;  // no final zero
  }
  return items;
}

std::vector<uint8_t> BuildDropList(const std::vector<std::string> &items) {
  DropList block;
  for (const std::string &item : items) AppendToDropList(item, block);
  if (block.empty()) {
    // No names: the closing zero, and one more so that the list reads as
    // empty rather than cut.
    block = new_block(kHeader + 2, {});
    return block;
  }
  block.resize(names_end(block) + 1);
  return block;
}

}  // namespace fwc
