#include "books/outputfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace rxsplit {

OutputFile::OutputFile(std::size_t bufferSize, WriteFunction writeFunction)
    : buffer_(bufferSize), writeFunction_(std::move(writeFunction)) {
  if (!writeFunction_) writeFunction_ = writeToOutputTarget;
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
    if (used_ == buffer_.size()) {
      if (Error err = flush()) return err;
    }
    std::size_t n = std::min(bytes.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
  return Error();
}

Error OutputFile::flush() {
  if (failure_) return failure_;
  if (set_->stopped()) return fail(Error::failure(OutputSet::kStoppedText));
  std::size_t written = 0;
  // A file that takes part of a block is asked for the rest: a disk that
  // fills up takes what fits and only then gives its reason.
  while (written < used_) {
    ssize_t n = writeFunction_(target_->fd, buffer_.data() + written, used_ - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The untaken bytes stay at the front, though nothing will write them.
      std::memmove(buffer_.data(), buffer_.data() + written, used_ - written);
      used_ -= written;
      if (n < 0) return fail(Error::system("write", name_, errno));
      return fail(Error::failure("short write"));
    }
    written += static_cast<std::size_t>(n);
  }
  used_ = 0;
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
  if (target_ != nullptr) discardOutputTarget(target_);
  return failure_;
}

}  // namespace rxsplit
