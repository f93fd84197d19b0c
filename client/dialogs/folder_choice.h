// The folder chooser and the receive-destination choice, apart from their
// windows. The chooser shows native paths; ChooseReceiveDestination takes
// and gives SDK paths, since its callers keep their paths in that form.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fwc {

// Select Folder: template 1026 (folders and drives) and 20505 (the same
// with a "&Wildcard:" field).
enum FolderChooserControlId : int {
  kIdChooserWildcard = 1060,
  kIdChooserFolders = 1121,
  kIdChooserDrives = 1137,
};
constexpr int kSelectFolderTemplate = 1026;
constexpr int kSelectFolderWildcardTemplate = 20505;

struct FolderChooserRequest {
  std::string folder;  // the starting folder (native); empty: the current folder
  std::string title;   // empty: string 204 "Select Folder"
  int template_id = kSelectFolderTemplate;
  bool wildcard_required = false;  // OK only while the wildcard holds text
};
struct FolderChooserAnswer {
  bool ok = false;
  // The folder the user was in, with its trailing separator, followed by
  // the wildcard when one was typed.
  std::string folder;
};
// The title the chooser shows.
std::string FolderChooserTitle(const FolderChooserRequest &request);
// The chosen folder with the wildcard appended: the wildcard stripped of
// blanks, tabs, CR and LF at both ends, after a separator unless the
// folder ends with one; the folder alone when the wildcard is empty.
std::string AppendWildcard(const std::string &folder, const std::string &wildcard);

// One drive of the chooser's drive list: the SDK's drive letter and the
// native folder it stands for (C is the root), shown by that folder.
struct ChooserDrive {
  char letter;
  std::string folder;  // native, ending with '/'
  std::string label;   // as shown: the folder ("/")
};

// What the chooser's two lists show and where the user is. The folder list
// holds the folders from the root down to the current one, then the
// current folder's subfolders (hidden ones, whose names start with '.',
// left out), sorted without regard to case.
class FolderBrowserModel {
 public:
  // Starts in the folder (native); one that cannot be listed starts at the
  // nearest of its parents that can, and the root at the last.
  explicit FolderBrowserModel(const std::string &folder);

  const std::string &folder() const { return folder_; }  // ends with '/'
  struct Row {
    std::string name;  // as shown: the path element, or "/" for the root
    std::string path;  // the folder it opens (native, ending with '/')
    int depth;         // indentation: 0 the root
    bool open;         // on the path to the current folder (or it)
  };
  const std::vector<Row> &rows() const { return rows_; }
  // The row of the current folder.
  int current_row() const { return current_row_; }
  // Opens the folder of a row; false for an index out of range or a folder
  // that cannot be listed (the model then stays where it was).
  bool Open(size_t row);
  // Opens a drive's folder; false when it cannot be listed.
  bool OpenFolder(const std::string &folder);

  const std::vector<ChooserDrive> &drives() const { return drives_; }
  // The drive that holds the current folder (the longest drive folder that
  // begins it).
  int current_drive() const;

 private:
  bool Load(const std::string &folder);

  std::string folder_;
  std::vector<Row> rows_;
  int current_row_ = 0;
  std::vector<ChooserDrive> drives_;
};

// Receive File and Save As, or the folder chooser, for a received file.
struct ReceiveDestinationRequest {
  std::string file_name;              // SDK form
  std::optional<std::string> folder;  // SDK form; none: the last folder used
  bool folder_mode = false;           // ask for a folder, not a file name
};
struct ReceiveDestinationAnswer {
  bool ok = false;        // false: cancelled; nothing was changed
  std::string file_name;  // SDK form
  std::string folder;     // SDK form, ending with '/'
};
// What the save dialog of the file mode is given.
struct SaveFileRequest {
  std::string title;              // string 602
  std::string filter;             // "All Files (*.*)|*"
  std::string initial_name;       // native
  std::string initial_folder;     // native
  std::string default_extension;  // without its dot; empty for none
};
// The two windows ChooseReceiveDestination may run; each gives the native
// path chosen, or nothing when cancelled.
class ReceiveDestinationWindows {
 public:
  virtual ~ReceiveDestinationWindows() = default;
  virtual std::optional<std::string> ChooseFolder(const FolderChooserRequest &request) = 0;
  virtual std::optional<std::string> ChooseFile(const SaveFileRequest &request) = 0;
};
// The starting folder (native): the given folder when there is one and the
// file name is not empty, else the last folder used (AddURL/RetrieveDir).
std::string ReceiveStartFolder(const ReceiveDestinationRequest &request);
// Runs the folder chooser (folder mode) or the save dialog (file mode) and
// gives the confirmed destination; the folder chosen is remembered as
// AddURL/RetrieveDir. Cancel changes neither the profile nor the answer.
ReceiveDestinationAnswer ChooseReceiveDestination(const ReceiveDestinationRequest &request,
                                                  ReceiveDestinationWindows &windows);

}  // namespace fwc
