// The local-file connection: listings of missing folders, files and folders
// made on request, retrieves and stores at offsets, range digests, and a
// current folder of its own.
#include <fwsdk/Digest.h>
#include <fwsdk/File.h>
#include <fwsdk/FluxOptions.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/fw_test.h"
#include "engine/browser/flux_connection.h"

namespace {

// Each test drives a connection opened on a file URL and compares its results with the disk as the
// standard library sees it. SetUp starts the file layer and the options, connects, and then writes
// a ten-byte data.bin; TearDown releases these in reverse order. Paths come in two forms: sdk()
// builds the "/C|" names given to the connection, while root_ is the native folder used for the
// checks. Some calls go through the iFluxConnection functions, others straight to the connection's
// own methods.
class FluxFileConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Err_None,
              File_InitSystem(1, nullptr, ("/C|" + fwtest::sandbox() + "/cache").c_str()));
    ASSERT_EQ(Err_None, FluxOptions_Init());
    options_ = FluxOptions_Default();
    ASSERT_EQ(Err_None, URL_NewData("file:///", &url_));
    ASSERT_EQ(Err_None, iFluxConnection_Connect(nullptr, options_, url_, &c_));
    root_ = fwtest::sandbox() + "/files";
    std::filesystem::create_directories(root_);
    // Opening truncates, so each test begins with the same ten bytes even after another has
    // appended to them. The temporary stream closes at the end of the statement, which puts the
    // data in the file before the test body runs.
    std::ofstream(root_ + "/data.bin", std::ios::binary) << "0123456789";
  }
  // The connection goes first, while the URL and options it was opened with still exist.
  void TearDown() override {
    iFluxConnection_Delete(c_);
    Memory_Delete(url_);
    FluxOptions_Dispose(options_);
    FluxOptions_Exit();
    File_ExitSystem();
  }
  std::string sdk(const std::string &name) const { return "/C|" + root_ + "/" + name; }
  static std::string read_all(Stream *stream) {
    std::string out;
    char block[256];
    uint32_t got = 0;
    // An error and an end of data both stop the loop, so a failed read shows up as a shorter text.
    // Only the bytes reported in got are appended, since a block may be partly filled.
    while (Stream_Read(stream, sizeof block, block, &got) == Err_None && got > 0)
      out.append(block, got);
    return out;
  }

  // These start as null because TearDown runs even when SetUp stops at a failed ASSERT.
  FluxOptions *options_ = nullptr;
  URLData *url_ = nullptr;
  FluxConnection *c_ = nullptr;
  std::string root_;
};

TEST_F(FluxFileConnectionTest, ListingsOfMissingFoldersFilesAndMadeFolders) {
  // One stream serves all three listings, so its final size of 0 also shows that the two refused
  // calls wrote nothing.
  Stream *listing = MemoryStream_New(0, nullptr);
  EXPECT_EQ(Err_NotFound, iFluxConnection_ListToStream(c_, sdk("new").c_str(), 0, listing));
  EXPECT_EQ(Err_Invalid, iFluxConnection_ListToStream(c_, sdk("data.bin").c_str(), 0, listing));
  // The third argument, 1, asks for a missing folder to be made; with 0 the same name gave
  // Err_NotFound above.
  EXPECT_EQ(Err_None, iFluxConnection_ListToStream(c_, sdk("new").c_str(), 1, listing));
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/new"));
  uint32_t size = 1;
  void *copy = nullptr;
  MemoryStream_Get(listing, &size, &copy);
  EXPECT_EQ(0u, size);  // made, and empty
  Memory_Delete(copy);
  Stream_Delete(listing);

  // A listing into a file that fails leaves no file.
  const std::string target = sdk("listing.txt");
  EXPECT_EQ(Err_NotFound, iFluxConnection_ListToFile(c_, sdk("none").c_str(), 0, target.c_str()));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/listing.txt"));
}

TEST_F(FluxFileConnectionTest, RetrievesAndStoresAtOffsets) {
  // Skipping 4 of the 10 bytes leaves "456789", while state.size still reports the whole file.
  uint64_t offset = 4;
  FileState64 state{};
  Stream *in = nullptr;
  ASSERT_EQ(Err_None, c_->StartRetrieve(sdk("data.bin").c_str(), &offset, &state, &in));
  EXPECT_EQ(10u, state.size);
  EXPECT_EQ("456789", read_all(in));
  EXPECT_EQ(Err_None, c_->EndTransfer(in));
  EXPECT_EQ(Err_NotFound, c_->StartRetrieve(sdk("none").c_str(), &offset, &state, &in));

  // A store beyond the end goes on from the end, and says so.
  offset = 50;
  Stream *out = nullptr;
  ASSERT_EQ(Err_None, c_->StartStore(sdk("data.bin").c_str(), &offset, &out));
  EXPECT_EQ(10u, offset);
  ASSERT_EQ(Err_None, Stream_WriteSync(out, 2, "ab", nullptr));
  // The transfer is ended before the file is read back; the two bytes written at offset 10 make it
  // 12 long.
  EXPECT_EQ(Err_None, c_->EndTransfer(out));
  std::ifstream file(root_ + "/data.bin", std::ios::binary);
  std::stringstream all;
  all << file.rdbuf();
  EXPECT_EQ("0123456789ab", all.str());

  // A new file starts at 0 whatever the offset asked.
  offset = 7;
  ASSERT_EQ(Err_None, c_->StartStore(sdk("fresh.bin").c_str(), &offset, &out));
  EXPECT_EQ(0u, offset);
  EXPECT_EQ(Err_None, c_->EndTransfer(out));
}

TEST_F(FluxFileConnectionTest, RangeDigestAndAFolderOfItsOwn) {
  unsigned char digest[64];
  uint32_t length = 0;
  // The range is a start and a length: 5 bytes from offset 2 of "0123456789" are "23456", the text
  // hashed below for comparison.
  ASSERT_EQ(Err_None, c_->RetrieveDigest(sdk("data.bin").c_str(), "MD5", 2, 5, &length, digest));
  ASSERT_EQ(16u, length);
  unsigned char expected[16];
  MD5Digest_Compute(5, "23456", expected);
  EXPECT_EQ(0, std::memcmp(expected, digest, 16));
  // A missing file gives Err_Unsupported here, not the Err_NotFound that StartRetrieve returns.
  EXPECT_EQ(Err_Unsupported, c_->RetrieveDigest(sdk("none").c_str(), "MD5", 0, 1, &length, digest));

  // The process's working folder is noted before and compared after, to show that ChangeFolder
  // moves only the connection's own folder.
  char before[4096];
  ASSERT_NE(nullptr, ::getcwd(before, sizeof before));
  ASSERT_EQ(Err_None, iFluxConnection_ChangeFolder(c_, ("/C|" + root_).c_str()));
  char current[OS_TEXT_BUFFER_SIZE];
  ASSERT_EQ(Err_None, iFluxConnection_GetCurrentFolder(c_, current));
  EXPECT_EQ("/C|" + root_, std::string(current));
  FileState64 state{};
  ASSERT_EQ(Err_None, c_->Stat("data.bin", &state));  // relative to its folder
  EXPECT_EQ(1, state.exists);
  EXPECT_EQ(Err_NotFound, iFluxConnection_ChangeFolder(c_, "data.bin"));
  char after[4096];
  ASSERT_NE(nullptr, ::getcwd(after, sizeof after));
  EXPECT_STREQ(before, after);
}

}  // namespace
