// Explore items over a scripted folder browser: the icon each kind of item
// shows, what may be done with it, the names it gives a drop list, and
// the drop decision for a target item.
#include <fwsdk/OS.h>
#include <gtest/gtest.h>

#include "client/fake_folder_browser.h"
#include "explorer/explore_item.h"
#include "explorer/explore_profile.h"
#include "explorer/explore_view_rules.h"

namespace fwc {
namespace {

using fwclienttest::FakeFolderBrowser;
using fwclienttest::FakeObject;
using Role = ExploreIconRole;

class ExploreItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, OS_Init("ExploreItemTest", OSInit_CompanyName, "Maker", OSInit_NoServerStats,
                         OSInit_End));
  }
  void TearDown() override {
    // The items go first, since they may hold listings of browser_: only then can the count of
    // live browsers reach 0. A browser that a test makes and does not delete fails here.
    items_.clear();
    EXPECT_EQ(0, browser_.live());
    OS_Exit(0);
  }
  // An item of a listed object (kept alive by the fixture).
  CExploreItem &Item(const std::string &name, const std::string &url, FluxObjectType type,
                     FluxBrowser *listing = nullptr) {
    // The item is given this object's address, so the object sits behind a pointer that stays put
    // when the vector grows.
    objects_.push_back(std::make_unique<FakeObject>(FakeObject{name, url, type}));
    items_.push_back(std::make_unique<CExploreItem>(
        reinterpret_cast<FluxObject *>(objects_.back().get()), listing, nullptr, browser_));
    return *items_.back();
  }
  // A root item of a profile URL.
  CExploreItem &Root(const std::string &url) {
    FluxBrowser *b = browser_.Make(url, {});
    items_.push_back(std::make_unique<CExploreItem>(nullptr, b, nullptr, browser_));
    // Only the handle made here is deleted. The item is used after this, so it must work from a
    // listing of its own.
    browser_.Delete(b);
    return *items_.back();
  }

  FakeFolderBrowser browser_;
  fwclienttest::FakeExploreWindows windows_;
  std::vector<std::unique_ptr<FakeObject>> objects_;
  std::vector<std::unique_ptr<CExploreItem>> items_;
};

TEST_F(ExploreItemTest, EachItemShowsTheIconOfWhatItIs) {
  FluxBrowser *loaded = browser_.Make("ftp://h/l/", {});
  FluxBrowser *cancelled = browser_.Make("ftp://h/c/", {});
  // The same kind of listing as the loaded one, differing only in its load status, which alone
  // must change the icon.
  FakeFolderBrowser::of(cancelled)->load_status = FluxBrowserLoad_Cancelled;
  FluxBrowser *node = browser_.Make("ftp://h/n/", {});
  // The item for this URL is made without a listing. Its icon can count as loaded only because
  // GetIcon finds the URL among the windows' listings.
  windows_.listings["ftp://h/n/"] = node;
  struct Case {
    const char *what;
    CExploreItem *item;
    // The fields after the role are the drive letter and the file extension; left out, they are
    // empty and must be so in the result.
    ExploreIcon closed, open;
  } cases[] = {
      {"web server root", &Root("http://w/"), {Role::kHttpServer}, {Role::kHttpServer}},
      {"secure web server root", &Root("https://w/"), {Role::kHttpsServer}, {Role::kHttpsServer}},
      {"FTP root", &Root("ftp://h/pub/"), {Role::kFtpServer}, {Role::kFtpServer}},
      {"the whole computer", &Root("file:///"), {Role::kLocalComputer}, {Role::kLocalComputer}},
      {"a local folder root", &Root("file:///C|/home/"), {Role::kDrive, 'C'}, {Role::kDrive, 'C'}},
      {"a server object",
       &Item("h", "ftp://h/", FluxObjectType_Server),
       {Role::kFtpServer},
       {Role::kFtpServer}},
      {"a drive",
       &Item("D|", "file:///D|/", FluxObjectType_Folder),
       {Role::kDrive, 'D'},
       {Role::kDrive, 'D'}},
      {"a folder never listed",
       &Item("x", "ftp://h/x/", FluxObjectType_Folder),
       {Role::kFolderNotLoaded},
       {Role::kFolderNotLoadedOpen}},
      {"a folder with its listing",
       &Item("l", "ftp://h/l/", FluxObjectType_Folder, loaded),
       {Role::kFolderLoaded},
       {Role::kFolderLoadedOpen}},
      {"a folder whose read was cancelled",
       &Item("c", "ftp://h/c/", FluxObjectType_Folder, cancelled),
       {Role::kFolderCancelled},
       {Role::kFolderCancelledOpen}},
      {"a folder a tree node lists",
       &Item("n", "ftp://h/n/", FluxObjectType_Folder),
       {Role::kFolderLoaded},
       {Role::kFolderLoadedOpen}},
      {"archive.tar.gz",
       &Item("archive.tar.gz", "ftp://h/archive.tar.gz", FluxObjectType_File),
       {Role::kFileType, 0, "gz"},
       {Role::kFileType, 0, "gz"}},
      {"data.json5: five letters",
       &Item("data.json5", "ftp://h/data.json5", FluxObjectType_File),
       {Role::kGenericFile},
       {Role::kGenericFile}},
      {"Photo.JPG",
       &Item("Photo.JPG", "file:///C|/p/Photo.JPG", FluxObjectType_File),
       {Role::kFileType, 0, "jpg"},
       {Role::kFileType, 0, "jpg"}},
      {"README",
       &Item("README", "ftp://h/README", FluxObjectType_File),
       {Role::kGenericFile},
       {Role::kGenericFile}},
  };
  // Only folders have a different open icon; servers, drives and files show the same one twice.
  // The extension is what follows the last dot, in lower case: "archive.tar.gz" gives "gz" and
  // "Photo.JPG" gives "jpg". Five letters, as in "json5", are too many and give the generic file.
  for (const Case &c : cases) {
    EXPECT_TRUE(c.item->GetIcon(&windows_) == c.closed) << c.what;
    EXPECT_TRUE(c.item->GetOpenIcon(&windows_) == c.open) << c.what;
  }
  // These handles belong to the test, and TearDown expects no live browser.
  browser_.Delete(loaded);
  browser_.Delete(cancelled);
  browser_.Delete(node);
}

TEST_F(ExploreItemTest, RootsAndDrivesCannotBeDeleted) {
  EXPECT_FALSE(Item("C|", "file:///C|/", FluxObjectType_Folder).CanDelete());
  EXPECT_TRUE(Item("x", "file:///C|/x/", FluxObjectType_Folder).CanDelete());
  EXPECT_FALSE(Item("", "ftp://h/", FluxObjectType_Folder).CanDelete());
  EXPECT_TRUE(Item("pub", "ftp://h/pub/", FluxObjectType_Folder).CanDelete());
  // Switches off one command for one URL. Deleting is then refused while renaming the same file
  // stays allowed, so the two are looked up separately.
  browser_.unsupported["ftp://h/ro.txt"] = {kCommandDeleteFile};
  EXPECT_FALSE(Item("ro.txt", "ftp://h/ro.txt", FluxObjectType_File).CanDelete());
  EXPECT_TRUE(Item("ro.txt", "ftp://h/ro.txt", FluxObjectType_File).CanRename());

  EXPECT_FALSE(Root("file:///").CanDropInto()) << "the whole computer takes no drop";
  EXPECT_TRUE(Root("file:///C|/home/").CanDropInto());
  // Drives show as the system names their folders, without a letter.
  EXPECT_EQ("/", Item("C|", "file:///C|/", FluxObjectType_Folder).GetDisplayName());
  EXPECT_EQ("/", Root("file:///C|/").GetDisplayName());
  EXPECT_EQ("pub", Root("ftp://h/pub/").GetDisplayName());
  EXPECT_EQ("FTP Server", Root("ftp://h/pub/").GetTypeName());
  EXPECT_EQ("Folder", Item("x", "ftp://h/x/", FluxObjectType_Folder).GetTypeName());
  std::string path;
  EXPECT_EQ(ProtocolType_File,
            Item("y", "file:///C|/x/y/", FluxObjectType_Folder).GetLocalPath(&path));
  EXPECT_EQ("/x/y", path);
}

TEST_F(ExploreItemTest, DropsAreDecidedByTheFirstNameAndTheTarget) {
  // The targets are URLs with a drive while the dropped names are system paths, so the decision
  // has to bring both to one form: x stands for "/x", y for "/x/y" and xy for "/xy".
  CExploreItem &x = Item("x", "file:///C|/x/", FluxObjectType_Folder);
  CExploreItem &y = Item("y", "file:///C|/x/y/", FluxObjectType_Folder);
  CExploreItem &xy = Item("xy", "file:///C|/xy/", FluxObjectType_Folder);
  CExploreItem &remote = Item("pub", "ftp://h/pub/", FluxObjectType_Folder);
  struct Case {
    const char *what;
    std::vector<std::string> names;
    uint32_t keys;
    CExploreItem *target;
    DropEffect effect;
  } cases[] = {
      {"a file onto its own folder", {"/x/f.txt"}, 0, &x, kDropRefused},
      {"a file onto a sibling folder", {"/x/f.txt"}, 0, &y, kDropCopy},
      {"... with Shift", {"/x/f.txt"}, kKeyShift, &y, kDropMove},
      {"a folder onto its own subfolder", {"/x"}, 0, &y, kDropRefused},
      {"a name that only starts like the folder", {"/x/f.txt"}, 0, &xy, kDropCopy},
      {"a local file onto a server", {"/x/f.txt"}, 0, &remote, kDropCopy},
      {"a remote file onto a server", {"ftp://h/a.bin"}, 0, &remote, kDropRefused},
      {"a remote file onto a local folder", {"ftp://h/a.bin"}, 0, &x, kDropCopy},
      {"nothing", {}, 0, &x, kDropRefused},
  };
  // "/x/f.txt" already lies in "/x", so dropping it there is refused, while "/x/y" is another
  // folder and takes a copy. "/x" cannot go into "/x/y", which is inside it. "/xy" shares only its
  // first letters with "/x", so paths must be compared by whole steps and not as text.
  for (const Case &c : cases)
    EXPECT_EQ(c.effect, CanDropOnItem(c.names, c.keys, c.target)) << c.what;
  EXPECT_EQ(kDropRefused, CanDropOnItem({"/x/f.txt"}, 0, nullptr));

  // Each call adds to the same block, which starts empty, and the names come back in the order
  // added. A local folder is written as a path without its trailing slash; a remote folder keeps
  // the slash that marks it as a folder.
  DropList block;
  ASSERT_TRUE(AppendItemToDropList(y, block));
  ASSERT_TRUE(AppendItemToDropList(remote, block));
  ASSERT_TRUE(AppendItemToDropList(Item("a.bin", "ftp://h/a.bin", FluxObjectType_File), block));
  EXPECT_EQ((std::vector<std::string>{"/x/y", "ftp://h/pub/", "ftp://h/a.bin"}),
            ParseDropList(block));
}

}  // namespace
// The list's URL column: a local item in the system's own file URL form
// (no SDK drive), a remote one as the SDK gives it, never with a password.
TEST_F(ExploreItemTest, TheUrlColumnShowsLocalItemsInTheSystemsForm) {
  struct Case {
    const char *url;
    FluxObjectType type;
    const char *shown;
  } cases[] = {
      {"file:///C|/tmp/site/a.txt", FluxObjectType_File, "file:///tmp/site/a.txt"},
      {"file:///C|/tmp/site/docs/", FluxObjectType_Folder, "file:///tmp/site/docs/"},
      {"file:///C|/tmp/two%20words.txt", FluxObjectType_File, "file:///tmp/two%20words.txt"},
      {"file:///C|/", FluxObjectType_Folder, "file:///"},
      {"ftp://u:secret@h/pub/a.txt", FluxObjectType_File, "ftp://u@h/pub/a.txt"},
      {"ftp://h/C|/x", FluxObjectType_File, "ftp://h/C|/x"},
  };
  for (const Case &c : cases) {
    const CExploreItem &item = Item("x", c.url, c.type);
    // Two steps make the text: the item drops the password, "u:secret@h" becoming "u@h", and
    // ShownUrlText then takes out the drive. It does so in file URLs only, so "C|" in an FTP path
    // stays. Escapes such as %20 are kept.
    EXPECT_EQ(c.shown, ShownUrlText(item.GetUrlWithoutPassword())) << c.url;
  }
  // Text that does not read as a URL comes back unchanged.
  EXPECT_EQ("not a url", ShownUrlText("not a url"));
}

}  // namespace fwc
