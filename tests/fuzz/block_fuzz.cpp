// Fuzzes the block line: for any record and name, the line is JSON with the six members in
// order, and each text reads back as given (invalid UTF-8 as U+FFFD, "&" as "et"); and the line
// for i3blocks 1.4, through a model of 1.4, reaches the bar as JSON of what the bar must draw.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "i3blocks14.hpp"
#include "json_reference.hpp"
#include "rendering/block.hpp"
#include "rendering/raw_block.hpp"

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
  const strings::String raw = rendering::RawBlock(name, block);
  for (const auto& [what, mismatch] :
       {std::pair{&line, lineMismatch(line, name, block)},
        std::pair{&raw,
                  i3blocks14::handedOnMismatch(std::string(raw.view()) + "\n", name, block)}}) {
    if (!mismatch.empty()) {
      std::fprintf(stderr, "%s\nline: %s\n", mismatch.c_str(), what->c_str());
      std::abort();
    }
  }
  return 0;
}
