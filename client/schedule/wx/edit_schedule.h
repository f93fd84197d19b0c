// The schedule editor's one entry.
#pragma once

#include <fwsdk/Schedule.h>

class wxWindow;

// Lets the user edit *schedule (null for none): on the Schedule sheet for
// one event or none, in the Advance Schedule dialog for several. True when
// the user confirmed: *schedule is then a new schedule the caller owns and
// the old one has been freed. False leaves *schedule untouched.
bool EditSchedule(wxWindow *parent, Schedule **schedule);
