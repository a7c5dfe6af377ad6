#include "hiding/title_matcher.h"

#include <algorithm>
#include <new>

#include "hiding/byte_scan.h"
#include "platform/desktop.h"

namespace velmora {

namespace {

static_assert(kMaxTitle <= 255, "a fragment's length is kept in one byte");

// The polynomial of the rolling hash, modulo 2^64. Any odd multiplier spreads the units; a
// collision costs only a comparison, never a wrong answer.
constexpr std::uint64_t kBase = 0x100000001B3ull * 0x9E3779B9ull | 1u;
constexpr std::uint64_t kBase2 = kBase * kBase, kBase3 = kBase2 * kBase, kBase4 = kBase3 * kBase;
constexpr std::uint32_t kNoPlace = 0xFFFFFFFFu;
// A region of the table that the staged fragments go into together: 512 KB, which the
// processor's caches and address translation hold.
constexpr unsigned kRegionShift = 16;

// The table's index and fingerprint come from the polynomial's value mixed with the length
// (splitmix64's finaliser), so that neighbouring values and equal values of different
// lengths land apart.
std::uint64_t Mix(std::uint64_t polynomial, std::size_t length) {
  std::uint64_t z = polynomial + 0x9E3779B97F4A7C15ull * (length + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::uint32_t PlaceOf(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }
std::uint32_t Fingerprint(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

}  // namespace

void TitleMatcher::Reserve(std::size_t fragments, std::size_t units) {
  // No place beyond kNoPlace is ever used.
  if (pool_.size() < poolEnd_ + units)
    pool_.resize(std::min<std::size_t>(poolEnd_ + units, kNoPlace - 1));
  expected_ = fragments;
  std::size_t size = 16;
  // At most three quarters full.
  while (size / 4 * 3 < fragments) size *= 2;
  if (size <= slots_.size()) return;
  if (count_ == 0) {
    slots_.assign(size, 0);
    return;
  }
  while (slots_.size() < size) Grow();
}

void TitleMatcher::Grow() {
  std::vector<Slot> old(slots_.empty() ? 8 : slots_.size() * 2, 0);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot slot : old) {
    if (slot == 0) continue;
    std::size_t i = HashAt(PlaceOf(slot)) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

std::uint64_t TitleMatcher::HashAt(std::uint32_t place) const {
  const std::size_t length = pool_[place];
  const bool wide = pool_[place + 1] != 0;
  const unsigned char* units = pool_.data() + place + 2;
  std::uint64_t h = 0;
  for (std::size_t k = 0; k < length; ++k) {
    const char16_t c = wide ? static_cast<char16_t>(units[2 * k] | (units[2 * k + 1] << 8))
                            : static_cast<char16_t>(units[k]);
    h = h * kBase + c;
  }
  return Mix(h, length);
}

bool TitleMatcher::SameAt(std::uint32_t place, const char16_t* text, std::size_t length) const {
  if (pool_[place] != length) return false;
  const unsigned char* units = pool_.data() + place + 2;
  if (pool_[place + 1] != 0) {
    for (std::size_t k = 0; k < length; ++k)
      if (text[k] != static_cast<char16_t>(units[2 * k] | (units[2 * k + 1] << 8))) return false;
  } else {
    for (std::size_t k = 0; k < length; ++k)
      if (text[k] != units[k]) return false;
  }
  return true;
}

bool TitleMatcher::SamePlaces(std::uint32_t a, std::uint32_t b) const {
  // Equal fragments are written alike: the same length, form and units.
  if (pool_[a] != pool_[b] || pool_[a + 1] != pool_[b + 1]) return false;
  const std::size_t bytes = 2 + (pool_[a + 1] != 0 ? 2 : 1) * std::size_t{pool_[a]};
  return std::equal(pool_.begin() + a + 2, pool_.begin() + a + bytes, pool_.begin() + b + 2);
}

bool TitleMatcher::Lookup(std::uint64_t hash, const char16_t* text, std::size_t length) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t fingerprint = Fingerprint(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot slot = slots_[i];
    if (slot == 0) return false;
    if (static_cast<std::uint32_t>(slot >> 32) == fingerprint &&
        SameAt(PlaceOf(slot), text, length))
      return true;
  }
}

std::uint64_t TitleMatcher::Hash(std::u16string_view fragment) {
  std::uint64_t h = 0;
  for (const char16_t c : fragment) h = h * kBase + c;
  return Mix(h, fragment.size());
}

void TitleMatcher::Add(std::u16string_view fragment) { AddHashed(fragment, Hash(fragment)); }

template <class Unit, class Upper>
VELMORA_INLINED void TitleMatcher::StageUnits(const Unit* units, std::size_t length, Upper upper) {
  // Called once a line of a long list: the common case runs without a call of its own.
  if (length - 1 >= kMaxTitle) return;  // empty or too long
  if (!staged_) StartStaging();
  const std::size_t place = poolEnd_;
  if (pool_.size() - place < 2 + length) Room(2 + length);
  // The hash and the one-byte form in one pass, straight into the pool; a fragment with a
  // unit above U+00FF is written again, two bytes a unit.
  unsigned char* out = pool_.data() + place + 2;
  std::uint64_t polynomial = 0;
  unsigned any = 0;
  std::size_t k = 0;
  // A one-byte code page's long list is hashed four units a step, as
  // h * B^4 + (((c0 * B + c1) * B + c2) * B + c3): the same value as one unit a step, with a
  // multiplication to wait for only once in four units (under Wine a quarter of the load's
  // time).
  if constexpr (sizeof(Unit) == 1) {
    for (; k + 4 <= length; k += 4) {
      const char16_t c0 = upper(units[k]), c1 = upper(units[k + 1]), c2 = upper(units[k + 2]),
                     c3 = upper(units[k + 3]);
      polynomial = polynomial * kBase4 + (((c0 * kBase + c1) * kBase + c2) * kBase + c3);
      any |= c0 | c1 | c2 | c3;
      out[k] = static_cast<unsigned char>(c0);
      out[k + 1] = static_cast<unsigned char>(c1);
      out[k + 2] = static_cast<unsigned char>(c2);
      out[k + 3] = static_cast<unsigned char>(c3);
    }
  }
  for (; k < length; ++k) {
    const char16_t c = upper(units[k]);
    polynomial = polynomial * kBase + c;
    any |= c;
    out[k] = static_cast<unsigned char>(c);
  }
  const bool wide = any > 0xFF;
  if (wide) {
    Room(2 + 2 * length);
    out = pool_.data() + place + 2;
    for (std::size_t k = 0; k < length; ++k) {
      const char16_t c = upper(units[k]);
      out[2 * k] = static_cast<unsigned char>(c & 0xFF);
      out[2 * k + 1] = static_cast<unsigned char>(c >> 8);
    }
  }
  out = pool_.data() + place;
  out[0] = static_cast<unsigned char>(length);
  out[1] = wide ? 1 : 0;
  poolEnd_ = place + 2 + (wide ? 2 : 1) * length;
  const std::uint64_t hash = Mix(polynomial, length);
  Bucket& bucket = staged_[(hash & stagedMask_) >> kRegionShift];
  if (bucket.size == bucket.capacity) bucket.Grow(bucket.capacity * 2 + 16);
  bucket.items[bucket.size++] = {static_cast<std::uint32_t>(hash), Fingerprint(hash),
                                 static_cast<std::uint32_t>(place)};
  if (!hasLength_[length]) NoteLength(length);
}

void TitleMatcher::StartStaging() {
  if (slots_.empty()) Reserve(1, 0);
  // One bucket for each region of the table as it is now, with room for its share of the
  // fragments expected.
  stagedMask_ = slots_.size() - 1;
  const std::size_t buckets = (stagedMask_ >> kRegionShift) + 1;
  staged_.reset(new Bucket[buckets]);
  const std::size_t share = expected_ / buckets;
  for (std::size_t b = 0; b < buckets; ++b) staged_[b].Grow(share + share / 16 + 16);
}

void TitleMatcher::Bucket::Grow(std::size_t to) {
  std::unique_ptr<Staged[]> grown(new Staged[to]);
  std::copy(items.get(), items.get() + size, grown.get());
  items = std::move(grown);
  capacity = to;
}

void TitleMatcher::Room(std::size_t bytes) {
  // Places are 32-bit; a list this large could not have been read into memory in the first
  // place, but should one ever come, it is memory running out, not a fragment dropped.
  if (poolEnd_ + bytes >= kNoPlace) throw std::bad_alloc();
  // Grown by half again at a time: the pool's end is poolEnd_, not its size, which stays
  // below kNoPlace.
  if (pool_.size() - poolEnd_ < bytes)
    pool_.resize(
        std::min<std::size_t>(std::max(poolEnd_ + bytes, pool_.size() / 2 * 3), kNoPlace - 1));
}

VELMORA_FOR_SPEED void TitleMatcher::Stage(const unsigned char* units, std::size_t length,
                                           const char16_t* upper) {
  StageUnits(units, length, [upper](unsigned char c) { return upper[c]; });
}

void TitleMatcher::Stage(const char16_t* units, std::size_t length, const char16_t* upper) {
  StageUnits(units, length, [upper](char16_t c) { return upper ? upper[c] : c; });
}

VELMORA_FOR_SPEED void TitleMatcher::InsertStaged() {
  // Taken out whole, room and all, and each bucket freed once it is in.
  const std::unique_ptr<Bucket[]> taken = std::move(staged_);
  const std::size_t buckets = (stagedMask_ >> kRegionShift) + 1;
  std::size_t total = 0;
  for (std::size_t b = 0; b < buckets; ++b) total += taken[b].size;
  while (count_ + total > slots_.size() / 4 * 3) Grow();
  const std::size_t mask = slots_.size() - 1;
  // Bucket after bucket, the fragments fill the table region after region (each bucket
  // keeps its fragments in their order: a first copy stays first).
  for (std::size_t b = 0; b < buckets; ++b) {
    Bucket& bucket = taken[b];
    for (std::size_t n = 0; n < bucket.size; ++n) {
      const Staged& staged = bucket.items[n];
      std::size_t i = staged.low & mask;
      bool copy = false;
      for (; slots_[i] != 0 && !copy; i = (i + 1) & mask)
        copy = static_cast<std::uint32_t>(slots_[i] >> 32) == staged.fingerprint &&
               SamePlaces(PlaceOf(slots_[i]), staged.place);
      if (copy) continue;  // a second copy
      slots_[i] = (static_cast<Slot>(staged.fingerprint) << 32) | (staged.place + 1);
      ++count_;
    }
    bucket.items.reset();
  }
}

void TitleMatcher::AddHashed(std::u16string_view fragment, std::uint64_t hash) {
  const std::size_t length = fragment.size();
  if (length == 0 || length > kMaxTitle) return;
  if (slots_.empty() || (count_ + 1) > slots_.size() / 4 * 3) Grow();
  // One probe finds either a second copy or the free slot the fragment takes.
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t fingerprint = Fingerprint(hash);
  std::size_t i = hash & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    const Slot slot = slots_[i];
    if (static_cast<std::uint32_t>(slot >> 32) == fingerprint &&
        SameAt(PlaceOf(slot), fragment.data(), length))
      return;  // a second copy
  }
  bool wide = false;
  for (const char16_t c : fragment) wide |= c > 0xFF;
  const std::size_t place = poolEnd_;
  const std::size_t bytes = 2 + (wide ? 2 : 1) * length;
  Room(bytes);
  poolEnd_ = place + bytes;
  Write(fragment, wide, place);
  slots_[i] = (static_cast<Slot>(fingerprint) << 32) | (place + 1);
  ++count_;
  NoteLength(length);
}

void TitleMatcher::Write(std::u16string_view fragment, bool wide, std::size_t place) {
  unsigned char* out = pool_.data() + place;
  *out++ = static_cast<unsigned char>(fragment.size());
  *out++ = wide ? 1 : 0;
  if (wide) {
    for (const char16_t c : fragment) {
      *out++ = static_cast<unsigned char>(c & 0xFF);
      *out++ = static_cast<unsigned char>(c >> 8);
    }
  } else {
    for (const char16_t c : fragment) *out++ = static_cast<unsigned char>(c);
  }
}

void TitleMatcher::NoteLength(std::size_t length) {
  if (hasLength_[length]) return;
  hasLength_[length] = true;
  // Into its place among the lengths in ascending order.
  std::size_t i = lengthCount_++;
  for (; i > 0 && lengths_[i - 1] > length; --i) lengths_[i] = lengths_[i - 1];
  lengths_[i] = static_cast<std::uint8_t>(length);
}

bool TitleMatcher::FoundIn(std::u16string_view title) const {
  if (count_ == 0 || title.empty()) return false;
  const std::size_t n = title.size() < kMaxTitle ? title.size() : kMaxTitle;
  const char16_t* t = title.data();
  // prefix[i]: the polynomial of the first i units, so that any substring's follows from two.
  std::uint64_t prefix[kMaxTitle + 1];
  prefix[0] = 0;
  for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] * kBase + t[i];
  std::uint64_t power = 1;  // kBase to the current length
  std::size_t powerOf = 0;
  for (std::size_t l = 0; l < lengthCount_; ++l) {
    const std::size_t length = lengths_[l];
    if (length > n) break;
    for (; powerOf < length; ++powerOf) power *= kBase;
    for (std::size_t i = 0; i + length <= n; ++i) {
      // An occurrence never starts on the second half of a surrogate pair.
      if (i > 0 && IsLowSurrogate(t[i]) && IsHighSurrogate(t[i - 1])) continue;
      const std::uint64_t h = prefix[i + length] - prefix[i] * power;
      if (Lookup(Mix(h, length), t + i, length)) return true;
    }
  }
  return false;
}

void TitleMatcher::Finish() {
  if (staged_) InsertStaged();
  pool_.resize(poolEnd_);
  if (pool_.capacity() - pool_.size() > pool_.size() / 8) pool_.shrink_to_fit();
}

std::size_t TitleMatcher::MemoryBytes() const {
  std::size_t staged = 0;
  for (std::size_t b = 0; staged_ && b <= stagedMask_ >> kRegionShift; ++b)
    staged += sizeof(Bucket) + staged_[b].capacity * sizeof(Staged);
  return pool_.capacity() + slots_.capacity() * sizeof(Slot) + staged;
}

}  // namespace velmora
