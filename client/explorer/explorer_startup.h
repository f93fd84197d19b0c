// What the site explorer brings up at the program's start and takes down at
// its end. The explorer windows, their profiles and icons are not part of
// this build yet: each step succeeds with nothing to bring up.
#pragma once

#include "core/startup_host.h"

namespace fwc {

class ExplorerStartup : public ExplorerHost {
 public:
  void RegisterExplorerTemplates() override {}
  void RegisterClipboardFormat() override {}
  int InitExploreIcons() override { return 0; }
  void FreeExploreIcons() override {}
  void LoadExploreProfiles() override {}
  void RemoveAllExploreProfiles() override {}
};

}  // namespace fwc
