// The title fragments of a hide list, kept so that asking whether a title holds any of them
// costs the same whatever the number of fragments.
//
// A title takes part with at most kMaxTitle (255) UTF-16 units, so a fragment has at most 255
// distinct lengths that can match. Every fragment is hashed once, and the hashes go into one
// open-addressed table; a title is asked by rolling a hash over each of its substrings of
// every length that some fragment has, and looking each one up. The cost of a title is its
// length times the number of distinct fragment lengths (in practice a few dozen), never the
// number of fragments. A hash that is found is confirmed against the fragment itself, so the
// answer is exactly that of comparing every fragment with the title.
//
// A multi-pattern automaton (Aho-Corasick) would ask a title in one pass, but it keeps a
// node for nearly every character of the fragments, with its links: tens of bytes per
// character, several times the list's own size for a long list of distinct names. Here a
// fragment costs its characters (one byte each where all of them are below U+0100, else two),
// two bytes of length and form, and one 8-byte slot of the table at a load of one half to
// three quarters: about its length plus 13 to 18 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace velmora {

class TitleMatcher {
 public:
  // Room for about this many fragments, of about this many units in all (a two-byte unit
  // counts twice), without growing.
  void Reserve(std::size_t fragments, std::size_t units);
  // A fragment, already upper-cased. An empty one, or one longer than kMaxTitle, can match no
  // title and is not kept; neither is a second copy of one already kept.
  void Add(std::u16string_view upperFragment);
  // A fragment, as Add, counted once Finish has run. Its units go into the pool at once, and
  // Finish puts the fragments staged so into the table region by region of it: a long list's
  // table is far larger than the processor's caches, and one slot after another at random
  // would wait for memory at each. A second copy's units stay in the pool.
  void Stage(std::u16string_view upperFragment) {
    Stage(upperFragment.data(), upperFragment.size(), nullptr);
  }
  // A fragment as Stage, each of its units (bytes of a code page of one byte a character, or
  // UTF-16 units without surrogates) upper-cased by upper[unit] on the way in; UTF-16 units
  // with no table are taken as they are.
  void Stage(const unsigned char* units, std::size_t length, const char16_t* upper);
  void Stage(const char16_t* units, std::size_t length, const char16_t* upper);

  // Puts the fragments of Stage into the table, and gives back what Reserve asked for beyond
  // what the fragments took.
  void Finish();

  // Whether any fragment occurs in the upper-cased title (at most kMaxTitle units), starting
  // on a character boundary: never on the second half of a surrogate pair.
  bool FoundIn(std::u16string_view upperTitle) const;

  bool Empty() const { return count_ == 0; }
  // Fragments kept (duplicates, empty and overlong ones not counted).
  std::size_t Count() const { return count_; }
  // The memory the fragments and the table take, in bytes.
  std::size_t MemoryBytes() const;

 private:
  // A slot holds the fragment's place in pool_ plus one (0: empty) in its low half and the
  // upper half of its hash in its high half, so that a probe rarely looks at the pool.
  using Slot = std::uint64_t;

  // A fragment of Stage in the pool, not yet in the table: its hash's low half, which
  // places it, and high half, its fingerprint.
  struct Staged {
    std::uint32_t low, fingerprint, place;
  };
  // The fragments staged for one region of the table, in their order. Filled one at a time
  // without a call, and grown (Grow) only should a region take more than its share.
  struct Bucket {
    std::unique_ptr<Staged[]> items;
    std::size_t size = 0, capacity = 0;
    void Grow(std::size_t to);
  };

  template <class Unit, class Upper>
  void StageUnits(const Unit* units, std::size_t length, Upper upper);
  // Room for this many bytes more at the pool's end.
  void Room(std::size_t bytes);
  // The buckets of Stage, made at its first fragment.
  void StartStaging();
  void Grow();
  // Add with the fragment's hash (Hash) taken.
  void AddHashed(std::u16string_view fragment, std::uint64_t hash);
  // Writes the fragment at this place of the pool, which has room for it, two bytes a unit
  // when wide (a unit above U+00FF).
  void Write(std::u16string_view fragment, bool wide, std::size_t place);
  void NoteLength(std::size_t length);
  void InsertStaged();
  static std::uint64_t Hash(std::u16string_view fragment);
  bool SameAt(std::uint32_t place, const char16_t* text, std::size_t length) const;
  bool SamePlaces(std::uint32_t a, std::uint32_t b) const;
  bool Lookup(std::uint64_t hash, const char16_t* text, std::size_t length) const;
  std::uint64_t HashAt(std::uint32_t place) const;

  // Each fragment: its length, its form (0: one byte per unit, 1: two, low byte first), then
  // its units.
  std::vector<unsigned char> pool_;
  std::size_t poolEnd_ = 0;  // the pool's bytes in use; those after are room
  std::vector<Slot> slots_;  // a power of two in size
  std::size_t count_ = 0;
  // The fragments of Stage not yet in the table, by the region of the table (as it was at
  // the first of them, stagedMask_) their slots fall in, and how many are expected in all
  // (Reserve).
  std::unique_ptr<Bucket[]> staged_;
  std::size_t stagedMask_ = 0;
  std::size_t expected_ = 0;
  // Which lengths occur, and those lengths in ascending order.
  bool hasLength_[256] = {};
  std::uint8_t lengths_[255] = {};
  std::size_t lengthCount_ = 0;
};

}  // namespace velmora
