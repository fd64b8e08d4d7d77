#include "platform/MessageQueue.h"

namespace plat {

MessageQueue& MessageQueue::Main() {
  // Never destroyed: a timer thread that posts while the process exits still
  // finds it.
  static MessageQueue* queue = new MessageQueue;
  return *queue;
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

size_t MessageQueue::RemoveInput() {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t before = messages_.size();
  std::erase_if(messages_, [](const Message& m) { return IsInputPress(m.id); });
  return before - messages_.size();
}

bool IsInputPress(uint32_t id) {
  switch (id) {
    case 0x0100:  // key down
    case 0x0104:  // system key down
    case 0x0200:  // mouse move
    case 0x0201:  // left button down
    case 0x0204:  // right button down
    case 0x0207:  // middle button down
    case 0x020A:  // wheel
      return true;
    default:
      return false;
  }
}

void PostMessageTo(WindowHandle, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  MessageQueue::Main().Post(Message{id, wparam, lparam});
}

}  // namespace plat
