// The Preferences sheet's pages together: which have been shown, saving
// them in page order on OK or Apply (the Transferring page refuses a
// download folder that does not exist), loading them again on Cancel.
#pragma once

#include <array>

#include "prefs/prefs_pages.h"

namespace fwc {

class PrefsSheetModel {
 public:
  PrefsSheetModel(PrefsHost &host, PrefsBrowserHooks &browser);

  GeneralPage general;
  TransferringPage transferring;
  SchedulingPage scheduling;
  SecurityPage security;
  ProxyPage proxy;
  ExplorerPage explorer;

  PrefsPage &page(PrefsPageIndex index);
  // The first showing of a page: its lists are filled, it loads.
  void Show(PrefsPageIndex index);
  bool shown(PrefsPageIndex index) const { return shown_[static_cast<size_t>(index)]; }

  // Saves every shown page in page order. A refusal stops there (pages
  // before it are saved): the refusing page, else kPrefsPageCount.
  PrefsPageIndex Apply();
  // Every shown page loads again, dropping its edits.
  void Cancel();

 private:
  std::array<bool, kPrefsPageCount> shown_{};
};

}  // namespace fwc
