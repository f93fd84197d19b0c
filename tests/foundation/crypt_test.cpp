#include <dirent.h>
#include <fwsdk/Base64.h>
#include <fwsdk/Crypt.h>
#include <fwsdk/URLCrypt.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/fw_test.h"

namespace {

std::vector<uint8_t> from_hex(const std::string &hex) {
  std::vector<uint8_t> bytes;
  for (size_t n = 0; n + 1 < hex.size(); n += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(n, 2), nullptr, 16)));
  return bytes;
}

// ---------------------------------------------------------------- RC4

struct RC4Vector {
  const char *key;
  size_t offset;
  const char *stream;  // 16 keystream bytes at offset
};

// Keystream samples of RFC 6229 for key lengths of 40, 56, 128 and 256 bits.
const RC4Vector kRC4Vectors[] = {
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 1520, "3294f744d8f9790507e70f62e5bbceea"},
    {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
    {"01020304050607", 0, "293f02d47f37c9b633f2af5285feb46b"},
    {"01020304050607", 3056, "adfd3868b8e51485d5e610017e3dd609"},
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 768, "eccbe13de1fcc91c11a0b26c0bc8fa4d"},
    {"0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0,
     "eaa6bd25880bf93d3f5d1e4ca2611d91"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 496,
     "91cb93c787964e10d9527d999c6f936b"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4096,
     "f3e4c0a2e02d1d01f7f0a74618af2b48"},
    {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
    {"833222772a", 3072, "dbc1a7b49d57358cc9fa6d61d73b7cf0"},
};

TEST(RC4, KeystreamMatchesPublishedVectorsWhateverTheSplit) {
  for (const auto &v : kRC4Vectors) {
    SCOPED_TRACE(std::string(v.key) + " @" + std::to_string(v.offset));
    std::vector<uint8_t> key = from_hex(v.key);
    std::vector<uint8_t> expected = from_hex(v.stream);
    size_t total = v.offset + 16;
    std::vector<uint8_t> zeros(total, 0);

    // In one call.
    RC4State whole;
    RC4_SetKey(key.size(), key.data(), &whole);
    EXPECT_EQ(whole.i, 0u);
    EXPECT_EQ(whole.j, 0u);
    std::vector<uint8_t> stream(total);
    RC4_Crypt(total, zeros.data(), &whole, stream.data());
    EXPECT_EQ(std::vector<uint8_t>(stream.begin() + static_cast<long>(v.offset), stream.end()),
              expected);

    // In place, in uneven pieces, with empty calls between them.
    RC4State pieces;
    RC4_SetKey(key.size(), key.data(), &pieces);
    std::vector<uint8_t> data(total, 0);
    size_t done = 0;
    for (size_t piece = 1; done < total; piece = piece * 3 + 1) {
      size_t count = std::min(piece, total - done);
      RC4_Crypt(count, data.data() + done, &pieces, data.data() + done);
      RC4_Crypt(0, nullptr, &pieces, nullptr);
      done += count;
    }
    EXPECT_EQ(data, stream);
    EXPECT_EQ(std::memcmp(&pieces, &whole, sizeof whole), 0);
  }
}

TEST(RC4, CryptingTwiceUnderOneKeyGivesTheInputBack) {
  const char text[] = "a password: 12345";
  const uint8_t key[] = {'K', 'e', 'y'};
  RC4State state;
  RC4_SetKey(sizeof key, key, &state);
  uint8_t scrambled[sizeof text];
  RC4_Crypt(sizeof text, text, &state, scrambled);
  EXPECT_NE(std::memcmp(scrambled, text, sizeof text), 0);
  RC4_SetKey(sizeof key, key, &state);
  RC4_Crypt(sizeof text, scrambled, &state, scrambled);
  EXPECT_STREQ(reinterpret_cast<const char *>(scrambled), text);
}

TEST(RC4, EmptyKeyGivesTheIdentityPermutation) {
  RC4State state;
  RC4_SetKey(0, nullptr, &state);
  for (int n = 0; n < 256; ++n) ASSERT_EQ(state.S[n], n);
}

// ---------------------------------------------------------------- standard key

constexpr size_t kBuffer = FWSDK_STANDARD_KEY_BUFFER;
constexpr char kGuard = 'Z';

std::string config_folder() { return fwtest::sandbox() + "/config"; }

// The key file wherever the company folder puts it: the one standard.key one
// level below the configuration folder ("" when there is none).
std::string find_key_file() {
  std::string found;
  DIR *dir = ::opendir(config_folder().c_str());
  if (dir == nullptr) return found;
  while (dirent *entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string candidate = config_folder() + "/" + entry->d_name + "/standard.key";
    struct stat st;
    if (::lstat(candidate.c_str(), &st) == 0) found = candidate;
  }
  ::closedir(dir);
  return found;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Scrambles text as stored files hold it, from the key read independently:
// Base64 without padding of RC4 under the key.
std::string scramble_with(const std::string &key, const std::string &text) {
  RC4State state;
  RC4_SetKey(key.size(), key.data(), &state);
  std::vector<uint8_t> bytes(text.size());
  RC4_Crypt(text.size(), text.data(), &state, bytes.data());
  std::vector<char> out(text.size() * 2 + 8);
  size_t length = Base64_FromData(bytes.size(), bytes.data(), 0, out.data());
  return std::string(out.data(), length);
}

// A printable or binary text of length bytes without NUL.
std::string text_of(size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(length, '\0');
  for (auto &c : text) c = static_cast<char>(random() % 255 + 1);
  return text;
}

// Runs a scrambler call into a guarded 1,024-byte buffer and checks that no
// byte past it was touched. *out gets the result's bytes (it may hold NULs),
// or the buffer's text on failure.
int call_guarded(int (*call)(const char *, char *), const std::string &in, std::string *out) {
  std::vector<char> buffer(kBuffer + 64, kGuard);
  int result = call(in.c_str(), buffer.data());
  for (size_t n = kBuffer; n < buffer.size(); ++n)
    EXPECT_EQ(buffer[n], kGuard) << "written past the buffer at " << n;
  *out = result >= 0 ? std::string(buffer.data(), static_cast<size_t>(result)) : buffer.data();
  return result;
}

int crypt_guarded(const std::string &text, std::string *out) {
  return call_guarded(StandardKey_Crypt, text, out);
}

int decrypt_guarded(const std::string &scrambled, std::string *out) {
  return call_guarded(StandardKey_Decrypt, scrambled, out);
}

bool only_standard_alphabet(const std::string &text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  return text.find_first_not_of(alphabet) == std::string::npos;
}

TEST(StandardKey, RoundTripsInTheStoredFormat) {
  for (size_t length : {0u, 1u, 2u, 3u, 4u, 100u, 766u, 767u}) {
    SCOPED_TRACE(length);
    std::string text = text_of(length, static_cast<unsigned>(length));
    std::string scrambled;
    int result = crypt_guarded(text, &scrambled);
    ASSERT_EQ(result, static_cast<int>((4 * length + 2) / 3));
    ASSERT_EQ(scrambled.size(), static_cast<size_t>(result));
    EXPECT_TRUE(only_standard_alphabet(scrambled)) << scrambled;
    if (length >= 4) {
      EXPECT_EQ(scrambled.find(text.substr(0, 4)), std::string::npos);
    }

    // The format other readers of the files rely on.
    std::string key = read_file(find_key_file());
    ASSERT_EQ(key.size(), 256u);
    EXPECT_EQ(scrambled, scramble_with(key, text));

    // Equal texts scramble alike; unscrambling gives the text back.
    std::string again;
    EXPECT_EQ(crypt_guarded(text, &again), result);
    EXPECT_EQ(again, scrambled);
    std::string plain;
    EXPECT_EQ(decrypt_guarded(scrambled, &plain), static_cast<int>(length));
    EXPECT_EQ(plain, text);
  }
  EXPECT_EQ(fwtest::take_debug_output(), "");
}

TEST(StandardKey, UnscramblesInPlace) {
  char buffer[kBuffer];
  ASSERT_EQ(StandardKey_Crypt("secret", buffer), 8);
  EXPECT_EQ(StandardKey_Decrypt(buffer, buffer), 6);
  EXPECT_STREQ(buffer, "secret");
}

TEST(StandardKey, ResultsBeyondTheBufferFailWithExceed) {
  // 767 bytes scramble to 1,023 characters and fit with the NUL; 768 do not.
  std::string out;
  EXPECT_EQ(crypt_guarded(text_of(767, 1), &out), 1023);
  EXPECT_EQ(crypt_guarded(text_of(768, 2), &out), -Err_Exceed);
  EXPECT_EQ(out, "");

  // A 1,023-byte text (the SDK's longest) scrambles to 1,364 characters: too
  // many for the buffer, but such a scrambled text still unscrambles into it.
  std::string text = text_of(1023, 3);
  EXPECT_EQ(crypt_guarded(text, &out), -Err_Exceed);
  EXPECT_EQ(out, "");
  std::string key = read_file(find_key_file());
  std::string scrambled = scramble_with(key, text);
  EXPECT_EQ(scrambled.size(), 1364u);
  std::string plain;
  EXPECT_EQ(decrypt_guarded(scrambled, &plain), 1023);
  EXPECT_EQ(plain, text);

  // One plain byte more no longer fits with its NUL.
  EXPECT_EQ(decrypt_guarded(scramble_with(key, text_of(1024, 4)), &plain), -Err_Exceed);
  EXPECT_EQ(plain, "");
  EXPECT_EQ(decrypt_guarded(scrambled + "A", &plain), -Err_Exceed);
  EXPECT_EQ(decrypt_guarded(scrambled + "==", &plain), 1023);
}

TEST(StandardKey, WrongKeyOrBadBase64GivesGarbageNotAnError) {
  std::string plain;
  EXPECT_EQ(decrypt_guarded("!!!!", &plain), 3);
  EXPECT_EQ(decrypt_guarded("YWJj", &plain), 3);
  EXPECT_NE(plain, "abc");
}

struct stat stat_of(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Runs body in a child process; its exit status, 0 for success.
template <typename Body> pid_t start_child(Body body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

int wait_child(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A child's scrambling of text, sent back through a pipe.
std::string scramble_in_child(const std::string &text) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  pid_t pid = start_child([&] {
    ::close(pipe_fds[0]);
    char out[kBuffer];
    int result = StandardKey_Crypt(text.c_str(), out);
    if (result < 0) return 2;
    return ::write(pipe_fds[1], out, static_cast<size_t>(result)) == result ? 0 : 1;
  });
  ::close(pipe_fds[1]);
  std::string got;
  char chunk[256];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0)
    got.append(chunk, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  EXPECT_EQ(wait_child(pid), 0);
  return got;
}

TEST(StandardKeyFile, MadeOnceAtFirstUsePrivateAndReusedByOtherProcesses) {
  EXPECT_EQ(find_key_file(), "");
  char out[kBuffer];
  ASSERT_EQ(StandardKey_Crypt("pass", out), 6);
  std::string first = out;
  std::string path = find_key_file();
  ASSERT_NE(path, "");
  struct stat file = stat_of(path);
  EXPECT_TRUE(S_ISREG(file.st_mode));
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  EXPECT_EQ(file.st_size, 256);
  EXPECT_EQ(file.st_uid, ::geteuid());
  EXPECT_EQ(stat_of(path.substr(0, path.rfind('/'))).st_mode & 07777, 0700u);
  std::string key = read_file(path);

  // Another process finds the same key; nothing is made anew.
  EXPECT_EQ(scramble_in_child("pass"), first);
  ASSERT_EQ(StandardKey_Crypt("pass", out), 6);
  EXPECT_EQ(first, out);
  struct stat later = stat_of(path);
  EXPECT_EQ(later.st_ino, file.st_ino);
  EXPECT_EQ(read_file(path), key);
}

TEST(StandardKeyFile, KeyIsRandomPerUser) {
  char out[kBuffer];
  ASSERT_EQ(StandardKey_Crypt("same text", out), 12);
  std::string first_user = out;
  std::string first_key = read_file(find_key_file());
  // Another user's configuration folder gets a key of its own.
  std::string other = fwtest::sandbox() + "/other-config";
  ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
  std::string saved = std::getenv("XDG_CONFIG_HOME");
  ::setenv("XDG_CONFIG_HOME", other.c_str(), 1);
  ASSERT_EQ(StandardKey_Crypt("same text", out), 12);
  ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  EXPECT_NE(first_user, out);
  EXPECT_NE(first_key, std::string(256, '\0'));
}

TEST(StandardKeyFile, ProcessesRacingAtFirstUseEndWithOneKey) {
  constexpr int kRounds = 5;
  constexpr int kProcesses = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) {
      ASSERT_EQ(::unlink(find_key_file().c_str()), 0);
    }
    // The children block on the pipe until the parent closes it, so their
    // first uses start together.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    std::vector<std::array<int, 2>> pipes(kProcesses);
    for (int n = 0; n < kProcesses; ++n) {
      ASSERT_EQ(::pipe(pipes[n].data()), 0);
      children.push_back(start_child([&, n] {
        ::close(gate[1]);
        ::close(pipes[n][0]);
        char go;
        if (::read(gate[0], &go, 1) != 0) return 3;
        char out[kBuffer];
        int result = StandardKey_Crypt("raced", out);
        if (result < 0) return 2;
        return ::write(pipes[n][1], out, static_cast<size_t>(result)) == result ? 0 : 1;
      }));
      ::close(pipes[n][1]);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    std::vector<std::string> got(kProcesses);
    for (int n = 0; n < kProcesses; ++n) {
      char chunk[256];
      ssize_t count;
      while ((count = ::read(pipes[n][0], chunk, sizeof chunk)) > 0)
        got[n].append(chunk, static_cast<size_t>(count));
      ::close(pipes[n][0]);
    }
    for (pid_t child : children) EXPECT_EQ(wait_child(child), 0);

    char mine[kBuffer];
    ASSERT_EQ(StandardKey_Crypt("raced", mine), 7);
    for (const auto &text : got) EXPECT_EQ(text, mine);

    // Nothing but the key is left in its folder.
    std::string path = find_key_file();
    std::string folder = path.substr(0, path.rfind('/'));
    DIR *dir = ::opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    while (dirent *entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      EXPECT_EQ(name, "standard.key");
      ++entries;
    }
    ::closedir(dir);
    EXPECT_EQ(entries, 1);
  }
}

// A key file that is there but unusable must fail every scrambling call and
// stay exactly as it was.
struct BadKeyFile {
  const char *what;
  void (*make)(const std::string &path);
};

void write_raw(const std::string &path, const std::string &content, mode_t mode) {
  std::ofstream(path, std::ios::binary) << content;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

const BadKeyFile kBadKeyFiles[] = {
    {"empty", [](const std::string &p) { write_raw(p, "", 0600); }},
    {"one byte short", [](const std::string &p) { write_raw(p, std::string(255, 'k'), 0600); }},
    {"one byte long", [](const std::string &p) { write_raw(p, std::string(257, 'k'), 0600); }},
    {"readable by others", [](const std::string &p) { write_raw(p, std::string(256, 'k'), 0604); }},
    {"readable by the group",
     [](const std::string &p) { write_raw(p, std::string(256, 'k'), 0640); }},
    {"another owner",
     [](const std::string &p) {
       write_raw(p, std::string(256, 'k'), 0600);
       if (::geteuid() == 0) {
         ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
       } else {
         // Without the right to give it away, a file that cannot be read.
         ASSERT_EQ(::chmod(p.c_str(), 0000), 0);
       }
     }},
    {"a folder", [](const std::string &p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }},
    {"a symbolic link",
     [](const std::string &p) {
       write_raw(p + ".real", std::string(256, 'k'), 0600);
       ASSERT_EQ(::symlink((p + ".real").c_str(), p.c_str()), 0);
     }},
};

TEST(StandardKeyFile, UnusableKeyFileIsAnErrorAndIsLeftAlone) {
  char out[kBuffer];
  ASSERT_EQ(StandardKey_Crypt("x", out), 2);  // makes the folder and a key
  std::string path = find_key_file();
  for (const auto &bad : kBadKeyFiles) {
    SCOPED_TRACE(bad.what);
    ASSERT_EQ(std::system(("rm -rf '" + path + "' '" + path + ".real'").c_str()), 0);
    bad.make(path);
    struct stat before = stat_of(path);
    std::string content = S_ISREG(before.st_mode) ? read_file(path) : "";
    fwtest::take_debug_output();

    std::strcpy(out, "stale");
    EXPECT_LT(StandardKey_Crypt("password", out), 0);
    EXPECT_STREQ(out, "");
    std::strcpy(out, "stale");
    EXPECT_LT(StandardKey_Decrypt("cGFzcw", out), 0);
    EXPECT_STREQ(out, "");
    std::strcpy(out, "ftp://u:p@h/");
    EXPECT_LT(URL_Crypt(out, out), 0);
    EXPECT_STREQ(out, "");

    std::string report = fwtest::take_debug_output();
    EXPECT_NE(report.find("#### Error: standard key file \"" + path + "\""), std::string::npos)
        << report;
    EXPECT_EQ(report.find("kkkk"), std::string::npos) << "key bytes in the report";

    struct stat after = stat_of(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    if (S_ISREG(before.st_mode)) {
      EXPECT_EQ(read_file(path), content);
    }
  }
}

// ---------------------------------------------------------------- URLs

TEST(URLCrypt, TellsScrambledTailsApart) {
  const struct {
    const char *url;
    int scrambled;
  } cases[] = {
      {"ftp://$YWJj", 1},
      {"ftp://user:pw@host/", 0},
      {"$YWJj", 1},
      {"plain text", 0},
      {"", 0},
      {"ftp://", 0},
      {"a://b://$c", 0},
      {"$a://b", 0},
      {"a://$b://c", 1},
      {"ftp:/$x", 0},
      {"x$://y", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(URL_IsCrypt(c.url), c.scrambled) << c.url;
}

TEST(URLCrypt, TogglingTwiceGivesTheURLBack) {
  const char *urls[] = {
      "ftp://user:secret@ftp.example.com:21/pub/file.zip",
      "http://host/",
      "ftp://",
      "a://b://c",
      "no scheme at all",
      "",
      "file:///C|/x",
  };
  for (const char *url : urls) {
    SCOPED_TRACE(url);
    std::string text = url;
    size_t kept = text.find("://") == std::string::npos ? 0 : text.find("://") + 3;
    char once[kBuffer];
    int length = URL_Crypt(url, once);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::strlen(once), kept + static_cast<size_t>(length));
    EXPECT_EQ(std::string(once, kept), text.substr(0, kept));
    EXPECT_EQ(once[kept], '$');
    EXPECT_EQ(URL_IsCrypt(once), 1);
    EXPECT_TRUE(only_standard_alphabet(once + kept + 1));
    if (text.size() > kept + 4) {
      EXPECT_EQ(std::strstr(once, url + kept), nullptr);
    }

    // In place, as callers holding one buffer do.
    char twice[kBuffer];
    std::strcpy(twice, once);
    EXPECT_EQ(URL_Crypt(twice, twice), static_cast<int>(text.size() - kept));
    EXPECT_STREQ(twice, url);
  }
  char out[kBuffer];
  URL_Crypt("ftp://u:p@h/", out);
  EXPECT_EQ(std::strncmp(out, "ftp://$", 7), 0);
}

TEST(URLCrypt, ResultsBeyondTheBufferFailWithExceed) {
  std::vector<char> out(kBuffer + 64, kGuard);
  // "ftp://" + '$' + 1,016 scrambled characters (762 bytes) + NUL = 1,024.
  std::string fits = "ftp://" + std::string(762, 'p');
  EXPECT_EQ(URL_Crypt(fits.c_str(), out.data()), 1 + 1016);
  std::string back(kBuffer, '\0');
  EXPECT_EQ(URL_Crypt(out.data(), back.data()), 762);
  EXPECT_STREQ(back.c_str(), fits.c_str());

  std::string too_long = "ftp://" + std::string(763, 'p');
  EXPECT_EQ(URL_Crypt(too_long.c_str(), out.data()), -Err_Exceed);
  EXPECT_STREQ(out.data(), "");
  std::string long_scheme = std::string(1100, 's') + "://x";
  EXPECT_EQ(URL_Crypt(long_scheme.c_str(), out.data()), -Err_Exceed);
  std::string long_tail = "ftp://$" + std::string(1400, 'A');
  EXPECT_EQ(URL_Crypt(long_tail.c_str(), out.data()), -Err_Exceed);
  for (size_t n = kBuffer; n < out.size(); ++n) ASSERT_EQ(out[n], kGuard) << n;
}

}  // namespace
