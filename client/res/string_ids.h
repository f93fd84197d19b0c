// Numbers of the texts of the desktop program's string table that the code
// names. Every window, dialog and message takes its text by number; the
// texts themselves are in string_table.cpp.
#pragma once

namespace fwc {

enum StringId : int {
  kIdsOleFailed = 100,
  kIdsDdeFailed = 101,
  kIdsSectionExplorer = 106,
  kIdsEntryPrefPage = 134,
  kIdsEntryShowProfilesOnStartup = 138,
  kIdsEntryCacheDurationMinutes = 143,
  kIdsCompanyName = 200,
  kIdsLongTitle = 220,
  kIdsProductName = 222,
  kIdsSoftObjectConfigURL = 224,
  kIdsSoftObjectNameFormat = 225,
  kIdsMasterURL = 226,
  kIdsAppRegistryKeyFormat = 234,
  kIdsFrontURL = 252,
  kIdsReportURL = 254,
  kIdsFileTypeFormat = 400,
  kIdsSizeUnknown = 410,
  kIdsKilobytes = 411,
  kIdsMegabytes = 412,
  kIdsBytes = 413,
  kIdsDurationUnknown = 420,
  kIdsSeconds = 421,
  kIdsMinutesSeconds = 422,
  kIdsMinutes = 423,
  kIdsHoursMinutes = 424,
  kIdsOneDayHours = 425,
  kIdsDaysHours = 426,
  kIdsImmediate = 430,
  kIdsDateTimeWithSeconds = 433,
  kIdsDateTime = 434,
  kIdsNum = 603,
  kIdsUnparsableURL = 10007,
  kIdsSendFiles = 10032,
  kIdsSectionMainWindow = 11030,
  kIdsEntryVisible = 11031,
  kIdsEntryPosition = 11032,
  kIdsSectionApplication = 11050,
  kIdsEntryNetscapeAutomation = 11053,
  kIdsEntryStartup = 11054,
  kIdsAppTitle = 57344,
};

}  // namespace fwc
