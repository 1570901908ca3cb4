// The built program where memory runs out (tests/scarce_memory.cpp preloaded): a line that cannot
// be had fails the run with a message and writes nothing, and a click that cannot be had is lost
// while the block is still drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "shell_line.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

class OutOfMemory : public testing::Test {
 protected:
  void SetUp() override {
    if (!APP_CAN_PRELOAD)
      GTEST_SKIP() << "a preloaded library cannot reach this build of the program";
  }
  const TempFolder folder;
};

// Runs the program with no allocation of more than 64 KiB, and a stand-in tmux on PATH.
Result runScarce(const TempFolder& folder, const std::vector<std::string>& args) {
  fs::create_directories(folder.path / "bin");
  fs::copy_file(FAKE_TMUX_PATH, folder.path / "bin/tmux", fs::copy_options::overwrite_existing);
  Child child;
  child.argv = {APP_PATH};
  child.argv.insert(child.argv.end(), args.begin(), args.end());
  child.env = {std::string("LD_PRELOAD=") + SCARCE_MEMORY_PATH, "APP_MEMORY_LIMIT=65536",
               "BLOCK_BUTTON=1", "PATH=" + (folder.path / "bin").string(),
               "FAKE_TMUX_LOG=" + (folder.path / "log").string()};
  return runProgram(child);
}

// A label too long for the line's first allocation, and one whose line outgrows it: each byte
// 0xFF is written as the six bytes of \ufffd, so that the line grows past the limit after its
// first allocation succeeded.
TEST_F(OutOfMemory, ALineThatCannotBeHadIsNotWritten) {
  for (const std::string& label : {std::string(100000, 'x'), std::string(20000, '\xff')}) {
    const Result run = runScarce(folder, {"-name", label});
    EXPECT_TRUE(run.out.empty()) << "a label of " << label.size() << " bytes wrote "
                                 << run.out.size() << " bytes";
    EXPECT_EQ(run.err, APP_PATH ": out of memory\n") << "a label of " << label.size() << " bytes";
    EXPECT_EQ(run.status, 1) << "a label of " << label.size() << " bytes";
  }
}

// An option error whose message cannot be had says that memory ran out, not half of the message.
TEST_F(OutOfMemory, AnErrorThatCannotBeHadSaysSo) {
  const Result run = runScarce(folder, {"-" + std::string(100000, 'x')});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, APP_PATH ": out of memory\n");
  EXPECT_EQ(run.status, 2);
}

TEST_F(OutOfMemory, AClickThatCannotBeHadIsLostAndTheBlockDrawn) {
  const Result run = runScarce(folder, {"-name", "shell", "-cmd", std::string(100000, 'x')});
  EXPECT_EQ(run.out, kShellLine);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(fs::exists(folder.path / "log")) << "tmux was started";
}

// The same run with memory to spare starts tmux: the limit, not the command, lost the click.
TEST_F(OutOfMemory, TheSameClickWithMemoryStartsTmux) {
  const Result run = runScarce(folder, {"-name", "shell", "-cmd", "htop"});
  EXPECT_EQ(run.out, kShellLine);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::exists(folder.path / "log")) << "tmux was not started";
}

}  // namespace
