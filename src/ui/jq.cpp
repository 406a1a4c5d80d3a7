#include "ui/jq.h"

#include <dlfcn.h>

#include <climits>

#include <jq.h>

// libjq is opened at run time, never linked. Its header defines jv_is_valid,
// which an unoptimised build emits although nothing calls it, and which names
// jv_get_kind: a weak reference lets that build link without the library.
#pragma weak jv_get_kind

namespace tarvo::ui {

namespace {

// The few functions of the library a filter uses. Only its headers are
// compiled in; the library itself is opened on the first compile.
struct Library {
  decltype(&::jq_init) init = nullptr;
  decltype(&::jq_teardown) teardown = nullptr;
  decltype(&::jq_set_error_cb) set_error_cb = nullptr;
  decltype(&::jq_compile) compile = nullptr;
  decltype(&::jq_set_attr) set_attr = nullptr;
  decltype(&::jq_set_input_cb) set_input_cb = nullptr;
  decltype(&::jq_start) start = nullptr;
  decltype(&::jq_next) next = nullptr;
  decltype(&::jq_halted) halted = nullptr;
  decltype(&::jq_get_exit_code) get_exit_code = nullptr;
  decltype(&::jq_get_error_message) get_error_message = nullptr;
  decltype(&::jv_parse_sized) parse_sized = nullptr;
  decltype(&::jv_get_kind) get_kind = nullptr;
  decltype(&::jv_invalid_with_msg) invalid_with_msg = nullptr;
  decltype(&::jv_invalid_has_msg) invalid_has_msg = nullptr;
  decltype(&::jv_invalid_get_msg) invalid_get_msg = nullptr;
  decltype(&::jv_string) string = nullptr;
  decltype(&::jv_array) array = nullptr;
  decltype(&::jv_string_value) string_value = nullptr;
  decltype(&::jv_string_length_bytes) string_length_bytes = nullptr;
  decltype(&::jv_dump_string) dump_string = nullptr;
  decltype(&::jv_copy) copy = nullptr;
  decltype(&::jv_free) free = nullptr;
  std::string error;  // why it could not be opened; empty when it was
};

template <class Fn>
bool bind(void* handle, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(::dlsym(handle, name));
  return slot != nullptr;
}

Library open() {
  Library lib;
  void* handle = ::dlopen("libjq.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    lib.error = std::string("cannot load libjq: ") + (why != nullptr ? why : "unknown reason");
    return lib;
  }
  bool all = bind(handle, "jq_init", lib.init) && bind(handle, "jq_teardown", lib.teardown) &&
             bind(handle, "jq_set_error_cb", lib.set_error_cb) && bind(handle, "jq_compile", lib.compile) &&
             bind(handle, "jq_set_attr", lib.set_attr) && bind(handle, "jq_set_input_cb", lib.set_input_cb) &&
             bind(handle, "jq_start", lib.start) && bind(handle, "jq_next", lib.next) &&
             bind(handle, "jq_halted", lib.halted) && bind(handle, "jq_get_exit_code", lib.get_exit_code) &&
             bind(handle, "jq_get_error_message", lib.get_error_message) &&
             bind(handle, "jv_parse_sized", lib.parse_sized) && bind(handle, "jv_get_kind", lib.get_kind) &&
             bind(handle, "jv_invalid_with_msg", lib.invalid_with_msg) &&
             bind(handle, "jv_invalid_has_msg", lib.invalid_has_msg) && bind(handle, "jv_string", lib.string) &&
             bind(handle, "jv_array", lib.array) && bind(handle, "jv_invalid_get_msg", lib.invalid_get_msg) &&
             bind(handle, "jv_string_value", lib.string_value) &&
             bind(handle, "jv_string_length_bytes", lib.string_length_bytes) &&
             bind(handle, "jv_dump_string", lib.dump_string) && bind(handle, "jv_copy", lib.copy) &&
             bind(handle, "jv_free", lib.free);
  if (!all) lib.error = "cannot load libjq: missing symbols";
  return lib;
}

const Library& library() {
  static const Library lib = open();
  return lib;
}

// The text of `value`, which is given up: a string as it is, any other
// value as compact JSON.
std::string textOf(const Library& lib, jv value) {
  if (lib.get_kind(value) != JV_KIND_STRING) value = lib.dump_string(value, 0);
  int length = lib.string_length_bytes(lib.copy(value));
  std::string text(lib.string_value(value), static_cast<size_t>(length));
  lib.free(value);
  return text;
}

// What jq prints on standard error for halt_error's `message`, which is
// given up: a string as it is, null nothing, any other value as compact
// JSON on a line.
std::string haltText(const Library& lib, jv message) {
  switch (lib.get_kind(message)) {
    case JV_KIND_STRING: return textOf(lib, message);
    case JV_KIND_NULL:
    case JV_KIND_INVALID: lib.free(message); return {};
    default: return textOf(lib, message) + "\n";
  }
}

// How a program that ran out of results ended: well, or at halt_error
// (`halt` names no exit code, halt_error always one).
Status haltEnding(const Library& lib, jq_state* jq) {
  if (!lib.halted(jq)) return ok();
  jv code = lib.get_exit_code(jq);
  bool failed = lib.get_kind(code) != JV_KIND_INVALID;
  lib.free(code);
  if (!failed) return ok();
  return Error(haltText(lib, lib.get_error_message(jq)), ErrorKind::BadInput).verbatim();
}

// The library takes error(null) for empty, so a program raising it would
// seem to end well. Definitions of error/1 and error/0 in front of the
// program raise a message instead; the program's own definitions still
// shadow them. They stay on its first line, so that its line numbers
// ($__loc__) are its own.
constexpr std::string_view kErrorNullRaises =
    "def _tarvo_error($m): error($m); "
    "def error($m): if $m == null then _tarvo_error(\"null (not a string)\") else _tarvo_error($m) end; "
    "def error: error(.); ";

}  // namespace

struct JqFilter::State {
  explicit State(const Library& library) : lib(library), jq(library.init()) {}
  ~State() {
    if (jq != nullptr) lib.teardown(&jq);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // jq's error callback: keeps what it reports while compiling.
  static void collect(void* state, jv message) {
    auto& target = *static_cast<State*>(state);
    if (!target.messages.empty()) target.messages += '\n';
    target.messages += textOf(target.lib, message);
  }

  // jq's input callback: the document is the only input, so `input` finds
  // none, in jq's words (the library would otherwise read through no
  // callback at all).
  static jv noMoreInput(jq_state*, void* state) {
    const Library& lib = static_cast<State*>(state)->lib;
    return lib.invalid_with_msg(lib.string("No more inputs"));
  }

  // `program` compiled in a state of its own; a Usage error with jq's
  // messages when it does not compile.
  static Result<std::unique_ptr<State>> compiled(const Library& lib, const std::string& program) {
    auto state = std::make_unique<State>(lib);
    if (state->jq == nullptr) return Error("cannot start jq");
    lib.set_error_cb(state->jq, collect, state.get());
    lib.set_input_cb(state->jq, noMoreInput, state.get());
    // No library directories to look for modules in, only the working
    // directory: without the attribute the library fails an assertion on
    // the first import.
    lib.set_attr(state->jq, lib.string("JQ_LIBRARY_PATH"), lib.array());
    if (!lib.compile(state->jq, program.c_str()))
      return Error("invalid --jq expression: " + state->messages, ErrorKind::Usage);
    return state;
  }

  const Library& lib;
  jq_state* jq;
  std::string messages;  // one a line
};

JqFilter::JqFilter(std::unique_ptr<State> state) : state_(std::move(state)) {}

JqFilter::~JqFilter() = default;

Result<std::unique_ptr<JqFilter>> JqFilter::compile(std::string_view program) {
  const Library& lib = library();
  if (!lib.error.empty()) return Error(lib.error);
  auto state = State::compiled(lib, std::string(kErrorNullRaises).append(program));
  // A program opening with a directive (module, import, include) cannot
  // follow definitions: it runs as it is. One that does not compile either
  // way is reported in its own words, not in those of the longer text.
  if (!state) state = State::compiled(lib, std::string(program));
  if (!state) return state.error();
  return std::unique_ptr<JqFilter>(new JqFilter(std::move(*state)));
}

Status JqFilter::run(std::string_view document, const Emit& emit) {
  const Library& lib = state_->lib;
  if (document.size() > INT_MAX) return Error("--jq: the document is too large to filter", ErrorKind::BadInput);
  jv input = lib.parse_sized(document.data(), static_cast<int>(document.size()));
  if (lib.get_kind(input) == JV_KIND_INVALID)
    return Error("--jq: " + textOf(lib, lib.invalid_get_msg(input)), ErrorKind::BadInput);
  lib.start(state_->jq, input, 0);
  for (;;) {
    jv result = lib.next(state_->jq);
    if (lib.get_kind(result) != JV_KIND_INVALID) {
      if (!emit(textOf(lib, result) + "\n")) return ok();
      continue;
    }
    if (lib.invalid_has_msg(lib.copy(result)))
      return Error("jq: error: " + textOf(lib, lib.invalid_get_msg(result)), ErrorKind::BadInput);
    lib.free(result);
    return haltEnding(lib, state_->jq);
  }
}

}  // namespace tarvo::ui
