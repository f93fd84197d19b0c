/*
 * Checks how file names lead to MIME types, type names and icon names, using a small MIME database
 * written into the sandbox. The fixture writes its files before each test, and a test then builds
 * its MimeDatabase from the folders, the user's one first. Icon indexes are compared with each
 * other or turned back into names, so no test depends on a particular index number.
 */
#include "core/file_types.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/fw_test.h"

namespace {

// A small MIME database in two data folders: the user's one overrides the
// system's icon for PDF and adds a type.
class FileTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    user_ = fwtest::sandbox() + "/data";
    system_ = fwtest::sandbox() + "/system";
    std::filesystem::create_directories(system_ + "/mime/application");
    std::filesystem::create_directories(system_ + "/mime/text");
    std::filesystem::create_directories(user_ + "/mime");
    // Each line is weight:type:pattern, with optional flags after it. Several patterns compete on
    // purpose: two match a.tar.gz, two types claim *.txt at weights 40 and 70, and *.C is marked
    // case-sensitive (cs) beside *.c.
    fwtest::write_sandbox_file("system/mime/globs2",
                               "# comment\n"
                               "50:application/pdf:*.pdf\n"
                               "50:application/gzip:*.gz\n"
                               "50:application/x-compressed-tar:*.tar.gz\n"
                               "50:text/x-makefile:makefile\n"
                               "60:text/x-c++src:*.C:cs\n"
                               "50:text/x-csrc:*.c\n"
                               "40:text/plain:*.txt\n"
                               "70:text/x-readme:*.txt\n"
                               "50:text/x-weird:*.[ab]x\n");
    // The German comment stands first, so a reader that took the first comment element would fail
    // the type name test.
    fwtest::write_sandbox_file("system/mime/application/pdf.xml",
                               "<?xml version=\"1.0\"?>\n<mime-type type=\"application/pdf\">\n"
                               "  <comment xml:lang=\"de\">PDF-Dokument</comment>\n"
                               "  <comment>PDF document</comment>\n</mime-type>\n");
    fwtest::write_sandbox_file("system/mime/generic-icons", "application/pdf:x-office-document\n");
    fwtest::write_sandbox_file("system/mime/icons", "application/gzip:package-x-generic\n");
    fwtest::write_sandbox_file("data/mime/icons", "application/pdf:my-pdf\n");
  }

  std::string user_, system_;
};

// At equal weight the longer pattern wins (a.tar.gz is not plain gzip); otherwise the higher
// weight does, so notes.txt gets the type of weight 70. Case is ignored except for the cs pattern,
// which keeps x.c away from the C++ type. The bracket pattern gives a.ax no type.
TEST_F(FileTypes, TypesByNameAlone) {
  fwc::MimeDatabase db({user_, system_});
  struct Case {
    const char *name;
    const char *type;
  } cases[] = {
      {"report.pdf", "application/pdf"},
      {"REPORT.PDF", "application/pdf"},
      {"a.tar.gz", "application/x-compressed-tar"},
      {"a.gz", "application/gzip"},
      {"Makefile", "text/x-makefile"},
      {"x.C", "text/x-c++src"},
      {"x.c", "text/x-csrc"},
      {"notes.txt", "text/x-readme"},
      {"noextension", ""},
      {"a.ax", ""},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(db.TypeOfName(c.name), c.type) << c.name;
}

TEST_F(FileTypes, NamesFromTheDatabaseElseTheExtension) {
  fwc::MimeDatabase db({user_, system_});
  EXPECT_EQ(fwc::GetFileTypeName(".pdf", db), "PDF document");
  // The type of .gz is known, but no XML file describes it, so the name is built from the
  // extension.
  EXPECT_EQ(fwc::GetFileTypeName(".gz", db), "gz File");
  EXPECT_EQ(fwc::GetFileTypeName(".xyz", db), "xyz File");
  EXPECT_EQ(fwc::GetFileTypeName("", db), " File");
}

TEST_F(FileTypes, IconsByTypeWithoutProbeFiles) {
  fwc::MimeDatabase db({user_, system_});
  EXPECT_EQ(db.IconName("application/pdf"), "my-pdf");
  // Without the user's folder no icons line names PDF, and the generic-icons entry answers.
  EXPECT_EQ(fwc::MimeDatabase({system_}).IconName("application/pdf"), "x-office-document");
  EXPECT_EQ(db.IconName("application/gzip"), "package-x-generic");
  EXPECT_EQ(db.IconName("text/x-csrc"), "text-x-generic");

  // Counts the entries in the sandbox's tmp folder, to show that the icon lookups leave no file
  // behind there.
  auto count_temporary = [] {
    size_t n = 0;
    for (auto &e : std::filesystem::directory_iterator(fwtest::sandbox() + "/tmp")) (void)e, ++n;
    return n;
  };
  size_t before = count_temporary();
  int folder = fwc::GetFolderIconIndex();
  EXPECT_EQ(fwc::FileIconName(folder), "folder");
  // A wildcard path gets the folder's icon, although *.pdf alone would lead to the PDF type.
  EXPECT_EQ(fwc::GetFileIconIndex("*.pdf", true, db), folder);
  EXPECT_EQ(fwc::GetFileIconIndex(fwtest::sandbox(), true, db), folder);
  int generic = fwc::GetFileIconIndex("/nowhere/README", true, db);
  EXPECT_EQ(fwc::FileIconName(generic), "text-x-generic");
  int pdf = fwc::GetFileIconIndex("/nowhere/a.pdf", true, db);
  EXPECT_EQ(fwc::FileIconName(pdf), "my-pdf");
  EXPECT_EQ(fwc::GetFileIconIndex("/elsewhere/b.PDF", true, db), pdf);
  EXPECT_EQ(fwc::FileIconName(-1), "");
  EXPECT_EQ(count_temporary(), before);
}

}  // namespace
