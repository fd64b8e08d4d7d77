// The game window's message queue. Other threads (the music timer) post to it;
// the user-interface thread takes the messages in its loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace plat {

// First private message number (messages below are the window's own).
constexpr uint32_t kMsgApp = 0x8000;

struct Message {
  uint32_t id = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

// An opaque window identity that messages are addressed to. Null addresses
// the main queue too: there is one game window.
using WindowHandle = void*;

class MessageQueue {
 public:
  // The queue of the game window.
  static MessageQueue& Main();

  // Thread-safe.
  void Post(const Message& m);
  // Replaces the newest message when it has the same id, else posts: a burst
  // of mouse moves leaves one move waiting.
  void PostMerged(const Message& m);
  // Takes (or, with remove false, looks at) the oldest message.
  bool Peek(Message* out, bool remove);
  size_t Size() const;
  void Clear();
  // Removes the waiting key presses, button presses, mouse moves and wheel
  // steps; releases, close, destroy and private messages stay. Returns the
  // number removed.
  size_t RemoveInput();

 private:
  mutable std::mutex mutex_;
  std::deque<Message> messages_;
};

// A key or button press, a mouse move or a wheel step.
bool IsInputPress(uint32_t id);

// Posts a message to the window's queue.
void PostMessageTo(WindowHandle window, uint32_t id, uintptr_t wparam, intptr_t lparam);

}  // namespace plat
