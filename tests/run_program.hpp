// Runs a program as a child process and collects what it wrote and how it ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 plus the signal that ended the program
};

struct Child {
  std::string path;  // the program file; argv[0] when empty
  std::vector<std::string> argv;
  std::vector<std::string> env;     // the whole environment of the child
  std::optional<std::string> cwd;   // the working folder, when not this process's own
  bool closedStdout = false;        // standard output a pipe whose reader has gone
  bool closedStderr = false;        // standard error a pipe whose reader has gone
  bool openStdin = false;           // standard input an open pipe, as i3blocks gives; or /dev/null
  std::vector<int> blockedSignals;  // signals blocked in the child as it starts
  std::string stdoutFifo;           // standard output on this FIFO instead of captured
  std::vector<int> leakedFds;  // descriptors above 2 that the child inherits, as a careless parent
                               // leaves them
};

// Returns the texts as the null-terminated array of C strings that exec and spawn take; the
// pointers are valid while `texts` is.
std::vector<char*> cStrings(const std::vector<std::string>& texts);

// Starts the program and waits for it to end.
Result runProgram(const Child& child);
