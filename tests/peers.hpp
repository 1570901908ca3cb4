// The outside programs that some tests run: a missing one is named with the package to install,
// and skips its tests, except in CI and under tests/run-all, where every test must run.
#pragma once

#include <initializer_list>
#include <string>

struct Peer {
  const char* file;     // a file the package installs, such as /usr/bin/i3
  const char* package;  // the Debian package that installs it
};

// Returns "missing: <files> (apt-get install <packages>)", or empty when every file is there.
std::string missingPeers(std::initializer_list<Peer> peers);

// Returns whether a missing peer fails its tests: with CI or APP_REQUIRE_PEERS set.
bool peersRequired();

// Skips the test, or fails it where peers are required, when any of the peers is missing.
#define REQUIRE_PEERS(...)                                                         \
  if (const std::string missing = missingPeers({__VA_ARGS__}); !missing.empty()) { \
    if (peersRequired()) FAIL() << missing;                                        \
    GTEST_SKIP() << missing;                                                       \
  }
