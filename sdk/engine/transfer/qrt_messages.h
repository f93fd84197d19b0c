/*
 * One list is expanded twice, into the enumerators of QRTMessage and into one character array per
 * row in qrt_message_text, both under the row's own name. QRT_MESSAGE puts that single name into
 * both scopes: for QRT_MESSAGE(c, Connected) the compiler checks against the text "Connected."
 * while the running call hands iQRTClient_Message the enumerator with value 18. The text itself is
 * not passed, so the number is what ties a call to its wording. iQRTClient_Message is not declared
 * by this header, so code that uses the macro needs its declaration from elsewhere.
 */
#pragma once
// The transfer client's numbered status messages. Each row gives a
// message's number (what slot 0 and the information log show), its name in
// the code and its text, a printf format. The names, the texts and the
// lookup table are made from this one list, so QRT_MESSAGE checks each
// call's arguments against its message's text when it is compiled.
#include <fwsdk/Base.h>
#include <inttypes.h>

// X(number, name, text) for every message. Number 11 takes a uint64_t.
#define FWSDK_QRT_MESSAGES(X)                                                                      \
  X(0, ErrorOccurred, "An error occurred: %s")                                                     \
  X(1, TransferStopped, "Transfer stopped.")                                                       \
  X(2, SystemProblem, "System problem. Postponing.")                                               \
  X(3, TurnedAway, "Turned away by server.")                                                       \
  X(4, OutOfMemory, "Out of memory.")                                                              \
  X(5, BadAddress, "Bad address.")                                                                 \
  X(6, ConnectionTimedOut, "Connection timed out. Postponing.")                                    \
  X(7, GoingToRetry, "Going to retry.")                                                            \
  X(8, ConnectionTerminated, "Server connection terminated.")                                      \
  X(9, ConnectionCancelled, "Connection cancelled.")                                               \
  X(10, Trying, "Trying \"%s://%s:%d\"...")                                                        \
  X(11, FileSize, "File size is %" PRIu64 " bytes.")                                               \
  X(12, PollingServer, "Polling server...")                                                        \
  X(13, SelectingServer, "Selecting server...")                                                    \
  X(14, MemoryLow, "Memory low.")                                                                  \
  X(15, NoServer, "No server or mirror found.")                                                    \
  X(16, UnsupportedProtocol, "Unsupported protocol: \"%s\"")                                       \
  X(17, ConnectionFailed, "Connection failed.")                                                    \
  X(18, Connected, "Connected.")                                                                   \
  X(19, LoggingIn, "Logging in as \"%s\"...")                                                      \
  X(20, CannotLogIn, "Can't log in as \"%s\"")                                                     \
  X(21, BinaryMode, "Set binary mode for transfer...")                                             \
  X(22, TextMode, "Set text mode for transfer...")                                                 \
  X(23, MatchedTextExtension, "Matched extension \"%s\", using text (ASCII) mode for transfer...") \
  X(24, CannotWriteFile, "Can't write to file. The disk may be full.")                             \
  X(25, TransferCompleted, "Transfer completed on %s.")                                            \
  X(26, Completed, "Completed on %s.")                                                             \
  X(27, GatheringMirrors, "Gathering mirror sites...")                                             \
  X(28, NotOwnServer, "Not a Ferrowyn server.")                                                    \
  X(29, RetrievedMirrors, "Retrieved mirror sites")                                                \
  X(30, IsADirectory, "This item is a directory, not a file.")                                     \
  X(31, ChangingDirectory, "Changing directory to \"%s\"...")                                      \
  X(32, SizeUnknown, "File size is not known.")                                                    \
  X(33, CannotAccessCache, "Can not access cache file.")                                           \
  X(34, InitiatingTransfer, "Initiating transfer...")                                              \
  X(35, ResumeSupported, "Server supports pause/resume.")                                          \
  X(36, ResumeUnsupported, "Server does not support pause/resume.")                                \
  X(37, Transferring, "Transferring...")                                                           \
  X(38, AlreadyAuthenticated, "Already authenticated.")                                            \
  X(39, RevivingServers, "Reviving dead servers...")                                               \
  X(40, ContentIsWebPage, "Content is a web page.")                                                \
  X(41, ReverseConnection, "Attempting reverse connection mode...")                                \
  X(42, UploadFileMissing, "Can not find file to upload \"%s\".")                                  \
  X(43, UploadFromCache, "Upload file has been moved or deleted, using cached copy.")              \
  X(44, UploadUnaltered, "Upload file has not been altered.")                                      \
  X(45, MovingFile, "Moving file to \"%s\"...")                                                    \
  X(46, CannotMoveFile, "Can't move file to \"%s\"...")                                            \
  X(47, MoveTargetMissing, "Can't move file to \"%s\" because it doesn't exist...")                \
  X(48, CopyCompleted, "Completed copy to \"%s\"")                                                 \
  X(49, CopyFailed, "Failed while copying file \"%s\"")                                            \
  X(50, SecureOnlySelected,                                                                        \
    "Server does not support secure transfers, and secure-only option is selected. "               \
    "Stopping.")                                                                                   \
  X(51, DiskFull, "Not enough disk space to complete download.")                                   \
  X(52, UploadError, "Upload error: %s")                                                           \
  X(53, DownloadError, "Download error: %s")                                                       \
  X(54, Delete, "Delete %s")                                                                       \
  X(55, DeleteFailed, "Failed to delete %s")                                                       \
  X(56, ConnectionSecured, "Server connection secured.")                                           \
  X(57, LoggedIn, "Logged in as \"%s\"...")                                                        \
  X(58, SecurityNotSelected,                                                                       \
    "Server supports secure-only transfers, and enable security option is not selected. "          \
    "Stopping.")                                                                                   \
  X(59, CertificatesExchanged, "Entrust certificates exchanged.")                                  \
  X(60, PrepareTransfer, "Prepare to transfer %s")                                                 \
  X(61, CannotReadFile, "Can't read from file.")                                                   \
  X(62, SaveAs, "Save file as \"%s\"")                                                             \
  X(63, ChangeDirectoryError, "An error occurred while changing directories: %s, %s")              \
  X(64, ReceiptDownloaded, "Digital receipt downloaded successfully.")                             \
  X(65, DirectoryMissing, "Directory \"%s\" does not exist.")                                      \
  X(66, FilesIdentical, "Files are identical.")                                                    \
  X(67, AccountExpired, "Account has expired.")                                                    \
  X(68, AccountLocked, "Account has been locked.")                                                 \
  X(69, DigestUnavailable, "Could not retrieve digest from server.")                               \
  X(70, SaveToUniqueFile, "Save to unique file \"%s\".")

namespace fwsdk {

// Each enumerator takes its value from its row and not from its position, so rows can be moved
// without renumbering. The rows now run from 0 to 70 without a gap. Two rows with the same number
// would still compile here, since enumerators may share a value, so a new row needs a number that
// is checked by hand. Being a scoped enum, a message turns into its number only through a cast.
enum class QRTMessage : int {
// The text parameter is accepted but not used, because the list passes three arguments to whatever
// macro it is given. Row 10 becomes "Trying = 10,"; the comma left after the last row is legal in
// an enumerator list.
#define FWSDK_QRT_MESSAGE_NAME(number, name, text) name = number,
  // The list receives the helper macro's name as X and applies it to each row. A row's name
  // therefore has to be a plain identifier that is neither a keyword nor a macro defined at this
  // point, which is why row 54 can be called Delete but not delete. The helper is undefined right
  // afterwards so that it does not reach the files that include this header.
  FWSDK_QRT_MESSAGES(FWSDK_QRT_MESSAGE_NAME)
#undef FWSDK_QRT_MESSAGE_NAME
};

// The texts by name, for the compiler's format check.
namespace qrt_message_text {
// An array initialised from the literal, rather than text fetched at run time, lets the compiler
// see the format's characters while it checks a call. Adjacent literals join into one: row 11
// becomes FileSize[] holding "File size is %", the platform's conversion for uint64_t and "
// bytes.". With inline, the many files that include the header share one definition of each array.
// The semicolon belongs to the macro because the list puts nothing between its rows.
#define FWSDK_QRT_MESSAGE_TEXT(number, name, text) inline constexpr char name[] = text;
// These arrays have their own namespace, so short names such as Delete or Connected do not land
// directly in fwsdk. A name used by two rows stops compilation, here as a redefinition and in the
// enum as a repeated enumerator. The texts are printf formats even when they take no arguments, so
// a literal percent sign in a new text has to be doubled.
FWSDK_QRT_MESSAGES(FWSDK_QRT_MESSAGE_TEXT)
#undef FWSDK_QRT_MESSAGE_TEXT
}  // namespace qrt_message_text

// Never called: its format attribute is what checks a message's arguments.
inline void qrt_check_message(const char *, ...) FWSDK_PRINTF(1, 2);
// The attribute stands on a separate declaration because GCC does not accept one after the
// parameter list of a definition. Its numbers count from one: parameter 1 is the format and
// checking starts at argument 2, so Trying expects two strings and an int, in that order. As the
// function returns void, QRT_MESSAGE adds ", 0" after the call to give sizeof an int to measure.
inline void qrt_check_message(const char *, ...) {}

}  // namespace fwsdk

// QRT_MESSAGE(c, Name, arguments...): message Name of the transfer client c
// (iQRTClient_Message). The arguments are checked against the message's
// text in an unevaluated operand, so they are evaluated once, by the call.
#define QRT_MESSAGE(c, name, ...)                                                                 \
  (static_cast<void>(sizeof(                                                                      \
       (fwsdk::qrt_check_message(fwsdk::qrt_message_text::name __VA_OPT__(, ) __VA_ARGS__), 0))), \
   iQRTClient_Message((c), fwsdk::QRTMessage::name __VA_OPT__(, ) __VA_ARGS__))
