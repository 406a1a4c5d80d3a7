// Text styles of the full-screen UI: bold, reverse video and colours of the
// 256-colour palette, and the thin-line panel. Whether any colour or style
// sequence is written is decided once, from the environment, and carried by
// each style, so views stay pure functions of their state.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::tui {

enum class ColorMode { none, palette256 };

// `none` when NO_COLOR is set and not empty or TERM is "dumb".
ColorMode colorModeFromEnvironment();

struct Style {
  bool bold = false;
  bool reverse = false;
  int foreground = -1;  // palette index; -1 leaves the terminal's colour
  int background = -1;
  ColorMode mode = ColorMode::palette256;

  // Every line of `text` wrapped in this style's SGR sequence and a reset;
  // the text unchanged when colour is off or the style sets nothing.
  std::string render(std::string_view text) const;
};

// A box of thin lines around a block of text, one column of padding left
// and right; lines are padded to the widest one.
struct Panel {
  Style border;

  std::string render(std::string_view text) const;
};

// The shared styles of the shop screens.
struct Theme {
  Style titleStyle;
  Style subtleStyle;
  Style errorStyle;
  Style successStyle;
  Style activeLabelStyle;
  Panel panelStyle;

  static Theme standard(ColorMode mode);
};

}  // namespace tarvo::tui
