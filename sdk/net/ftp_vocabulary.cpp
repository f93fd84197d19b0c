// The FTP vocabulary tables: reply codes, data types, data forms and
// transfer modes.
#include <fwsdk/String.h>
#include <fwsdk/Telnet.h>

namespace {

// Turns the numbers and letters of the FTP protocol into readable text for logs and messages. Four
// constant tables pair a code with a string literal, and each exported function hands its own
// table and the caller's code to one shared template, which passes them on with the table's
// length. Nothing here is written after start-up, so the tables need no lock. A reply's text holds
// a symbolic name, a colon and a description, so 226 pairs with "kFTPReply_OkayCloseData: Closing
// data connection. ...".
const StringLookup kFTPReplies[] = {
    {110, "kFTPReply_ReadyMarker: Restart marker reply. MARK yyyy = mmmm"},
    {120, "kFTPReply_ReadyWait: Service ready in nnn minutes."},
    {125, "kFTPReply_ReadyData: Data connection already open;transfer starting."},
    {150, "kFTPReply_ReadyFile: File status okay; about to open data connection."},
    {200, "kFTPReply_Okay: Command okay."},
    {202, "kFTPReply_OkayUnimplemented: Command not implemented, superfluous at this site."},
    {211, "kFTPReply_OkaySystem: System status, or system help reply."},
    {212, "kFTPReply_OkayDirectory: Directory status."},
    {213, "kFTPReply_OkayFile: File status."},
    {214, "kFTPReply_OkayHelp: Help message."},
    {215, "kFTPReply_OkaySystemType: NAME system type."},
    {220, "kFTPReply_OkayReady: Service ready for new user."},
    {221,
     "kFTPReply_OkayCloseControl: Service closing control connection. Logged out if "
     "appropriate."},
    {225, "kFTPReply_OkayOpenData: Data connection open; no transfer in progress."},
    {226, "kFTPReply_OkayCloseData: Closing data connection. Requested file action successful."},
    {227, "kFTPReply_OkayPassive: Entering Passive Mode (h1,h2,h3,h4,p1,p2)."},
    {230, "kFTPReply_OkayLogin: User logged in, proceed."},
    {250, "kFTPReply_OkayCompleted: Requested file action okay, completed."},
    {257, "kFTPReply_OkayCreated: \"PATHNAME\" created."},
    {331, "kFTPReply_MaybePassword: User name okay, need password."},
    {332, "kFTPReply_MaybeAccount: Need account for login."},
    {350, "kFTPReply_MaybeMoreInfo: Requested file action pending further information."},
    {421, "kFTPReply_DamnShutdown: Service not available, closing control connection."},
    {425, "kFTPReply_DamnData: Can't open data connection."},
    {426, "kFTPReply_DamnConnection: Connection closed; transfer aborted."},
    {450, "kFTPReply_DamnFileBusy: Requested file action not taken. File unavailable."},
    {451, "kFTPReply_DamnServer: Requested action aborted: local error in processing."},
    {452,
     "kFTPReply_DamnStorage: Requested action not taken. Insufficient storage space in system."},
    {500, "kFTPReply_ErrorSyntax: Syntax error, command unrecognized."},
    {501, "kFTPReply_ErrorParam: Syntax error in parameters or arguments."},
    {502, "kFTPReply_ErrorUnimplemented: Command not implemented."},
    {503, "kFTPReply_ErrorSequence: Bad sequence of commands."},
    {504, "kFTPReply_ErrorUnimplementedParam: Command not implemented for that parameter."},
    {530, "kFTPReply_ErrorNoLogin: Not logged in."},
    {532, "kFTPReply_ErrorNoAccount: Need account for storing files."},
    {550, "kFTPReply_ErrorNoAccess: Requested action not taken. File unavailable."},
    {551, "kFTPReply_ErrorPage: Requested action aborted: page type unknown."},
    {552, "kFTPReply_ErrorStorage: Requested file action aborted. Exceeded storage allocation."},
    {553, "kFTPReply_ErrorFileName: Requested action not taken. File name not allowed."},
};

// Keys are the upper-case letters sent as the TYPE argument, held as character values: 'I' has an
// entry, 'i' is a different number and has none.
const StringLookup kFTPDataTypes[] = {
    {'A', "ASCII"}, {'E', "EBCDIC"}, {'I', "Image"}, {'L', "Local byte"}};
// The keys stand in no ascending order (N, T, C), so a lookup that relies on sorted keys would not
// suit this table.
const StringLookup kFTPDataForms[] = {
    {'N', "Non-print"}, {'T', "Telnet"}, {'C', "Carriage Control (ASA)"}};
// 'C' is Compressed here but Carriage Control among the forms, which is why the letters cannot
// share one table.
const StringLookup kFTPTransferModes[] = {{'S', "Stream"}, {'B', "Block"}, {'C', "Compressed"}};

// N is deduced from the array reference, so a row added to a table is counted without further
// edits; a plain pointer would not compile here.
template <size_t N> const char *iVocabulary_Lookup(const StringLookup (&table)[N], int code) {
  return StringLookup_ByIndex(table, static_cast<int>(N), code);
}

}  // namespace

extern "C" {

// Takes the whole three-digit code, such as 550, not just its first digit.
FWSDK_API const char *FTPReply_ToString(int code) { return iVocabulary_Lookup(kFTPReplies, code); }

// The type letter alone is looked up; for 'L' the text does not tell the byte size.
FWSDK_API const char *FTPDataType_ToString(int type) {
  return iVocabulary_Lookup(kFTPDataTypes, type);
}

FWSDK_API const char *FTPDataForm_ToString(int form) {
  return iVocabulary_Lookup(kFTPDataForms, form);
}

// Expects the MODE letter as a character value: 'S', not a position such as 0.
FWSDK_API const char *FTPTransferMode_ToString(int mode) {
  return iVocabulary_Lookup(kFTPTransferModes, mode);
}

}  // extern "C"
