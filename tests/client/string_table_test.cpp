/*
 * Checks the table of user-visible texts and the functions that read it. Two tests walk the whole
 * table for its order and for formats that agree with their declared argument kinds; the others
 * load chosen texts and fill formats from values or from further string ids. Arguments that do not
 * match a format must give the raw text back, never a wrongly read argument.
 */
#include "res/string_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/fw_test.h"
#include "res/string_ids.h"

namespace {

using fwc::TextKind;

TEST(StringTable, RowsAreSortedByUniqueIds) {
  // Starting at -1 lets the first row have id 0. The comparison is strict, so a repeated id fails
  // just as a smaller one does.
  int previous = -1;
  for (const fwc::StringRow &row : fwc::string_table()) {
    EXPECT_GT(row.id, previous) << "row " << row.id;
    previous = row.id;
  }
}

// Every printf format's conversions are exactly the argument kinds its
// callers pass (FormatResString checks the callers against the same row);
// texts that are not formats hold no conversion that printf would take.
TEST(StringTable, FormatConversionsMatchTheirCallersArguments) {
  for (const fwc::StringRow &row : fwc::string_table()) {
    // The kinds found in a time pattern are not compared with anything, because its percent signs
    // are not meant for printf; such a row only has to declare no arguments.
    std::string kinds = fwc::printf_argument_kinds(row.text);
    switch (row.kind) {
      case TextKind::kPrintf:
        // A format that takes no arguments has to be a plain row instead.
        EXPECT_FALSE(std::string(row.arguments).empty()) << row.id;
        EXPECT_EQ(kinds, row.arguments) << "string " << row.id << ": " << row.text;
        break;
      case TextKind::kPlain:
        EXPECT_EQ(kinds, "") << "string " << row.id << " is plain but holds conversions";
        EXPECT_STREQ(row.arguments, "") << row.id;
        break;
      case TextKind::kTimePattern:
        EXPECT_STREQ(row.arguments, "") << row.id;
        break;
    }
  }
}

TEST(StringTable, ConversionKindsOfFormats) {
  // A small letter stands for an int-sized argument and a capital for a long one: %u gives u, %lu
  // gives U. %x counts as u, and %% takes no argument. A question mark stands for what is not
  // accepted, here %n, %ls and a percent sign at the end of the text.
  struct Case {
    const char *text;
    const char *kinds;
  } cases[] = {
      {"%u min. %u sec.", "uu"}, {"#%lu.", "U"}, {"100%% done", ""}, {"%-5d|%ld", "dD"},
      {"%x %s", "us"},           {"%n", "?"},    {"%ls", "?"},       {"trailing %", "?"},
  };
  for (const Case &c : cases) EXPECT_EQ(fwc::printf_argument_kinds(c.text), c.kinds) << c.text;
}

TEST(StringTable, ExactTextsKeepBlanksLineEndsAndQuotes) {
  EXPECT_EQ(fwc::LoadResString(fwc::kIdsDdeFailed),
            "DDE initialization failed.  Reboot and restart Ferrowyn.  If the problem "
            "persists, check your Windows installation.");
  EXPECT_EQ(fwc::LoadResString(fwc::kIdsUnparsableURL),
            "Ferrowyn was unable to parse the following URL:\n\n%s");
  EXPECT_EQ(fwc::LoadResString(10030),
            "The URL you entered was not formatted correctly. Use \"Send Files...\" or "
            "\"Receive Files...\" for a simpler interface.");
  // The leading blank belongs to the text, as a number goes before it.
  EXPECT_EQ(fwc::LoadResString(fwc::kIdsBytes), " byte(s)");
  EXPECT_EQ(fwc::LoadResString(fwc::kIdsCompanyName), "Nembrix");
  // An unknown id gives an empty string rather than an error.
  EXPECT_EQ(fwc::LoadResString(999999), "");
}

// The names the code uses in place of numbers stand for the texts they
// say; a name bound to the wrong number shows the wrong text.
TEST(StringTable, NamedIdsStandForTheirTexts) {
  // The texts are compared as stored: ampersands, line breaks and the unfilled %s all come back as
  // they are.
  struct Case {
    int id;
    const char *text;
  } cases[] = {
      {fwc::kIdsSelectFolder, "Select Folder"},
      {fwc::kIdsRestart, "&Restart"},
      {fwc::kIdsPause, "&Pause"},
      {fwc::kIdsResume, "&Resume"},
      {fwc::kIdsStatusIdle, "Idle."},
      {fwc::kIdsStoppedByUser, "Transfer stopped by the user."},
      {fwc::kIdsNoMoreRetries, "Error: No more retries."},
      {fwc::kIdsPausingTransfer, "Pausing transfer..."},
      {fwc::kIdsStoppingTransfer, "Stopping transfer..."},
      {fwc::kIdsColumnName, "Name"},
      {fwc::kIdsMove, "Move"},
      {fwc::kIdsFilesSent, "Files Sent"},
      {fwc::kIdsReceiveSaveAs, "Receive File and Save As"},
      {fwc::kIdsResumeTip, "Click here to resume the previously paused transfer."},
      {fwc::kIdsRemoveEntry, "Are you sure you want to remove this entry from the list?"},
      {fwc::kIdsRemoveTitles, "Wait! Are you sure you want to remove these titles?"},
      {fwc::kIdsLowDiskSpace, "Low Disk Space"},
      {fwc::kIdsNeedsCredentials, "\"%s\" requires a user name and password."},
      {fwc::kIdsAccountExpired, "Account has expired.\nPlease enter a new password."},
  };
  for (const Case &c : cases) EXPECT_EQ(fwc::LoadResString(c.id), c.text) << c.id;
}

TEST(StringTable, FormatResStringFillsOnlyMatchingArguments) {
  EXPECT_EQ(fwc::FormatResString(fwc::kIdsHoursMinutes, 1u, 60u), "1 hr. 60 min.");
  EXPECT_EQ(fwc::FormatResString(fwc::kIdsAppRegistryKeyFormat, "Nembrix", "Ferrowyn"),
            "HKEY_CURRENT_USER\\Software\\Nembrix\\Ferrowyn");
  // The ul suffix matters: the argument's type has to match the format, and a plain 3 would be an
  // int.
  EXPECT_EQ(fwc::FormatResString(302, 3ul), "Waiting for attempt #3.");
  // Takes away the output gathered so far, so that the report searched for below comes from the
  // mismatches that follow.
  fwtest::take_debug_output();
  // An int where the format takes unsigned, too few arguments, or a plain
  // text: the text comes back unformatted and the mismatch is reported.
  EXPECT_EQ(fwc::FormatResString(fwc::kIdsSeconds, 5), "%u sec.");
  EXPECT_EQ(fwc::FormatResString(fwc::kIdsHoursMinutes, 1u), "%u hr. %u min.");
  EXPECT_EQ(fwc::FormatResString(fwc::kIdsBytes, "x"), " byte(s)");
  // Only one report is looked for, by its id; the other mismatches are judged by their returned
  // text alone.
  EXPECT_NE(fwtest::take_debug_output().find("String 421"), std::string::npos);
}

TEST(StringTable, FormatResStringIdsEndsAtLastNonZeroId) {
  // The arguments are themselves string ids, and their texts are filled in: kIdsCompanyName puts
  // Nembrix into the key.
  EXPECT_EQ(fwc::FormatResStringIds(fwc::kIdsAppRegistryKeyFormat, fwc::kIdsCompanyName,
                                    fwc::kIdsAppTitle),
            "HKEY_CURRENT_USER\\Software\\Nembrix\\Ferrowyn");
  EXPECT_EQ(fwc::FormatResStringIds(fwc::kIdsFileTypeFormat, fwc::kIdsNum), "Num File");
  // With no further ids the text comes back as it is.
  EXPECT_EQ(fwc::FormatResStringIds(fwc::kIdsImmediate), "Immediate");
}

}  // namespace
