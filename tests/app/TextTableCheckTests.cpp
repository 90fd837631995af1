// Every literal the code passes to KWLLocalizedString must have an entry in the English
// and Traditional Chinese tables, with the same placeholders as the key, so that each
// language shows the text and fills it correctly.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "platform/foundation/Json.h"

#include "platform/foundation/FileSystem.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {
struct Use {
  std::string text;
  std::string where;
};

// The C string literal's value (escapes \" \\ \n \t and octal/hex bytes).
std::string unescape(const std::string& body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 >= body.size()) {
      out.push_back(body[i]);
      continue;
    }
    char c = body[++i];
    switch (c) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'x': {
        std::size_t used = 0;
        out.push_back(static_cast<char>(std::stoi(body.substr(i + 1, 2), &used, 16)));
        i += used;
        break;
      }
      default:
        if (c >= '0' && c <= '7') {
          std::size_t used = 0;
          out.push_back(static_cast<char>(std::stoi(body.substr(i, 3), &used, 8)));
          i += used - 1;
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

std::vector<Use> literalsInCode(const fs::path& root) {
  // A call with one literal, or adjacent literals ("a" "b") that the compiler joins.
  static const std::regex call(R"re(KWLLocalizedString\s*\(\s*((?:u8)?"(?:[^"\\]|\\.)*"(?:\s*(?:u8)?"(?:[^"\\]|\\.)*")*)\s*\))re");
  static const std::regex piece(R"re("((?:[^"\\]|\\.)*)")re");
  std::vector<Use> uses;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.rfind("build", 0) == 0 || name == ".git" || name == "resources")) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc")) continue;
    auto text = foundation::readFile(it->path().string());
    if (!text) continue;
    for (std::sregex_iterator m(text->begin(), text->end(), call), end; m != end; ++m) {
      std::string joined;
      const std::string args = (*m)[1];
      for (std::sregex_iterator p(args.begin(), args.end(), piece); p != end; ++p) joined += unescape((*p)[1]);
      uses.push_back({joined, fs::relative(it->path(), root).string()});
    }
  }
  return uses;
}

std::multiset<std::string> placeholders(const std::string& text) {
  static const std::regex placeholderPattern("%(ld|lld|d|@|s)");
  std::multiset<std::string> found;
  for (std::sregex_iterator m(text.begin(), text.end(), placeholderPattern), end; m != end; ++m) found.insert((*m)[0]);
  return found;
}

nlohmann::json table(const std::string& language) {
  auto bytes = foundation::readFile(kwltest::sourceDir() + "/resources/texts/" + language + ".json");
  if (!bytes) return nullptr;
  return nlohmann::json::parse(*bytes, nullptr, false);
}

TEST(TextTables, EveryLiteralHasEnglishAndTraditionalEntriesWithTheSamePlaceholders) {
  const auto uses = literalsInCode(kwltest::sourceDir());
  ASSERT_FALSE(uses.empty()) << "no KWLLocalizedString literal found under " << kwltest::sourceDir();
  for (const char* language : {"en", "zh-Hant", "zh-Hans"}) {
    const auto t = table(language);
    ASSERT_TRUE(t.is_object()) << language << ".json is missing or not a JSON object";
    for (auto& [key, value] : t.items()) {
      ASSERT_TRUE(value.is_string()) << language << ": \"" << key << "\" is not a text";
      EXPECT_EQ(placeholders(key), placeholders(value.get<std::string>()))
          << language << ": \"" << key << "\" and its entry fill different placeholders";
    }
    if (std::string(language) == "zh-Hans") continue;  // the keys are the Simplified texts
    for (const auto& use : uses) {
      auto entry = t.find(use.text);
      EXPECT_TRUE(entry != t.end() && entry->is_string() && !entry->get<std::string>().empty())
          << language << ".json lacks \"" << use.text << "\" (used in " << use.where << ")";
    }
  }
}

TEST(TextTables, LiteralExtractionJoinsAndUnescapes) {
  EXPECT_EQ(unescape(R"(a\"b\\c\n\x41\101)"), "a\"b\\c\nAA");
  EXPECT_EQ(placeholders("%d天%d小时 %@ %%"), (std::multiset<std::string>{"%d", "%d", "%@"}));
}
}  // namespace
