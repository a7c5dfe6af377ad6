// The user's PATH as the installer and the uninstaller edit it (packaging/path-entry).
#include "packaging/path-entry/path_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace velmora::path_list;

// ASCII case aside, as the file system compares the folders these tests use.
bool SameAscii(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

const std::u16string kFolder = u"C:\\Users\\Ann\\AppData\\Local\\Programs\\Velmora";

struct Case {
  const char* name;
  std::u16string before, added, removed;
};

TEST(PathList, AddsAtTheEndAndRemovesOnlyTheFoldersEntries) {
  const std::u16string f = kFolder;
  const Case cases[] = {
      {"no PATH yet", u"", f, u""},
      {"one other entry", u"C:\\Tools", u"C:\\Tools;" + f, u"C:\\Tools"},
      {"a closing separator is used, not doubled", u"C:\\Tools;", u"C:\\Tools;" + f, u"C:\\Tools;"},
      {"empty entries and variables stay", u"%USERPROFILE%\\bin;;C:\\Tools",
       u"%USERPROFILE%\\bin;;C:\\Tools;" + f, u"%USERPROFILE%\\bin;;C:\\Tools"},
      {"only the folder", f, f, u""},
      {"first", f + u";C:\\Tools", f + u";C:\\Tools", u"C:\\Tools"},
      {"in the middle, other case, closing backslash",
       u"C:\\A;C:\\USERS\\ANN\\APPDATA\\LOCAL\\PROGRAMS\\VELMORA\\;C:\\B",
       u"C:\\A;C:\\USERS\\ANN\\APPDATA\\LOCAL\\PROGRAMS\\VELMORA\\;C:\\B", u"C:\\A;C:\\B"},
      {"quoted", u"\"" + f + u"\";C:\\B", u"\"" + f + u"\";C:\\B", u"C:\\B"},
      {"twice", f + u";C:\\B;" + f, f + u";C:\\B;" + f, u"C:\\B"},
      {"a sibling and a subfolder are other folders", f + u"2;" + f + u"\\bin",
       f + u"2;" + f + u"\\bin;" + f, f + u"2;" + f + u"\\bin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithFolder(c.before, f, SameAscii), c.added) << c.name;
    EXPECT_EQ(WithoutFolder(c.before, f, SameAscii), c.removed) << c.name;
  }
}

TEST(PathList, AFolderGivenWithAClosingBackslashIsTheSameFolder) {
  EXPECT_TRUE(Contains(u"C:\\A;" + kFolder, kFolder + u"\\", SameAscii));
  EXPECT_EQ(WithoutFolder(u"C:\\A;" + kFolder, kFolder + u"\\", SameAscii), u"C:\\A");
  // A drive's root keeps its backslash: "C:" alone is the current folder on C.
  EXPECT_FALSE(Contains(u"C:", u"C:\\", SameAscii));
}

TEST(PathList, ALongPathKeepsEveryOtherCharacter) {
  std::u16string path;
  for (int i = 0; path.size() < 40000; ++i)
    path += u"C:\\Some Folder\\Number " + std::u16string(1, char16_t(u'a' + i % 26)) + u";";
  path.pop_back();
  const std::u16string added = WithFolder(path, kFolder, SameAscii);
  EXPECT_EQ(added, path + u";" + kFolder);
  EXPECT_EQ(WithoutFolder(added, kFolder, SameAscii), path);
}

}  // namespace
