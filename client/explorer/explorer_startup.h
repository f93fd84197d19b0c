// What the site explorer brings up at the program's start and takes down at
// its end. The explorer windows and icons are not part of this build yet:
// those steps succeed with nothing to bring up. The explore profiles are
// read at the start and emptied when the SDK stops.
#pragma once

#include "core/startup_host.h"
#include "explorer/explore_profile.h"

namespace fwc {

class ExplorerStartup : public ExplorerHost {
 public:
  void RegisterExplorerTemplates() override {}
  void RegisterClipboardFormat() override {}
  int InitExploreIcons() override { return 0; }
  void FreeExploreIcons() override {}
  void LoadExploreProfiles() override { GetExploreProfiles().Load(); }
  void RemoveAllExploreProfiles() override { GetExploreProfiles().RemoveAll(); }
};

}  // namespace fwc
