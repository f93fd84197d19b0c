// File type names and icons of the desktop program, taken from the
// desktop's shared MIME database by file name alone: nothing is probed,
// opened or written.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fwc {

// The MIME database of a list of data folders (each holding "mime/globs2",
// "mime/<type>.xml", "mime/icons" and "mime/generic-icons"), the first
// folder winning where they overlap.
class MimeDatabase {
 public:
  explicit MimeDatabase(std::vector<std::string> data_folders);

  // The folders of the user's desktop: XDG_DATA_HOME (or ~/.local/share),
  // then XDG_DATA_DIRS (or /usr/local/share:/usr/share).
  static std::vector<std::string> DesktopDataFolders();

  // The MIME type of a file name by its globs ("" when none matches): the
  // longest matching suffix glob, then the heaviest; a literal name glob
  // matches the whole name.
  std::string TypeOfName(const std::string &name) const;
  // The type's description ("PDF document"), "" when it has none.
  std::string Description(const std::string &type) const;
  // The type's icon name: its own icon, its generic icon, or
  // "<media>-x-generic".
  std::string IconName(const std::string &type) const;

 private:
  struct Glob {
    int weight;
    std::string type;
    bool case_sensitive;
  };
  void load_globs(const std::string &folder);
  void load_icons(const std::string &path, std::map<std::string, std::string> &into);

  std::vector<std::string> folders_;
  std::map<std::string, std::vector<Glob>> suffix_globs_;   // key: ".pdf" (lower case)
  std::map<std::string, std::vector<Glob>> literal_globs_;  // key: "makefile"
  std::map<std::string, std::string> icons_, generic_icons_;
  mutable std::mutex descriptions_mutex_;  // guards descriptions_
  mutable std::map<std::string, std::string> descriptions_;
};

// The desktop's database, loaded on first use.
const MimeDatabase &DesktopMimeDatabase();

// The name of a file type by its extension with its dot (".pdf"): the MIME
// database's description, else "%s File" with the extension without its dot.
std::string GetFileTypeName(const std::string &extension, const MimeDatabase &database);
std::string GetFileTypeName(const std::string &extension);

// Icons are numbered in the order they are first asked for; the window
// layer loads the named theme icon of each index into its image list.
int GetFileIconIndex(const std::string &name, bool native_form, const MimeDatabase &database);
int GetFileIconIndex(const std::string &name, bool native_form);
int GetFolderIconIndex();
void InitFileIcons();
// The theme icon name of an index ("" for an index never given out).
std::string FileIconName(int index);

}  // namespace fwc
