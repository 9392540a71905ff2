#include "books/outputfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace rxsplit {

OutputFile::OutputFile(std::size_t bufferSize, WriteFunction writeFunction)
    : buffer_(std::make_unique_for_overwrite<char[]>(bufferSize)),
      bufferSize_(bufferSize),
      writeFunction_(std::move(writeFunction)) {
  if (!writeFunction_) writeFunction_ = writeToOutputTarget;
  setFree(buffer_.get(), buffer_.get() + bufferSize_);
}

OutputFile::~OutputFile() {
  // Reached without finish() only after a failure or an exception: the
  // buffer's bytes are dropped and the old file stays.
  if (target_ != nullptr && target_->state == TargetState::kPrepared) discardOutputTarget(target_);
}

Error OutputFile::create(const std::string& name, OutputSet* set) {
  name_ = name;
  if (set == nullptr) {
    ownSet_ = std::make_unique<OutputSet>();
    if (Error err = ownSet_->prepare({name})) return fail(std::move(err));
    set = ownSet_.get();
  }
  set_ = set;
  target_ = set->find(name);
  if (target_ == nullptr) return fail(Error::system("open", name, ENOENT));
  if (Error err = openOutputTarget(target_)) return fail(std::move(err));
  return Error();
}

Error OutputFile::write(std::string_view bytes) {
  if (failure_) return failure_;
  while (!bytes.empty()) {
    if (used() == bufferSize_) {
      if (Error err = flush()) return err;
    }
    std::size_t n = std::min(bytes.size(), bufferSize_ - used());
    std::memcpy(next(), bytes.data(), n);
    added(n);
    bytes.remove_prefix(n);
  }
  return Error();
}

Error OutputFile::flush() {
  if (failure_) return failure_;
  if (set_->stopped()) return fail(Error::failure(OutputSet::kStoppedText));
  const std::size_t used = this->used();
  std::size_t written = 0;
  // A file that takes part of a block is asked for the rest: a disk that
  // fills up takes what fits and only then gives its reason.
  while (written < used) {
    ssize_t n = writeFunction_(target_->fd, buffer_.get() + written, used - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The untaken bytes stay at the front, though nothing will write them.
      std::memmove(buffer_.get(), buffer_.get() + written, used - written);
      setFree(buffer_.get() + (used - written), buffer_.get() + bufferSize_);
      if (n < 0) return fail(Error::system("write", name_, errno));
      return fail(Error::failure("short write"));
    }
    written += static_cast<std::size_t>(n);
  }
  setFree(buffer_.get(), buffer_.get() + bufferSize_);
  return Error();
}

Error OutputFile::finish() {
  if (Error err = flush()) return err;
  if (target_->state != TargetState::kPrepared) return Error();
  if (Error err = completeOutputTarget(target_)) return fail(std::move(err));
  if (ownSet_) {
    if (Error err = ownSet_->putInPlace()) return fail(std::move(err));
    ownSet_->removeOldFiles();
  }
  return Error();
}

Error OutputFile::fail(Error error) {
  failure_ = std::move(error);
  // No room: every later record goes through write(), which returns this.
  setFree(next(), next());
  if (target_ != nullptr) discardOutputTarget(target_);
  return failure_;
}

}  // namespace rxsplit
