// The program's own images: SVG drawings built into the program, each a
// bundle that renders sharp at whatever size a window asks for. Toolbar
// images are drawn for 24 pixels, the list's, the tray's and the small
// application icon for 16, the progress window's file icon for 32.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

enum class ProgramImage {
  // The application icon, drawn twice: once for 16 pixels and once for the
  // larger sizes.
  kApplicationSmall,
  kApplication,
  // One per toolbar command.
  kToolTransferNow,
  kToolSchedule,
  kToolChangeDestination,
  kToolInformation,
  kToolRemove,
  kToolExplore,
  kToolProgress,
  kToolPreferences,
  kToolQuickHelp,
  kToolOpenURL,
  kToolSendFiles,
  kToolReceiveFiles,
  // The Explore window's own toolbar commands.
  kToolUpOneLevel,
  kToolExploreFromHere,
  kToolRefresh,
  kToolDownloadTo,
  kToolCopy,
  kToolPaste,
  kToolLargeIcons,
  kToolSmallIcons,
  kToolList,
  kToolDetails,
  // The tray: the still image and the animation's three steps.
  kTrayStill,
  kTrayStep1,
  kTrayStep2,
  kTrayStep3,
  // A list row's state, and the mark laid over it for the maker's servers.
  kRowWaiting,
  kRowReady,
  kRowTransferring,
  kRowStopping,
  kRowStopped,
  kRowError,
  kRowDone,
  kRowMakerServer,
  // The progress window's file icon.
  kProgressFile,
  // The site explorer's tree nodes and list rows.
  kExploreFolder,
  kExploreFolderOpen,
  kExploreFolderUnlisted,
  kExploreFolderUnlistedOpen,
  kExploreFolderCancelled,
  kExploreFolderCancelledOpen,
  kExploreFile,
  kExploreLocalComputer,
  kExploreDrive,
  kExploreFtpServer,
  kExploreFtpServerSecured,
  kExploreHttpServer,
  kExploreHttpsServer,
  kCount
};

// The embedded file an image is drawn in ("tool-remove"), without ".svg".
const char *ProgramImageName(ProgramImage image);
// The image at the size it is drawn for (and any other a window asks for);
// an invalid bundle when the program carries no such image.
wxBitmapBundle ProgramImageBundle(ProgramImage image);
// The image rendered at size x size pixels.
wxBitmap ProgramImageBitmap(ProgramImage image, int size);
// base with overlay drawn over it, at size x size pixels.
wxBitmap OverlaidImageBitmap(ProgramImage base, ProgramImage overlay, int size);
// The application icon at 16, 24, 32, 48, 64 and 128 pixels, for the
// window manager to pick from.
wxIconBundle ApplicationIcons();
