/*
 * Maps command numbers to menu ids and back, first by the three toolkit ids, then by a shift of
 * 30000, else unchanged. The two functions must be changed together. They undo each other only
 * while no command is itself numbered 2768 to 3002, because CommandOfMenuId would raise such a
 * number by 30000.
 */
#include "core/wx/menu_ids.h"

#include <wx/defs.h>

#include "core/command_ids.h"

namespace {

// The Manager's commands from 32773 to 33002 go as 2773 to 3002, below
// the toolkit's own ids.
constexpr int kFirstHighCommand = 32768, kLastHighCommand = 33002, kHighCommandShift = 30000;

}  // namespace

int MenuIdOfCommand(int command) {
  switch (command) {
    case fwc::kCmdSelectAll:
      return wxID_SELECTALL;
    case fwc::kCmdAbout:
      return wxID_ABOUT;
    case fwc::kCmdExit:
      return wxID_EXIT;
    default:
      return command >= kFirstHighCommand && command <= kLastHighCommand
                 ? command - kHighCommandShift
                 : command;
  }
}

int CommandOfMenuId(int id) {
  switch (id) {
    case wxID_SELECTALL:
      return fwc::kCmdSelectAll;
    case wxID_ABOUT:
      return fwc::kCmdAbout;
    case wxID_EXIT:
      return fwc::kCmdExit;
    default:
      return id >= kFirstHighCommand - kHighCommandShift &&
                     id <= kLastHighCommand - kHighCommandShift
                 ? id + kHighCommandShift
                 : id;
  }
}
