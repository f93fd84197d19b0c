// Registry seeds of the browser tests: Internet Explorer and Navigator as
// their installers leave them, and stand-ins for the browsers' automation
// objects and message link that record what the drivers send.
#pragma once

#include <fwsdk/Registry.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "browser/browser_drivers.h"
#include "browser/dde_link.h"
#include "common/fw_test.h"

namespace browser_seed {

inline void set(const std::string &key, const std::string &name, const std::string &text) {
  ASSERT_EQ(WinOSRegistry_SetStringEntry(key.c_str(), name.c_str(), text.c_str()), 0) << key;
}

// A program file in the sandbox and an open command naming it.
inline std::string program_command(const std::string &name) {
  std::string path = fwtest::write_sandbox_file(name, "#!/bin/sh\n");
  return "\"" + path + "\" -nohome \"%1\"";
}

inline void internet_explorer(bool program_present = true) {
  set("HKEY_CLASSES_ROOT\\InternetExplorer.Application\\CLSID", "", fwc::kIeClsid);
  set(std::string("HKEY_CLASSES_ROOT\\CLSID\\") + fwc::kIeClsid, "", "Internet Explorer");
  set("HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command", "",
      program_present ? program_command("iexplore") : "\"/nowhere/iexplore\" -nohome");
}

inline constexpr const char *kNavigatorClsid = "{61D8DE20-CA9A-11CE-9EA5-0080C82BE3B6}";

inline void navigator() {
  set("HKEY_CLASSES_ROOT\\Netscape.Network.1\\CLSID", "", kNavigatorClsid);
  set(std::string("HKEY_CLASSES_ROOT\\CLSID\\") + kNavigatorClsid, "", "Netscape Network");
  set("HKEY_CLASSES_ROOT\\NetscapeMarkup\\shell\\open\\command", "", program_command("netscape"));
}

// .htm opens with the class, whose CLSID is given.
inline void html_handler(const std::string &cls, const std::string &clsid) {
  set("HKEY_CLASSES_ROOT\\.htm", "", cls);
  set("HKEY_CLASSES_ROOT\\" + cls + "\\CLSID", "", clsid);
}

// Navigator's automation objects: the registry object stores the handler
// as Navigator does, under its Automation Protocols key.
class FakeNavigatorAutomation : public fwc::NavigatorAutomation {
 public:
  bool NetworkObjectAnswers() override { return true; }
  bool RegisterProtocol(const std::string &scheme, const std::string &prog_id) override {
    return WinOSRegistry_SetStringEntry(fwc::kNavigatorAutomationProtocolsKey, scheme.c_str(),
                                        prog_id.c_str()) == 0;
  }
};

// Navigator's side of the message link: records each call, answers
// WWW_Version with the version set and every other request with 1.
class RecordingTransport : public fwc::DdeTransport {
 public:
  struct Call {
    std::string service, topic, item;
  };
  std::vector<Call> calls;
  uint32_t version = 0x00010001;
  bool Request(const std::string &service, const std::string &topic, const std::string &item,
               std::string *answer) override {
    calls.push_back({service, topic, item});
    *answer = fwc::DdeBinaryDW(topic == "WWW_Version" ? version : 1);
    return true;
  }
  bool Poke(const std::string &service, const std::string &topic, const std::string &item,
            const std::string &) override {
    calls.push_back({service, topic, item});
    return true;
  }
};

// Installs the stand-ins for one test and takes them away after it.
struct Stand_ins {
  std::vector<std::string> opened;
  RecordingTransport transport;
  explicit Stand_ins(bool navigator_automation) {
    fwc::BrowserServices services;
    services.open_page = [this](const std::string &url) {
      opened.push_back(url);
      return true;
    };
    if (navigator_automation)
      services.make_navigator_automation = [] {
        return std::make_unique<FakeNavigatorAutomation>();
      };
    fwc::SetBrowserServices(std::move(services));
    fwc::SetDdeTransport(&transport);
  }
  ~Stand_ins() {
    fwc::SetBrowserServices({});
    fwc::SetDdeTransport(nullptr);
  }
};

}  // namespace browser_seed
