/*
 * Keeps a byte string in one heap block that the object owns. With a buffer, length_ is below
 * capacity_ and a NUL stands at length_; without one, both are 0. Growth passes through Reserve,
 * which replaces the block, so a pointer from GetBuffer is valid only until the next call that
 * resizes. The default capacity and growth step are static and shared by all strings.
 */
#include "framework/GString.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/SjisText.h"

int32_t GString::defaultCapacity_ = 16;
int32_t GString::growStep_ = 16;

GString::GString() : buffer_(new char[defaultCapacity_]()), capacity_(defaultCapacity_) {}

GString::GString(const char* text, int32_t minCapacity) {
  if (text) Init(text, plat::StrLen(text), minCapacity);
}

GString::GString(const GString& other, int32_t minCapacity) {
  if (other.buffer_) Init(other.buffer_, other.length_, minCapacity);
}

void GString::Init(const char* text, int32_t n, int32_t minCapacity) {
  // For a 5-byte text, a minCapacity of 10 allocates 11 bytes, a minCapacity of 3 allocates 6, and
  // 0 gives 32 with the initial settings.
  if (minCapacity != 0)
    Reserve(std::max(n, minCapacity) + 1);
  else
    ReserveRounded(n + 1);
  std::memcpy(buffer_, text, static_cast<size_t>(n) + 1);
  length_ = n;
}

GString::GString(const GString& other) : GString(other, 0) {}

GString& GString::operator=(const GString& other) {
  if (this == &other) return *this;
  // Assigning a string without a buffer drops this one's buffer too, whereas AssignString leaves
  // the text as it was.
  if (!other.buffer_) {
    delete[] buffer_;
    buffer_ = nullptr;
    length_ = 0;
    capacity_ = 0;
    return *this;
  }
  AssignBytes(other.buffer_, other.length_);
  return *this;
}

GString::~GString() { delete[] buffer_; }

int32_t GString::GetLength() const { return length_; }
int32_t GString::GetCapacity() const { return capacity_; }
char* GString::GetBuffer() const { return buffer_; }

int32_t GString::FindString(const GString& other, int32_t start) const { return Find(other.buffer_, start); }

int32_t GString::Find(const char* text, int32_t start) const {
  if (!text || !*text || !buffer_ || start < 0 || start >= capacity_ || start >= length_) return -1;
  std::string_view hay(buffer_ + start, static_cast<size_t>(length_ - start));
  size_t at = hay.find(text);
  return at == std::string_view::npos ? -1 : start + static_cast<int32_t>(at);
}

// Compares single bytes, so an ASCII value such as 0x5C can match the second byte of a double-byte
// character; IsInsideDbcs tells the two apart.
int32_t GString::FindChar(char ch, int32_t start) const {
  if (!buffer_ || start < 0 || start >= capacity_ || start >= length_) return -1;
  const void* at = std::memchr(buffer_ + start, ch, static_cast<size_t>(length_ - start));
  return at ? static_cast<int32_t>(static_cast<const char*>(at) - buffer_) : -1;
}

int32_t GString::CompareNoCaseString(const GString& other) const { return plat::StrCmpI(buffer_, other.buffer_); }
int32_t GString::CompareNoCase(const char* text) const { return plat::StrCmpI(buffer_, text); }

void GString::Fill(char ch) {
  if (!buffer_) return;
  std::memset(buffer_, ch, static_cast<size_t>(capacity_) - 1);
  buffer_[capacity_ - 1] = '\0';
  length_ = capacity_ - 1;
}

void GString::Truncate(int32_t pos) {
  if (!buffer_ || pos < 0 || pos >= length_) return;
  // For the bytes 41 82 A0, a pos of 2 falls inside the second character, so the cut moves to 1
  // and only 41 stays.
  int32_t cut = pos - IsInsideDbcs(pos);
  buffer_[cut] = '\0';
  length_ = cut;
}

void GString::KeepRight(int32_t n) {
  if (!buffer_ || n < 0 || n >= length_) return;
  int32_t start = length_ - n;
  if (IsInsideDbcs(start)) {
    ++start;
    --n;
  }
  // The regions may overlap, hence memmove; the extra byte carries the NUL along.
  std::memmove(buffer_, buffer_ + start, static_cast<size_t>(n) + 1);
  length_ = n;
}

void GString::Mid(int32_t start, int32_t count) {
  if (!buffer_ || count < 1) return;
  if (start < 0) {
    count += start;
    start = 0;
    if (count < 1) return;
  }
  if (start > length_) return;
  // The sum is taken in 64 bits, so a huge count meaning "to the end" cannot overflow before it is
  // limited to the length.
  int32_t end = static_cast<int32_t>(std::min<int64_t>(int64_t{start} + count, length_));
  // Both ends are tested before any byte moves, since the test reads the text from byte 0.
  start += IsInsideDbcs(start);
  end -= IsInsideDbcs(end);
  int32_t n = std::max(end - start, 0);
  std::memmove(buffer_, buffer_ + start, static_cast<size_t>(n));
  buffer_[n] = '\0';
  length_ = n;
}

void GString::ReserveRounded(int32_t n) {
  // With both settings at 16, an n of 20 gives 32 and an n of 32 gives 48: the result is above n
  // even on an exact step.
  Reserve(((n - defaultCapacity_) / growStep_ + 1) * growStep_ + defaultCapacity_);
}

void GString::Reserve(int32_t n) {
  // A request too small for the text is raised to fit it and its NUL, so shrinking never cuts the
  // string.
  if (buffer_ && n <= length_) n = length_ + 1;
  if (n == capacity_ || n < 1) return;
  // Allocated before the old block is freed, so a throwing new leaves the string intact.
  char* fresh = new char[static_cast<size_t>(n)]();
  if (buffer_) std::memcpy(fresh, buffer_, static_cast<size_t>(length_) + 1);
  delete[] buffer_;
  buffer_ = fresh;
  capacity_ = n;
}

void GString::SetDefaultCapacity(int32_t n) {
  if (n > 0) defaultCapacity_ = n;
}

void GString::SetGrowStep(int32_t n) {
  // ReserveRounded divides by the step, so 0 must never get in. A new value affects later
  // allocations of every string.
  if (n > 0) growStep_ = n;
}

void GString::Assign(const char* text) {
  if (!text) return;
  AssignBytes(text, plat::StrLen(text));
}

void GString::AssignString(const GString& other) {
  if (!other.buffer_) return;
  AssignBytes(other.buffer_, other.length_);
}

void GString::AssignBytes(const char* text, int32_t n) {
  // A text inside the buffer is shorter than the capacity, so it never moves.
  if (capacity_ <= n) ReserveRounded(n + 1);
  std::memmove(buffer_, text, static_cast<size_t>(n));
  buffer_[n] = '\0';
  length_ = n;
}

void GString::Append(const char* text) {
  if (!text) return;
  int32_t add = plat::StrLen(text);
  int32_t total = length_ + add;
  if (capacity_ <= total) {
    // Growing frees the old block, so a text inside it is remembered as an offset and found again
    // in the new one. std::less_equal orders unrelated pointers too, which a plain comparison does
    // not promise.
    std::less_equal<const char*> le;
    bool inside = buffer_ && le(buffer_, text) && le(text, buffer_ + length_);
    ptrdiff_t offset = inside ? text - buffer_ : 0;
    ReserveRounded(total + 1);
    if (inside) text = buffer_ + offset;
  }
  // When the text is this string's own tail, its NUL is overwritten by the first copied byte; so
  // only the counted bytes are copied and the end is written separately.
  std::memmove(buffer_ + length_, text, static_cast<size_t>(add));
  buffer_[total] = '\0';
  length_ = total;
}

int32_t GString::IsInsideDbcs(int32_t pos) const {
  if (!buffer_ || pos <= 0 || pos >= length_) return 0;
  // Walks from the start because a second byte can have the value of a lead byte, so looking at
  // neighbours is not enough. The cost grows with pos.
  int32_t i = 0;
  while (i < pos) i += (plat::IsSjisLead(static_cast<unsigned char>(buffer_[i])) && i + 1 < length_) ? 2 : 1;
  return i > pos ? 1 : 0;
}
