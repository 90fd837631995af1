#pragma once
// A font: family, size in points and weight (100 thin ... 900 black). The system font is
// "Noto Sans CJK SC" found through fontconfig. Value type; any thread. Metrics (lineHeight
// and friends) are measured by the text engine and are main thread only.
#include <string>
#include <string_view>

namespace ui {

struct Font {
  std::string family = "Noto Sans CJK SC";
  double pointSize = 17;
  int weight = 400;
  bool italic = false;

  static constexpr const char* kSystemFamily = "Noto Sans CJK SC";
  static Font systemFont(double size) { return Font{kSystemFamily, size, 400, false}; }
  // Weight by the platform's names: "UltraLight", "Thin", "Light", "Regular", "Medium",
  // "Semibold", "Bold", "Heavy", "Black" (case-insensitive); an unknown name is Regular.
  static Font systemFont(double size, std::string_view weightName);
  static Font boldSystemFont(double size) { return Font{kSystemFamily, size, 700, false}; }
  // A named font ("PingFangSC-Medium", "Helvetica-Bold"): the family falls back to the
  // system family through fontconfig; a weight suffix in the name is kept.
  static Font named(std::string_view name, double size);
  static int weightForName(std::string_view weightName);

  Font withSize(double size) const {
    Font f = *this;
    f.pointSize = size;
    return f;
  }
  bool operator==(const Font&) const = default;

  // Main thread only.
  double lineHeight() const;
  double ascender() const;
  double descender() const;  // negative, below the baseline
};

}  // namespace ui
