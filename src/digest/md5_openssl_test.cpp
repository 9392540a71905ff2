/*
 * Checks md5 against known digests and its behaviour when memory runs out. The test's own
 * allocator goes into libcrypto during static initialisation, and md5 later lays its
 * failure-noting functions over it. Setting refuseAllocations makes that allocator answer null, so
 * a test can starve the library and then let it recover.
 */
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <new>

#include "digest/md5.h"

namespace rxsplit {
namespace {

bool refuseAllocations = false;

void* testMalloc(std::size_t size, const char*, int) {
  return refuseAllocations || size == 0 ? nullptr : std::malloc(size);
}

void* testRealloc(void* block, std::size_t size, const char*, int) {
  // Size 0 frees the block even while allocations are refused, since giving memory back needs
  // none.
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return refuseAllocations ? nullptr : std::realloc(block, size);
}

void testFree(void* block, const char*, int) { std::free(block); }

// Set before libcrypto's first allocation, as a program that manages
// libcrypto's memory itself sets them.
const bool testAllocatorSet = CRYPTO_set_mem_functions(testMalloc, testRealloc, testFree) == 1;

std::string hex(const Md5Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : digest) {
    // High half first, so the byte 0xd4 becomes "d4".
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

TEST(Md5Test, DigestsOfRfc1321) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Md5Digest digest{};
    ASSERT_FALSE(md5(c.text, &digest));
    EXPECT_EQ(c.digest, hex(digest));
  }
}

// The run turns std::bad_alloc into "out of memory while reading March.csv".
TEST(Md5Test, MemoryRunningOutInsideTheLibraryIsBadAlloc) {
  ASSERT_TRUE(testAllocatorSet);
  Md5Digest digest{};
  // With memory available, this call leaves the algorithm set up and kept, so the refusal below
  // strikes the digest computation instead of the set-up.
  ASSERT_FALSE(md5("abc", &digest));
  refuseAllocations = true;
  EXPECT_THROW((void)md5("abc", &digest), std::bad_alloc);
  refuseAllocations = false;
  ASSERT_FALSE(md5("abc", &digest));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", hex(digest));
}

}  // namespace
}  // namespace rxsplit
