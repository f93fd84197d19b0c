// A started agent system with the built-in "QRTx" class, as the transfer
// engine starts it, over a started file layer (listings need its folders).
#pragma once

#include <fwsdk/Agent.h>
#include <fwsdk/File.h>
#include <gtest/gtest.h>

#include <string>

#include "common/fw_test.h"
#include "engine/agents/agent_internal.h"

class AgentSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cache = fwtest::sandbox() + "/cache";
    ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, ("/C|" + cache).c_str()));
    ASSERT_EQ(Err_None, AgentSystem_Init());
    ASSERT_EQ(Err_None, fwsdk::qrtx_register());
  }
  void TearDown() override {
    AgentSystem_Exit();
    File_ExitSystem();
  }
};
