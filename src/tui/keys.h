// Key presses: the message the runtime sends for each key, and the decoder
// that turns terminal input bytes into them.
#pragma once

#include <map>
#include <optional>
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
// sequence over two reads still decodes it as one key. A bracketed paste is
// text up to its end marker however long it takes to arrive: only the end
// marker or `abandonPaste` ends it, never `flush`.
class KeyDecoder {
 public:
  // A longer paste keeps its first bytes (whole characters); the rest up to
  // its end marker is dropped.
  static constexpr size_t kMaxPasteBytes = size_t{1} << 20;

  explicit KeyDecoder(size_t max_paste_bytes = kMaxPasteBytes);

  // Adds sequences a terminal description names (e.g. from terminfo), on
  // top of the built-in xterm, tmux/screen and rxvt forms.
  void addSequence(std::string sequence, std::string name);

  // The keys `bytes` complete, in order.
  std::vector<KeyMsg> feed(std::string_view bytes);
  // The escape timeout: held-back bytes become what they are so far (a
  // lone ESC the esc key). An open paste stays open.
  std::vector<KeyMsg> flush();
  // Gives up on an open paste whose end marker did not come: what it
  // collected arrives as a paste, and the bytes after it are keys again.
  // Empty when no paste is open.
  std::vector<KeyMsg> abandonPaste();
  // Bytes are held back that `flush` would decode.
  bool pending() const { return !paste_ && !buffer_.empty(); }
  // A paste has begun and its end marker has not come yet.
  bool inPaste() const { return paste_.has_value(); }

 private:
  enum class Scan { key, incomplete, skip };
  Scan scanOne(std::string_view input, bool at_end, size_t& used, KeyMsg& key) const;
  Scan scanEscape(std::string_view input, bool at_end, size_t& used, KeyMsg& key) const;
  std::vector<KeyMsg> drain(bool at_end);
  size_t takePaste(std::string_view input, std::vector<KeyMsg>& keys);
  void appendToPaste(std::string_view text);
  KeyMsg finishPaste();

  std::map<std::string, std::string, std::less<>> sequences_;
  // Bytes not decoded yet; inside a paste only what may begin its end marker.
  std::string buffer_;
  std::optional<std::string> paste_;
  size_t max_paste_bytes_;
};

}  // namespace tarvo::tui

namespace tarvo::tui {

// What a widget asks of the runtime after handling a key: nothing, or to
// end the program (a list's "q" and "esc").
enum class WidgetCmd { none, quit };

}  // namespace tarvo::tui
