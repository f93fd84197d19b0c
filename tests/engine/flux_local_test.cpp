// The folder browser on a local folder tree: real names, 64-bit sizes and
// dates, no change of the process's current folder, the cache and its
// freshness, cancelled loads, the cache index across a restart and the
// servers whose cache is discarded at exit.
#include <fcntl.h>
#include <fwsdk/File.h>
#include <fwsdk/FluxBrowser.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/flux_fixture.h"

namespace {

using fluxtest::FluxSystemTest;
using fluxtest::sync_until_done;

// 5368709120 bytes, above the 32-bit limit of 4294967296. A size cut to 32 bits would come back as
// 1073741824 and fail the comparison.
constexpr uint64_t kFiveGiB = 5ull << 30;
constexpr time_t kStamp = 1594000000;  // 2020-07-06, a date in the past

class FluxLocal : public FluxSystemTest {
 protected:
  void SetUp() override {
    FluxSystemTest::SetUp();
    // The tree lies beside the cache folder, not around it, so cache files never turn up in the
    // listings and the entry counts stay fixed.
    tree_ = fwtest::sandbox() + "/tree";
    std::filesystem::create_directories(tree_ + "/sub folder");
    write(tree_ + "/a.txt", "alpha");
    write(tree_ + "/name with  two blanks.txt", "x");
    write(tree_ + "/hash#mark", "x");
    write(tree_ + "/arrow->name", "x");
    // Sparse: its size is 5 GiB, its blocks few.
    std::ofstream(tree_ + "/huge.bin").close();
    std::filesystem::resize_file(tree_ + "/huge.bin", kFiveGiB);
    // Access and modification time both get the stamp. This has to come after the write of a.txt,
    // which would set the modification time to now.
    struct timespec times[2] = {{kStamp, 0}, {kStamp, 0}};
    ::utimensat(AT_FDCWD, (tree_ + "/a.txt").c_str(), times, 0);
  }
  static void write(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string url() const { return "file:///C|" + tree_ + "/"; }
  std::string tree_;
};

// Compares a refreshed listing with the tree on disk, by name, type and size, then checks one date
// and one URL. The current folder is read before and after, since it belongs to the whole process
// and a listing must not move it.
TEST_F(FluxLocal, ListsRealNamesSizesAndDatesWithoutChangingTheCurrentFolder) {
  char before[4096];
  ASSERT_NE(nullptr, ::getcwd(before, sizeof before));
  write(tree_ + "/  lead.txt", "lead");
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url().c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
  ASSERT_EQ(Err_None, sync_until_done(b));
  // A forced refresh also ends with the FromCache status, so this value does not tell a new
  // listing from a reused one.
  EXPECT_EQ(FluxBrowserLoad_FromCache, FluxBrowser_GetLoadStatus(b));
  const auto listed = fluxtest::objects(b);
  // SetUp makes five files and one folder, and the file with leading blanks is the seventh entry.
  // Adding a file to SetUp changes this count and the one in HostileNamesNeverBecomePaths.
  EXPECT_EQ(7u, listed.size());

  struct Expect {
    const char *name;
    FluxObjectType type;
    uint64_t size;
  };
  const Expect expected[] = {{"a.txt", FluxObjectType_File, 5},
                             {"name with  two blanks.txt", FluxObjectType_File, 1},
                             {"hash#mark", FluxObjectType_File, 1},
                             {"arrow->name", FluxObjectType_File, 1},
                             {"  lead.txt", FluxObjectType_File, 4},
                             {"huge.bin", FluxObjectType_File, kFiveGiB},
                             {"sub folder", FluxObjectType_Folder, 0}};
  for (const Expect &e : expected) {
    SCOPED_TRACE(e.name);
    const fluxtest::Listed *l = fluxtest::find(listed, e.name);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(e.type, l->type);
    EXPECT_EQ(e.size, l->size);
  }
  // The loop above has already asserted that a.txt is listed, so find cannot give null here.
  EXPECT_EQ(static_cast<uint32_t>(kStamp), fluxtest::find(listed, "a.txt")->modified.seconds);

  // The object's URL names the entry below the folder; a folder keeps '/'.
  for (FluxObject *o = FluxBrowser_NextObject(b, nullptr); o; o = FluxBrowser_NextObject(b, o)) {
    char name[OS_TEXT_BUFFER_SIZE], text[URL_TEXT_SIZE];
    ASSERT_EQ(Err_None, FluxObject_GetName(o, name));
    if (std::string(name) != "sub folder") continue;
    ASSERT_EQ(Err_None, FluxObject_GetURL(o, text));
    EXPECT_EQ("file:///C|" + tree_ + "/sub%20folder/", text);
  }
  char after[4096];
  ASSERT_NE(nullptr, ::getcwd(after, sizeof after));
  EXPECT_STREQ(before, after);
  FluxBrowser_Delete(b);
}

// Runs the same open mode twice on one cached listing, first within the refresh time-out and then
// past it. Whether late.txt shows up tells which of the two was used.
TEST_F(FluxLocal, FreshCacheQueuesNothingAndStaleCacheLists) {
  FluxBrowser *first = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url().c_str(), FluxBrowserOpen_Refresh, nullptr, &first));
  ASSERT_EQ(Err_None, sync_until_done(first));
  FluxBrowser_Delete(first);
  // The listing file, made 10 seconds old.
  std::string listing;
  // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
  // It is needed because the folder also holds the index and the server tables, whose names begin
  // with fluxServ and fluxp.
  for (const auto &entry : std::filesystem::directory_iterator(cache_folder()))
    if (entry.path().filename().string().rfind("fluxd", 0) == 0) listing = entry.path();
  ASSERT_FALSE(listing.empty());
  // Ten seconds must be young enough for the time-out in force at first and too old for the 5
  // seconds set further down.
  struct timespec aged[2] = {{::time(nullptr) - 10, 0}, {::time(nullptr) - 10, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, listing.c_str(), aged, 0));

  // A file added now is not seen while the cache is fresh: nothing is
  // listed, the first Sync loads the cached lines at once.
  write(tree_ + "/late.txt", "late");
  FluxBrowser *cached = nullptr;
  ASSERT_EQ(Err_None,
            FluxBrowser_New(url().c_str(), FluxBrowserOpen_CacheOrRefresh, nullptr, &cached));
  // One call without polling is the point here: a queued listing could answer Err_Block, while a
  // fresh cache has to be finished at once.
  EXPECT_EQ(Err_None, FluxBrowser_Sync(cached));
  EXPECT_EQ(nullptr, fluxtest::find(fluxtest::objects(cached), "late.txt"));
  EXPECT_EQ(1, FluxBrowser_CacheFileExist(cached));
  FluxBrowser_Delete(cached);

  // Older than a refresh time-out of 5 s: listed again.
  FluxBrowser_SetFolderRefreshTimeout(5);
  FluxBrowser *stale = nullptr;
  ASSERT_EQ(Err_None,
            FluxBrowser_New(url().c_str(), FluxBrowserOpen_CacheOrRefresh, nullptr, &stale));
  // The listing is now 10 seconds old against a limit of 5, so the folder is listed again and the
  // result has to be polled for.
  ASSERT_EQ(Err_None, sync_until_done(stale));
  EXPECT_NE(nullptr, fluxtest::find(fluxtest::objects(stale), "late.txt"));
  FluxBrowser_Delete(stale);
}

// A result of 0 stops the load: one line gives 1 and goes on, two lines give 0. The six entries of
// the tree are enough to reach the second line.
int cancel_at_second_line(void *, int lines) { return lines < 2; }

TEST_F(FluxLocal, CancelledLoadKeepsStatusAndRefreshOnlyEmpties) {
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url().c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
  FluxBrowser_SetObjectProgressMethod(b, cancel_at_second_line, nullptr);
  EXPECT_EQ(Err_Cancel, sync_until_done(b));
  EXPECT_EQ(FluxBrowserLoad_Cancelled, FluxBrowser_GetLoadStatus(b));
  // No Sync follows this call, so the next check sees the list as Refresh left it, before new
  // lines could be loaded.
  EXPECT_EQ(Err_None, FluxBrowser_Refresh(b));
  EXPECT_EQ(0, FluxBrowser_CacheInMemory(b));
  EXPECT_EQ(nullptr, FluxBrowser_GetReplyMessage(b));
  FluxBrowser_Delete(b);
}

// Two kinds of failure: a null URL is refused by New itself and leaves the pointer null, while a
// missing folder passes New and is reported only by Sync.
TEST_F(FluxLocal, MissingFolderFailsAsListingAndNullUrlIsRefused) {
  FluxBrowser *b = nullptr;
  EXPECT_EQ(Err_Fail, FluxBrowser_New(nullptr, FluxBrowserOpen_Refresh, nullptr, &b));
  EXPECT_EQ(nullptr, b);
  ASSERT_EQ(Err_None, FluxBrowser_New(("file:///C|" + tree_ + "/none/").c_str(),
                                      FluxBrowserOpen_Refresh, nullptr, &b));
  EXPECT_EQ(Err_Ended, sync_until_done(b));  // 9: failed while listing
  FluxBrowser_Delete(b);
}

TEST_F(FluxLocal, QueuedFileOperationsRunOnTheSessionThread) {
  FluxBrowser *b = nullptr;
  // Opened without a listing, so each result that Sync gives below belongs to the file operation
  // just queued.
  ASSERT_EQ(Err_None, FluxBrowser_New(url().c_str(), FluxBrowserOpen_Nothing, nullptr, &b));
  ASSERT_EQ(Err_None, FluxBrowser_CreateNewFolder(b, "made"));
  ASSERT_EQ(Err_None, sync_until_done(b));
  EXPECT_TRUE(std::filesystem::is_directory(tree_ + "/made"));
  // Each step builds on the one before: a.txt becomes b.txt, which is then removed. Every
  // operation is therefore polled to its end before the next is queued.
  ASSERT_EQ(Err_None, FluxBrowser_Rename(b, "a.txt", "b.txt"));
  ASSERT_EQ(Err_None, sync_until_done(b));
  EXPECT_TRUE(std::filesystem::exists(tree_ + "/b.txt"));
  ASSERT_EQ(Err_None, FluxBrowser_RemoveFile(b, "b.txt", 0));
  ASSERT_EQ(Err_None, sync_until_done(b));
  EXPECT_FALSE(std::filesystem::exists(tree_ + "/b.txt"));
  // Queuing the removal succeeds although the file does not exist; the error comes out of Sync.
  ASSERT_EQ(Err_None, FluxBrowser_RemoveFile(b, "missing.txt", 0));
  EXPECT_EQ(Err_NotFound, sync_until_done(b));
  FluxBrowser_Delete(b);
}

// The root of file URLs lists the drives present as folders.
TEST_F(FluxLocal, TheRootListsTheDrives) {
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New("file:///", FluxBrowserOpen_Refresh, nullptr, &b));
  ASSERT_EQ(Err_None, sync_until_done(b));
  const auto listed = fluxtest::objects(b);
  const fluxtest::Listed *c = fluxtest::find(listed, "C|");
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(FluxObjectType_Folder, c->type);
  // The drive found above proves that the list is not empty. Which drive comes first is left open,
  // so only the start of its URL is compared.
  FluxObject *first = FluxBrowser_NextObject(b, nullptr);
  char text[URL_TEXT_SIZE];
  ASSERT_EQ(Err_None, FluxObject_GetURL(first, text));
  EXPECT_EQ(0, std::string(text).rfind("file:///", 0)) << text;
  FluxBrowser_Delete(b);
}

// Names a path must never be built from are left out of the objects.
TEST_F(FluxLocal, HostileNamesNeverBecomePaths) {
  // On this file system a backslash is an ordinary character, so both calls create plain files
  // directly inside the tree.
  write(tree_ + "/..\\escape", "x");
  write(tree_ + "/back\\slash", "x");
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url().c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
  ASSERT_EQ(Err_None, sync_until_done(b));
  int refused = 0;
  for (FluxObject *o = FluxBrowser_NextObject(b, nullptr); o; o = FluxBrowser_NextObject(b, o)) {
    // Filled with a marker so that the checks for a refused object can tell a buffer that was
    // emptied from one left untouched.
    char name[OS_TEXT_BUFFER_SIZE] = "unset", text[URL_TEXT_SIZE] = "unset";
    if (FluxObject_GetName(o, name) == Err_None) {
      EXPECT_EQ(Err_None, FluxObject_GetURL(o, text));
      continue;
    }
    ++refused;
    EXPECT_STREQ("", name);
    EXPECT_EQ(Err_Invalid, FluxObject_GetURL(o, text));
    EXPECT_STREQ("", text);
  }
  // Refused names are expected to be dropped before they become objects, so the branch above
  // should not run; it states what would hold for such an object. The count of 6 is the tree from
  // SetUp without the two files added here.
  EXPECT_EQ(0, refused);
  EXPECT_EQ(6, FluxBrowser_CountObjects(b));
  FluxBrowser_Delete(b);
}

std::vector<uintptr_t> g_notified;
void on_done(FluxBrowser *, uintptr_t data1, uintptr_t data2) {
  // Packs both words into one number so that their order is checked too: 7 and 3 give 703, swapped
  // they would give 307.
  g_notified.push_back(data1 * 100 + data2);
}

// With a callback, each finished request is announced once by the event
// loop, with the browser's notify words.
TEST_F(FluxLocal, CompletionsReachTheCallbackThroughTheEventLoop) {
  // SetUp started the browser system without a callback, so it is restarted with one while the
  // file layer stays up.
  FluxBrowserSystem_Exit();
  ASSERT_EQ(Err_None, FluxBrowserSystem_Init(nullptr, on_done));
  g_notified.clear();
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url().c_str(), FluxBrowserOpen_Nothing, nullptr, &b));
  FluxBrowser_SetNotifyUserData(b, 7, 3);
  ASSERT_EQ(Err_None, FluxBrowser_CreateNewFolder(b, "announced"));
  ASSERT_EQ(Err_None, sync_until_done(b));
  FluxBrowserSystem_EventLoop();
  EXPECT_EQ(std::vector<uintptr_t>{703}, g_notified);
  FluxBrowserSystem_EventLoop();
  EXPECT_EQ(1u, g_notified.size());
  FluxBrowser_Delete(b);
}

// What a crash can leave behind: a listing cut short beside its cache file
// and an index that does not read. Neither is taken for a cached listing.
TEST_F(FluxLocal, LeftoversOfACrashAreNotReadAsCache) {
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url().c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
  ASSERT_EQ(Err_None, sync_until_done(b));
  FluxBrowser_Delete(b);
  // Stopped before the files are changed, so that the exit cannot overwrite the planted index and
  // the next Init has to read it.
  FluxBrowserSystem_Exit();
  const std::string folder = cache_folder();
  std::string listing;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("fluxd", 0) == 0) listing = entry.path();
  ASSERT_FALSE(listing.empty());
  std::filesystem::remove(listing);
  write(listing + ".part", "-rw-r--r-- 1 u g 1 Dec 15 11:30 half");
  // The length is given because the text begins with a zero byte, at which a plain C string would
  // end. The 9 bytes are the zero, the 1 and the seven letters.
  write(folder + "/fluxServ", std::string("\0\x01garbage", 9));

  ASSERT_EQ(Err_None, FluxBrowserSystem_Init(nullptr, nullptr));
  EXPECT_EQ(0, FluxBrowser_CacheFileExistURL(url().c_str()));
  // This mode would accept a cached listing, so finding a.txt but not half shows that the folder
  // was really listed again.
  ASSERT_EQ(Err_None, FluxBrowser_New(url().c_str(), FluxBrowserOpen_CacheOrRefresh, nullptr, &b));
  ASSERT_EQ(Err_None, sync_until_done(b));
  EXPECT_EQ(nullptr, fluxtest::find(fluxtest::objects(b), "half"));
  EXPECT_NE(nullptr, fluxtest::find(fluxtest::objects(b), "a.txt"));
  FluxBrowser_Delete(b);
}

TEST_F(FluxLocal, CacheFilesAreDeletedOnRequest) {
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url().c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
  ASSERT_EQ(Err_None, sync_until_done(b));
  EXPECT_EQ(1, FluxBrowser_CacheFileExist(b));
  EXPECT_EQ(Err_None, FluxBrowser_DeleteCacheFile(b));
  EXPECT_EQ(0, FluxBrowser_CacheFileExist(b));
  // Lists the folder again, which writes a new cache file and gives the deletion for all servers
  // below something to remove.
  ASSERT_EQ(Err_None, FluxBrowser_Refresh(b));
  ASSERT_EQ(Err_None, sync_until_done(b));
  EXPECT_EQ(1, FluxBrowser_CacheFileExistURL(url().c_str()));
  EXPECT_EQ(Err_None, FluxBrowser_DeleteAllServerCacheFiles());
  EXPECT_EQ(0, FluxBrowser_CacheFileExistURL(url().c_str()));
  FluxBrowser_Delete(b);
  // The shorter prefix covers listings, server tables and the index alike, so none of them may
  // remain.
  for (const auto &entry : std::filesystem::directory_iterator(cache_folder()))
    EXPECT_NE(0u, entry.path().filename().string().rfind("flux", 0)) << entry.path();
}

// The index and the server tables outlive a restart; a folder path with
// blanks is kept with '~'; a server marked for discarding loses its files
// at exit unless marked again to keep them.
TEST_F(FluxLocal, CacheIndexSurvivesRestartAndDiscardedServersLoseTheirFiles) {
  FluxBrowser *b = nullptr;
  const std::string sub = "file:///C|" + tree_ + "/sub%20folder/";
  ASSERT_EQ(Err_None, FluxBrowser_New(sub.c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
  ASSERT_EQ(Err_None, sync_until_done(b));
  FluxBrowser_Delete(b);
  FluxBrowserSystem_Exit();

  const std::string folder = cache_folder();
  std::ifstream index(folder + "/fluxServ");
  std::string key, table;
  // The index is read after the exit. Its first two words are the server's key and the name of
  // that server's table file.
  ASSERT_TRUE(index >> key >> table);
  EXPECT_EQ(0, table.rfind("fluxp", 0));
  EXPECT_EQ(std::string::npos, key.find(tree_));  // the key is scrambled
  std::ifstream table_file(folder + "/" + table);
  std::string path, listing, mark;
  // Words are split at blanks, so a path with a real blank would shift the fields after it; this
  // is why the folder appears with '~'.
  ASSERT_TRUE(table_file >> path >> listing >> mark);
  EXPECT_EQ("/C|" + tree_ + "/sub~folder/", path);
  EXPECT_EQ("--", mark);
  EXPECT_TRUE(std::filesystem::exists(folder + "/" + listing));

  ASSERT_EQ(Err_None, FluxBrowserSystem_Init(nullptr, nullptr));
  EXPECT_EQ(1, FluxBrowser_CacheFileExistURL(sub.c_str()));
  const std::string server = "file:///C|" + tree_ + "/";
  ASSERT_EQ(Err_None, FluxBrowser_SaveServerCacheData(sub.c_str(), 0));
  // The second call takes back the first, and the listing has to survive the exit that follows.
  ASSERT_EQ(Err_None, FluxBrowser_SaveServerCacheData(sub.c_str(), 1));
  FluxBrowserSystem_Exit();
  EXPECT_TRUE(std::filesystem::exists(folder + "/" + listing));

  ASSERT_EQ(Err_None, FluxBrowserSystem_Init(nullptr, nullptr));
  // The URL given is the parent folder, not the one that was listed. The listing of the sub folder
  // is still discarded, because the mark applies to the server as a whole.
  ASSERT_EQ(Err_None, FluxBrowser_SaveServerCacheData(server.c_str(), 0));
  FluxBrowserSystem_Exit();
  EXPECT_FALSE(std::filesystem::exists(folder + "/" + listing));
  EXPECT_FALSE(std::filesystem::exists(folder + "/" + table));
  ASSERT_EQ(Err_None, FluxBrowserSystem_Init(nullptr, nullptr));  // for TearDown
}

}  // namespace
