// The desktop's own images for the explorer's rows: the icon its theme
// shows for a file type, and the mark laid over a remote file's image when
// a downloaded copy of it is on this computer.
#pragma once

#include <wx/bitmap.h>

#include <string>

namespace fwexplore {

// The icon theme's image of the file type the extension names (lower
// case, without the dot) at size x size pixels; an invalid bitmap when
// the desktop does not know the type.
wxBitmap DesktopFileTypeBitmap(const std::string &extension, int size);

// The image with the local-copy mark in its lower left corner.
wxBitmap WithLocalCopyMark(const wxBitmap &image);

}  // namespace fwexplore
