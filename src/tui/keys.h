// Key presses: the message the runtime sends for each key, and the decoder
// that turns terminal input bytes into them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::tui {

// One key press. `name` is what key bindings compare against: "up",
// "enter", "ctrl+a", "shift+tab", "pgdown", a typed character itself ("q",
// "é", " "), each with an "alt+" prefix while Alt was held. `text` holds the
// typed characters (empty for named keys); a paste arrives as one message
// with `paste` set and its name in brackets, so it never matches a binding.
struct KeyMsg {
  std::string name;
  std::string text;
  bool alt = false;
  bool paste = false;

  bool operator==(const KeyMsg&) const = default;
};

// Terminal size in cells, sent once at start and after every change.
struct ResizeMsg {
  int width = 0;
  int height = 0;

  bool operator==(const ResizeMsg&) const = default;
};

// Splits a byte stream into key presses. A lone ESC (or an unfinished
// sequence) is held back until more bytes come or `flush` is called, which
// the runtime does after a short quiet time, so a slow link that splits a
// sequence over two reads still decodes it as one key.
class KeyDecoder {
 public:
  KeyDecoder();

  // Adds sequences a terminal description names (e.g. from terminfo), on
  // top of the built-in xterm, tmux/screen and rxvt forms.
  void addSequence(std::string sequence, std::string name);

  std::vector<KeyMsg> feed(std::string_view bytes);
  std::vector<KeyMsg> flush();
  bool pending() const { return !buffer_.empty(); }

 private:
  enum class Scan { key, incomplete, skip };
  Scan scanOne(std::string_view input, bool at_end, size_t& used, KeyMsg& key) const;
  Scan scanEscape(std::string_view input, bool at_end, size_t& used, KeyMsg& key) const;
  std::vector<KeyMsg> drain(bool at_end);

  std::map<std::string, std::string, std::less<>> sequences_;
  std::string buffer_;
};

}  // namespace tarvo::tui

namespace tarvo::tui {

// What a widget asks of the runtime after handling a key: nothing, or to
// end the program (a list's "q" and "esc").
enum class WidgetCmd { none, quit };

}  // namespace tarvo::tui
