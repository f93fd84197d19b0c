// The Manager's command numbers: the menus, the toolbar, the tray icon's
// menu and the progress window's menu all name their commands by these.
#pragma once

namespace fwc {

enum ManagerCommand : int {
  kCmdRemove = 32773,
  kCmdTransferNow = 32775,
  kCmdSchedule = 32776,
  kCmdInformation = 32777,
  kCmdPreferences = 32779,
  kCmdProgressWindow = 32784,
  kCmdManager = 32785,
  kCmdChangeDestination = 32788,
  kCmdReceiveFiles = 32790,
  kCmdSendFiles = 32791,
  kCmdOpenURL = 32793,
  kCmdFrontPage = 32796,
  kCmdInvertSelection = 32799,
  kCmdHelpPage = 32800,
  kCmdLocate = 32801,
  kCmdQuickHelp = 32802,
  kCmdExplore = 32822,
  kCmdSetMove = 32842,
  kCmdAutoColumnResize = 32843,
  kCmdClose = 32844,
  kCmdFilesSent = 32849,
  kCmdFilesReceived = 32850,
  kCmdFilesToReceive = 32851,
  kCmdFilesToSend = 32852,
  kCmdDestroyNow = 33002,
  kCmdSelectAll = 57642,
  kCmdAbout = 57664,
  kCmdExit = 57665,
  kCmdReport = 20900,
  kCmdAlwaysOnTop = 33001,
  kCmdListSelector = 33000,
};

}  // namespace fwc
