// An owned, growable Shift-JIS byte string. Cutting never leaves half of a
// double-byte character at the cut. A string built from a null text has no
// buffer; every operation but Assign and Append then does nothing (searches
// return -1).
#pragma once

#include <cstdint>

class GString {
 public:
  // An empty string of the default capacity.
  GString();
  // The text (null gives a string without a buffer). A minCapacity of 0 rounds
  // the capacity up to the growth steps; otherwise exactly max(length,
  // minCapacity) + 1 bytes are allocated.
  explicit GString(const char* text, int32_t minCapacity = 0);
  GString(const GString& other, int32_t minCapacity);
  GString(const GString& other);
  GString& operator=(const GString& other);
  virtual ~GString();

  static GString GStringFromText(const char* text, int32_t minCapacity) { return GString(text, minCapacity); }
  static GString GStringFromString(const GString& other, int32_t minCapacity) { return GString(other, minCapacity); }

  virtual int32_t GetLength() const;
  virtual int32_t GetCapacity() const;
  virtual char* GetBuffer() const;

  // Byte-wise, case-sensitive searches from start; -1 when not found, when
  // start is outside [0, capacity) or there is no buffer. An empty text is
  // never found.
  virtual int32_t FindString(const GString& other, int32_t start) const;
  virtual int32_t Find(const char* text, int32_t start) const;
  virtual int32_t FindChar(char ch, int32_t start) const;

  // Case-insensitive comparison (plat::StrCmpI): negative, 0 or positive.
  virtual int32_t CompareNoCaseString(const GString& other) const;
  virtual int32_t CompareNoCase(const char* text) const;

  // Fills the whole capacity with ch; length becomes capacity - 1.
  virtual void Fill(char ch);
  // Cuts at pos, or one byte earlier when pos is the second byte of a
  // character. Nothing when pos is outside [0, length).
  virtual void Truncate(int32_t pos);
  // Keeps the last n bytes, one fewer when they would begin with the second
  // byte of a character. Nothing when n is outside [0, length).
  virtual void KeepRight(int32_t n);
  // Keeps count bytes from start, both ends moved inward to character
  // boundaries. A negative start shortens the count; a start beyond the end
  // changes nothing.
  virtual void Mid(int32_t start, int32_t count);
  // Reserve of the growth-step size for n bytes: D + k*S above n.
  virtual void ReserveRounded(int32_t n);
  // Re-allocates to exactly n bytes (at least length + 1), keeping the text.
  virtual void Reserve(int32_t n);
  // Class-wide default capacity D and growth step S; values below 1 are ignored.
  virtual void SetDefaultCapacity(int32_t n);
  virtual void SetGrowStep(int32_t n);

  // Replace or extend the text. A null text does nothing; the text may lie
  // inside this string's own buffer.
  void Assign(const char* text);
  void AssignString(const GString& other);
  void Append(const char* text);

  // 1 when pos falls on the second byte of a double-byte character (the
  // string read as characters from byte 0), else 0.
  int32_t IsInsideDbcs(int32_t pos) const;

 private:
  // Copies n bytes of text and the NUL after them, at the constructors' capacity.
  void Init(const char* text, int32_t n, int32_t minCapacity);
  void AssignBytes(const char* text, int32_t n);

  char* buffer_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = 0;

  static int32_t defaultCapacity_;
  static int32_t growStep_;
};
