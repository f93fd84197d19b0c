// The rate a transfer client reports against nginx on 127.0.0.1 that
// throttles its answers (limit_rate): before the data has moved no rate is
// reported, though the rate the server is remembered by still estimates the
// time left; the first rate reported is measured over the data transfer
// itself, so it never exceeds what the throttle let through in that time.
#include <fwsdk/QRTClient.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/client/client_fixture.h"
#include "engine/client/interop/transfer_peers.h"
#include "peers/real_peers.h"

namespace {

using fwengine_peers::kMiB;
using fwengine_peers::random_content;

// The bytes a second of /slow/; /medium/ is fast enough to be remembered
// as a fast server, yet slow enough for its transfer to measure a rate.
constexpr double kSlowRate = 64 * 1024;

// What the client reported, in the order it did.
struct Report {
  enum Kind { kProgress, kRate, kSeconds } kind;
  double value;
};

struct Reports {
  std::vector<Report> list;
  bool transferring = false;  // the data transfer is being started
  static Reports &of(void *x) { return *static_cast<Reports *>(x); }
  static const QRTClientMethods *methods() {
    static const QRTClientMethods table = {
        [](void *x, const char *text) {
          if (std::string(text) == "Initiating transfer...") of(x).transferring = true;
        },
        [](void *x, uint64_t done, uint64_t) {
          if (of(x).transferring)
            of(x).list.push_back({Report::kProgress, static_cast<double>(done)});
        },
        nullptr,
        [](void *x, int32_t s) {
          if (of(x).transferring) of(x).list.push_back({Report::kSeconds, static_cast<double>(s)});
        },
        [](void *x, float t) {
          if (of(x).transferring) of(x).list.push_back({Report::kRate, t});
        },
        nullptr,
        nullptr,
    };
    return &table;
  }
};

class TransferRate : public fwclienttest::LoggedClientTest {};

TEST_F(TransferRate, TheFirstRateIsMeasuredOverTheDataTransfer) {
  fwpeers::NginxOptions options;
  options.extra_server_config =
      "location /medium/ { limit_rate 2m; } location /slow/ { limit_rate 64k; }";
  auto server = fwpeers::start_nginx(options);
  const std::string base = "http://127.0.0.1:" + std::to_string(server->port());
  server->write_file("root/medium/first.bin", random_content().substr(0, 6 * kMiB));
  server->write_file("root/slow/second.bin", random_content().substr(0, kMiB));

  // A first download makes the server known by the rate it measured
  // (about 2 MiB a second).
  QRTClient *first =
      Download((base + "/medium/first.bin").c_str(), Sdk(downloads_ + "/first.bin").c_str());
  ASSERT_NE(nullptr, first);
  ASSERT_EQ(QRTClientIdleResult_Complete, Run(first)) << Messages();

  // The second download from the server is throttled far below that: its
  // rates must come from its own bytes.
  Reports reports;
  QRTClient *c = nullptr;
  ASSERT_EQ(Err_None, QRTClient_NewDownload((base + "/slow/second.bin").c_str(),
                                            Sdk(downloads_ + "/second.bin").c_str(), &reports,
                                            Reports::methods(), 0, &c));
  Keep(c);
  // Steps until two rates were reported for more than the throttle's
  // start-up allowance (nginx sends up to a second's worth at once, counted
  // in whole seconds: at most two seconds' worth before its pace holds).
  const double allowance = 2 * kSlowRate;
  double done = 0;
  int rates_checked = 0;
  size_t seen = 0;
  auto look = [&] {
    for (; seen < reports.list.size(); ++seen) {
      const Report &r = reports.list[seen];
      if (r.kind == Report::kProgress) done = r.value;
      if (r.kind == Report::kRate && r.value > 0 && done > allowance) ++rates_checked;
    }
    return rates_checked >= 2;
  };
  int result = Run(c, look);
  ASSERT_TRUE(result == QRTClientIdleResult_Nothing || result == QRTClientIdleResult_Changed ||
              result == QRTClientIdleResult_Complete)
      << result;
  ASSERT_GE(rates_checked, 1) << "no rate was reported";

  // Before any byte arrived no rate is reported: the remembered one only
  // estimated the time left.
  done = 0;
  bool estimated_before_data = false;
  for (const Report &r : reports.list) {
    if (r.kind == Report::kProgress) done = r.value;
    if (done > 0) break;
    if (r.kind == Report::kRate) {
      EXPECT_LE(r.value, 0.0) << "a rate before any data";
    }
    if (r.kind == Report::kSeconds && r.value >= 0) estimated_before_data = true;
  }
  EXPECT_TRUE(estimated_before_data) << "the remembered rate gave no estimate";

  // A rate over the time T since the request, of the B bytes that arrived
  // in it: the throttle let no more than rate x (T + 2 s) through, so the
  // rate is at most rate x B / (B - allowance) (and a little more for the
  // clocks' milliseconds and the answer's header).
  done = 0;
  for (const Report &r : reports.list) {
    if (r.kind == Report::kProgress) done = r.value;
    if (r.kind != Report::kRate || r.value <= 0 || done <= allowance) continue;
    EXPECT_LE(r.value, 1.05 * kSlowRate * done / (done - allowance))
        << "a rate of " << r.value << " after " << done << " bytes";
  }
}

}  // namespace
