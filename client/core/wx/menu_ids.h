// The menu ids of the Manager's commands: wxWidgets takes ids below
// 0x7fff, so the commands above it go by other ids, three of them by the
// toolkit's own.
#pragma once

int MenuIdOfCommand(int command);
int CommandOfMenuId(int id);
