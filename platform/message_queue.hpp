// The window messages waiting for the frame loop, oldest first: what every
// backend keeps between the system's events and pollMessage.
#pragma once
#include <cstddef>
#include <deque>

#include "platform/platform.hpp"

namespace korvanix::platform {

class MessageQueue {
 public:
  void post(const Message& message) { queue_.push_back(message); }
  bool take(Message& out) {
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
  }
  std::size_t size() const { return queue_.size(); }

 private:
  std::deque<Message> queue_;
};

}  // namespace korvanix::platform
