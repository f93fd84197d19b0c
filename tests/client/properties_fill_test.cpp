// What the Properties sheet shows about local files and folders (real files
// in the sandbox), the local computer, remote files and folders and server
// roots (a scripted folder browser), and about an item whose URL does not
// parse.
#include "explorer/properties_fill.h"

#include <fcntl.h>
#include <fwsdk/OS.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <memory>

#include "client/fake_folder_browser.h"
#include "common/fw_test.h"
#include "core/file_types.h"
#include "explorer/explore_profile.h"

namespace fwc {
namespace {

namespace fs = std::filesystem;
using fwclienttest::FakeFolderBrowser;
using fwclienttest::FakeObject;
using Role = ExploreIconRole;

// Builds the expected text with the SDK's own formatter, so the cases need not spell out a date
// that depends on its format.
std::string time_string(uint32_t seconds) {
  Time time{seconds, 0};
  char text[OS_TEXT_BUFFER_SIZE] = "";
  Time_ToString(&time, text);
  return text;
}

// The local date as month/day/year without leading zeros, by the C library.
std::string short_date(time_t seconds) {
  // tm_mon counts from 0 and tm_year from 1900, hence the two corrections below.
  struct tm local;
  localtime_r(&seconds, &local);
  return std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
         std::to_string(local.tm_year + 1900);
}

// Sets the access and modification times together. The assertion leaves only this helper when it
// fails, so the calling test goes on, with the failure recorded.
void set_mtime(const std::string &path, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
}

// Fixture that gives the page-filling functions real CExploreItem objects over a fake folder
// browser, and a MIME database with known contents. The objects, items and browser belong to the
// fixture and live until the test ends, so a test can hold plain references to them.
class PropertiesFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, OS_Init("PropertiesFillTest", OSInit_CompanyName, "Maker", OSInit_NoServerStats,
                         OSInit_End));
    // Icons chosen by name from a small MIME database of our own.
    const std::string data = fwtest::sandbox() + "/mime-data";
    fs::create_directories(data + "/mime");
    // A globs2 line is weight, type and pattern; an icons line is type and icon name. There is no
    // pattern for .bin and no icon for gzip, so a name such as big.bin has to fall back to a
    // generic icon.
    fwtest::write_sandbox_file("mime-data/mime/globs2",
                               "50:text/plain:*.txt\n"
                               "50:text/x-readme:readme\n"
                               "50:application/gzip:*.gz\n");
    fwtest::write_sandbox_file("mime-data/mime/icons",
                               "text/plain:my-text\ntext/x-readme:my-readme\n");
    // The database is made on this directory only after both of its files have been written.
    mime_ = std::make_unique<MimeDatabase>(std::vector<std::string>{data});
    site_ = fwtest::sandbox() + "/site";
    fs::create_directories(site_ + "/docs");
  }
  void TearDown() override {
    // The items go first, while the objects and the browser they were made with still exist and
    // before the SDK is shut down. Only then can the browser's live count be expected to be zero.
    items_.clear();
    EXPECT_EQ(0, browser_.live());
    OS_Exit(0);
  }
  // An item of a listed object (kept alive by the fixture).
  CExploreItem &Item(const std::string &name, const std::string &url, FluxObjectType type,
                     uint64_t size = 0) {
    // The object is held through a pointer, so its address stays the same when the vector grows.
    // The cast below passes it off as an SDK object, so it may be read only by code that knows it
    // is a FakeObject. The returned item is held the same way, which lets a table collect the
    // addresses of several items while it is being built.
    objects_.push_back(std::make_unique<FakeObject>(FakeObject{name, url, type, size}));
    items_.push_back(std::make_unique<CExploreItem>(
        reinterpret_cast<FluxObject *>(objects_.back().get()), nullptr, nullptr, browser_));
    return *items_.back();
  }
  // A profile root listed by a browser on url.
  CExploreItem &Root(const std::string &url, const std::string &profile_name, bool secured) {
    // The profile and the browser are needed only to build the item. The fixture gives up both
    // straight afterwards, and the tests go on using the item.
    auto *profile = new CExploreProfile();
    profile->SetUrl(url);
    profile->SetName(profile_name);
    FluxBrowser *b = browser_.Make(url, {});
    items_.push_back(std::make_unique<CExploreItem>(nullptr, b, profile, browser_));
    browser_.Delete(b);
    profile->Release();
    // The flag is set directly, so a secured root can be tested without any connection.
    items_.back()->secured = secured;
    return *items_.back();
  }
  static std::string local_url(const std::string &native) { return "file:///C|" + native; }

  FakeFolderBrowser browser_;
  std::unique_ptr<MimeDatabase> mime_;
  std::string site_;
  std::vector<std::unique_ptr<FakeObject>> objects_;
  std::vector<std::unique_ptr<CExploreItem>> items_;
};

TEST_F(PropertiesFillTest, SizesAreGroupedByThreeWithCommas) {
  // 999 and 1000 lie on either side of the first comma. The last value is the largest a uint64_t
  // can hold, and its first group has only two digits.
  const std::pair<uint64_t, const char *> cases[] = {
      {0, "0 bytes"},
      {999, "999 bytes"},
      {1000, "1,000 bytes"},
      {1234567, "1,234,567 bytes"},
      {5000000000ULL, "5,000,000,000 bytes"},
      {18446744073709551615ULL, "18,446,744,073,709,551,615 bytes"},
  };
  for (const auto &[size, text] : cases) EXPECT_EQ(PropertiesSizeText(size), text) << size;
}

TEST_F(PropertiesFillTest, TheIconIsLookedUpByTheExtensionOrTheWholeName) {
  // The extension starts at the last dot, so archive.tar.gz is looked up as _.gz. A leading dot
  // counts too, which makes all of .profile an extension, and a trailing dot leaves an empty one.
  // Without a dot the whole name is used, which lets a pattern such as readme match.
  const std::pair<const char *, const char *> cases[] = {
      {"README", "README"},      {"notes.txt", "_.txt"}, {"archive.tar.gz", "_.gz"},
      {".profile", "_.profile"}, {"trailing.", "_."},    {"", ""},
  };
  for (const auto &[name, probe] : cases) EXPECT_EQ(IconProbeName(name), probe) << name;
}

TEST_F(PropertiesFillTest, LocalItemsShowTheirFileSystemEntry) {
  const std::string big = site_ + "/docs/big.bin";
  // Resizing gives the file its length without writing that many bytes. It also changes the
  // modification time, so the time is set afterwards.
  fs::resize_file(fwtest::write_sandbox_file("site/docs/big.bin", ""), 1234567);
  set_mtime(big, 981158400);  // 2001-02-03 00:00 UTC
  const std::string hidden = fwtest::write_sandbox_file("site/.secret.txt", "x");
  chmod(hidden.c_str(), 0444);
  // This works on the read-only file because setting explicit times takes ownership of the file,
  // not write permission.
  set_mtime(hidden, 1100000000);
  // The folder's time has to be set after big.bin was created in it, since adding an entry updates
  // the folder's modification time.
  set_mtime(site_ + "/docs", 1000000000);

  // A file's location is the folder that holds it, while a folder's location is its own path
  // without the trailing slash. A folder has no size and no archive mark. A size of 1 still reads
  // "1 bytes", as there is no singular form.
  struct Case {
    const char *what;
    CExploreItem *item;
    std::string name, location, size, modified;
    bool archive, hidden, read_only;
    PropertiesIcon icon;
  } cases[] = {
      {"a file of 1234567 bytes",
       &Item("big.bin", local_url(big), FluxObjectType_File, 1234567),
       "big.bin",
       site_ + "/docs",
       "1,234,567 bytes",
       time_string(981158400),
       true,
       false,
       false,
       {ExploreIcon(Role::kFileType, 0, "bin"), "text-x-generic"}},
      {"a hidden read-only file",
       &Item(".secret.txt", local_url(hidden), FluxObjectType_File, 1),
       ".secret.txt",
       site_,
       "1 bytes",
       time_string(1100000000),
       true,
       true,
       true,
       {ExploreIcon(Role::kFileType, 0, "txt"), "my-text"}},
      {"a folder",
       &Item("docs", local_url(site_ + "/docs/"), FluxObjectType_Folder),
       "docs",
       site_ + "/docs",
       "",
       time_string(1000000000),
       false,
       false,
       false,
       {ExploreIcon(Role::kFolderLoaded), "folder"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.item->IsLocal());
    LocalProperties page = FillLocalProperties(*c.item, mime_.get());
    EXPECT_EQ(page.name, c.name);
    EXPECT_EQ(page.short_name, c.name);
    EXPECT_EQ(page.location, c.location);
    EXPECT_EQ(page.size, c.size);
    EXPECT_EQ(page.modified, c.modified);
    EXPECT_EQ(page.type, c.item->GetTypeName());
    EXPECT_EQ(page.archive, c.archive);
    EXPECT_EQ(page.hidden, c.hidden);
    EXPECT_EQ(page.read_only, c.read_only);
    EXPECT_EQ(page.icon, c.icon);
  }
  // The type names come from the item, the folder's is fixed.
  EXPECT_EQ(FillLocalProperties(*cases[2].item).type, "Folder");
}

TEST_F(PropertiesFillTest, AFileThatIsGoneKeepsItsNamesAndLosesItsDates) {
  // The file is never created, so there is nothing on disk to read. Names and location can still
  // come from the item and its URL, and the 42 given to the item is the only source for the size.
  const std::string gone = site_ + "/gone.txt";
  LocalProperties page =
      FillLocalProperties(Item("gone.txt", local_url(gone), FluxObjectType_File, 42), mime_.get());
  EXPECT_EQ(page.name, "gone.txt");
  EXPECT_EQ(page.short_name, "gone.txt");
  EXPECT_EQ(page.location, site_);
  EXPECT_EQ(page.created, "");
  EXPECT_EQ(page.modified, "");
  EXPECT_EQ(page.size, "42 bytes") << "the listing's size stands in";
}

TEST_F(PropertiesFillTest, TheLocalComputerShowsItsProfileAndIconOnly) {
  // The root's URL names no path, so just the profile's name, the fixed type and the icon role are
  // left to show; the icon has no theme name.
  LocalProperties page = FillLocalProperties(Root("file:///", "My Computer", false), mime_.get());
  EXPECT_EQ(page.name, "My Computer");
  EXPECT_EQ(page.type, "Local Computer");
  EXPECT_EQ(page.icon, (PropertiesIcon{ExploreIcon(Role::kLocalComputer), ""}));
  for (const std::string *text :
       {&page.created, &page.size, &page.location, &page.modified, &page.short_name})
    EXPECT_EQ(*text, "");
}

TEST_F(PropertiesFillTest, RemoteItemsShowTheirListingAndTheUrlWithoutPassword) {
  // Unlike on the local page, the location is the full path from the URL, with the file's own
  // name, and a folder shows its listed size. The URL loses its password but keeps user and port.
  // README has no extension and gets its icon through the readme pattern, so the match does not
  // depend on case.
  struct Case {
    const char *what;
    CExploreItem *item;
    std::string name, location, size, type, url;
    PropertiesIcon icon;
  } cases[] = {
      {"a file named README",
       &Item("README", "ftp://anna:secret@h:2121/pub/README", FluxObjectType_File, 1234567),
       "README",
       "/pub/README",
       "1,234,567 bytes",
       "File",
       "ftp://anna@h:2121/pub/README",
       {ExploreIcon(Role::kFileType), "my-readme"}},
      {"a text file",
       &Item("notes.txt", "ftp://h/notes.txt", FluxObjectType_File, 12),
       "notes.txt",
       "/notes.txt",
       "12 bytes",
       "",
       "ftp://h/notes.txt",
       {ExploreIcon(Role::kFileType, 0, "txt"), "my-text"}},
      {"a folder",
       &Item("pub", "ftp://anna:secret@h/pub/", FluxObjectType_Folder, 4096),
       "pub",
       "/pub/",
       "4,096 bytes",
       "Folder",
       "ftp://anna@h/pub/",
       {ExploreIcon(Role::kFolderLoaded), "folder"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.item->IsLocal());
    RemoteProperties page = FillRemoteProperties(*c.item, mime_.get());
    EXPECT_EQ(page.name, c.name);
    EXPECT_EQ(page.location, c.location);
    EXPECT_EQ(page.size, c.size);
    // An empty type in a row means that the page must agree with the item's own type name.
    EXPECT_EQ(page.type, c.type.empty() ? c.item->GetTypeName() : c.type);
    EXPECT_EQ(page.url, c.url);
    EXPECT_EQ(page.icon, c.icon);
    // The scripted listing's date, owner, group and permissions.
    EXPECT_EQ(page.date, short_date(1594000000));
    // The items set no owner, group or permissions of their own, so the same values are expected
    // in each row.
    EXPECT_EQ(page.owner, "ftp");
    EXPECT_EQ(page.group, "ftp");
    EXPECT_EQ(page.permissions, "rw-r--r--");
  }
}

TEST_F(PropertiesFillTest, AServerRootSaysWhetherItsConnectionIsSecured) {
  // The same root is filled in both ways; only the type text and the icon role may differ. The
  // name shown is the profile's, not the host from the URL.
  for (bool secured : {false, true}) {
    SCOPED_TRACE(secured ? "secured" : "plain");
    RemoteProperties page =
        FillRemoteProperties(Root("ftp://anna:secret@h/", "Our Server", secured), mime_.get());
    EXPECT_EQ(page.name, "Our Server");
    EXPECT_EQ(page.type, secured ? "FTP Server (Secured Mode)" : "FTP Server");
    EXPECT_EQ(page.url, "ftp://anna@h/");
    EXPECT_EQ(page.icon.role, ExploreIcon(secured ? Role::kFtpServerSecured : Role::kFtpServer));
    for (const std::string *text : {&page.date, &page.size, &page.location, &page.owner})
      EXPECT_EQ(*text, "");
  }
}

TEST_F(PropertiesFillTest, AUrlThatDoesNotParseLeavesThePagesEmpty) {
  // The item does have a name and a size of 99, yet neither may appear: the URL is needed before
  // anything is filled in. This differs from a missing file, whose URL parses and whose listed
  // size is still shown.
  CExploreItem &item = Item("odd", "no url at all", FluxObjectType_File, 99);
  LocalProperties local = FillLocalProperties(item, mime_.get());
  for (const std::string *text : {&local.created, &local.size, &local.name, &local.location,
                                  &local.modified, &local.type, &local.short_name})
    EXPECT_EQ(*text, "");
  EXPECT_FALSE(local.archive || local.hidden || local.read_only);
  RemoteProperties remote = FillRemoteProperties(item, mime_.get());
  for (const std::string *text :
       {&remote.date, &remote.name, &remote.group, &remote.location, &remote.owner,
        &remote.permissions, &remote.size, &remote.type, &remote.url})
    EXPECT_EQ(*text, "");
}

}  // namespace
}  // namespace fwc
