// Text modes: replace strings, extract a value into a batch file, or convert
// line ends, over every file matching the given patterns.
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "commands.h"
#include "replacing_file.h"

namespace setupcmd {

namespace {

constexpr std::size_t kChunkSize = 4096;
constexpr std::size_t kWorkBufferSize = 8192;

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// The new text of -c: \" stands for '"' and \n for CR LF.
std::string expand_new_text(const std::string &text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      out += '"';
      ++i;
    } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Streams a file through one of the modes. Input arrives in chunks; bytes
// that may begin a match are held back until the next chunk decides, so a
// match spanning two chunks is found.
class TextFilter {
 public:
  enum class Mode { Replace, Value, LineEnds };

  TextFilter(Mode mode, const Options &options) : mode_(mode), options_(options) {
    if (mode == Mode::Replace) {
      pattern_ = options.values[0];
      replacement_ = expand_new_text(options.values[1]);
    } else if (mode == Mode::Value) {
      pattern_ = options.values[0];
    }
  }

  // Filters data into out; at_end says no more input follows.
  void feed(const char *data, std::size_t length, bool at_end, std::string &out) {
    if (mode_ == Mode::LineEnds) {
      convert_line_ends(data, length, out);
      return;
    }
    pending_.append(data, length);
    std::size_t i = 0;
    while (i < pending_.size() && state_ != State::Done) {
      char c = pending_[i];
      if (state_ == State::SkipLine) {
        if (is_line_end(c)) {
          state_ = State::Search;
          continue;
        }
        consume(c, i);
        continue;
      }
      if (state_ == State::SkipBlanks) {
        if (c == ' ' || c == '\t' || c == '=') {
          consume(c, i);
          continue;
        }
        state_ = State::CopyLine;
      }
      if (state_ == State::CopyLine) {
        if (is_line_end(c)) {
          state_ = State::Done;
          break;
        }
        out += c;
        consume(c, i);
        continue;
      }
      std::size_t matched = match_length(i);
      if (matched == pattern_.size() && !pattern_.empty()) {
        on_match(out);
        previous_ = pending_[i + matched - 1];
        i += matched;
        continue;
      }
      if (matched > 0 && i + matched == pending_.size() && !at_end) break;  // wait for more
      if (mode_ == Mode::Replace) out += c;
      consume(c, i);
    }
    if (state_ == State::Done) i = pending_.size();
    pending_.erase(0, i);
  }

  bool found() const { return state_ != State::Search; }

 private:
  enum class State { Search, SkipLine, SkipBlanks, CopyLine, Done };

  void consume(char c, std::size_t &i) {
    previous_ = c;
    ++i;
  }

  bool same(char a, char b) const {
    if (!options_.ignore_case) return a == b;
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  }

  // How many bytes of the pattern match at pending_[i] (stopping at the end
  // of what has arrived); 0 where no match may begin.
  std::size_t match_length(std::size_t i) const {
    if (pattern_.empty()) return 0;
    char before = i == 0 ? previous_ : pending_[i - 1];
    if (options_.at_line_start && !is_line_end(before)) return 0;
    std::size_t n = 0;
    while (n < pattern_.size() && i + n < pending_.size()) {
      if (!same(pending_[i + n], pattern_[n])) return 0;
      ++n;
    }
    return n;
  }

  void on_match(std::string &out) {
    if (mode_ == Mode::Value) {
      state_ = State::SkipBlanks;
      return;
    }
    out += replacement_;
    if (options_.replace_line) state_ = State::SkipLine;
  }

  void convert_line_ends(const char *data, std::size_t length, std::string &out) {
    for (std::size_t i = 0; i < length; ++i) {
      if (data[i] == '\r') continue;
      if (data[i] == '\n' && options_.unix_to_dos) out += '\r';
      out += data[i];
    }
  }

  Mode mode_;
  const Options &options_;
  std::string pattern_;
  std::string replacement_;
  std::string pending_;
  char previous_ = '\n';  // the start of the file counts as a line start
  State state_ = State::Search;
};

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Filters one file. Returns true when it was processed to its end.
bool process_file(const std::string &path, const Options &options, char *buffer) {
  TextFilter::Mode mode = options.value    ? TextFilter::Mode::Value
                          : options.change ? TextFilter::Mode::Replace
                                           : TextFilter::Mode::LineEnds;
  FileCloser source{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st;
  if (source.fd < 0) {
    std::printf("Error opening %s\n", path.c_str());
    return false;
  }
  if (::fstat(source.fd, &st) != 0) {
    std::printf("Error determining size of source file %s\n", path.c_str());
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    std::printf("Error opening %s\n", path.c_str());
    return false;
  }
  if (st.st_size == 0) {
    std::printf("Source file %s has zero size.\n", path.c_str());
    return false;
  }

  const std::string &target = mode == TextFilter::Mode::Value ? options.values[2] : path;
  ReplacingFile out;
  if (!out.open(target)) {
    std::printf("Error creating %s\n", target.c_str());
    return false;
  }
  const std::string &written = mode == TextFilter::Mode::Value ? target : out.temporary_path();
  std::string text;
  if (mode == TextFilter::Mode::Value) text = "set " + options.values[1] + "=";

  TextFilter filter(mode, options);
  for (;;) {
    ssize_t got = ::read(source.fd, buffer, kChunkSize);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::printf("Error reading from source file %s\n", path.c_str());
      return false;
    }
    filter.feed(buffer, static_cast<std::size_t>(got), got == 0, text);
    if (!out.write(text)) {
      std::printf("Error writing to %s\n", written.c_str());
      return false;
    }
    text.clear();
    if (got == 0) break;
  }
  if (!out.commit()) {
    std::printf("Error writing to %s\n", target.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int process_text_files(const Options &options) {
  if (options.value && (!is_variable_name(options.values[1]))) {
    std::printf("Invalid variable name (%s)\n", options.values[1].c_str());
    return kExitFailure;
  }
  std::unique_ptr<char, decltype(&std::free)> buffer(
      static_cast<char *>(std::malloc(kWorkBufferSize)), &std::free);
  if (!buffer) {
    std::printf("Could not allocate memory!!!\n");
    return 0;
  }
  for (const std::string &pattern : options.rest) {
    glob_t matches{};
    // Backslashes are name bytes here, not escapes; a pattern matching
    // nothing is tried as a name, so its failure is reported.
    int rc = ::glob(pattern.c_str(), GLOB_NOESCAPE | GLOB_NOCHECK, nullptr, &matches);
    if (rc == 0) {
      for (std::size_t i = 0; i < matches.gl_pathc; ++i)
        process_file(matches.gl_pathv[i], options, buffer.get());
    } else {
      std::printf("Error opening %s\n", pattern.c_str());
    }
    ::globfree(&matches);
  }
  return 0;
}

}  // namespace setupcmd
