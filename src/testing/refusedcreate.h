#pragma once

#include <gtest/gtest.h>

#include <string>

#include "books/outputfile.h"
#include "error.h"

namespace rxsplit {

/// Expects OutputFile::create(name) to be refused with `message`, and every
/// later call to return that same failure: nothing can be written afterwards.
inline void expectCreateRefused(const std::string& name, const std::string& message) {
  SCOPED_TRACE(name);
  OutputFile file;
  const Error err = file.create(name);
  ASSERT_TRUE(err);
  EXPECT_EQ(message, err.message());
  EXPECT_EQ(message, file.write("x").message());
  EXPECT_EQ(message, file.finish().message());
}

}  // namespace rxsplit
