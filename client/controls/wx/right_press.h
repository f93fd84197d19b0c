// Right presses that the toolkit reports as double-clicks.
#pragma once

#include <wx/window.h>

// Makes every right press in the window open what a right press opens.
// The toolkit reports a right press that follows another one soon at the
// same place as a double-click only: the window gets no press for it and
// no context menu event after it, so the second of two quick right-clicks
// (a menu closed and opened again at once) would open no menu. Here the
// double-click goes the way of a press: the press first, then, when no
// handler took it, the context menu event the toolkit sends after one.
void TakeRightDoubleClicksAsPresses(wxWindow *window);
