#include "base/pagealigned.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace rxsplit {
namespace {

bool onAPage(const char* p) { return reinterpret_cast<std::uintptr_t>(p) % 4096 == 0; }

TEST(PageAlignedBytes, EveryBufferBeginsOnAPageAndKeepsItsBytes) {
  std::vector<PageAlignedBytes> buffers;
  for (std::size_t size : {1, 15, 4096, 65536, 65537}) {
    SCOPED_TRACE(size);
    PageAlignedBytes bytes(size);
    EXPECT_TRUE(onAPage(bytes.data()));
    std::iota(bytes.begin(), bytes.end(), '\0');
    bytes.resize(size * 3);  // moved to a larger buffer, on a page too
    EXPECT_TRUE(onAPage(bytes.data()));
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(static_cast<char>(i), bytes[i]);
    buffers.push_back(std::move(bytes));
  }
  // Buffers swapped between owners stay where they are.
  const char* first = buffers[0].data();
  buffers[0].swap(buffers[1]);
  EXPECT_EQ(first, buffers[1].data());
}

}  // namespace
}  // namespace rxsplit
