#include "hiding/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace velmora {
namespace {

// A word at a time must find what a byte at a time finds, wherever the text starts and ends
// against the words, and whatever the bytes beside the one looked for: those that differ from
// it by the top bit alone (0x80, 0x8A, 0x8D) or by one (0x01, 0x0B, 0x0C, 0x0E), in particular.
TEST(ByteScan, AnswersAsAByteAtATime) {
  const unsigned char alphabet[] = {0x00, 0x01, '\n', '\r', 0x0B, 0x0C, 0x0E, 0x80,
                                    0x8A, 0x8D, 0xFF, 'a',  'z',  0x7F, 0x09};
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(random() % 48, '\0');
    // Mostly letters, so that the bytes looked for fall in any word and at any place.
    for (char& c : bytes)
      c = static_cast<char>(random() % 3 ? 'a' + random() % 26 : alphabet[random() % 15]);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t start = bytes.empty() ? 0 : random() % (bytes.size() + 1);
    const unsigned char* const from = data + start;
    const unsigned char* const end = data + bytes.size();
    SCOPED_TRACE(testing::PrintToString(bytes) + " from " + std::to_string(start));
    for (const unsigned char b : {0x00, 0x0A, 0x0D, 0x80}) {
      const unsigned char* expected = from;
      std::size_t count = 0;
      while (expected < end && *expected != b) ++expected;
      for (const unsigned char* p = from; p < end; ++p) count += *p == b;
      EXPECT_EQ(bytescan::Find(from, end, b) - data, expected - data) << int(b);
      EXPECT_EQ(bytescan::Count(from, end, b), count) << int(b);
    }
    const unsigned char* lineEnd = from;
    while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
    EXPECT_EQ(bytescan::LineEnd(from, end) - data, lineEnd - data);
    bool ascii = true;
    for (const unsigned char* p = from; p < end; ++p) ascii &= *p < 0x80;
    EXPECT_EQ(bytescan::AllBelow0x80(from, end), ascii);
  }
}

}  // namespace
}  // namespace velmora
