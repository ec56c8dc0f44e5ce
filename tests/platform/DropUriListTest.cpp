// The names of a dropped uri-list: local file URIs only, escapes decoded strictly, nothing a path
// could climb out of or a guess would have to fill in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/DropUriList.h"

namespace slm::platform {
namespace {

// Each row holds a URI and either the path it must give or null. The accepted rows cover an empty
// host, localhost, and the caller's own host name in either letter case. Among the refused ones,
// %C0%AF is an overlong UTF-8 form, %ED%A0%80 an encoded surrogate and %C3 a sequence cut short.
TEST(DropUriList, OnlyPlainLocalFileUrisBecomePaths) {
  struct Case {
    const char* Uri;
    const char16_t* Path;  // null: refused
  };
  const Case cases[] = {
      {"file:///home/a/b.png", u"/home/a/b.png"},
      {"FILE:///home/a/b.png", u"/home/a/b.png"},
      {"file://localhost/home/a.png", u"/home/a.png"},
      {"file://thishost/home/a.png", u"/home/a.png"},
      {"file://THISHOST/home/a.png", u"/home/a.png"},
      {"file:/home/a.png", u"/home/a.png"},
      {"file:///tmp/a%20b%25c.png", u"/tmp/a b%c.png"},
      {"file:///tmp/%C3%A9t%C3%A9", u"/tmp/\u00E9t\u00E9"},
      {"file:///tmp/%F0%9F%98%80", u"/tmp/\U0001F600"},
      {"file:///tmp/%e2%82%ac", u"/tmp/\u20AC"},
      {"file:///tmp/line%0Abreak", u"/tmp/line\nbreak"},
      {"file:///tmp/a..b/.c", u"/tmp/a..b/.c"},
      {"file://otherhost/home/a.png", nullptr},
      {"http://example.com/a.png", nullptr},
      {"smb://server/share/a.png", nullptr},
      {"file:", nullptr},
      {"file://", nullptr},
      {"file://localhost", nullptr},
      {"file:relative/a.png", nullptr},
      {"file:///tmp/%2", nullptr},
      {"file:///tmp/%G0", nullptr},
      {"file:///tmp/a%", nullptr},
      {"file:///tmp/a%00b", nullptr},
      {"file:///tmp/a%2Fb", nullptr},
      {"file:///tmp/../etc/passwd", nullptr},
      {"file:///tmp/%2E%2E/etc/passwd", nullptr},
      {"file:///tmp/./a", nullptr},
      {"file:///tmp/a/..", nullptr},
      {"file:///tmp/a?b", nullptr},
      {"file:///tmp/a#b", nullptr},
      {"file:///tmp/a b", nullptr},
      {"file:///tmp/%FF", nullptr},
      {"file:///tmp/%C0%AF", nullptr},
      {"file:///tmp/%ED%A0%80", nullptr},
      {"file:///tmp/%C3", nullptr},
  };
  for (const Case& c : cases) {
    std::u16string path;
    const bool ok = FilePathOfUri(c.Uri, "thishost", path);
    EXPECT_EQ(ok, c.Path != nullptr) << c.Uri;
    // A wrong verdict is already reported above, and EXPECT lets the loop go on, so the null path
    // of a refused row must be kept out of the comparison.
    if (ok && c.Path != nullptr) {
      EXPECT_EQ(path, c.Path) << c.Uri;
    }
  }
}

TEST(DropUriList, AListKeepsItsOrderAndSkipsCommentsBlankLinesAndOtherEntries) {
  // Lines end in CR LF or in LF alone, and the last has no ending at all, so the parser has to
  // accept all three.
  const std::string list =
      "# dragged from a file manager\r\n"
      "file:///a/1.png\r\n"
      "\r\n"
      "http://example.com/2.png\r\n"
      "file:///a/3.png\n"
      "file:///a/%2E%2E/4.png\r\n"
      "file:///a/5.png";
  // Names 2 and 4 are missing: one is a web address, the other climbs through an escaped "..".
  const std::vector<std::u16string> expected{u"/a/1.png", u"/a/3.png", u"/a/5.png"};
  EXPECT_EQ(FilePathsOfUriList(list, "host"), expected);
  EXPECT_TRUE(FilePathsOfUriList("", "host").empty());
}

TEST(DropUriList, AFileHostIsOursOnlyWhenTheMachineHasAName) {
  std::u16string path;
  EXPECT_TRUE(FilePathOfUri("file:///a", "", path));
  EXPECT_EQ(path, u"/a");
  // An empty machine name must not act as a wildcard: host x matches nothing, while the URI above
  // passes because it names no host.
  EXPECT_FALSE(FilePathOfUri("file://x/a", "", path));
}

}  // namespace
}  // namespace slm::platform
