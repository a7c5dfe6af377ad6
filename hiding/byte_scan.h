// Looking through bytes a processor word at a time (eight bytes, or four on a 32-bit
// processor): a long hide list's file is read this way before and while it is prepared.
#pragma once

#include <cstddef>
#include <cstring>

// The loops that a long list's every line passes through are built for speed also where the
// rest of the program is built for size: a long list loads in a tenth less time. The 32-bit
// program stays built for size, within its ceiling.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VELMORA_FOR_SPEED __attribute__((optimize("O2")))
#else
#define VELMORA_FOR_SPEED
#endif
// A routine's body put into each caller, and built as that caller is.
#if defined(__GNUC__)
#define VELMORA_INLINED __attribute__((always_inline)) inline
#else
#define VELMORA_INLINED inline
#endif

namespace velmora::bytescan {

using Word = std::size_t;
constexpr Word kOnes = ~Word{0} / 0xFF;

// A byte of 0x80 where the byte of the word equals b, exactly, and 0 elsewhere.
inline Word BytesEqual(Word word, unsigned char b) {
  const Word x = word ^ (kOnes * b);
  return ~(((x & (kOnes * 0x7F)) + kOnes * 0x7F) | x | (kOnes * 0x7F));
}

inline Word WordAt(const unsigned char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The first byte b from p on, or end.
inline const unsigned char* Find(const unsigned char* p, const unsigned char* end,
                                 unsigned char b) {
  for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(Word)); p += sizeof(Word))
    if (BytesEqual(WordAt(p), b)) break;  // the byte loop below finds which one
  while (p < end && *p != b) ++p;
  return p;
}

// How many bytes b there are from p to end.
inline std::size_t Count(const unsigned char* p, const unsigned char* end, unsigned char b) {
  std::size_t count = 0;
  // The bytes found, one each, summed into the word's top byte.
  for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(Word)); p += sizeof(Word))
    count += (BytesEqual(WordAt(p), b) >> 7) * kOnes >> (8 * sizeof(Word) - 8);
  for (; p < end; ++p) count += *p == b;
  return count;
}

// Whether every byte from p to end is below 0x80 (ASCII, in UTF-8).
inline bool AllBelow0x80(const unsigned char* p, const unsigned char* end) {
  Word any = 0;
  for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(Word)); p += sizeof(Word)) any |= WordAt(p);
  for (; p < end; ++p) any |= *p;
  return (any & (kOnes * 0x80)) == 0;
}

// The first CR or LF from p on, or end.
inline const unsigned char* LineEnd(const unsigned char* p, const unsigned char* end) {
  for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(Word)); p += sizeof(Word)) {
    const Word word = WordAt(p);
    if (BytesEqual(word, '\r') | BytesEqual(word, '\n')) break;
  }
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

}  // namespace velmora::bytescan
