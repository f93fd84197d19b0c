// Plays the browser's side of the message link in the tests: connects to a
// service socket with the toolkit's IPC client, sends one request or poke
// and prints the answer.
//
//   dde_test_client SOCKET TOPIC request ITEM   -> "answer <hex bytes>", exit 0
//   dde_test_client SOCKET TOPIC poke ITEM      -> "acknowledged", exit 0
//
// Exit 1 when no conversation was made, 2 when the call was refused.
#include <wx/init.h>
#include <wx/sckipc.h>
#include <wx/socket.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s SOCKET TOPIC request|poke ITEM\n", argv[0]);
    return 64;
  }
  wxInitializer toolkit;
  if (!toolkit.IsOk()) return 70;
  wxSocketBase::Initialize();
  wxTCPClient client;
  wxConnectionBase *connection =
      client.MakeConnection("localhost", wxString::FromUTF8(argv[1]), wxString::FromUTF8(argv[2]));
  if (connection == nullptr) {
    std::printf("no conversation\n");
    return 1;
  }
  int code = 2;
  const std::string kind = argv[3];
  const wxString item = wxString::FromUTF8(argv[4]);
  if (kind == "request") {
    size_t size = 0;
    const void *data = connection->Request(item, &size, wxIPC_PRIVATE);
    if (data != nullptr) {
      std::printf("answer");
      for (size_t i = 0; i < size; ++i)
        std::printf(" %02x", static_cast<const unsigned char *>(data)[i]);
      std::printf("\n");
      code = 0;
    } else {
      std::printf("refused\n");
    }
  } else if (connection->Poke(item, argv[4], std::strlen(argv[4]) + 1, wxIPC_PRIVATE)) {
    // The poke carries the item text with its NUL as data: the toolkit's
    // IPC classes take no empty data.
    std::printf("acknowledged\n");
    code = 0;
  } else {
    std::printf("refused\n");
  }
  connection->Disconnect();
  delete connection;
  return code;
}
