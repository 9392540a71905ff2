#include "terminal/terminalconsole.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace rxsplit {

std::vector<Key> TerminalConsole::readKeys() {
  start();
  std::vector<Key> keys;
  while (keys.empty()) {
    if (ended_) return {Key{KeyKind::kEndOfInput, {}}};
    const TerminalSession::Signals signals = session_->takeSignals();
    // Raw mode comes back before kRedraw is returned, so the next frame is drawn in it.
    if (signals.continued) session_->retake();
    if (signals.stop) keys.push_back(Key{KeyKind::kStop, {}});
    if (signals.resized || signals.continued) keys.push_back(Key{KeyKind::kRedraw, {}});
    if (!keys.empty()) break;

    pollfd ready[] = {{inFd_, POLLIN, 0}, {session_->wakeFd(), POLLIN, 0}};
    if (poll(ready, ready[1].fd >= 0 ? 2 : 1, -1) < 0) {
      if (errno != EINTR) ended_ = true;
      continue;
    }
    // A hang-up or error also sets revents, so it goes on to the read, which finds the end.
    if (ready[0].revents == 0) continue;  // a signal, taken above
    // A paste arrives in reads of up to a few kilobytes.
    char buffer[4096];
    const ssize_t n = ::read(inFd_, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), &keys);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    } else {
      ended_ = true;
    }
  }
  return keys;
}

void TerminalConsole::write(std::string_view frame, Cursor after) {
  start();
  // Told before the write, so that a signal arriving during it shows the
  // cursor again.
  if (after == Cursor::kHidden) session_->setCursorHidden(true);
  while (!frame.empty()) {
    const ssize_t n = ::write(outFd_, frame.data(), frame.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{outFd_, POLLOUT, 0};
      if (poll(&writable, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (n <= 0) {
      // A prompt that a terminal cannot show is not waited on (a terminal
      // gone away fails with EIO, and is then no terminal to isatty); an
      // output that is no terminal (rxsplit | true) never showed it.
      if ((n < 0 && errno == EIO) || isatty(outFd_)) ended_ = true;
      break;
    }
    frame.remove_prefix(static_cast<std::size_t>(n));
  }
  if (after == Cursor::kShown) session_->setCursorHidden(false);
}

std::size_t TerminalConsole::columns() {
  winsize size{};
  if (ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  // A zero width counts as unknown, so the input is asked next.
  if (ioctl(inFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 0;
}

}  // namespace rxsplit
