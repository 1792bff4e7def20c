// Fuzz target: the version resource of an executable or DLL.
//
// The bytes are a PE file. The reader must never read outside them; the
// version block it finds must lie inside them; the text it gives is
// normalized (no "," left, no blank at either end), and reading the block
// it found gives the same text as reading the whole image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "support/version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const std::span<const std::uint8_t> block = hs::support::find_version_resource(file);
  if (!block.empty() && (block.data() < data || block.data() + block.size() > data + size)) std::abort();
  const std::u16string version = hs::support::pe_file_version(file);
  if (version != hs::support::version_block_file_version(block)) std::abort();
  if (!version.empty() && (version.front() == u' ' || version.back() == u' ')) std::abort();
  if (version.find(u',') != std::u16string::npos) std::abort();
  // The same bytes read as a version block, as the Windows backend reads
  // the block the version API hands over: any text or none, inside them.
  (void)hs::support::version_block_file_version(file);
  return 0;
}
