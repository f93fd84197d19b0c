/*
 * Decides which tray image and tip are current and reports whether a call changed them, so that
 * the caller can redraw on true alone.
 */
#include "manager/tray_icon_model.h"

#include "core/client_paths.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

std::string TrayTipText(const std::string &text) {
  std::string tip = text;
  for (char &c : tip)
    if (c == '\r' || c == '\n') c = ' ';
  if (tip.empty()) tip = LoadResString(kIdsIdleTip);
  if (tip.size() > kTrayTipMax) {
    // tip[cut] is the first byte dropped: a two-byte character at 62 and 63 has its second byte
    // there, so the cut moves back to 62.
    size_t cut = kTrayTipMax;
    // Back off continuation bytes so that a multi-byte character stays whole.
    while (cut > 0 && (static_cast<unsigned char>(tip[cut]) & 0xC0) == 0x80) --cut;
    tip.resize(cut);
  }
  return tip;
}

std::string EntryTrayTip(const std::string &display_name, const std::string &status) {
  return TrayTipText(NativePathsInText(display_name + " - " + status));
}

bool TrayIconModel::SetIndex(int index) {
  if (index < 0 || index >= image_count_ || index == index_) return false;
  index_ = index;
  return true;
}

bool TrayIconModel::Animate(uint64_t now_ms) {
  if (now_ms - last_step_ < kStepMs) return false;
  last_step_ = now_ms;
  int next = index_ + 1;
  // With 5 images the steps run 1, 2, 1, 2.
  if (next >= image_count_ - 2) next = 1;
  return SetIndex(next);
}

bool TrayIconModel::SetTip(const std::string &text) {
  std::string tip = TrayTipText(text);
  bool changed = tip != tip_;
  tip_ = std::move(tip);
  return changed;
}

}  // namespace fwc
