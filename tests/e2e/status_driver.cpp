// A small status driver for the bars, for the end-to-end test only, where the machine's i3blocks
// is older than 1.5: runs each block of an i3blocks configuration once, with each key of its
// section and BLOCK_NAME in its environment, as 1.5 runs it; hands its line to the bar as it
// stands, but for the markup member that the section's markup=pango asks for, as 1.5 does; and on
// a click runs the block again with BLOCK_BUTTON set. It reads each click whole.
// Usage: status_driver CONFIG
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
  std::string command;
  bool pango = false;
  std::string line;  // the block's latest line, as i3bar gets it
};

std::vector<Section> readConfig(const char* file) {
  std::vector<Section> sections;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}, "", false, ""});
      continue;
    }
    const std::size_t equals = line.find('=');
    if (sections.empty() || equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    sections.back().keys.emplace_back(key, value);
    if (key == "command") sections.back().command = value;
    if (key == "markup") sections.back().pango = value == "pango";
  }
  return sections;
}

// Runs the section's command through the shell, as i3blocks does, and keeps its first line.
void runBlock(Section& section, const std::string& button) {
  setenv("BLOCK_NAME", section.name.c_str(), 1);
  setenv("name", section.name.c_str(), 1);
  for (const auto& [key, value] : section.keys) setenv(key.c_str(), value.c_str(), 1);
  if (button.empty()) {
    unsetenv("BLOCK_BUTTON");
  } else {
    setenv("BLOCK_BUTTON", button.c_str(), 1);
  }
  FILE* output = popen(section.command.c_str(), "r");
  if (output == nullptr) return;
  std::string line;
  for (int c; (c = std::fgetc(output)) != EOF && c != '\n';) line += static_cast<char>(c);
  pclose(output);
  if (section.pango && !line.empty() && line.back() == '}') {
    line.insert(line.size() - 1, R"(,"markup":"pango")");
  }
  section.line = line;
}

void emit(const std::vector<Section>& sections) {
  std::string status = "[";
  for (const auto& section : sections) {
    if (section.line.empty()) continue;
    if (status.size() > 1) status += ',';
    status += section.line;
  }
  status += "],\n";
  std::fputs(status.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 2) {
    std::fputs("usage: status_driver CONFIG\n", stderr);
    return 2;
  }
  std::vector<Section> sections = readConfig(argv[1]);
  std::fputs("{\"version\":1,\"click_events\":true}\n[\n", stdout);
  for (auto& section : sections) runBlock(section, "");
  emit(sections);

  // Click events: "[" on a line of its own, then one object per line, each but the first
  // after a comma.
  for (std::string event; std::getline(std::cin, event);) {
    const std::size_t start = event.find('{');
    if (start == std::string::npos) continue;
    const auto click = nlohmann::json::parse(event.substr(start), nullptr, false);
    if (click.is_discarded() || !click.contains("name") || !click.contains("button")) continue;
    for (auto& section : sections) {
      if (section.name == click["name"].get<std::string>()) {
        runBlock(section, std::to_string(click["button"].get<int>()));
      }
    }
    emit(sections);
  }
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "status_driver: %s\n", error.what());
  return 1;
}
