// A click with the real tmux: the command runs on in a detached session after the block has ended.
#include <gtest/gtest.h>

#include <string>

#include "peers.hpp"
#include "run_program.hpp"
#include "temp_folder.hpp"

namespace {

// Runs tmux against a server of this test's own, never the user's, with a shell and a home of
// its own, so that nothing of the account's configuration reaches the result.
class RealTmux : public testing::Test {
 protected:
  TempFolder folder;
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                  "TMUX_TMPDIR=" + folder.path.string(),
                                  "HOME=" + folder.path.string(), "SHELL=/bin/sh"};

  void SetUp() override { REQUIRE_PEERS({"/usr/bin/tmux", "tmux"}); }

  Result tmux(std::vector<std::string> args) {
    Child child;
    child.path = "/usr/bin/tmux";
    child.argv = {"tmux"};
    child.argv.insert(child.argv.end(), args.begin(), args.end());
    child.env = env;
    return runProgram(child);
  }

  void TearDown() override {
    if (!IsSkipped()) tmux({"kill-server"});
  }
};

TEST_F(RealTmux, ClickLeavesTheCommandRunningInADetachedSession) {
  Child click;
  click.argv = {APP_PATH, "-name", "shell", "-cmd", "sleep 30"};
  click.env = env;
  click.env.emplace_back("BLOCK_BUTTON=1");
  const Result result = runProgram(click);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("> shell <"), std::string::npos) << result.out;

  const Result panes =
      tmux({"list-panes", "-a", "-F", "#{session_attached} #{pane_start_command} #{pane_dead}"});
  EXPECT_EQ(panes.status, 0) << panes.err;
  EXPECT_EQ(panes.out, "0 \"sleep 30\" 0\n");
}

}  // namespace
