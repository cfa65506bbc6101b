// The chooser's extension filters accept names in any letter case.
#include <gtest/gtest.h>

#include "platform/gui/file_dialog.h"

namespace corvane::platform {
namespace {

// The dot is required and the extension must end the name, so "svs" and "e.svs.bak" fail, yet a
// bare ".svs" passes. Brackets in a name are ordinary characters: "g.s[v]s" does not count as svs.
// The "*" filter takes all these names.
TEST(FileDialog, FiltersMatchExtensionsInAnyCase) {
  const FileFilter slides{"Whole Slide Images", {"svs", "tif", "tiff"}};
  const FileFilter all{"All Files", {"*"}};
  struct Case {
    const char* name;
    bool accepted;
  };
  const Case cases[] = {{"a.svs", true},   {"B.SVS", true},   {"c.Svs", true},      {"scan.TiFf", true},
                        {"d.svsx", false}, {"svs", false},    {"e.svs.bak", false}, {"f.tif", true},
                        {".svs", true},    {"g.s[v]s", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_filter_accepts(slides, c.name), c.accepted);
    EXPECT_TRUE(file_filter_accepts(all, c.name));
  }
}

}  // namespace
}  // namespace corvane::platform
