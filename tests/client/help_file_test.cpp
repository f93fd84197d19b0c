// The help file that Quick Help opens is built beside the program; a real
// PDF reader (poppler's pdfinfo and pdftotext) must read it without a
// complaint, find every heading of its source in it and every word inside
// the page's margins.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "peers/server_process.h"

namespace {

std::vector<std::string> headings_of_source() {
  std::ifstream source(FWCLIENT_HELP_SOURCE);
  std::vector<std::string> headings;
  std::string line;
  while (std::getline(source, line)) {
    if (line.rfind("# ", 0) == 0) headings.push_back(line.substr(2));
    if (line.rfind("## ", 0) == 0) headings.push_back(line.substr(3));
  }
  return headings;
}

TEST(HelpFile, AReaderOpensItWithEveryHeadingAndNoWordPastTheMargins) {
  const std::vector<std::string> headings = headings_of_source();
  ASSERT_GE(headings.size(), 5u) << "the help source has its headings";

  fwpeers::ProgramResult info =
      fwpeers::run_program({fwpeers::find_program("pdfinfo"), FWCLIENT_HELP_PDF});
  ASSERT_EQ(info.exit_code, 0) << info.output;
  EXPECT_EQ(info.output.find("Syntax"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Title:           " + headings.front()), std::string::npos)
      << info.output;
  std::smatch pages;
  ASSERT_TRUE(std::regex_search(info.output, pages, std::regex("Pages: +([0-9]+)")));
  EXPECT_GE(std::stoi(pages[1]), 2);

  fwpeers::ProgramResult boxes =
      fwpeers::run_program({fwpeers::find_program("pdftotext"), "-bbox", FWCLIENT_HELP_PDF, "-"});
  ASSERT_EQ(boxes.exit_code, 0) << boxes.output;
  std::smatch page;
  ASSERT_TRUE(std::regex_search(boxes.output, page,
                                std::regex("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\"")));
  const double width = std::stod(page[1]), height = std::stod(page[2]);
  // Words in reading order, each with its box (y grows downwards).
  const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
      "([^<]*)</word>");
  std::string text;
  int words = 0;
  for (std::sregex_iterator at(boxes.output.begin(), boxes.output.end(), word), end; at != end;
       ++at) {
    const std::smatch &w = *at;
    ++words;
    text += w[5].str() + " ";
    EXPECT_GE(std::stod(w[1]), 48) << w[5];
    EXPECT_LE(std::stod(w[3]), width - 48) << w[5] << " runs past the right margin";
    EXPECT_GE(std::stod(w[2]), 48) << w[5];
    EXPECT_LE(std::stod(w[4]), height - 24) << w[5];
  }
  EXPECT_GT(words, 500);
  for (const std::string &heading : headings)
    EXPECT_NE(text.find(heading + " "), std::string::npos) << heading;
  EXPECT_NE(text.find("Page 1 of "), std::string::npos);
}

}  // namespace
