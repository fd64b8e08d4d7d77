#include "platform/MessageQueue.h"

namespace plat {

MessageQueue& MessageQueue::Main() {
  static MessageQueue queue;
  return queue;
}

void MessageQueue::Post(const Message& m) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(m);
}

void MessageQueue::PostMerged(const Message& m) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!messages_.empty() && messages_.back().id == m.id) {
    messages_.back() = m;
    return;
  }
  messages_.push_back(m);
}

bool MessageQueue::Peek(Message* out, bool remove) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (messages_.empty()) return false;
  if (out) *out = messages_.front();
  if (remove) messages_.pop_front();
  return true;
}

size_t MessageQueue::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.size();
}

void MessageQueue::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.clear();
}

void PostMessageTo(WindowHandle, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  MessageQueue::Main().Post(Message{id, wparam, lparam});
}

}  // namespace plat
