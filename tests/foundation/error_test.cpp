/*
 * Checks the error texts, the report line written by Error, the mapping of system errors to Err
 * codes, and the trace calls. Reports are observed through the file named by FWSDK_DEBUG:
 * fwtest::take_debug_output returns what has gathered there and clears it, so tests call it once
 * beforehand to drop older output.
 */
#include <fwsdk/Error.h>
#include <gtest/gtest.h>

#include <string>

#include "common/fw_test.h"

namespace {

struct ErrorTextCase {
  Err code;
  const char *short_text;
  const char *long_text;
};

// Codes 21 and 22 have a long text but no short one, and 23 has neither. The last rows lie outside
// the table on both sides; -24 shows that the sign is not dropped to reach 24.
const ErrorTextCase kErrorTexts[] = {
    {0, "None", "None: Success"},
    {1, "Fail", "Fail: Generic failure"},
    {6, "Not Inited", "NotInited: System/Variable not inited correctly"},
    {8, "Not Found", "NotFound: Item/index/lookup/file/address not found"},
    {10, "Exceed", "Exceed: Exceeded buffer/file/network/allowed size"},
    {13, "No Access", "NoAccess: No access to resource/file/network"},
    {18, "Unimplemented",
     "Unimplemented: Functionality could be available, but is not implemented"},
    {20, "Parameter", "Parameter: Missing required parameter or invalid parameter"},
    {21, "(no error string)", "AccountExpired: Account has expired"},
    {22, "(no error string)", "AccountLocked: Account has been locked"},
    {23, "(no error string)", "(no long error string)"},
    {24, "Mark", "Mark: Hit or found marker"},
    {25, "(no error string)", "(no long error string)"},
    {-1, "(no error string)", "(no long error string)"},
    {-24, "(no error string)", "(no long error string)"},
};

TEST(ErrorTexts, ShortAndLongTextsOfEveryKindOfCode) {
  for (const auto &c : kErrorTexts) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(Error_ToString(c.code), c.short_text);
    EXPECT_STREQ(Error_ToLongString(c.code), c.long_text);
  }
}

TEST(ErrorTexts, EveryTableCodeHasALongText) {
  for (Err code = 0; code <= 24; ++code) {
    // 23 is the one gap in the range, as its row above shows.
    if (code == 23) continue;
    EXPECT_STRNE(Error_ToLongString(code), "(no long error string)") << code;
  }
}

TEST(ErrorReport, WritesOneMarkedLineToTheDebuggerOutput) {
  fwtest::take_debug_output();
  Error("%s", "abc");
  EXPECT_EQ(fwtest::take_debug_output(), "#### Error: abc\n");
  Error("OS_Init: Error parsing init code %ld, last good code was %d", 14L, 0);
  EXPECT_EQ(fwtest::take_debug_output(),
            "#### Error: OS_Init: Error parsing init code 14, last good code was 0\n");
}

TEST(ErrorReport, LongMessageIsCutToTheBufferWithoutOverflow) {
  fwtest::take_debug_output();
  std::string message(2000, 'x');
  Error("%s", message.c_str());
  std::string line = fwtest::take_debug_output();
  // A 1024-byte buffer less its terminator: 12 characters of prefix and 1011 of the message. The
  // newline is cut off too, which the search below for anything but x confirms.
  ASSERT_EQ(line.size(), 1023u);
  EXPECT_EQ(line.substr(0, 12), "#### Error: ");
  EXPECT_EQ(line.find_first_not_of('x', 12), std::string::npos);
}

TEST(ErrorReport, SilentWithoutDebugSetting) {
  ::unsetenv("FWSDK_DEBUG");
  Error("nobody hears this");  // must simply not crash or write anywhere
  ::setenv("FWSDK_DEBUG", (fwtest::sandbox() + "/debug.log").c_str(), 1);
  EXPECT_EQ(fwtest::take_debug_output(), "");
}

TEST(ErrorMapping, WindowsSystemErrors) {
  // Each pair is a Windows error and its Err code: 2 and 3, file and path not found, both give 8.
  // 87 and 6 fall back to the generic 1.
  const std::pair<uint32_t, Err> cases[] = {{0, 0},    {2, 8},   {3, 8},  {5, 13}, {32, 2},
                                            {112, 10}, {123, 4}, {87, 1}, {6, 1}};
  for (auto [system_error, expected] : cases)
    EXPECT_EQ(WinOSError_FromSystem("caller", "call", system_error), expected) << system_error;
}

TEST(ErrorMapping, ErrnoGivesFailForAnyError) {
  EXPECT_EQ(Error_FromErrno(0), 0);
  // Unlike the Windows mapping, errno 2 (no such file) is not turned into Err_NotFound.
  EXPECT_EQ(Error_FromErrno(2), 1);
  EXPECT_EQ(Error_FromErrno(28), 1);
}

TEST(ErrorMapping, SysLogFlagIsStoredAndReturned) {
  EXPECT_EQ(Error_EnableSysLogFile(0), 0);
  EXPECT_EQ(Error_EnableSysLogFile(1), 1);
}

}  // namespace

namespace {

TEST(Trace, InitAndExitInAnyOrderAndPrintIsSilent) {
  Trace_Exit();  // before any init: nothing to delete
  fwtest::take_debug_output();
  EXPECT_EQ(Trace_Init(), 0);
  EXPECT_EQ(Trace_Init(), 0);  // a second start keeps the one table
  // Even with the table set up, the line must not reach the debugger output.
  Trace_Print("iSock_Read(%lu, %lu, 0x%.8X) == %lu, -> %s", 1UL, 2UL, 3u, 4UL, "None");
  Trace_Exit();
  Trace_Exit();
  EXPECT_EQ(fwtest::take_debug_output(), "");
}

}  // namespace
