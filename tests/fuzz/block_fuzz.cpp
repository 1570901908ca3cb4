// Fuzzes the block line: for any record and name, the line is JSON with the six members in
// order, and each text reads back as given (invalid UTF-8 as U+FFFD, "&" as "et").
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "json_reference.hpp"
#include "rendering/block.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  rendering::BlockOptions block;
  block.Urgent = input.ConsumeBool();
  block.Separator = input.ConsumeBool();
  block.SeparatorBlockWidth = input.ConsumeIntegral<std::int64_t>();
  const std::string name = input.ConsumeRandomLengthString();
  block.Align = input.ConsumeRandomLengthString();
  block.Name = input.ConsumeRandomLengthString();
  block.FullText = input.ConsumeRemainingBytesAsString();

  const strings::String line = rendering::Block(name, block);
  const std::string mismatch = lineMismatch(line, name, block);
  if (!mismatch.empty()) {
    std::fprintf(stderr, "%s\nline: %s\n", mismatch.c_str(), line.c_str());
    std::abort();
  }
  return 0;
}
