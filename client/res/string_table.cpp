/*
 * Keeps the numbered texts in one sorted constant array and turns an id into a finished string.
 * LoadResString finds the row by binary search and hands back its text as it stands, while
 * FormatResString goes through detail::format_row, which compares the argument kinds with the row
 * before FormatStringV prints. FormatResStringIds loads other rows first and feeds their texts
 * into that same path. The functions share nothing but the read-only table, so they can be called
 * in any order. printf_argument_kinds works the other way round: it derives the kind letters from
 * a format's text, in the notation the rows use.
 */
#include "res/string_table.h"

#include <fwsdk/Error.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace fwc {

namespace {

// Rows marked P or T have "" as their argument kinds. format_row accepts F rows only, even when it
// is given no arguments, whereas LoadResString takes rows of all three kinds.
constexpr TextKind P = TextKind::kPlain;
constexpr TextKind F = TextKind::kPrintf;
constexpr TextKind T = TextKind::kTimePattern;

// Sorted by id; string_table_test checks the order and every format.
constexpr StringRow kRows[] = {
    {100, P, "", "*"},
    {101, P, "",
     "DDE initialization failed.  Reboot and restart Ferrowyn.  If the problem persists, "
     "check your Windows installation."},
    {102, P, "", "Deleting file..."},
    {103, P, "", "Prepare for downloading..."},
    {104, P, "", "Prepare for uploading..."},
    {105, P, "", "Retrieving directory..."},
    {106, P, "", "Explorer"},
    {107, P, "", "ExplorerX"},
    {108, P, "", "ExplorerY"},
    {109, P, "", "ExplorerWidth"},
    {110, P, "", "ExplorerHeight"},
    {111, P, "", "XProfilesX"},
    {112, P, "", "XProfilesY"},
    {113, P, "", "ProfileX"},
    {114, P, "", "ProfileY"},
    {115, P, "", "UploadPath"},
    {116, P, "", "DownloadToPath"},
    {117, P, "", "ProfilePath"},
    {118, P, "", "Creating new folder..."},
    {119, P, "", "Deleting folder..."},
    {120, P, "", "Refreshing directory..."},
    {121, P, "", "ArrangeBy"},
    {122, P, "", "Retrieving directory to delete..."},
    {123, P, "", "Changing directory..."},
    {124, P, "", "Connecting..."},
    {125, P, "", "ColName"},
    {126, P, "", "ColSize"},
    {127, P, "", "ColType"},
    {128, F, "s", "Manager - Nembrix %s"},
    {129, P, "",
     "\nBrowser - Ferrowyn\nFerrowyn Shortcut\nInternet Shortcuts (*.url)\n.url\n"
     "FerrowynBrowser.Document\nFerrowyn Browser Document"},
    {130, P, "", "ColModified"},
    {131, P, "", "ColURL"},
    {132, P, "", "ViewStyle"},
    {133, P, "", "AscendSort"},
    {134, P, "", "PrefPage"},
    {135, P, "", "Check for secured transfer..."},
    {136, P, "", "AutoRefresh"},
    {137, P, "", "AutoRefreshMinutes"},
    {138, P, "", "ShowProfilesOnStartup"},
    {139, P, "", "Minute(s)"},
    {140, P, "", "Hour(s)"},
    {141, P, "", "Day(s)"},
    {142, P, "", "CacheDurationUnit"},
    {143, P, "", "CacheDurationMinutes"},
    {144, P, "", "TreeViewWidth"},
    {147, P, "", "Move"},
    {148, P, "", "ReceiveMove"},
    {149, P, "", "New Explore"},
    {150, P, "", "Explore More"},
    {151, P, "", "Creating sending entry..."},
    {152, P, "", "Creating receiving entry..."},
    {153, P, "", "Sending command..."},
    {157, P, "", "ShowAvailMsg"},
    {158, P, "", "ShowGreeting"},
    {165, P, "", "Changing password..."},
    {200, P, "", "Nembrix"},
    {201, P, "", "Ferrowyn is Idle"},
    {202, P, "", "&Always On Top"},
    {203, F, "s", "Preferences - %s"},
    {204, P, "", "Select Folder"},
    {206, P, "", "&Restart"},
    {207, P, "", "&Pause"},
    {208, P, "", "&Resume"},
    {210, P, "", "Tools - Ferrowyn"},
    {220, P, "", "Ferrowyn"},
    {222, P, "", "Ferrowyn"},
    {224, P, "", "file:///c|/dev/SoftObjectConfig"},
    {225, F, "s", "%sSO"},
    {226, P, "", "MasterURL"},
    {234, F, "ss", "HKEY_CURRENT_USER\\Software\\%s\\%s"},
    {252, P, "", "FrontURL"},
    {254, P, "", "ReportURL"},
    {300, P, "", "Idle."},
    {301, P, "", "Waiting in queue."},
    {302, F, "U", "Waiting for attempt #%lu."},
    {303, P, "", "Ready for transfer."},
    {304, F, "U", "Ready for attempt #%lu."},
    {305, F, "s", "Transferring file...\n%s"},
    {306, F, "Us", "Transferring file (attempt #%lu)\n%s"},
    {307, F, "s", "Active - %s"},
    {308, F, "Us", "Active (attempt #%lu) - %s"},
    {309, P, "", "Transfer stopped by the user."},
    {310, P, "", "Error: unable to transfer."},
    {311, P, "", "Error"},
    {312, P, "", "Error: unable to transfer.\nNo more retries."},
    {313, P, "", "Error: No more retries."},
    {314, F, "s", "Transfer completed on %s."},
    {315, F, "uu", "Transferring file %u of %u file(s)"},
    {317, P, "", "Stopping transfer..."},
    {318, P, "", "Pausing transfer..."},
    {320, P, "", "No current transfers."},
    {322, F, "u", "Transfers are delayed %u minute(s) due to errors."},
    {324, P, "", "Waiting for the next scheduled download."},
    {325, P, "", "Unsuccessful Download."},
    {327, P, "",
     "Error occured while importing proxy settings from the default browser!  You must "
     "manually copy the proxy settings from your default browser, or contact your system "
     "adminstrator for help."},
    {328, P, "", "Error occured while importing proxy settings from the default browser!"},
    {329, P, "", "Settings imported successully."},
    {330, P, "", "Click here to import proxy settings from your default browser."},
    {400, F, "s", "%s File"},
    {410, P, "", "--"},
    {411, P, "", "KB"},
    {412, P, "", "MB"},
    {413, P, "", " byte(s)"},
    {414, F, "s", " (%s/Sec)"},
    {420, P, "", "--"},
    {421, F, "u", "%u sec."},
    {422, F, "uu", "%u min. %u sec."},
    {423, F, "u", "%u min."},
    {424, F, "uu", "%u hr. %u min."},
    {425, F, "u", "1 day %u hr."},
    {426, F, "uu", "%u days %u hr."},
    {430, P, "", "Immediate"},
    {433, T, "", "%#month/%#day/%year %hour:%0min:%0sec %ampm"},
    {434, T, "", "%#month/%#day/%year %hour:%0min %ampm"},
    {500, P, "", "Name"},
    {501, P, "", "Date/Time"},
    {502, P, "", "Size"},
    {503, P, "", "Kind"},
    {504, P, "", "Est. Time"},
    {505, P, "", "Destination"},
    {506, P, "", "Status"},
    {520, P, "", "Files to Receive"},
    {521, P, "", "Files to Send"},
    {522, P, "", "Files Received"},
    {523, P, "", "Files Sent"},
    {540, P, "", "File Path"},
    {541, P, "", "Date/Time"},
    {542, P, "", "Size"},
    {601, P, "", "Desktop"},
    {602, P, "", "Receive File and Save As"},
    {603, P, "", "Num"},
    {604, P, "", "Certificate Files (*.crt;*.der;*.pem)|*.crt; *.der; *.pem|All Files (*.*)|*.*||"},
    {606, P, "", "Cache"},
    {800, P, "", "Click here to update software that you have downloaded."},
    {801, P, "", "Click here to show the Manager window."},
    {802, P, "", "Click here to cancel the current transfer and remove it from the queue."},
    {803, P, "", "Click here to stop the current transfer."},
    {804, P, "", "Click here to pause the current transfer."},
    {806, P, "", "Click here to resume the previously paused transfer."},
    {10000, P, "", "Are you sure you want to remove this entry from the list?"},
    {10001, P, "", "Are you sure you want to remove these entries from the list?"},
    {10007, F, "s", "Ferrowyn was unable to parse the following URL:\n\n%s"},
    {10008, P, "",
     "The destination directory you specified does not exist. You need to specify a valid "
     "folder where downloads will be placed. Press OK to edit what you typed, or Cancel to "
     "revert to the original setting."},
    {10009, F, "s",
     "The time you entered is invalid.  It will be converted to %s.  After dismissing this "
     "message, you will have a chance to change the converted time."},
    {10012, F, "s",
     "Ferrowyn's features cannot be used to download %s.\n\nThis download requires you to go "
     "to a web page and enter registration information.  This software title will be moved to "
     "the \"Files Downloaded\" list so your latest Versions Report will contain this title.  "
     "Press OK to launch your web browser to the URL."},
    {10013, P, "",
     "Ferrowyn is currently transferring files. If you exit now, Ferrowyn will be unable to "
     "transfer your files on schedule.  Are you sure you want to exit?"},
    {10014, P, "",
     "Ferrowyn has been scheduled to transfer files later. If you exit now, Ferrowyn will be "
     "unable to transfer your files on schedule.  Are you sure you want to exit?"},
    {10017, P, "", "E&xit"},
    {10018, P, "", "Exit Warning"},
    {10019, P, "", "Are you sure you want to remove this entry from your transfer history?"},
    {10020, P, "", "Are you sure you want to remove these entries from your transfer history?"},
    {10021, F, "s",
     "The following file, which you have requested to transfer, is already in your transfer "
     "list:\n\n%s"},
    {10022, F, "s",
     "The file \"%s\" is compressed and will not be automatically decompressed. You need to "
     "install a decompression utility."},
    {10023, P, "", "Automatic Decompression"},
    {10024, F, "sssd",
     "The title \"%s\" requires %s of disk space on drive %s.\nPlease free up disk space or "
     "change the destination drive. \n\nThis download will be postponed for %d minutes."},
    {10025, P, "", "Low Disk Space"},
    {10028, P, "", "The local Help file has been moved or deleted!"},
    {10029, F, "s", "\"%s\" requires a user name and password."},
    {10030, P, "",
     "The URL you entered was not formatted correctly. Use \"Send Files...\" or \"Receive "
     "Files...\" for a simpler interface."},
    {10032, P, "", "Send Files"},
    {10033, P, "", "Receive Files"},
    {10034, P, "",
     "In order for the Netscape Integration changes to take effect, you must quit all running "
     "copies of Netscape Navigator."},
    {10035, P, "", "Enter user name and password for SOCKS proxy server (leave blank if none):"},
    {10036, P, "", "Wait! Are you sure you want to remove this title?"},
    {10037, P, "", "Wait! Are you sure you want to remove these titles?"},
    {10038, F, "s", "The following file, which you have requested to transfer, is invalid:\n\n%s"},
    {10039, P, "",
     "Enter user name and password for FTP proxy server or firewall (leave blank if none):"},
    {10040, P, "",
     "Enter user name and password for HTTP proxy server or firewall (leave blank if none):"},
    {10041, P, "", "Account has expired.\nPlease enter a new password."},
    {11010, P, "", "AddURL"},
    {11011, P, "", "URL"},
    {11013, P, "", "RetrieveDir"},
    {11014, P, "", "SendURL"},
    {11015, P, "", "SendUserName"},
    {11017, P, "", "SendPathname"},
    {11018, P, "", "ReceiveURL"},
    {11019, P, "", "ReceiveUserName"},
    {11025, P, "", "ReceivePathname"},
    {11026, P, "", "ReceiveDownlPath"},
    {11027, P, "", "SendAnonymous"},
    {11028, P, "", "ReceiveAnonymous"},
    {11029, P, "", "SendProfileName"},
    {11030, P, "", "MainWindow"},
    {11031, P, "", "Visible"},
    {11032, P, "", "Position"},
    {11033, P, "", "CurList"},
    {11034, P, "", "SortItem"},
    {11035, P, "", "SortAscend"},
    {11036, P, "", "ColWidths"},
    {11037, P, "", "AutoColResize"},
    {11038, P, "", "ReceiveProfileName"},
    {11039, P, "", "SendPort"},
    {11040, P, "", "Prompt"},
    {11041, P, "", "BeforeDelete"},
    {11042, P, "", "ReceivePort"},
    {11043, P, "", "ReceiveProtocol"},
    {11044, P, "", "SendProtocol"},
    {11050, P, "", "Application"},
    {11053, P, "", "NetscapeAutomation"},
    {11054, P, "", "Startup"},
    {11060, P, "", "SendFilesDlg"},
    {11061, P, "", "ColWidths"},
    {11062, P, "", "LastPath"},
    {11070, P, "", "Palette"},
    {11071, P, "", "OnTop"},
    {11072, P, "", "Level"},
    {57344, P, "", "Ferrowyn"},
    {61712, P, "", "Please enter an integer."},
    {61714, F, "dd", "Please enter an integer between %d and %d."},
};

}  // namespace

// The span covers the constant array itself, so the rows and the texts they point to stay valid
// for the whole run and nothing has to be freed.
std::span<const StringRow> string_table() { return kRows; }

// A binary search that relies on the ascending order of kRows: a row put in the wrong place can
// become impossible to find although it is in the table. The result points into the table, so the
// caller does not own it.
const StringRow *find_string_row(int id) {
  auto it = std::lower_bound(std::begin(kRows), std::end(kRows), id,
                             [](const StringRow &row, int key) { return row.id < key; });
  // lower_bound stops at the first row whose id is not below the key, which need not be the key
  // itself: 145 has no row and lands on 147, and an id above 61714 lands on the end. The end test
  // has to come first because the end must not be dereferenced.
  if (it == std::end(kRows) || it->id != id) return nullptr;
  return &*it;
}

// The row's kind is not looked at, so a printf text comes back with its conversions still in it:
// id 421 gives "%u sec.". A missing id is not reported, and FormatResStringIds relies on that for
// a zero among its ids.
std::string LoadResString(int id) {
  const StringRow *row = find_string_row(id);
  return row ? row->text : "";
}

// Prints twice, first without a buffer to learn the length and then into a string of that length,
// so no text is cut off. Nothing here compares the arguments with the format; that is up to the
// caller. The caller also still has to end args and must not read from it again.
std::string FormatStringV(const char *format, va_list args) {
  // The measuring pass uses up the list it is given, and reading one list twice is undefined. It
  // therefore works on a copy and leaves args untouched for the second pass.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // Zero means an empty result and a negative number a failed conversion. Both give an empty text,
  // and the casts to size_t below never see a negative number.
  if (n <= 0) return "";
  // vsnprintf counts without the terminating zero but needs room for it. "%u min. %u sec." with 3
  // and 5 gives "3 min. 5 sec.", so n is 13, the buffer is 14 bytes and the resize below cuts it
  // back to 13.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  // Without this the terminating zero would count as a character of the string and end up in the
  // middle of any text appended to it.
  out.resize(static_cast<size_t>(n));
  return out;
}

// Only wraps the variable arguments for FormatStringV. The format attribute on its declaration
// lets the compiler check calls with a literal format, a check that table texts cannot get.
std::string FormatString(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatStringV(format, args);
  va_end(args);
  return out;
}

namespace detail {

// A variadic list carries neither the number nor the types of its arguments, so the comparison of
// kinds with the row is what keeps a wrong call from misreading it. FormatResString builds kinds
// from the static types of its arguments; a direct caller must describe its list just as
// truthfully.
std::string format_row(int id, std::string_view kinds, ...) {
  const StringRow *row = find_string_row(id);
  if (row == nullptr) {
    // Unlike LoadResString, this reports an id without a row before it returns the empty text.
    Error("String %d is not in the string table", id);
    return "";
  }
  // The letters must agree in number, order and signedness. Row 422 asks for "uu": two unsigned
  // values pass, but two ints arrive as "dd" and are turned down, and so is a single unsigned
  // value, "u".
  if (row->kind != TextKind::kPrintf || kinds != row->arguments) {
    // kinds is a view, so its length goes along as the precision of %.*s, which has to be an int.
    Error("String %d is formatted with arguments \"%.*s\", its callers pass \"%s\"", id,
          static_cast<int>(kinds.size()), kinds.data(),
          row->kind == TextKind::kPrintf ? row->arguments : "");
    // The list has not been started at this point, so nothing is read from it; the result still
    // shows its conversions, such as "%u sec.".
    return row->text;
  }
  va_list args;
  va_start(args, kinds);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The format comes from the table and is no literal, which would set off the warning switched
  // off around this call. The comparison of kinds above takes the place of the compiler's check.
  std::string out = FormatStringV(row->text, args);
#pragma GCC diagnostic pop
  va_end(args);
  return out;
}

}  // namespace detail

// Every id becomes a text argument, so the format's row must ask for 's' only, and for as many as
// the list is long; otherwise format_row reports the mismatch. For example, format 307 with id 300
// gives "Active - Idle.".
std::string FormatResStringIds(int format_id, int id1, int id2, int id3, int id4, int id5) {
  const int ids[] = {id1, id2, id3, id4, id5};
  // count ends up as the position of the last non-zero id, so a zero in between keeps its place:
  // the ids 300, 0, 301 give a count of 3 with an empty second text, since the table has no row 0.
  int count = 0;
  for (int i = 0; i < 5; ++i)
    if (ids[i] != 0) count = i + 1;
  // These strings must outlive the calls below, which receive bare pointers into them.
  std::string t[5];
  for (int i = 0; i < count; ++i) t[i] = LoadResString(ids[i]);
  // The number of arguments is fixed at compile time and decides the kinds, from "s" up to
  // "sssss", so each count needs a call of its own.
  switch (count) {
    case 0:
      // FormatResString without arguments would be turned down for a plain row; loading the text
      // works for every kind of row.
      return LoadResString(format_id);
    case 1:
      return FormatResString(format_id, t[0].c_str());
    case 2:
      return FormatResString(format_id, t[0].c_str(), t[1].c_str());
    case 3:
      return FormatResString(format_id, t[0].c_str(), t[1].c_str(), t[2].c_str());
    case 4:
      return FormatResString(format_id, t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str());
    default:
      return FormatResString(format_id, t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(),
                             t[4].c_str());
  }
}

// Scans the text once and adds one letter per conversion, whether or not the letter is a known
// kind. "Transferring file (attempt #%lu)\n%s" gives "Us", the same letters as in row 306.
// FormatResString never produces '?', so a text with such a conversion cannot match any call.
std::string printf_argument_kinds(std::string_view text) {
  std::string kinds;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    size_t j = i + 1;
    // Both percent signs are skipped together; otherwise the second one would be taken for the
    // start of a new conversion.
    if (j < text.size() && text[j] == '%') {
      i = j;
      continue;
    }
    // Flags, width and precision do not change the type of the argument, so they are passed over.
    // A '*' is not among them: it takes an argument of its own and ends up as '?' below.
    while (j < text.size() && std::string_view("-+ #0").find(text[j]) != std::string_view::npos)
      ++j;
    // isdigit is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast.
    while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.'))
      ++j;
    bool is_long = false;
    // One 'l' is accepted. In "%lld" the second one is then read as the conversion and gives '?'.
    if (j < text.size() && text[j] == 'l') {
      is_long = true;
      ++j;
    }
    // A text that ends within a conversion, such as a lone '%' at the end, yields the zero
    // character and so '?', without reading past the end.
    char conversion = j < text.size() ? text[j] : '\0';
    switch (conversion) {
      case 's':
        // "%ls" expects wide text, which none of the kinds stands for.
        kinds += is_long ? '?' : 's';
        break;
      case 'd':
      case 'i':
        kinds += is_long ? 'D' : 'd';
        break;
      case 'u':
      // Hexadecimal output takes an unsigned argument too, so it shares the letter of %u.
      case 'x':
      case 'X':
        kinds += is_long ? 'U' : 'u';
        break;
      default:
        kinds += '?';
        break;
    }
    // Continues behind the conversion character. At the end of the text j equals the size, and the
    // loop then stops.
    i = j;
  }
  return kinds;
}

}  // namespace fwc
