#include "keyport/key_port_selector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminal_keyboard.h"

namespace {

// A backend that works or not, pushing one change, and notes what was asked of it.
class FakeBackend : public KeyPortBackend {
 public:
  FakeBackend(const char* name, bool works, std::vector<std::string>& log)
      : name_(name), works_(works), log_(log) {}
  const char* Name() const override { return name_; }
  bool Start(PortTimeline& timeline) override {
    log_.push_back(std::string("start ") + name_);
    if (works_) timeline.Push(1000, 57);
    return works_;
  }
  void Stop() override { log_.push_back(std::string("stop ") + name_); }

 private:
  const char* name_;
  bool works_;
  std::vector<std::string>& log_;
};

}  // namespace

TEST(KeyPortSelector, TakesTheFirstBackendThatWorksAtEachRecording) {
  std::vector<std::string> log;
  std::vector<std::unique_ptr<KeyPortBackend>> backends;
  backends.push_back(std::make_unique<FakeBackend>("device", false, log));
  backends.push_back(std::make_unique<FakeBackend>("protocol", true, log));
  backends.push_back(std::make_unique<FakeBackend>("fallback", true, log));
  TerminalKeyboard keyboard(nullptr);
  KeyPortSelector port(keyboard, std::move(backends));

  port.Start();
  EXPECT_EQ(port.NextChange(999), std::nullopt);  // not yet at that time
  std::optional<PortChange> change = port.NextChange(1000);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->at_ns, 1000);
  EXPECT_EQ(change->byte, 57);
  EXPECT_EQ(port.NextChange(INT64_MAX), std::nullopt);
  EXPECT_STREQ(port.ActiveName(), "protocol");
  port.EmptyBuffer();
  port.Stop();
  port.Stop();  // a second stop changes nothing
  port.Start();
  EXPECT_EQ(log, (std::vector<std::string>{"start device", "start protocol", "stop protocol",
                                           "start device", "start protocol"}));
  // A new recording's time line holds nothing of the last one's.
  change = port.NextChange(INT64_MAX);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->byte, 57);
  EXPECT_EQ(port.NextChange(INT64_MAX), std::nullopt);
  port.Stop();
}
