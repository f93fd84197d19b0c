/*
 * Drives the pages of the Preferences sheet through the common PrefsPage interface. Show loads a
 * page at its first showing, and Apply and Cancel walk only the pages marked then, so one that was
 * never opened is neither saved nor reloaded.
 */
#include "prefs/prefs_sheet_model.h"

namespace fwc {

PrefsSheetModel::PrefsSheetModel(PrefsHost &host, PrefsBrowserHooks &browser)
    : general(host, browser), security(host), proxy(browser), explorer(host) {}

PrefsPage &PrefsSheetModel::page(PrefsPageIndex index) {
  switch (index) {
    case kPrefsPageTransferring:
      return transferring;
    case kPrefsPageScheduling:
      return scheduling;
    case kPrefsPageSecurity:
      return security;
    case kPrefsPageProxy:
      return proxy;
    case kPrefsPageExplorer:
      return explorer;
    default:
      return general;
  }
}

void PrefsSheetModel::Show(PrefsPageIndex index) {
  // index must be below kPrefsPageCount, since the array access is not checked.
  bool &shown = shown_[static_cast<size_t>(index)];
  if (shown) return;
  shown = true;
  // The lists are in place before Load runs, and the cache is counted once Load has finished.
  if (index == kPrefsPageTransferring) transferring.FillAgents();
  if (index == kPrefsPageScheduling) scheduling.FillConnections();
  page(index).Load();
  if (index == kPrefsPageExplorer) explorer.CountCache();
}

PrefsPageIndex PrefsSheetModel::Apply() {
  for (int i = 0; i < kPrefsPageCount; ++i) {
    auto index = static_cast<PrefsPageIndex>(i);
    if (!shown(index)) continue;
    if (index == kPrefsPageTransferring && !transferring.FolderExists()) return index;
    page(index).Save();
  }
  return kPrefsPageCount;
}

void PrefsSheetModel::Cancel() {
  for (int i = 0; i < kPrefsPageCount; ++i)
    if (shown(static_cast<PrefsPageIndex>(i))) page(static_cast<PrefsPageIndex>(i)).Load();
}

}  // namespace fwc
