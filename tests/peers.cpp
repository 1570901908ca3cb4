// Finds the outside programs that tests need, and says how to install the missing ones.
#include "peers.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

std::string missingPeers(std::initializer_list<Peer> peers) {
  std::string files;
  std::string packages;
  for (const Peer& peer : peers) {
    struct stat info {};
    // stat follows links, so a link to a regular file counts as present, while a folder or a
    // failed stat counts as missing.
    if (stat(peer.file, &info) == 0 && S_ISREG(info.st_mode)) continue;
    files.append(files.empty() ? "" : ", ").append(peer.file);
    const std::string word = std::string(" ") + peer.package;
    // The spaces on both sides compare whole words: after " mount" a second peer from mount adds
    // nothing, but " mount-extra" would not hide " mount ".
    if ((packages + " ").find(word + " ") == std::string::npos) packages += word;
  }
  return files.empty() ? files : "missing: " + files + " (apt-get install" + packages + ")";
}

bool peersRequired() {
  return std::ranges::any_of(std::initializer_list<const char*>{"CI", "APP_REQUIRE_PEERS"},
                             [](const char* name) {
                               const char* value = std::getenv(name);
                               // A variable set to an empty text counts as unset.
                               return value != nullptr && *value != '\0';
                             });
}
