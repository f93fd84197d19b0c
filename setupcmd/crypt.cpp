// -crypt and -randnum.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

// The traditional DES-based crypt is deprecated in OpenSSL 3, but it is the
// value this command is defined to print.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include "commands.h"

namespace setupcmd {

namespace {

constexpr char kSaltAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890./";
static_assert(sizeof kSaltAlphabet - 1 == 64);

}  // namespace

int print_crypt(const Options &options) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::string salt = options.values[1];
  if (salt.empty()) {
    salt += kSaltAlphabet[std::rand() % 64];
    salt += kSaltAlphabet[std::rand() % 64];
  }
  char result[14] = {};
  if (DES_fcrypt(options.values[0].c_str(), salt.c_str(), result) == nullptr) {
    std::printf("Invalid salt (%s)\n", salt.c_str());
    return kExitFailure;
  }
  std::printf("%s\n", result);
  return 0;
}

int print_random_number(const Options &) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::printf("%d\n", std::rand());
  return 0;
}

}  // namespace setupcmd
