#include "platform/desktop.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// DWMWA_CLOAKED's flags with the desktop manager's answer (none where it could not be asked).
TEST(ClassifyCloaking, OnlyTheShellsCloakOfAnotherDesktopIsAWindowTheUserCanReach) {
  const struct {
    std::uint32_t flags;
    std::optional<bool> onCurrentDesktop;
    Cloaking expected;
  } cases[] = {
      {0, std::nullopt, Cloaking::kNone},
      {0, false, Cloaking::kNone},
      {1, std::nullopt, Cloaking::kHidden},  // by its app: a suspended Store app's frame
      {1, false, Cloaking::kHidden},
      {1 | 2, false, Cloaking::kHidden},
      {2, false, Cloaking::kOtherDesktop},
      {2, true, Cloaking::kHidden},          // the shell's, here: a shell window
      {2, std::nullopt, Cloaking::kHidden},  // no desktop manager to say otherwise
      {4, false, Cloaking::kOtherDesktop},   // inherited from an owner on another desktop
      {2 | 4, true, Cloaking::kHidden},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassifyCloaking(c.flags, c.onCurrentDesktop), c.expected)
        << "flags " << c.flags << ", on current " << c.onCurrentDesktop.value_or(-1);
}

TEST(IsFrameHostProgram, NamesTheFrameHostByItsFileNameInAnyCase) {
  EXPECT_TRUE(IsFrameHostProgram(u"C:\\Windows\\System32\\ApplicationFrameHost.exe"));
  EXPECT_TRUE(IsFrameHostProgram(u"c:/windows/system32/APPLICATIONFRAMEHOST.EXE"));
  EXPECT_TRUE(IsFrameHostProgram(u"ApplicationFrameHost.exe"));
  EXPECT_FALSE(IsFrameHostProgram(u"C:\\Tools\\MyApplicationFrameHost.exe"));
  EXPECT_FALSE(IsFrameHostProgram(u"C:\\ApplicationFrameHost.exe\\calc.exe"));
  EXPECT_FALSE(IsFrameHostProgram(u"C:\\Windows\\System32\\ApplicationFrameHost.ex"));
  EXPECT_FALSE(IsFrameHostProgram(u""));
}

}  // namespace
}  // namespace velmora
